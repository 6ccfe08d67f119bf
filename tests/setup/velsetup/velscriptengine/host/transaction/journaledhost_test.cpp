// journaledhost_test.cpp - scripts of host-function calls inside a transaction: a rollback leaves the machine as before, a commit as without one.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "processrun.h"
#include "scriptcall.h"
#include "testfs.h"
#include "velhandle.h"
#include "velservice.h"
#include "velstring.h"
#include "veltransaction.h"

namespace {

using State = std::map<std::wstring, std::string>;

// Every file (its bytes and attributes; a shortcut only by its presence) and folder below a folder.
void snapshot_files(const std::wstring& folder, const std::wstring& prefix, State& state) {
  // Keys are "file " plus the path relative to the snapshot root, for example "file
  // app\keep\locked.txt" = "read-only too attrs 1". Folders are recorded and then walked.
  for (const std::wstring& name : FolderNames(folder)) {
    const std::wstring path = folder + L"\\" + name;
    const DWORD attrs = GetFileAttributesW(path.c_str());
    const std::wstring key = L"file " + prefix + name;
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
      state[key] = "<folder>";
      snapshot_files(path, prefix + name + L"\\", state);
    } else {
      // The bytes of a .lnk are left out, so only its presence is compared.
      const bool link = name.size() > 4 && name.compare(name.size() - 4, 4, L".lnk") == 0;
      // Only the read-only and hidden bits are compared, so other attribute changes do not count
      // as differences.
      state[key] = (link ? std::string("<shortcut>") : ReadTextFile(path)) + " attrs " +
                   std::to_string(attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    }
  }
}

// Every key and value (type and bytes) below a key.
void snapshot_key(HKEY parent, const std::wstring& name, const std::wstring& shown, State& state) {
  UniqueRegKey key;
  // A missing key adds nothing, so a deleted key and an empty key give different snapshots.
  if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
  state[L"key " + shown] = "";
  for (DWORD i = 0;; ++i) {
    wchar_t value[256];
    DWORD valueLength = 256, type = 0;
    BYTE data[1024];
    DWORD size = sizeof data;
    if (RegEnumValueW(key.get(), i, value, &valueLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    // For example, v set to L"old" with 8 bytes becomes "value key\v" = "1:" followed by the
    // UTF-16 bytes of "old" and its terminator (type 1 is REG_SZ).
    state[L"value " + shown + L"\\" + value] = std::to_string(type) + ":" + std::string(data, data + size);
  }
  for (DWORD i = 0;; ++i) {
    wchar_t sub[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key.get(), i, sub, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // Sub-keys are walked depth first and shown under the parent's name, for example "key\sub".
    snapshot_key(key.get(), sub, shown + L"\\" + sub, state);
  }
}

std::string describe(const State& state) {
  std::string text;
  // std::map keeps the entries sorted, so two states compare line by line, and a failure prints a
  // readable difference.
  for (const auto& entry : state) text += VelWideToUtf8(entry.first) + " = " + entry.second + "\n";
  return text;
}

bool has_aside(const State& state) {
  // A name containing ".~vel" must not remain once a transaction is committed.
  for (const auto& entry : state)
    if (entry.first.find(L".~vel") != std::wstring::npos) return true;
  return false;
}

// Host functions on files, folders, the registry and shortcuts, each case's calls all returning
// true (the calls may name: app, the install folder with the user's files; src, a file outside
// it; key, a key under HKCU with values and a sub-key; tree, a 7z archive).
const struct {
  // The case name is shown in SCOPED_TRACE when an expectation fails.
  const char* name;
  const char* script;
} kCases[] = {
    {"file created", "return Lua_CopyFile(src, app .. [[\\new.txt]])"},
    {"file replaced", "return Lua_CopyFile(src, app .. [[\\old.txt]])"},
    {"file deleted", "return Lua_DeleteFile(app .. [[\\old.txt]]), Lua_DeleteFileEx(app .. [[\\sub\\inner.txt]])"},
    {"folder with a read-only file deleted", "return Lua_DeleteFileEx(app .. [[\\keep]])"},
    {"folder deleted", "return Lua_DeleteFile(app .. [[\\sub]]) and Lua_PathFileExists(app .. [[\\sub]]) == false"},
    {"folder deleted recursively", "Lua_DelFileRecursive(app .. [[\\sub]]) return not Lua_PathFileExists(app .. [[\\sub]])"},
    {"folders created", "return Lua_CreateDirectory(app .. [[\\new\\deeper]]), Lua_CreateDirectory(app .. [[\\top\\x]])"},
    {"file moved and renamed",
     "return Lua_MoveFile(app .. [[\\old.txt]], app .. [[\\sub]]), Lua_RenameFile(app .. [[\\ro.txt]], app .. [[\\renamed.txt]]),"
     " Lua_RenameFile(app .. [[\\sub\\inner.txt]], app .. [[\\readme.txt]])"},
    {"temporary file", "local t = Lua_GetTempFileName(app, 'tmp') return t ~= nil, Lua_RenameFile(t, app .. [[\\t.txt]])"},
    {"registry values set",
     "return Lua_RegAdd('HKCU', key, 'v', 'REG_SZ', 'new', true), Lua_RegAdd('HKCU', key, 'n', 'REG_DWORD', 7, true),"
     " Lua_RegAdd('HKCU', key .. [[\\made\\deeper]], 'd', 'REG_SZ', 'x', true)"},
    {"registry value deleted", "return Lua_RegDel('HKCU', key, 'v'), Lua_RegDel('HKCU', key .. [[\\sub]], 'inner')"},
    {"registry key deleted", "return Lua_RegDel('HKCU', key .. [[\\sub]])"},
    {"shortcut", "return Lua_CreateShortcut(src, app .. [[\\links\\src.lnk]], '', 'test'),"
                 " Lua_CreateShortcut(src, app .. [[\\src.lnk]], '', 'test')"},
    {"extraction over the folder", "return Lua_UnCompress7z(tree, app, true)"},
    {"manifests", "local written = Lua_WriteInstallManifest(app, false, {app .. [[\\old.txt]], app .. [[\\sub\\inner.txt]]})"
                  " local replaced, removed = Lua_ReplaceInstallManifest(app, false, {app .. [[\\old.txt]]})"
                  " return written, replaced, removed == 1"},
};

class JournaledHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named by process id so that runs in parallel do not share a key.
    key_ = L"Software\\VelJournaledHost_" + std::to_wstring(GetCurrentProcessId());
    SetScriptText("app", dir_ / L"app");
    SetScriptText("src", dir_ / L"src.txt");
    SetScriptText("key", key_);
    SetScriptText("tree", TestBinDir() + L"extract_fixtures\\tree.7z");
    // The product id each transaction is begun for.
    productId_ = L"VelJournaledHost" + std::to_wstring(GetCurrentProcessId());
  }
  void TearDown() override {
    // A rollback leaves journaling refused until the next transaction: one more clears that.
    if (VelTransactionBegin(productId_, VelInstallScope::kUser)) VelTransactionCommit();
    // Removes the test key with all its values and sub-keys.
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
  }

  // The install folder with the user's files (one read-only, a sub-folder; a readme and a\d.txt
  // that the archive replaces), a source file beside it, and a key with values and a sub-key.
  void Prepare() {
    // Each run starts from the same files and key. Deleting app first removes what an earlier run
    // of a case added.
    RunScriptOk("Lua_DelFileRecursive(app)");
    MakeDirs(dir_ / L"app\\sub");
    MakeDirs(dir_ / L"app\\a");
    MakeDirs(dir_ / L"app\\keep");
    WriteTextFile(dir_ / L"app\\keep\\locked.txt", "read-only too");
    SetFileAttributesW((dir_ / L"app\\keep\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteTextFile(dir_ / L"src.txt", "source");
    WriteTextFile(dir_ / L"app\\old.txt", "old");
    WriteTextFile(dir_ / L"app\\ro.txt", "read-only");
    SetFileAttributesW((dir_ / L"app\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteTextFile(dir_ / L"app\\sub\\inner.txt", "inner");
    WriteTextFile(dir_ / L"app\\readme.txt", "the user's readme");
    WriteTextFile(dir_ / L"app\\a\\d.txt", "old d");
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    const DWORD number = 3;
    // Byte counts include the UTF-16 terminator: "old" is 8 bytes and "in" is 6.
    RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), L"v", REG_SZ, L"old", 8);
    RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), L"n", REG_DWORD, &number, sizeof number);
    RegSetKeyValueW(HKEY_CURRENT_USER, (key_ + L"\\sub").c_str(), L"inner", REG_SZ, L"in", 6);
  }

  State Snapshot() const {
    State state;
    // The whole scratch folder is snapshot, src.txt included, and the key appears under the name
    // "key".
    snapshot_files(dir_.path(), L"", state);
    snapshot_key(HKEY_CURRENT_USER, key_, L"key", state);
    return state;
  }

  // Runs the script: each of its results must be true.
  void Run(const char* script) {
    // A case returning several values needs every one of them to be "true".
    for (const std::string& result : RunScript(script)) EXPECT_EQ(result, "true") << script;
  }

  ScratchDir dir_{L"journaledhost"};
  std::wstring key_;
  std::wstring productId_;
};

}  // namespace

TEST_F(JournaledHost, ARollbackLeavesEverythingAsBeforeAndACommitAsWithoutATransaction) {
  // Each case runs three times from a fresh Prepare: once without a transaction to get the
  // expected result, once rolled back, and once committed.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Prepare();
    Run(c.script);
    const State plain = Snapshot();

    Prepare();
    const State before = Snapshot();
    // A case that changes nothing would make the rollback check prove nothing.
    ASSERT_NE(before, plain) << "the case changes nothing";
    ASSERT_TRUE(VelTransactionBegin(productId_, VelInstallScope::kUser));
    Run(c.script);
    VelTransactionRollback(L"test");
    EXPECT_EQ(describe(Snapshot()), describe(before));

    Prepare();
    ASSERT_TRUE(VelTransactionBegin(productId_, VelInstallScope::kUser));
    Run(c.script);
    VelTransactionCommit();
    const State committed = Snapshot();
    // A commit must give exactly what the plain run gave, with no leftover ".~vel" names.
    EXPECT_EQ(describe(committed), describe(plain));
    EXPECT_FALSE(has_aside(committed)) << describe(committed);
  }
}

