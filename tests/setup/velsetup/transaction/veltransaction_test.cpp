// veltransaction_test.cpp - the transaction in this process: each change of the table (and all of
// them together) rolled back leaves files and registry byte for byte as before; committed, the new
// state stays with no kept-aside file and no journal left; paused changes stay; after a rollback
// began nothing more is journaled.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testfs.h"
#include "txfixture.h"
#include "veljournalfile.h"
#include "velpath.h"
#include "veltransaction.h"

namespace {
// Each case gets its own product id and scratch folder from its tag, so cases never share a
// journal or a registry key. The destructor rolls back first, so a transaction left open by a
// failed ASSERT does not outlive the case.
struct TxCase {
  std::wstring id;
  ScratchDir dir;
  explicit TxCase(const std::wstring& tag) : id(L"veltx." + tag), dir(L"tx_" + tag) { TxPrepare(dir.path(), id); }
  ~TxCase() {
    VelTransactionRollback(L"test end");
    TxCleanUp(id);
  }
  std::string Snapshot() const { return TxSnapshot(dir.path(), id); }
  // Both scope folders are checked because the commit test begins in kUser scope and the others in
  // kMachine.
  bool JournalExists() const {
    return FileExists(VelJournalPath(VelJournalScope::kMachine, id)) || FileExists(VelJournalPath(VelJournalScope::kUser, id));
  }
};

// The snapshot without the lines of kept-aside names.
std::string without_asides(const std::string& snapshot) {
  // Copies each newline-terminated line, newline included, and drops those holding "~vel".
  std::string out;
  size_t at = 0;
  while (at < snapshot.size()) {
    const size_t end = snapshot.find('\n', at);
    const std::string line = snapshot.substr(at, end - at + 1);
    if (line.find("~vel") == std::string::npos) out += line;
    at = end + 1;
  }
  return out;
}
}  // namespace

TEST(Transaction, EachChangeRolledBackLeavesEverythingAsBefore) {
  // The index runs one past the table; that last round applies every change together.
  for (size_t i = 0; i <= kTxChangeCount; ++i) {
    const bool all = i == kTxChangeCount;
    const char* name = all ? "all changes" : kTxChanges[i].name;
    TxCase c(L"rollback" + std::to_wstring(i));
    const std::string before = c.Snapshot();
    ASSERT_TRUE(VelTransactionBegin(c.id, VelInstallScope::kMachine)) << name;
    EXPECT_TRUE(VelTransactionActive());
    EXPECT_TRUE(c.JournalExists()) << name;
    ASSERT_TRUE(all ? TxApplyChanges(c.dir.path(), c.id, kTxChangeCount) : kTxChanges[i].apply(c.dir.path(), TxRegKey(c.id)))
        << name;
    // The change must first show in the snapshot, so a rollback that did nothing could not pass
    // the comparison below.
    EXPECT_NE(c.Snapshot(), before) << name << ": the change was made";
    VelTransactionRollback(L"test");
    EXPECT_FALSE(VelTransactionActive());
    EXPECT_EQ(c.Snapshot(), before) << name;
    EXPECT_FALSE(c.JournalExists()) << name;
  }
}

TEST(Transaction, EachChangeCommittedStaysWithNothingAsideAndNoJournal) {
  for (size_t i = 0; i <= kTxChangeCount; ++i) {
    const bool all = i == kTxChangeCount;
    const char* name = all ? "all changes" : kTxChanges[i].name;
    TxCase c(L"commit" + std::to_wstring(i));
    // Committing in user scope covers the user journal folder, while the rollback test uses the
    // machine one.
    ASSERT_TRUE(VelTransactionBegin(c.id, VelInstallScope::kUser)) << name;
    ASSERT_TRUE(all ? TxApplyChanges(c.dir.path(), c.id, kTxChangeCount) : kTxChanges[i].apply(c.dir.path(), TxRegKey(c.id)))
        << name;
    const std::string changed = c.Snapshot();
    VelTransactionCommit();
    EXPECT_FALSE(VelTransactionActive());
    const std::string after = c.Snapshot();
    // A commit only deletes the kept-aside files: apart from their lines the state must equal the
    // changed one.
    EXPECT_EQ(after, without_asides(changed)) << name;
    EXPECT_EQ(after.find("~vel"), std::string::npos) << name;
    EXPECT_FALSE(c.JournalExists()) << name;
  }
}

