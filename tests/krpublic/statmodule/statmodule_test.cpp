// statmodule_test.cpp - the statistics module in probe programs: built in, and beside different libraries.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "krstatmodule.h"
#include "processrun.h"
#include "testfs.h"

namespace {

using Lines = std::vector<std::wstring>;

// A probe program copied into its own folder, with the given files beside it under new names.
class ProbeFolder {
 public:
  explicit ProbeFolder(const std::wstring& probe) : dir_(L"statmodule") { Add(probe + L".exe", L"statprobe.exe"); }
  void Add(const std::wstring& builtName, const std::wstring& name) {
    ASSERT_TRUE(CopyFileW((TestBinDir() + builtName).c_str(), (dir_ / name).c_str(), FALSE)) << builtName;
  }
  // The library's, the test library's and the probe's own traces, in order. library is "builtin"
  // or a file name beside the probe.
  Lines Run(const std::wstring& library, const std::wstring& args) {
    RunOptions options;
    options.captureTraces = true;
    ProcessResult r = RunProcess(L"\"" + (dir_ / L"statprobe.exe") + L"\" " + library + L" " + args, options);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0u);
    Lines lines;
    for (std::wstring t : r.traces) {
      if (t.rfind(L"xm ", 0) != 0) continue;
      t = t.substr(3, t.find_last_not_of(L"\r\n") - 2);
      if (t.rfind(L"qnstat ", 0) == 0 || t.rfind(L"onlyinit ", 0) == 0 || t.rfind(L"probe ", 0) == 0)
        lines.push_back(t);
    }
    return lines;
  }
  const std::wstring& Path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
};

// App id 263 and union id 94341 leave 7 and 28805 in the bytes the module passes on.
const wchar_t kArgs[] = L"263 94341 127.0.0.1 25103 25104";

Lines ExitLines(const wchar_t* queued) {
  return {std::wstring(L"probe queued=") + queued, L"probe shutdown"};
}

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// The built-in form needs nothing beside the program (its UDP transport is linked in too) and gives
// the same calls and traces as the library loaded by its full path.
TEST(StatModule, InitPassesTheIdentifiersInOrderAndActionsReachTheLibraryOneByOne) {
  const Lines expected = Join(
      Join({L"qnstat stat_appid(7)", L"qnstat stat_unionid(28805)", L"qnstat stat_version_ex(1,0,0,1)",
            L"qnstat stat_dispatch_addr(127.0.0.1,8700)", L"qnstat stat_init() -> 1", L"probe init=1",
            L"qnstat stat_mutilaction([25103],1,0)", L"qnstat stat_mutilaction([25104],1,0)"},
           ExitLines(L"11")),
      {L"qnstat stat_offline() sent=1", L"qnstat stat_close(200)", L"probe done stopped=1"});
  for (const wchar_t* library : {L"builtin", L"qnstat.dll"}) {
    ProbeFolder folder(L"statprobe");
    if (std::wstring(library) != L"builtin") {
      folder.Add(L"qnstat.dll", L"qnstat.dll");
      folder.Add(L"udp_qn.dll", L"udp_qn.dll");
    }
    EXPECT_EQ(folder.Run(library, kArgs), expected) << library;
  }
}

// A library beside the program, as one planted in a download folder would be, is not what the
// built-in form binds: not as qnstat.dll, not as its UDP companion.
TEST(StatModule, TheBuiltInFormLoadsNoLibraryBesideTheProgram) {
  ProbeFolder folder(L"statprobe");
  folder.Add(L"onlyinit.dll", L"qnstat.dll");
  folder.Add(L"onlyinit.dll", L"udp_qn.dll");
  const Lines lines = folder.Run(L"builtin", kArgs);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4], L"qnstat stat_init() -> 1");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), L"onlyinit stat_init"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), L"qnstat stat_offline() sent=1"), 1)
      << "the datagram goes through the linked transport";
}

TEST(StatModule, VersionComesFromTheProductVersionOfTheProgram) {
  for (const wchar_t* library : {L"builtin", L"qnstat.dll"}) {
    ProbeFolder folder(L"statprobe_version");
    folder.Add(L"qnstat.dll", L"qnstat.dll");
    folder.Add(L"udp_qn.dll", L"udp_qn.dll");
    const Lines lines = folder.Run(library, kArgs);
    ASSERT_GE(lines.size(), 3u) << library;
    EXPECT_EQ(lines[2], L"qnstat stat_version_ex(2,5,7,9)") << library;
  }
}

TEST(StatModule, WithoutTheLibraryInitFailsActionsAreAcceptedAndShutdownCallsNothing) {
  ProbeFolder folder(L"statprobe");
  EXPECT_EQ(folder.Run(L"qnstat.dll", kArgs),
            Join({L"probe init=0"}, Join(ExitLines(L"11"), {L"probe done stopped=1"})));
}

TEST(StatModule, ALibraryInTheCurrentFolderOnlyIsNotLoaded) {
  ProbeFolder folder(L"statprobe");
  ScratchDir elsewhere(L"statcwd");
  ASSERT_TRUE(CopyFileW((TestBinDir() + L"onlyinit.dll").c_str(), (elsewhere / L"qnstat.dll").c_str(), FALSE));
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(elsewhere.path().c_str());
  const Lines lines = folder.Run(L"qnstat.dll", kArgs);
  SetCurrentDirectoryW(previous);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], L"probe init=0");
}

TEST(StatModule, ALibraryWithOnlyStatInitGetsJustThatCall) {
  ProbeFolder folder(L"statprobe");
  folder.Add(L"onlyinit.dll", L"qnstat.dll");
  EXPECT_EQ(folder.Run(L"qnstat.dll", kArgs),
            Join({L"onlyinit stat_init", L"probe init=1"}, Join(ExitLines(L"11"), {L"probe done stopped=1"})));
}

TEST(StatModule, InstanceIsOneSharedModule) {
  std::shared_ptr<KRStatModule> first = KRStatModule::Instance();
  std::shared_ptr<KRStatModule> second = KRStatModule::Instance();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->shared_from_this(), first);
  EXPECT_TRUE(first->IsStopped()) << "the worker starts with Init";
  EXPECT_FALSE(first->Exports().module);
}

TEST(StatModule, ProductVersionWithoutAVersionResourceIs1001) {
  unsigned int parts[4] = {};
  KRProductVersion(nullptr, parts);
  EXPECT_EQ(std::vector<unsigned>(parts, parts + 4), (std::vector<unsigned>{1, 0, 0, 1}));
}
