// krdelayload.cpp - the program's delay-load helper: a delay-loaded system library comes from System32 only.
// The toolchain's helper loads by bare name, which searches the program's folder whenever the
// restricted search is missing or not yet set (static initialisers run before wWinMain).
#include <windows.h>

#include <delayimp.h>

#include "krdllsearch.h"

namespace {

// The name as the import table spells it (ASCII) in UTF-16.
std::wstring wide_name(const char* name) {
  std::wstring out;
  for (; name && *name; ++name) out += static_cast<wchar_t>(static_cast<unsigned char>(*name));
  return out;
}

[[noreturn]] void raise_failure(DWORD error, DelayLoadInfo* info) {
  info->dwLastError = GetLastError();
  ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
  RaiseException(VcppException(ERROR_SEVERITY_ERROR, error), 0, 1, &argument);
  ExitProcess(ERROR_DLL_NOT_FOUND);  // not reached: nobody continues a delay-load failure
}

}  // namespace

HMODULE KRLoadDelayedLibrary(const char* name) { return KRLoadSystemLibrary(wide_name(name)); }

#if defined(_MSC_VER)

// The compiler's own helper asks this hook first; a null answer would make it load by bare name.
static FARPROC WINAPI notify_hook(unsigned note, PDelayLoadInfo info) {
  if (note != dliNotePreLoadLibrary) return nullptr;
  const HMODULE module = KRLoadDelayedLibrary(info->szDll);
  if (!module) raise_failure(ERROR_MOD_NOT_FOUND, info);
  return reinterpret_cast<FARPROC>(module);
}
extern "C" const PfnDliHook __pfnDliNotifyHook2 = notify_hook;

#else

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// Table addresses are image-relative in every descriptor the linker writes (dlattrRva); the old
// form held addresses.
template <typename T>
T* table_at(const ImgDelayDescr* descr, RVA value) {
  if (descr->grAttrs & dlattrRva) return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(&__ImageBase) + value);
  return reinterpret_cast<T*>(static_cast<ULONG_PTR>(value));
}

HMODULE module_of(const ImgDelayDescr* descr, DelayLoadInfo* info) {
  HMODULE* slot = table_at<HMODULE>(descr, descr->rvaHmod);
  if (HMODULE loaded = static_cast<HMODULE>(InterlockedCompareExchangePointer(
          reinterpret_cast<void* volatile*>(slot), nullptr, nullptr)))
    return loaded;
  const HMODULE module = KRLoadDelayedLibrary(info->szDll);
  if (!module) raise_failure(ERROR_MOD_NOT_FOUND, info);
  // Two threads may load it at once: one handle is kept, the other reference given back.
  void* previous = InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(slot), module, nullptr);
  if (previous) {
    FreeLibrary(module);
    return static_cast<HMODULE>(previous);
  }
  return module;
}

}  // namespace

// What the linker's thunks call: loads the library, binds the one import and returns it.
extern "C" FARPROC WINAPI KRDelayLoadImport(const ImgDelayDescr* descr, FARPROC* entry) {
  DelayLoadInfo info = {};
  info.cb = sizeof info;
  info.pidd = descr;
  info.ppfn = entry;
  info.szDll = table_at<const char>(descr, descr->rvaDLLName);
  const IMAGE_THUNK_DATA* iat = table_at<const IMAGE_THUNK_DATA>(descr, descr->rvaIAT);
  const IMAGE_THUNK_DATA* names = table_at<const IMAGE_THUNK_DATA>(descr, descr->rvaINT);
  const IMAGE_THUNK_DATA& name = names[reinterpret_cast<const IMAGE_THUNK_DATA*>(entry) - iat];
  info.dlp.fImportByName = !IMAGE_SNAP_BY_ORDINAL(name.u1.Ordinal);
  if (info.dlp.fImportByName)
    info.dlp.szProcName = table_at<const IMAGE_IMPORT_BY_NAME>(descr, static_cast<RVA>(name.u1.AddressOfData))->Name;
  else
    info.dlp.dwOrdinal = static_cast<DWORD>(IMAGE_ORDINAL(name.u1.Ordinal));
  info.hmodCur = module_of(descr, &info);
  const FARPROC function = GetProcAddress(
      info.hmodCur, info.dlp.fImportByName ? info.dlp.szProcName : MAKEINTRESOURCEA(info.dlp.dwOrdinal));
  if (!function) raise_failure(ERROR_PROC_NOT_FOUND, &info);
  *entry = function;
  return function;
}

#if defined(__x86_64__)
// The linker's x64 thunk keeps the integer argument registers but not xmm0-3: a first call with a
// floating-point argument (GDI+) would reach the function with whatever the loader left there.
// This entry keeps them around the helper.
asm(".text\n"
    ".globl __delayLoadHelper2\n"
    ".def __delayLoadHelper2; .scl 2; .type 32; .endef\n"
    ".seh_proc __delayLoadHelper2\n"
    "__delayLoadHelper2:\n"
    "  subq $0x68, %rsp\n"
    "  .seh_stackalloc 0x68\n"
    "  movdqu %xmm0, 0x20(%rsp)\n"
    "  movdqu %xmm1, 0x30(%rsp)\n"
    "  movdqu %xmm2, 0x40(%rsp)\n"
    "  movdqu %xmm3, 0x50(%rsp)\n"
    "  .seh_endprologue\n"
    "  call KRDelayLoadImport\n"
    "  movdqu 0x20(%rsp), %xmm0\n"
    "  movdqu 0x30(%rsp), %xmm1\n"
    "  movdqu 0x40(%rsp), %xmm2\n"
    "  movdqu 0x50(%rsp), %xmm3\n"
    "  addq $0x68, %rsp\n"
    "  ret\n"
    ".seh_endproc\n");
#else
extern "C" FARPROC WINAPI __delayLoadHelper2(const ImgDelayDescr* descr, FARPROC* entry) {
  return KRDelayLoadImport(descr, entry);
}
#endif

#endif