TEST(Transaction, ReplacedAndRemovedFilesAreMovedAsideInTheirFolder) {
  TxCase c(L"aside");
  ASSERT_TRUE(VelTransactionBegin(c.id, VelInstallScope::kMachine));
  ASSERT_TRUE(TxApplyChanges(c.dir.path(), c.id, 3));
  EXPECT_EQ(ReadTextFile(c.dir / L"old.txt.~vel0000"), "old bytes\r\n");
  EXPECT_EQ(ReadTextFile(c.dir / L"gone.txt.~vel0000"), "to be removed");
  EXPECT_FALSE(FileExists(c.dir / L"gone.txt"));
  // A second aside of the same name takes the next free one.
  WriteTextFile(c.dir / L"gone.txt", "again");
  // gone.txt.~vel0000 is already taken, so the second aside gets .~vel0001 and the earlier one is
  // not overwritten.
  EXPECT_EQ(VelJournalRemove(c.dir / L"gone.txt"), VelJournalRemoval::kMovedAside);
  EXPECT_EQ(ReadTextFile(c.dir / L"gone.txt.~vel0001"), "again");
}

TEST(Transaction, AFolderMadeCoversEverythingBelowIt) {
  TxCase c(L"cover");
  ASSERT_TRUE(VelTransactionBegin(c.id, VelInstallScope::kMachine));
  EXPECT_FALSE(VelJournalCovers(c.dir / L"made\\x.txt"));
  ASSERT_TRUE(VelJournalBeforeCreateFolder(c.dir / L"made\\a"));
  MakeDirs(c.dir / L"made\\a");
  EXPECT_TRUE(VelJournalCovers(c.dir / L"made"));
  // The match ignores case, and a path below a subfolder of the created folder is covered as well.
  EXPECT_TRUE(VelJournalCovers(c.dir / L"MADE\\a\\x.txt"));
  // made2 shares a prefix with made but is not under it: the match is on whole path components.
  EXPECT_FALSE(VelJournalCovers(c.dir / L"made2\\x.txt"));
  EXPECT_FALSE(VelJournalCovers(c.dir / L"made\\..\\old.txt")) << "passing through it is not being in it";
  // The path is normalized first: made\a\..\y.txt ends up as made\y.txt, inside the created
  // folder.
  EXPECT_TRUE(VelJournalCovers(c.dir / L"made\\a\\..\\y.txt"));
  EXPECT_FALSE(VelJournalCovers(c.dir / L"old.txt"));
  WriteTextFile(c.dir / L"made\\a\\x.txt", "x");
  // A file under a journaled created folder is not moved aside on removal; the call reports
  // kNotHandled.
  EXPECT_EQ(VelJournalRemove(c.dir / L"made\\a\\x.txt"), VelJournalRemoval::kNotHandled);
}

TEST(Transaction, ChangesInsideAPauseStayAfterRollback) {
  TxCase c(L"pause");
  ASSERT_TRUE(VelTransactionBegin(c.id, VelInstallScope::kMachine));
  ASSERT_TRUE(TxApplyChanges(c.dir.path(), c.id, 1));
  std::string kept;
  {
    // While this object lives, changes are not journaled; the block ends it before the rollback.
    VelJournalPause pause;
    ASSERT_TRUE(kTxChanges[1].apply(c.dir.path(), TxRegKey(c.id)));  // file replaced
    ASSERT_TRUE(kTxChanges[5].apply(c.dir.path(), TxRegKey(c.id)));  // value over none
    kept = c.Snapshot();
  }
  VelTransactionRollback(L"test");
  // Change 0 was journaled before the pause and is undone, while changes 1 and 5 were made inside
  // it and stay: old.txt keeps its new bytes, no aside of it exists, and the fresh value remains.
  EXPECT_FALSE(FileExists(c.dir / L"new.txt")) << "journaled before the pause: undone";
  EXPECT_EQ(ReadTextFile(c.dir / L"old.txt"), "new bytes, longer than the old ones");
  EXPECT_EQ(c.Snapshot().find("old.txt.~vel"), std::string::npos);
  EXPECT_NE(c.Snapshot().find("[fresh]"), std::string::npos);
}