TEST_F(JournaledHost, WhatAStepWithoutUndoChangesStaysAfterARollback) {
  Prepare();
  ASSERT_TRUE(VelTransactionBegin(productId_, VelInstallScope::kUser));
  // Lua_WithoutUndo returns its function's values after the outer call's, so three values come
  // back: one for undone.txt and two from inside.
  EXPECT_EQ(RunScript("return Lua_CopyFile(src, app .. [[\\undone.txt]]), Lua_WithoutUndo(function()"
                      " return Lua_CopyFile(src, app .. [[\\kept.txt]]), Lua_RegAdd('HKCU', key, 'kept', 'REG_SZ', 'k', true)"
                      " end)"),
            (std::vector<std::string>{"true", "true", "true"}));
  VelTransactionRollback(L"test");
  EXPECT_TRUE(FileExists(dir_ / L"app\\kept.txt"));
  EXPECT_FALSE(FileExists(dir_ / L"app\\undone.txt"));
  // Lua_RegQuery returns the string in quotes.
  EXPECT_EQ(ScriptCall("Lua_RegQuery('HKCU', key, 'kept')"), ScriptValues{"\"k\""});
}

TEST_F(JournaledHost, NothingChangesOnceARollbackHasBegun) {
  Prepare();
  ASSERT_TRUE(VelTransactionBegin(productId_, VelInstallScope::kUser));
  // The rollback has begun, and no new transaction follows it before the calls.
  VelTransactionRollback(L"test");
  const State before = Snapshot();
  for (const auto& c : kCases) {
    // Lua_DeleteFile asks (or, unattended, ends the process) when it cannot delete.
    if (std::string(c.script).find("Lua_DeleteFile(") != std::string::npos) continue;
    const std::vector<std::string> results = RunScript(c.script);
    // Each case must report at least one false. The snapshot afterwards shows that none of them
    // changed anything.
    EXPECT_NE(std::find(results.begin(), results.end(), "false"), results.end()) << c.name;
  }
  EXPECT_EQ(describe(Snapshot()), describe(before));
}

