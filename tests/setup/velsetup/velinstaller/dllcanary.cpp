// dllcanary.cpp - a library that must never be loaded: copied under the names a setup program could
// load, it appends its file name to "canary-loads.txt" in its own folder and refuses to load.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return FALSE;
  wchar_t* name = path;
  for (wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') name = p + 1;
  char line[MAX_PATH + 2] = {};
  int length = 0;
  for (const wchar_t* p = name; *p && length < MAX_PATH; ++p) line[length++] = *p < 128 ? static_cast<char>(*p) : '?';
  line[length++] = '\n';
  OutputDebugStringW(L"xm dllcanary loaded\r\n");
  lstrcpyW(name, L"canary-loads.txt");
  const HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(log);
  }
  return FALSE;
}
