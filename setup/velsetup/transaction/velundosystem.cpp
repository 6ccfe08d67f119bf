// velundosystem.cpp - services (saved configuration and state, through the service control
// manager), commands run on rollback for what outside programs changed, and access rules (SDDL).
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <vector>

#include "debugtrace.h"
#include "krbaselog.h"
#include "velhandle.h"
#include "velpath.h"
#include "velprocess.h"
#include "velservice.h"
#include "velundo.h"

// Each rollback command is waited for at most 60 seconds.
static constexpr DWORD kCommandWaitMs = 60000;

// ---------------------------------------------------------------- services

static bool query_config(SC_HANDLE service, VelSavedService* saved) {
  DWORD needed = 0;
  // This call is only a size probe and must fail with ERROR_INSUFFICIENT_BUFFER; anything else, or
  // a size of zero, means the configuration cannot be read.
  QueryServiceConfigW(service, nullptr, 0, &needed);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service, config, needed, &needed)) return false;
  saved->serviceType = config->dwServiceType;
  saved->startType = config->dwStartType;
  saved->errorControl = config->dwErrorControl;
  saved->binaryPath = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
  saved->displayName = config->lpDisplayName ? config->lpDisplayName : L"";
  saved->account = config->lpServiceStartName ? config->lpServiceStartName : L"";
  SERVICE_STATUS status = {};
  // Any state but SERVICE_STOPPED (start pending, paused...) counts as running; a failed status
  // query counts as stopped.
  saved->running = QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED ? 1 : 0;
  return true;
}

// The record always carries the name; existed and blob are reset so that an absent service is
// recorded as such.
bool VelSaveService(const std::wstring& name, VelJournalRecord* record) {
  record->path = name;
  record->existed = 0;
  record->blob.clear();
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  const UniqueServiceHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
  // A missing service is saved as absent (success, existed 0), so the rollback removes any service
  // made under that name; any other open error fails.
  if (!service) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
  VelSavedService saved;
  if (!query_config(service.get(), &saved)) return false;
  record->existed = 1;
  record->blob = VelEncodeSavedService(saved);
  return true;
}

static bool remove_service(SC_HANDLE manager, const std::wstring& name) {
  const UniqueServiceHandle service(OpenServiceW(manager, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
  // The service is asked to stop and is waited for before it is deleted; a service already marked
  // for deletion counts as removed.
  VelControlService(name, VelServiceAction::kStop, kServiceStateWaitMs);
  return DeleteService(service.get()) || GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
}

// No password is kept: an account that needs one is restored as LocalSystem.
static bool restore_service(SC_HANDLE manager, const std::wstring& name, const VelSavedService& s) {
  // An empty account becomes nullptr: ChangeServiceConfigW then keeps the current account, and
  // CreateServiceW uses LocalSystem.
  const wchar_t* account = s.account.empty() ? nullptr : s.account.c_str();
  UniqueServiceHandle service(OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS));
  bool done = false;
  if (service) {
    // The nullptr arguments (load order group, tag, dependencies, password) are left unchanged by
    // ChangeServiceConfigW.
    done = ChangeServiceConfigW(service.get(), s.serviceType, s.startType, s.errorControl, s.binaryPath.c_str(),
                                nullptr, nullptr, nullptr, account, nullptr, s.displayName.c_str()) != FALSE;
  } else if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
    // Only a service that no longer exists is created again; any other open error leaves done
    // false.
    service.reset(CreateServiceW(manager, name.c_str(), s.displayName.c_str(), SERVICE_ALL_ACCESS, s.serviceType,
                                 s.startType, s.errorControl, s.binaryPath.c_str(), nullptr, nullptr, nullptr, account,
                                 nullptr));
    done = static_cast<bool>(service);
  }
  // A service that was running is started again and waited for; the start's result does not change
  // the return value.
  if (done && s.running) VelControlService(name, VelServiceAction::kStart, kServiceStateWaitMs);
  return done;
}

