// krdllsearch.cpp - restricted library search with a fallback for systems without the search flags.
#include "krdllsearch.h"

#include "debugtrace.h"
#include "velpath.h"
#include "velprocess.h"

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// The LOAD_LIBRARY_SEARCH_* flags arrived with the same update as SetDefaultDllDirectories.
static SetDefaultDllDirectoriesFn set_default_dll_directories() {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  FARPROC proc = kernel32 ? GetProcAddress(kernel32, "SetDefaultDllDirectories") : nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)()>(proc));
}

bool KRRestrictDllSearch() {
  SetDefaultDllDirectoriesFn fn = set_default_dll_directories();
  if (!fn) {
    DebugTrace(L"SetDefaultDllDirectories unavailable: default library search unchanged\r\n");
    return false;
  }
  if (!fn(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    DebugTraceFailure(L"SetDefaultDllDirectories failed\r\n");
    return false;
  }
  return true;
}

HMODULE KRLoadLibraryFullPath(const std::wstring& path) {
  if (set_default_dll_directories())
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Without the flags: a full path, and the library's own folder searched first for its imports.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE KRLoadSystemLibrary(const std::wstring& name) {
  if (set_default_dll_directories()) return LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Without the flags a bare name would be searched in the program's and the current folder too;
  // the full path's folder, System32, replaces the program's folder for the library's own imports.
  const std::wstring system = VelSystemFolder();
  if (system.empty()) return nullptr;
  return LoadLibraryExW(VelJoinPath(system, name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