// The COM server's entry points write or remove HKCU\Software\VelsetupTest\RegSvr; a rollback runs
// the system's regsvr32 the other way.
TEST_F(JournaledHost, ACOMRegistrationIsReversedByTheRollback) {
  // The key that velregtest.dll's entry points create and delete.
  const wchar_t kServerKey[] = L"Software\\VelsetupTest\\RegSvr";
  SetScriptText("dll", TestBinDir() + L"velregtest.dll");
  const struct {
    bool registeredBefore;
    const char* script;
  } kCalls[] = {
      {false, "return Lua_RegSvr32(dll, true)"},
      {true, "return Lua_RegSvr32(dll, false)"},
      // The system's regsvr32, not waited for: the test waits for its change.
      {false, "return Lua_RegistDll(dll, '/s')"},
      {true, "return Lua_RegistDll(dll, '/u /s')"},
  };
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.script);
    RegDeleteTreeW(HKEY_CURRENT_USER, kServerKey);
    // Marks "already registered" for the unregister cases. The value is an empty REG_SZ of 2
    // bytes, its terminator.
    if (c.registeredBefore) RegSetKeyValueW(HKEY_CURRENT_USER, kServerKey, L"registered", REG_SZ, L"", 2);
    ASSERT_TRUE(VelTransactionBegin(productId_, VelInstallScope::kUser));
    Run(c.script);
    HKEY probe = nullptr;
    bool registeredInside = c.registeredBefore;
    // The first probe has no sleep. Later probes wait 50 ms each, up to about 10 s, for the
    // regsvr32 that Lua_RegistDll does not wait for.
    for (int i = 0; i < 200 && registeredInside == c.registeredBefore; ++i) {
      if (i > 0) Sleep(50);
      registeredInside = RegOpenKeyExW(HKEY_CURRENT_USER, kServerKey, 0, KEY_READ, &probe) == ERROR_SUCCESS;
      if (probe) RegCloseKey(probe);
      probe = nullptr;
    }
    // The change must have happened inside the transaction, or the rollback check would prove
    // nothing.
    EXPECT_NE(registeredInside, c.registeredBefore);
    VelTransactionRollback(L"test");
    const bool registeredAfter = RegOpenKeyExW(HKEY_CURRENT_USER, kServerKey, 0, KEY_READ, &probe) == ERROR_SUCCESS;
    if (probe) RegCloseKey(probe);
    // The rollback must have put the registration back the way it was before.
    EXPECT_EQ(registeredAfter, c.registeredBefore);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, kServerKey);
}