bool VelUndoService(const VelJournalRecord& r) {
  // Full access is asked for because the restore may have to create the service; without a
  // manager, done stays false and nothing is logged.
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  bool done = false;
  if (manager && !r.existed) {
    done = remove_service(manager.get(), r.path);
    LogInfo(done ? "rollback: removed the service {}" : "rollback: the service {} could not be removed ({})", r.path,
            GetLastError());
  } else if (manager) {
    VelSavedService saved;
    // A blob that does not decode fails the record before the service is touched.
    if (VelDecodeSavedService(r.blob, &saved).status != VelJournalStatus::kOk) return false;
    done = restore_service(manager.get(), r.path, saved);
    LogInfo(done ? "rollback: restored the service {}" : "rollback: the service {} could not be restored ({})", r.path,
            GetLastError());
  }
  return done;
}

// ---------------------------------------------------------------- commands

static bool run_verb(const VelJournalRecord& r) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS returns a process handle to wait on, FLAG_NO_UI keeps errors from showing
  // dialogs, and NOASYNC makes the call finish before it returns.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = r.third.c_str();
  info.lpFile = r.path.c_str();
  info.lpParameters = r.second.empty() ? nullptr : r.second.c_str();
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info)) return false;
  const UniqueHandle process(info.hProcess);
  // A verb that starts no process returns no handle; that counts as done.
  return !process || VelWaitForProcess(process.get(), kCommandWaitMs, r.path);
}

static bool run_program(const VelJournalRecord& r) {
  UniqueHandle process;
  // The program path is quoted as the first argument and the saved arguments are appended
  // unquoted, exactly as they were recorded.
  std::wstring command = VelQuoteArgument(r.path);
  if (!r.second.empty()) command += L" " + r.second;
  if (!VelStartProgram(r.path, command, SW_HIDE, &process)) return false;
  return VelWaitForProcess(process.get(), kCommandWaitMs, r.path);
}

bool VelUndoCommand(const VelJournalRecord& r) {
  // An empty third field selects running the program; otherwise it is the shell verb applied to
  // path.
  const bool done = r.third.empty() ? run_program(r) : run_verb(r);
  if (done)
    LogInfo("rollback: ran {} {} {}", r.third, r.path, r.second);
  else
    LogInfo("rollback: {} {} {} did not run to its end ({})", r.third, r.path, r.second, GetLastError());
  return done;
}

// ---------------------------------------------------------------- access rules

bool VelSaveSecurity(const std::wstring& path, std::wstring* sddl) {
  PSECURITY_DESCRIPTOR raw = nullptr;
  // Only the owner and the DACL are saved; the group and the SACL are not part of the SDDL and are
  // never restored.
  const DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                            nullptr, nullptr, &raw);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return false;
  }
  const UniqueLocal sd(raw);
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd.get(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
    return false;
  // Takes ownership of the LocalAlloc'd text, so it is freed after being copied into *sddl.
  const UniqueLocal owned(text);
  *sddl = text;
  return true;
}

// The rules as saved; inherited entries come from the parent again when the list was not protected.
static DWORD apply_sddl(const std::wstring& path, const std::wstring& sddl) {
  UniqueLocal sd;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            reinterpret_cast<PSECURITY_DESCRIPTOR*>(sd.put()), nullptr))
    return GetLastError();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted);
  GetSecurityDescriptorOwner(sd.get(), &owner, &defaulted);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd.get(), &control, &revision);
  // The protection bit from the saved descriptor chooses PROTECTED or UNPROTECTED, so the list's
  // inheritance from its parent comes back as it was.
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
                              ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                             : UNPROTECTED_DACL_SECURITY_INFORMATION);
  std::wstring name = path;
  // With an owner in the SDDL, owner and rules are set together; without one, ERROR_INVALID_OWNER
  // sends it straight to the rules-only call below.
  DWORD error = owner ? SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, what | OWNER_SECURITY_INFORMATION, owner,
                                              nullptr, present ? dacl : nullptr, nullptr)
                      : ERROR_INVALID_OWNER;
  // Setting another owner needs a privilege the process may not hold: the rules alone then.
  if (error != ERROR_SUCCESS) error = SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, what, nullptr, nullptr,
                                                            present ? dacl : nullptr, nullptr);
  return error;
}

bool VelUndoSecurity(const std::wstring& path, const std::wstring& sddl) {
  // A path that no longer exists has no rules to restore, and that counts as success.
  if (GetFileAttributesW(VelLongPath(path).c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = apply_sddl(path, sddl);
  if (error == ERROR_SUCCESS)
    LogInfo("rollback: restored the access rules of {}", path);
  else
    LogInfo("rollback: the access rules of {} could not be restored ({})", path, error);
  return error == ERROR_SUCCESS;
}