TEST(Transaction, NothingIsJournaledAfterARollbackBegan) {
  TxCase c(L"cancel");
  ASSERT_TRUE(VelTransactionBegin(c.id, VelInstallScope::kMachine));
  VelTransactionRollback(L"test");
  // Clearing the error first makes sure ERROR_CANCELLED below comes from this call and not from an
  // earlier one.
  SetLastError(0);
  EXPECT_FALSE(VelJournalBeforeWriteFile(c.dir / L"late.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
  // Removal fails too and leaves the file where it is, rather than deleting it without a record.
  EXPECT_EQ(VelJournalRemove(c.dir / L"old.txt"), VelJournalRemoval::kFailed);
  EXPECT_TRUE(FileExists(c.dir / L"old.txt"));
  {
    VelJournalPause pause;
    EXPECT_FALSE(VelJournalBeforeRegValue(HKEY_CURRENT_USER, 0, TxRegKey(c.id), L"late")) << "paused too";
  }
  // A new transaction opens the journal again.
  ASSERT_TRUE(VelTransactionBegin(c.id, VelInstallScope::kMachine));
  EXPECT_TRUE(VelJournalBeforeWriteFile(c.dir / L"late.txt"));
  VelTransactionCommit();
  // With no transaction open, the call has nothing to record and returns true.
  EXPECT_TRUE(VelJournalBeforeWriteFile(c.dir / L"late.txt")) << "no transaction: nothing to record";
}

TEST(Transaction, ALockedFileCannotBeMovedAsideAndStaysUntouched) {
  TxCase c(L"locked");
  const std::string before = c.Snapshot();
  // The share mode leaves out FILE_SHARE_DELETE, so the file cannot be renamed or deleted while
  // this handle is open, and moving it aside fails.
  const HANDLE hold = CreateFileW((c.dir / L"old.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(VelTransactionBegin(c.id, VelInstallScope::kMachine));
  ASSERT_TRUE(TxApplyChanges(c.dir.path(), c.id, 1));
  EXPECT_FALSE(VelJournalBeforeWriteFile(c.dir / L"old.txt"));
  VelTransactionRollback(L"the file is in use");
  // The handle is closed only after the rollback, so the rollback runs while the file is still
  // locked.
  CloseHandle(hold);
  EXPECT_EQ(c.Snapshot(), before);
}

TEST(Transaction, ThreadsJournalingAtOnceAreAllUndone) {
  TxCase c(L"threads");
  // The own files are written before the snapshot, so they belong to the starting state, and the
  // rollback must bring back "mine" after fifty rewrites of each.
  for (int n = 0; n < 4; ++n) WriteTextFile(c.dir / (L"own" + std::to_wstring(n) + L".txt"), "mine");
  const std::string before = c.Snapshot();
  ASSERT_TRUE(VelTransactionBegin(c.id, VelInstallScope::kMachine));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int n = 0; n < 4; ++n)
    threads.emplace_back([&, n] {
      for (int i = 0; i < 50; ++i) {
        const std::wstring path = c.dir / (L"t" + std::to_wstring(n) + L"_" + std::to_wstring(i) + L".txt");
        if (!VelJournalBeforeWriteFile(path) || !WriteTextFile(path, "x")) ++failures;
        // Each thread also rewrites a file of its own again and again: every old version is kept aside.
        const std::wstring own = c.dir / (L"own" + std::to_wstring(n) + L".txt");
        if (!VelJournalBeforeWriteFile(own) || !WriteTextFile(own, std::to_string(i))) ++failures;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  VelTransactionRollback(L"test");
  EXPECT_EQ(c.Snapshot(), before);
}
