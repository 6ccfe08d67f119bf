// shellext.cpp - the product's in-process COM server (IShellExtTessaly*.dll).
// Registration writes only the class's own CLSID key: no shell hook refers to it, so no
// program loads it unasked. VEL_SHELLEXT_CLSID (a "{...}" text) tells the two builds apart.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include <new>
#include <string>

#include "velhandle.h"
#include "velpath.h"

#ifndef VEL_SHELLEXT_CLSID
#error VEL_SHELLEXT_CLSID must name the class id
#endif

static const wchar_t kClsidText[] = VEL_SHELLEXT_CLSID;
static const wchar_t kDescription[] = L"Tessaly Shell Extension";

static HMODULE g_module = nullptr;
static LONG g_locks = 0;

static CLSID own_clsid() {
  CLSID id = {};
  CLSIDFromString(kClsidText, &id);
  return id;
}

// The product's object: it carries no interface beyond IUnknown in this sample.
class TessalyObject : public IUnknown {
 public:
  TessalyObject() { InterlockedIncrement(&g_locks); }
  virtual ~TessalyObject() { InterlockedDecrement(&g_locks); }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = IsEqualIID(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }

 private:
  LONG refs_ = 1;
};

class TessalyFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory) ? static_cast<IClassFactory*>(this)
                                                                               : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    TessalyObject* object = new (std::nothrow) TessalyObject;
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&g_locks);
    else
      InterlockedDecrement(&g_locks);
    return S_OK;
  }
};

static TessalyFactory g_factory;

static std::wstring clsid_key() { return std::wstring(L"CLSID\\") + kClsidText; }
// Where a per-user install's classes go: the user's half of HKEY_CLASSES_ROOT.
static const wchar_t kUserClasses[] = L"Software\\Classes\\";

static bool set_string(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

extern "C" {
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*);
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
STDAPI DllCanUnloadNow();
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();
STDAPI DllInstall(BOOL install, const wchar_t* commandLine);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, own_clsid())) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

// The class's CLSID key below root\\prefix: its server path, threading model and description.
static HRESULT register_class(HKEY root, const std::wstring& prefix) {
  const std::wstring path = VelModulePath(g_module);
  if (path.empty()) return SELFREG_E_CLASS;
  UniqueRegKey server;
  const std::wstring key = prefix + clsid_key() + L"\\InprocServer32";
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, server.put(), nullptr) != ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  bool ok = set_string(server.get(), nullptr, path) && set_string(server.get(), L"ThreadingModel", L"Apartment");
  UniqueRegKey cls;
  if (ok && RegOpenKeyExW(root, (prefix + clsid_key()).c_str(), 0, KEY_WRITE, cls.put()) == ERROR_SUCCESS)
    ok = set_string(cls.get(), nullptr, kDescription);
  return ok ? S_OK : SELFREG_E_CLASS;
}

static HRESULT unregister_class(HKEY root, const std::wstring& prefix) {
  const std::wstring key = prefix + clsid_key();
  LSTATUS status = RegDeleteTreeW(root, key.c_str());
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
    RegDeleteKeyW(root, key.c_str());
    return S_OK;
  }
  return SELFREG_E_CLASS;
}

STDAPI DllRegisterServer() { return register_class(HKEY_CLASSES_ROOT, L""); }

STDAPI DllUnregisterServer() { return unregister_class(HKEY_CLASSES_ROOT, L""); }

// "regsvr32 /n /i:user" (and "/u /n /i:user"): a per-user install registers the class for this
// user only, under HKEY_CURRENT_USER\\Software\\Classes, with no administrator rights. Any other
// command line ("regsvr32 /i" after DllRegisterServer) has no work of its own.
STDAPI DllInstall(BOOL install, const wchar_t* commandLine) {
  if (!commandLine || lstrcmpiW(commandLine, L"user") != 0) return S_OK;
  return install ? register_class(HKEY_CURRENT_USER, kUserClasses) : unregister_class(HKEY_CURRENT_USER, kUserClasses);
}
