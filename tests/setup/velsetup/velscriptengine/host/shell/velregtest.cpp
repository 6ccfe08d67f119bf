// velregtest.cpp - a COM-registration test DLL: its entry points write or remove a registry key.
#include <windows.h>
#include "velhandle.h"

static const wchar_t kKey[] = L"Software\\VelsetupTest\\RegSvr";

// Both fail on purpose when VEL_REGTEST_FAIL is set in the environment.
static bool asked_to_fail() { return GetEnvironmentVariableW(L"VEL_REGTEST_FAIL", nullptr, 0) != 0; }

extern "C" HRESULT __stdcall DllRegisterServer() {
  if (asked_to_fail()) return E_FAIL;
  UniqueRegKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr))
    return E_FAIL;
  const DWORD one = 1;
  RegSetValueExW(key.get(), L"registered", 0, REG_DWORD, (const BYTE*)&one, sizeof one);
  return S_OK;
}

extern "C" HRESULT __stdcall DllUnregisterServer() {
  if (asked_to_fail()) return E_FAIL;
  const LONG rc = RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}