static DWORD service_state(SC_HANDLE manager, const std::wstring& name) {
  SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
  // A service that cannot be opened, such as one deleted, gives 0.
  if (!service) return 0;
  SERVICE_STATUS status = {};
  // Polls up to 100 × 50 ms while the service is still starting. If QueryServiceStatus fails, the
  // zeroed status gives 0.
  for (int i = 0; i < 100; ++i) {  // a restored service may still be starting
    if (!QueryServiceStatus(service, &status) || status.dwCurrentState != SERVICE_START_PENDING) break;
    Sleep(50);
  }
  CloseServiceHandle(service);
  return status.dwCurrentState;
}

TEST_F(JournaledHost, ARunningServiceDeletedInsideIsBackAndRunningAfterTheRollback) {
  const std::wstring name = L"VelJournaledSvc" + std::to_wstring(GetCurrentProcessId());
  // Creating and deleting services needs full access to the service manager, so this test needs
  // administrator rights.
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr) << GetLastError();
  const std::wstring binary = L"\"" + TestBinDir() + L"velprocsvc.exe\" " + name;
  // A demand-start service that runs velprocsvc.exe with the service name as its argument.
  SC_HANDLE service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, binary.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr) << GetLastError();
  CloseServiceHandle(service);
  SetScriptText("service", name);
  // Started outside the transaction, so the running state is part of what the rollback must bring
  // back.
  Run("return Lua_SCM(service, 'start')");
  ASSERT_EQ(service_state(manager, name), DWORD(SERVICE_RUNNING));
  ASSERT_TRUE(VelTransactionBegin(productId_, VelInstallScope::kUser));
  Run("return Lua_SCM(service, 'delete')");
  EXPECT_EQ(service_state(manager, name), 0u) << "deleted inside the transaction";
  VelTransactionRollback(L"test");
  // The rollback recreated the service and started it again.
  EXPECT_EQ(service_state(manager, name), DWORD(SERVICE_RUNNING));
  // Removes the service, waiting up to 10 s.
  EXPECT_TRUE(VelDeleteService(name, 10000));
  CloseServiceHandle(manager);
}

// A file in use without delete sharing cannot be moved aside: the extraction's error callback
// hears of it, the script stops, and the rollback leaves everything (that file too) as it was.
TEST_F(JournaledHost, AFileInUseStopsTheExtractionAndTheRollbackLeavesItUntouched) {
  Prepare();
  // Read and write sharing but no delete sharing, so d.txt cannot be moved aside while this handle
  // is open.
  HANDLE held = CreateFileW((dir_ / L"app\\a\\d.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Taken while the file is held. Read sharing still lets the snapshot read it.
  const State before = Snapshot();
  ASSERT_TRUE(VelTransactionBegin(productId_, VelInstallScope::kUser));
  // The callback records "path code" for each failure. Code 32 is ERROR_SHARING_VIOLATION, and
  // d.txt must be the only path reported.
  EXPECT_EQ(RunScript("local failed = {}"
                      " local ok = Lua_UnCompress7z(tree, app, true, nil, function(path, code)"
                      "   failed[#failed + 1] = path .. ' ' .. code return 2 end)"
                      " return ok, #failed, failed[1] == app .. [[\\a\\d.txt 32]]"),
            (std::vector<std::string>{"false", "1", "true"}));
  VelTransactionRollback(L"test");
  // Closed only after the rollback, so the rollback also runs while the file is still held.
  CloseHandle(held);
  EXPECT_EQ(describe(Snapshot()), describe(before));
}
