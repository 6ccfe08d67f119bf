// func_helper.cpp - helper library the install script calls through the native bridge.
// Exports (stdcall, undecorated names, see func_helper.def):
//   IsOSWin7()                                 true on Windows 7 (version 6.1)
//   ImportCertificate(path)                    adds a certificate file to the current user's
//                                              personal store ("MY"); never to a root store
//   AllowAccountPrivilege(folder)              lets the folder inherit its parent's permissions
//                                              (adds no entry, keeps the explicit ones)
//   CreateDesktopShortcut(app, wndClass, name) writes <desktop>\<name>.lnk pointing at app
#include <windows.h>
#include <aclapi.h>
#include <objbase.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "velcomscope.h"
#include "velhandle.h"

extern "C" {
BOOL WINAPI IsOSWin7();
BOOL WINAPI ImportCertificate(const wchar_t* path);
BOOL WINAPI AllowAccountPrivilege(const wchar_t* folder);
void WINAPI CreateDesktopShortcut(const wchar_t* appPath, const wchar_t* wndClass, const wchar_t* name);
}

static const DWORD kMaxCertificateBytes = 1 << 20;

BOOL WINAPI IsOSWin7() {
  OSVERSIONINFOEXW want = {};
  want.dwOSVersionInfoSize = sizeof want;
  want.dwMajorVersion = 6;
  want.dwMinorVersion = 1;
  DWORDLONG mask = 0;
  VER_SET_CONDITION(mask, VER_MAJORVERSION, VER_EQUAL);
  VER_SET_CONDITION(mask, VER_MINORVERSION, VER_EQUAL);
  return VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION, mask);
}

static bool read_file(const wchar_t* path, std::vector<BYTE>& bytes) {
  const UniqueFileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD size = GetFileSize(file.get(), nullptr);
  bool ok = size != INVALID_FILE_SIZE && size > 0 && size <= kMaxCertificateBytes;
  if (ok) {
    bytes.resize(size);
    DWORD got = 0;
    ok = ReadFile(file.get(), bytes.data(), size, &got, nullptr) && got == size;
  }
  return ok;
}

// A DER file is used as it is; a PEM (Base64 with header) file is decoded first.
static PCCERT_CONTEXT certificate_from_bytes(const std::vector<BYTE>& bytes) {
  PCCERT_CONTEXT cert = CertCreateCertificateContext(X509_ASN_ENCODING, bytes.data(), static_cast<DWORD>(bytes.size()));
  if (cert) return cert;
  DWORD size = 0;
  const char* text = reinterpret_cast<const char*>(bytes.data());
  const DWORD length = static_cast<DWORD>(bytes.size());
  if (!CryptStringToBinaryA(text, length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) return nullptr;
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(text, length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) return nullptr;
  return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
}

BOOL WINAPI ImportCertificate(const wchar_t* path) {
  if (!path) return FALSE;
  std::vector<BYTE> bytes;
  if (!read_file(path, bytes)) return FALSE;
  PCCERT_CONTEXT cert = certificate_from_bytes(bytes);
  if (!cert) return FALSE;
  BOOL ok = FALSE;
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY");
  if (store) {
    ok = CertAddCertificateContextToStore(store, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
  }
  CertFreeCertificateContext(cert);
  return ok;
}

// Grants nothing of its own: a folder whose permissions were cut off from its parent gets the
// parent's inheritable entries back; explicit entries stay as they are.
BOOL WINAPI AllowAccountPrivilege(const wchar_t* folder) {
  if (!folder) return FALSE;
  PACL dacl = nullptr;
  UniqueLocal sd;
  if (GetNamedSecurityInfoW(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            sd.put()) != ERROR_SUCCESS)
    return FALSE;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL ok = GetSecurityDescriptorControl(sd.get(), &control, &revision);
  if (ok && (control & SE_DACL_PROTECTED)) {
    ok = SetNamedSecurityInfoW(const_cast<wchar_t*>(folder), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               dacl, nullptr) == ERROR_SUCCESS;
  }
  return ok;
}

static std::wstring folder_of(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

static bool save_shortcut(const std::wstring& target, const std::wstring& description, const std::wstring& linkPath) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return false;
  link->SetPath(target.c_str());
  link->SetWorkingDirectory(folder_of(target).c_str());
  link->SetDescription(description.c_str());
  link->SetIconLocation(target.c_str(), 0);
  IPersistFile* file = nullptr;
  bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  if (ok) {
    ok = SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
    file->Release();
  }
  link->Release();
  return ok;
}

// The window class is part of the export's signature; this product's shortcut does not need it.
void WINAPI CreateDesktopShortcut(const wchar_t* appPath, const wchar_t*, const wchar_t* name) {
  if (!appPath || !name || !*name) return;
  wchar_t desktop[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop))) return;
  const VelComScope com;
  save_shortcut(appPath, name, std::wstring(desktop) + L"\\" + name + L".lnk");
}
