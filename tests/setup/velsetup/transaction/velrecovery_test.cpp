// velrecovery_test.cpp - a writer killed mid-install (veltxwriter, TerminateProcess'd after the
// header, after some changes, after all of them, with a torn record appended): the next start's
// recovery brings back the state from before; a journal whose writer runs is left alone (kBusy);
// one ending in the commit mark is finished as a commit; a replay run twice ends the same; a
// process ending itself mid-install rolls back on its way out.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "krbaselog.h"
#include "processrun.h"
#include "testfs.h"
#include "txfixture.h"
#include "veljournalfile.h"
#include "velpath.h"
#include "veltransaction.h"

namespace {
std::string read_bytes(const std::wstring& path) {
  std::ifstream f(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void append_bytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream f(path.c_str(), std::ios::binary | std::ios::app);
  f << bytes;
}

void write_bytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream f(path.c_str(), std::ios::binary | std::ios::trunc);
  f << bytes;
}

// A writer process that made the first `changes` changes and now waits to be killed.
class Writer {
 public:
  Writer(const std::wstring& id, const std::wstring& dir, size_t changes, const std::wstring& mode = L"hold") {
    const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, (L"VelTxReady_" + id).c_str()));
    std::wstring command = L"\"" + TestBinDir() + L"veltxwriter.exe\" " + id + L" \"" + dir + L"\" " +
                           std::to_wstring(changes) + L" " + mode;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    process_.reset(pi.hProcess);
    CloseHandle(pi.hThread);
    const HANDLE both[] = {ready.get(), process_.get()};
    ready_ = WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
  }
  ~Writer() { Kill(); }
  bool Ready() const { return ready_; }
  void Kill() {
    if (!process_) return;
    TerminateProcess(process_.get(), 9);
    WaitForSingleObject(process_.get(), 30000);
    process_.reset();
  }

 private:
  UniqueHandle process_;
  bool ready_ = false;
};

struct RecoveryCase {
  std::wstring id;
  ScratchDir dir;
  std::string before;
  explicit RecoveryCase(const std::wstring& tag) : id(L"veltx.rec." + tag), dir(L"rec_" + tag) {
    TxPrepare(dir.path(), id);
    before = TxSnapshot(dir.path(), id);
  }
  ~RecoveryCase() { TxCleanUp(id); }
  std::wstring Journal() const { return VelJournalPath(VelJournalScope::kMachine, id); }
  std::string Snapshot() const { return TxSnapshot(dir.path(), id); }
};
}  // namespace


TEST(Recovery, AKilledWriterIsRolledBackAtEachPoint) {
  const struct {
    const char* name;
    size_t changes;
    bool tornRecord;
  } cases[] = {
      {"after the header", 0, false},
      {"after some changes", 4, false},
      {"after every change", kTxChangeCount, false},
      {"with a torn last record", kTxChangeCount, true},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const auto& k = cases[i];
    RecoveryCase c(L"killed" + std::to_wstring(i));
    Writer writer(c.id, c.dir.path(), k.changes);
    ASSERT_TRUE(writer.Ready()) << k.name;
    if (k.changes > 0) {
      EXPECT_NE(c.Snapshot(), c.before) << k.name;
    }
    writer.Kill();
    ASSERT_TRUE(FileExists(c.Journal())) << k.name;
    if (k.tornRecord) {
      // The change after it was never made: the folder it names (the scratch folder, not the
      // writer's) must not be removed.
      VelJournalRecord folder;
      folder.type = VelRecordType::kFolderCreated;
      folder.path = c.dir.path();
      const std::string framed = VelEncodeJournalRecord(folder);
      append_bytes(c.Journal(), framed.substr(0, framed.size() - 2));
    }
    EXPECT_EQ(VelRecoverUnfinished(c.id), VelRecovery::kRolledBack) << k.name;
    EXPECT_EQ(c.Snapshot(), c.before) << k.name;
    EXPECT_FALSE(FileExists(c.Journal())) << k.name;
    EXPECT_EQ(VelRecoverUnfinished(c.id), VelRecovery::kNone) << k.name;
  }
}

TEST(Recovery, AJournalWhoseWriterRunsIsLeftAlone) {
  RecoveryCase c(L"busy");
  Writer writer(c.id, c.dir.path(), kTxChangeCount);
  ASSERT_TRUE(writer.Ready());
  const std::string during = c.Snapshot();
  EXPECT_EQ(VelRecoverUnfinished(c.id), VelRecovery::kBusy);
  EXPECT_EQ(c.Snapshot(), during);
  EXPECT_TRUE(FileExists(c.Journal()));
  // Nor may a second install of the product begin meanwhile.
  EXPECT_FALSE(VelTransactionBegin(c.id, VelInstallScope::kMachine));
  writer.Kill();
  EXPECT_EQ(VelRecoverUnfinished(c.id), VelRecovery::kRolledBack);
  EXPECT_EQ(c.Snapshot(), c.before);
}

