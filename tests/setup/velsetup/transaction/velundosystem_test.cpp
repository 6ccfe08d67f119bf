// velundosystem_test.cpp - what is restored beyond files and registry: a service (absent, then
// created; present, then reconfigured or deleted), a file's access rules, commands run on
// rollback (a program, a shell verb), values in the 32-bit registry view; and the journal's own
// protection: the machine journal folder's rules, a journal of a foreign owner left alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <functional>

#include "testfs.h"
#include "veljournalfile.h"
#include "velhandle.h"
#include "velpath.h"
#include "velprocess.h"
#include "veltransaction.h"

namespace {
// Reads the chosen parts of a file's security as SDDL text; any failure gives "?", which matches
// no real descriptor, so a comparison fails instead of passing by accident.
std::wstring sddl_of(const std::wstring& path, SECURITY_INFORMATION what) {
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &raw) != ERROR_SUCCESS)
    return L"?";
  const UniqueLocal sd(raw);
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.get(), SDDL_REVISION_1, what, &text, nullptr)) return L"?";
  const UniqueLocal owned(text);
  // The returned wstring is built from text before the locals go out of scope, so text is still
  // valid when it is copied.
  return text;
}

// Parses the SDDL, takes its DACL and sets it as protected, so entries inherited from the parent
// folder are dropped; returns a Win32 error code, ERROR_SUCCESS when the rules were set.
DWORD set_dacl(const std::wstring& path, const wchar_t* sddl) {
  UniqueLocal sd;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                            reinterpret_cast<PSECURITY_DESCRIPTOR*>(sd.put()), nullptr))
    return GetLastError();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted);
  // SetNamedSecurityInfoW takes a non-const name, hence the writable copy of the path.
  std::wstring name = path;
  return SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, dacl, nullptr);
}

// exists stays false when the service could not be opened or queried; the other fields then keep
// their defaults.
struct ServiceState {
  bool exists = false;
  DWORD startType = 0;
  std::wstring binary, display;
};

ServiceState service_state(const std::wstring& name) {
  ServiceState s;
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  // Only connect and query rights are asked for, so reading a state needs no rights to change
  // services.
  const UniqueServiceHandle service(manager ? OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG) : nullptr);
  if (!service) return s;
  BYTE buffer[8192];
  DWORD needed = 0;
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
  // A failed query reports the service as absent, just like one that cannot be opened.
  if (!QueryServiceConfigW(service.get(), config, sizeof buffer, &needed)) return s;
  s.exists = true;
  s.startType = config->dwStartType;
  s.binary = config->lpBinaryPathName;
  s.display = config->lpDisplayName;
  return s;
}

// Two absent states always compare equal, since their fields stay at the defaults.
bool same(const ServiceState& a, const ServiceState& b) {
  return a.exists == b.exists && a.startType == b.startType && a.binary == b.binary && a.display == b.display;
}

// Does nothing when the manager or the service cannot be opened, so it can be called before each
// case and at the end.
void delete_service(const std::wstring& name) {
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  const UniqueServiceHandle service(manager ? OpenServiceW(manager.get(), name.c_str(), DELETE) : nullptr);
  if (service) DeleteService(service.get());
}
}  // namespace

