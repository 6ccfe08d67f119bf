// appinstance.cpp - named-mutex guard against a second running copy of the installer.
#include "appinstance.h"

#include <windows.h>
#include <sddl.h>

#include "debugtrace.h"

std::wstring AppInstanceMutexName(const std::wstring& baseName, int appId) {
  return appId != 0 ? baseName + std::to_wstring(appId) : baseName;
}

// The creating user keeps full rights; everyone else may only wait on and query the mutex,
// never change its security (a null DACL would let any process take it over).
static std::wstring guard_sddl() {
  std::wstring userAce;
  UniqueHandle token;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    BYTE buffer[256];
    DWORD size = 0;
    if (GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) {
      LPWSTR sid = nullptr;
      if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
        const UniqueLocal sidOwner(sid);
        userAce = L"(A;;GA;;;" + std::wstring(sid) + L")";
      }
    }
  }
  return L"D:" + userAce + L"(A;;0x00100001;;;WD)";
}

static void bring_other_copy_forward() {
  if (HWND other = FindWindowW(L"CDlgInstall", nullptr)) SwitchToThisWindow(other, TRUE);
}

AppInstance CreateAppInstance(const std::wstring& baseName, int appId) {
  AppInstance result;
  const std::wstring name = AppInstanceMutexName(baseName, appId);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(guard_sddl().c_str(), SDDL_REVISION_1,
                                                            &sd, nullptr)) {
    DebugTraceFailure(L"ConvertStringSecurityDescriptorToSecurityDescriptorW failed.");
  }
  UniqueLocal sdOwner(sd);
  SECURITY_ATTRIBUTES sa = {sizeof sa, sd, TRUE};
  HANDLE mutex = CreateMutexW(&sa, FALSE, name.c_str());
  const DWORD err = GetLastError();
  if (mutex && err == ERROR_ALREADY_EXISTS) {
    bring_other_copy_forward();
    result.anotherRuns = true;
    result.existing.reset(mutex);
  } else if (!mutex && err == ERROR_ACCESS_DENIED) {
    // Created by another user's copy with rights we lack: it runs all the same.
    bring_other_copy_forward();
    result.anotherRuns = true;
    result.existing.reset(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
  } else if (!mutex) {
    DebugTraceFailure(L"CreateMutexW failed.");
  }
  // A mutex we created stays open, unowned, until the process ends.
  return result;
}
