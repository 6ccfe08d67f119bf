// velinstallscope.cpp - the settled install scope and the token's elevation and group.
#include "velinstallscope.h"

#include <windows.h>

#include <atomic>

#include "velhandle.h"

// Kept as the enum's integer value in an atomic, so a set on one thread and a read on another see
// a whole value; it starts as machine until VelSetInstallScope is called.
static std::atomic<int> g_scope{static_cast<int>(VelInstallScope::kMachine)};

void VelSetInstallScope(VelInstallScope scope) { g_scope.store(static_cast<int>(scope)); }

VelInstallScope VelCurrentInstallScope() { return static_cast<VelInstallScope>(g_scope.load()); }

// Opens the current process's token for query only. An empty UniqueHandle comes back when the open
// fails, and callers test it before use.
static UniqueHandle process_token() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return UniqueHandle();
  return UniqueHandle(token);
}

bool VelProcessIsElevated() {
  const UniqueHandle token = process_token();
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  // A token that cannot be opened or queried counts as not elevated.
  if (!token || !GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) return false;
  return elevation.TokenIsElevated != 0;
}

// A limited token of an administrator does not enable the group, so its elevation type decides.
bool VelUserIsAdministrator() {
  // An elevated full token already has the group enabled.
  if (VelProcessIsElevated()) return true;
  const UniqueHandle token = process_token();
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  // A default type, meaning UAC is off or the user has no split token, falls through to the group
  // check below.
  if (token && GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size) &&
      type == TokenElevationTypeLimited)
    return true;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  // Builds the built-in Administrators SID from two subauthorities: the builtin domain and the
  // administrators alias.
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins))
    return false;
  BOOL member = FALSE;
  // A null token checks the caller's effective token. A failed check counts as not a member.
  if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
  // The SID from AllocateAndInitializeSid must be released with FreeSid on this path.
  FreeSid(admins);
  return member != FALSE;
}