TEST(UndoSystem, AServiceIsBroughtBackToItsSavedState) {
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE | SC_MANAGER_CONNECT));
  if (!manager) GTEST_SKIP() << "the service control manager refuses to create services here (" << GetLastError() << ")";
  // The process id in the name keeps runs at the same time from sharing one service.
  const std::wstring name = L"VelTxTestSvc" + std::to_wstring(GetCurrentProcessId());
  const std::wstring binary = L"\"" + VelSystemFolder() + L"\\cmd.exe\" /c rem";
  const auto create = [&](const wchar_t* display, DWORD start) {
    UniqueServiceHandle s(CreateServiceW(manager.get(), name.c_str(), display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                         start, SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr, nullptr, nullptr,
                                         nullptr));
    return static_cast<bool>(s);
  };
  // Changes the start type, the binary and the display name, so same() sees a difference whatever
  // it compares first.
  const auto reconfigure = [&] {
    const UniqueServiceHandle s(OpenServiceW(manager.get(), name.c_str(), SERVICE_CHANGE_CONFIG));
    return s && ChangeServiceConfigW(s.get(), SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, L"C:\\other.exe",
                                     nullptr, nullptr, nullptr, nullptr, nullptr, L"Changed");
  };
  // Always reports success; whether the deletion took effect is checked by the comparison after
  // the change.
  const auto remove = [&] {
    delete_service(name);
    return true;
  };
  const struct {
    const char* name;
    bool existsBefore;
    std::function<bool()> change;
  } cases[] = {
      {"absent, then created", false, [&] { return create(L"Vel tx test", SERVICE_DEMAND_START); }},
      {"present, then reconfigured", true, reconfigure},
      {"present, then deleted", true, remove},
  };
  for (const auto& c : cases) {
    // Each case starts from no service; cases with existsBefore then create it, so before is the
    // state the rollback has to restore.
    delete_service(name);
    if (c.existsBefore) {
      ASSERT_TRUE(create(L"Vel tx test", SERVICE_DEMAND_START)) << c.name;
    }
    const ServiceState before = service_state(name);
    ASSERT_TRUE(VelTransactionBegin(L"veltx.svc", VelInstallScope::kMachine));
    // The state is saved to the journal before the change, inside the transaction begun above.
    ASSERT_TRUE(VelJournalSaveService(name)) << c.name;
    ASSERT_TRUE(c.change()) << c.name;
    // Without this check a change that did nothing would let the rollback check pass trivially.
    EXPECT_FALSE(same(service_state(name), before)) << c.name << ": the change was made";
    VelTransactionRollback(L"test");
    const ServiceState after = service_state(name);
    EXPECT_TRUE(same(after, before)) << c.name << ": " << after.exists << " " << after.startType;
  }
  delete_service(name);
}

TEST(UndoSystem, AccessRulesAreRestored) {
  ScratchDir dir(L"txsec");
  const std::wstring file = dir / L"guarded.txt";
  WriteTextFile(file, "x");
  // Owner and DACL are compared together, so a rollback that restores only one of them fails.
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  const std::wstring before = sddl_of(file, what);
  ASSERT_TRUE(VelTransactionBegin(L"veltx.sec", VelInstallScope::kMachine));
  ASSERT_TRUE(VelJournalBeforeSecurity(file));
  // A protected DACL that grants Everyone read access only, which differs from what a new scratch
  // file gets.
  ASSERT_EQ(set_dacl(file, L"D:P(A;;FR;;;WD)"), static_cast<DWORD>(ERROR_SUCCESS));
  if (sddl_of(file, what) == before) {
    // The rollback ends the begun transaction before the skip leaves the test.
    VelTransactionRollback(L"test");
    GTEST_SKIP() << "this file system keeps no access rules";
  }
  VelTransactionRollback(L"test");
  EXPECT_EQ(sddl_of(file, what), before);
}

TEST(UndoSystem, CommandsRunOnRollbackOnly) {
  ScratchDir dir(L"txcmd");
  const std::wstring cmd = VelSystemFolder() + L"\\cmd.exe";
  // No space before the redirection, so each file holds exactly "ran" and a line end, as checked
  // below.
  const auto args = [&](const wchar_t* name) { return L"/c echo ran> \"" + (dir / name) + L"\""; };
  ASSERT_TRUE(VelTransactionBegin(L"veltx.cmd", VelInstallScope::kMachine));
  ASSERT_TRUE(VelJournalOnRollback(cmd, args(L"program.txt")));
  ASSERT_TRUE(VelJournalOnRollback(cmd, args(L"verb.txt"), L"open"));
  // The commit comes first and must run neither command; the same two are then registered again
  // for the rollback.
  VelTransactionCommit();
  EXPECT_FALSE(FileExists(dir / L"program.txt")) << "a commit runs nothing";
  ASSERT_TRUE(VelTransactionBegin(L"veltx.cmd", VelInstallScope::kMachine));
  ASSERT_TRUE(VelJournalOnRollback(cmd, args(L"program.txt")));
  ASSERT_TRUE(VelJournalOnRollback(cmd, args(L"verb.txt"), L"open"));
  VelTransactionRollback(L"test");
  EXPECT_EQ(ReadTextFile(dir / L"program.txt"), "ran\r\n");
  EXPECT_EQ(ReadTextFile(dir / L"verb.txt"), "ran\r\n");
}