TEST(Recovery, AJournalEndingInTheCommitMarkIsFinishedAsACommit) {
  RecoveryCase c(L"commit");
  Writer writer(c.id, c.dir.path(), kTxChangeCount);
  ASSERT_TRUE(writer.Ready());
  const std::string changed = c.Snapshot();
  writer.Kill();
  // Killed right after the mark reached the disk, before the clean-up.
  VelJournalRecord commit;
  commit.type = VelRecordType::kCommit;
  append_bytes(c.Journal(), VelEncodeJournalRecord(commit));
  EXPECT_EQ(VelRecoverUnfinished(c.id), VelRecovery::kCommitFinished);
  const std::string after = c.Snapshot();
  EXPECT_EQ(after.find("~vel"), std::string::npos) << "the old versions are deleted";
  EXPECT_NE(changed.find("old.txt.~vel0000"), std::string::npos);
  EXPECT_NE(after.find("file new.txt"), std::string::npos) << "the new state stays";
  EXPECT_NE(after.find("made"), std::string::npos);
  EXPECT_EQ(after.find("gone.txt"), std::string::npos);
  EXPECT_FALSE(FileExists(c.Journal()));
}

TEST(Recovery, AReplayRunTwiceEndsInTheSameState) {
  RecoveryCase c(L"twice");
  Writer writer(c.id, c.dir.path(), kTxChangeCount);
  ASSERT_TRUE(writer.Ready());
  writer.Kill();
  const std::string journal = read_bytes(c.Journal());
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(VelRecoverUnfinished(c.id), VelRecovery::kRolledBack);
  EXPECT_EQ(c.Snapshot(), c.before);
  // As if that rollback had been killed before it removed the journal.
  write_bytes(c.Journal(), journal);
  EXPECT_EQ(VelRecoverUnfinished(c.id), VelRecovery::kRolledBack);
  EXPECT_EQ(c.Snapshot(), c.before);
}

TEST(Recovery, BeginRollsBackALeftJournalFirst) {
  RecoveryCase c(L"begin");
  Writer writer(c.id, c.dir.path(), kTxChangeCount);
  ASSERT_TRUE(writer.Ready());
  writer.Kill();
  ASSERT_TRUE(VelTransactionBegin(c.id, VelInstallScope::kMachine));
  EXPECT_EQ(c.Snapshot(), c.before);
  VelTransactionCommit();
  EXPECT_FALSE(FileExists(c.Journal()));
}

TEST(Recovery, AProcessEndingMidInstallRollsBackOnItsWayOut) {
  // os.exit(0) mid-install, a script error, the user's Abort.
  for (UINT code : {0u, 2u, 3u}) {
    RecoveryCase c(L"exit" + std::to_wstring(code));
    const ProcessResult run = RunProcess(L"\"" + TestBinDir() + L"veltxwriter.exe\" " + c.id + L" \"" + c.dir.path() +
                                         L"\" " + std::to_wstring(kTxChangeCount) + L" exit" + std::to_wstring(code));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, code);
    EXPECT_EQ(c.Snapshot(), c.before) << code;
    EXPECT_FALSE(FileExists(c.Journal())) << code;
  }
}

TEST(Recovery, TheLogSaysWhatWasUndone) {
  RecoveryCase c(L"log");
  Writer writer(c.id, c.dir.path(), kTxChangeCount);
  ASSERT_TRUE(writer.Ready());
  writer.Kill();
  ScratchDir logs(L"txlog");
  CKRBaseLog::Instance().InitLogger(logs / L"Install.log");
  ASSERT_TRUE(CKRBaseLog::Instance().IsOpen());
  EXPECT_EQ(VelRecoverUnfinished(c.id), VelRecovery::kRolledBack);
  CKRBaseLog::Instance().Shutdown();
  const std::vector<std::wstring> files = FolderNames(logs.path());
  ASSERT_EQ(files.size(), 1u) << "today's log";
  const std::string text = ReadTextFile(logs / files[0]);
  for (const char* line : {"recovery: rolling back the unfinished install", "rollback: removed the folder",
                           "rollback: put back the old version of", "rollback: restored the registry value",
                           "rollback: removed the registry key", "rollback: rebuilt the registry key"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(Recovery, AKilledPerUserInstallIsRecovered) {
  RecoveryCase c(L"user");
  Writer writer(c.id, c.dir.path(), kTxChangeCount, L"holduser");
  ASSERT_TRUE(writer.Ready());
  writer.Kill();
  // The writer ran as this process does: elevated from a split token, its journal is in the
  // machine folder; otherwise in the user's.
  const std::wstring journal = VelJournalPath(VelJournalFolderFor(VelJournalScope::kUser), c.id);
  ASSERT_TRUE(FileExists(journal));
  EXPECT_EQ(VelRecoverUnfinished(c.id), VelRecovery::kRolledBack);
  EXPECT_EQ(c.Snapshot(), c.before);
  EXPECT_FALSE(FileExists(journal));
}

TEST(Recovery, AnElevatedProcessLeavesAJournalInTheUsersOwnFolderAlone) {
  if (!VelProcessIsSplitElevated()) GTEST_SKIP() << "this process is not elevated from a split token";
  const std::wstring id = L"veltx.rec.planted";
  ScratchDir dir(L"rec_planted");
  // What a program of the user without administrator rights could write there.
  ASSERT_TRUE(VelPrepareJournalFolder(VelJournalScope::kUser));
  const std::wstring path = VelJournalPath(VelJournalScope::kUser, id);
  VelJournalHeader header;
  header.scope = VelJournalScope::kUser;
  header.productId = id;
  VelJournalRecord planted;
  planted.type = VelRecordType::kFolderCreated;
  planted.path = dir.path();
  write_bytes(path, VelEncodeJournalHeader(header) + VelEncodeJournalRecord(planted));
  EXPECT_EQ(VelRecoverUnfinished(id), VelRecovery::kNone);
  EXPECT_TRUE(FileExists(dir.path())) << "nothing of it was replayed";
  EXPECT_TRUE(FileExists(path));
  DeleteFileW(path.c_str());
}