TEST(UndoSystem, TheThirtyTwoBitRegistryViewIsKept) {
  const std::wstring key = L"Software\\VelTxTest\\view" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(VelTransactionBegin(L"veltx.view", VelInstallScope::kMachine));
  // The key is journalled in the 32-bit view and then created in that view only.
  ASSERT_TRUE(VelJournalBeforeRegKeyCreate(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key));
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &raw,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(raw);
  const auto exists = [&](REGSAM view) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  };
#if defined(_WIN64)
  EXPECT_FALSE(exists(KEY_WOW64_64KEY)) << "made in the 32-bit view only";
#endif
  VelTransactionRollback(L"test");
  // After the rollback the key must be gone from the view it was made in.
  EXPECT_FALSE(exists(KEY_WOW64_32KEY));
}

TEST(JournalFile, TheMachineJournalFolderIsClosedToAllButSystemAndAdministrators) {
  // The first begin and commit make the machine journal folder exist, so its parent can be given
  // open rules.
  ASSERT_TRUE(VelTransactionBegin(L"veltx.folder", VelInstallScope::kMachine));
  VelTransactionCommit();
  const std::wstring velsetup = VelParentPath(VelJournalFolder(VelJournalScope::kMachine));
  // Someone made it first with open rules: the next begin closes it again.
  ASSERT_EQ(set_dacl(velsetup, L"D:P(A;OICI;FA;;;WD)"), static_cast<DWORD>(ERROR_SUCCESS));
  // A DACL that does not read back as set means the volume stores no rules, so nothing could be
  // checked.
  if (sddl_of(velsetup, DACL_SECURITY_INFORMATION) != L"D:P(A;OICI;FA;;;WD)")
    GTEST_SKIP() << "this file system keeps no access rules: " << sddl_of(velsetup, DACL_SECURITY_INFORMATION);
  ASSERT_TRUE(VelTransactionBegin(L"veltx.folder", VelInstallScope::kMachine));
  VelTransactionCommit();
  // Protected, with full access for System and Administrators only, inherited by files and
  // subfolders.
  EXPECT_EQ(sddl_of(velsetup, DACL_SECURITY_INFORMATION), L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

TEST(JournalFile, AJournalOfAForeignOwnerIsLeftAlone) {
  const std::wstring id = L"veltx.foreign";
  const VelJournalScope folder = VelJournalFolderFor(VelJournalScope::kUser);
  ASSERT_TRUE(VelPrepareJournalFolder(folder));
  const std::wstring path = VelJournalPath(folder, id);
  ScratchDir dir(L"txforeign");
  // A journal for this id whose one record names the scratch folder as created, so replaying it
  // would act on a folder that still exists.
  VelJournalHeader header;
  header.productId = id;
  VelJournalRecord created;
  created.type = VelRecordType::kFolderCreated;
  created.path = dir.path();
  {
    VelJournalFile file;
    ASSERT_TRUE(file.Create(path, VelEncodeJournalHeader(header)));
    ASSERT_TRUE(file.Append(VelEncodeJournalRecord(created), true));
  }
  BYTE users[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof users;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size));
  std::wstring name = path;
  const DWORD set = SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users, nullptr, nullptr, nullptr);
  // O:BU is the Builtin Users owner; anything else means the change did not take effect.
  if (set != ERROR_SUCCESS || sddl_of(path, OWNER_SECURITY_INFORMATION) != L"O:BU") {
    // The journal is deleted before skipping so no stray journal is left for later recoveries.
    DeleteFileW(path.c_str());
    GTEST_SKIP() << "the owner cannot be changed here (" << set << ")";
  }
  // Recovery must refuse a journal owned by Users and leave both the folder and the journal file
  // in place.
  EXPECT_EQ(VelRecoverUnfinished(id), VelRecovery::kRefused);
  EXPECT_TRUE(FileExists(dir.path())) << "nothing of it was replayed";
  EXPECT_TRUE(FileExists(path));
  DeleteFileW(path.c_str());
}
