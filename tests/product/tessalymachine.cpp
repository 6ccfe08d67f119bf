// tessalymachine.cpp - reads and clears the state the sample product leaves on the machine.
#include "tessalymachine.h"

#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <wincrypt.h>

#include <cwchar>
#include <vector>

#include "velcomscope.h"
#include "velhandle.h"
#include "testfs.h"

const wchar_t kProductKey[] = L"SOFTWARE\\Tessaly";
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaly";
// Run entries are written and removed under HKEY_CURRENT_USER.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kServiceName[] = L"TessalySvc";
const wchar_t kWindowClass[] = L"TessalyWnd";
const wchar_t kShellExt32Clsid[] = L"{6C1E4A52-7B0D-4F3A-9E21-5D8B0C7A1F31}";
// Both class IDs are deleted by ClearProductFromMachine; only the 64-bit one is checked after
// install.
const wchar_t kShellExt64Clsid[] = L"{6C1E4A52-7B0D-4F3A-9E21-5D8B0C7A1F64}";

std::optional<std::wstring> RegValueText(HKEY root, const std::wstring& key, const std::wstring& value,
                                         REGSAM view) {
  UniqueRegKey k;
  // view is ORed into the access mask, so 0 opens this process's own view and a WOW64 flag opens
  // the other one.
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, k.put()) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  // The first call only reports the size; RRF_NOEXPAND returns REG_EXPAND_SZ text as stored, and
  // RRF_RT_ANY accepts every type.
  if (RegGetValueW(k.get(), nullptr, value.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The vector is zero-filled and one wchar_t longer than the data, so a stored string without a
  // terminator still ends in a null.
  std::vector<BYTE> data(size + sizeof(wchar_t));
  if (RegGetValueW(k.get(), nullptr, value.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  if (type == REG_SZ || type == REG_EXPAND_SZ) return std::wstring(reinterpret_cast<const wchar_t*>(data.data()));
  if (type == REG_DWORD) return std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
  // Every other type, REG_MULTI_SZ and REG_QWORD included, comes back as hex, e.g. bytes 0x01 0xAB
  // give "01AB".
  return HexText(data.data(), size);
}

std::wstring HexText(const BYTE* data, DWORD size) {
  std::wstring hex;
  wchar_t pair[4];
  for (DWORD i = 0; i < size; ++i) {
    // Four characters fit two hex digits plus the terminator.
    swprintf(pair, 4, L"%02X", data[i]);
    hex += pair;
  }
  return hex;
}

bool RegKeyExists(HKEY root, const std::wstring& key, REGSAM view) {
  UniqueRegKey k;
  return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, k.put()) == ERROR_SUCCESS;
}

void SetRegDword(HKEY root, const std::wstring& key, const std::wstring& value, DWORD data) {
  // RegSetKeyValueW creates the key when it does not exist yet.
  RegSetKeyValueW(root, key.c_str(), value.c_str(), REG_DWORD, &data, sizeof data);
}

void SetRegText(HKEY root, const std::wstring& key, const std::wstring& value, const std::wstring& data) {
  // The size counts the terminator, e.g. "1" is (1 + 1) * 2 = 4 bytes.
  RegSetKeyValueW(root, key.c_str(), value.c_str(), REG_SZ, data.c_str(),
                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

namespace {
UniqueServiceHandle open_service(const wchar_t* name, DWORD access) {
  const UniqueServiceHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  // An empty handle is returned when either the service manager or the service cannot be opened.
  if (!scm) return UniqueServiceHandle();
  return UniqueServiceHandle(OpenServiceW(scm.get(), name, access));
}
}  // namespace

DWORD ServiceState(const wchar_t* name) {
  const UniqueServiceHandle service = open_service(name, SERVICE_QUERY_STATUS);
  SERVICE_STATUS status = {};
  // 0 covers both a missing service and a failed status query.
  if (!service || !QueryServiceStatus(service.get(), &status)) return 0;
  return status.dwCurrentState;
}

std::wstring ServiceCommand(const wchar_t* name) {
  const UniqueServiceHandle service = open_service(name, SERVICE_QUERY_CONFIG);
  if (!service) return L"";
  DWORD size = 0;
  // This call passes no buffer and only reports the size needed; a size of 0 means it failed,
  // which the check below catches.
  QueryServiceConfigW(service.get(), nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!size || !QueryServiceConfigW(service.get(), config, size, &size)) return L"";
  return config->lpBinaryPathName ? config->lpBinaryPathName : L"";
}

void DeleteServiceNow(const wchar_t* name) {
  const UniqueServiceHandle service = open_service(name, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
  if (!service) return;
  SERVICE_STATUS status = {};
  // The wait of up to 10 seconds for SERVICE_STOPPED runs only when the stop request was accepted;
  // deletion is requested either way.
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status))
    WaitUntil([&] { return ServiceState(name) == SERVICE_STOPPED; }, 10000);
  DeleteService(service.get());
}

std::wstring SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  // The buffer starts zeroed, so a failed lookup returns an empty string.
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

ShortcutInfo ReadShortcut(const std::wstring& path) {
  ShortcutInfo info;
  // com stays alive until after both interfaces are released at the end of the function.
  const VelComScope com;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        wchar_t text[1024] = {};
        // SLGP_RAWPATH gives the path as stored, without expanding environment variables.
        if (SUCCEEDED(link->GetPath(text, 1024, nullptr, SLGP_RAWPATH))) info.target = text;
        // The buffer is cleared before reuse; arguments are set only when GetArguments succeeds.
        text[0] = 0;
        if (SUCCEEDED(link->GetArguments(text, 1024))) info.arguments = text;
      }
      file->Release();
    }
    link->Release();
  }
  return info;
}

template <typename F>
static void for_each_process(const wchar_t* exeName, F f) {
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
    if (entry.th32ProcessID != 0 && lstrcmpiW(entry.szExeFile, exeName) == 0) f(entry.th32ProcessID);
}

int CountProcesses(const wchar_t* exeName) {
  int n = 0;
  for_each_process(exeName, [&](DWORD) { ++n; });
  return n;
}

void EndProcesses(const wchar_t* exeName) {
  for_each_process(exeName, [](DWORD pid) {
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    // Waiting up to 5 seconds for each terminated process lets callers count on it being gone
    // before they delete its files.
    if (process && TerminateProcess(process.get(), 0)) WaitForSingleObject(process.get(), 5000);
  });
}

static PCCERT_CONTEXT certificate_of(const std::wstring& certFile) {
  const std::string bytes = ReadTextFile(certFile);
  // The bytes are decoded as DER (X509_ASN_ENCODING); a missing or empty file yields nullptr, so
  // callers do nothing.
  if (bytes.empty()) return nullptr;
  return CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(bytes.data()),
                                      static_cast<DWORD>(bytes.size()));
}

// Calls f(store, found) for the certificate in the current user's personal store, if there.
template <typename F>
static bool with_stored_certificate(const std::wstring& certFile, F f) {
  PCCERT_CONTEXT cert = certificate_of(certFile);
  if (!cert) return false;
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY");
  bool found = false;
  if (store) {
    // CERT_FIND_EXISTING finds the same certificate; f takes ownership of the found context, which
    // PersonalStoreHas frees and CertDeleteCertificateFromStore releases.
    PCCERT_CONTEXT stored = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, nullptr);
    found = stored != nullptr;
    if (stored) f(stored);
    CertCloseStore(store, 0);
  }
  CertFreeCertificateContext(cert);
  return found;
}

bool PersonalStoreHas(const std::wstring& certFile) {
  return with_stored_certificate(certFile, [](PCCERT_CONTEXT stored) { CertFreeCertificateContext(stored); });
}

void RemoveFromPersonalStore(const std::wstring& certFile) {
  with_stored_certificate(certFile, [](PCCERT_CONTEXT stored) { CertDeleteCertificateFromStore(stored); });
  // Wine does not carry a deletion through to the registry that backs the store: remove it there.
  PCCERT_CONTEXT cert = certificate_of(certFile);
  if (!cert) return;
  BYTE hash[20];
  DWORD size = sizeof hash;
  // CERT_HASH_PROP_ID is the 20-byte SHA-1 thumbprint; written in upper-case hex, it names the
  // certificate's key under MY\Certificates.
  if (CertGetCertificateContextProperty(cert, CERT_HASH_PROP_ID, hash, &size)) {
    std::wstring key = L"Software\\Microsoft\\SystemCertificates\\MY\\Certificates\\";
    wchar_t pair[4];
    for (DWORD i = 0; i < size; ++i) {
      swprintf(pair, 4, L"%02X", hash[i]);
      key += pair;
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    // This RegDeleteTreeW then RegDeleteKeyW pair recurs below: the tree call clears everything
    // under the key, and RegDeleteKeyW removes the key itself if it is still there.
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  }
  CertFreeCertificateContext(cert);
}

void RemoveTree(const std::wstring& path) {
  // An empty path, the default for ClearProductFromMachine, deletes nothing.
  if (path.empty()) return;
  // SHFileOperationW needs pFrom ended by two nulls: the string's own terminator plus this one.
  std::wstring from = path + L'\0';
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationW(&op);
}

void ClearProductFromMachine(const std::wstring& installFolder) {
  // Each window gets WM_CLOSE and up to 3 seconds to close; one that stays open ends the loop, so
  // the same window is not asked again forever.
  for (HWND w; (w = FindWindowW(kWindowClass, nullptr)) != nullptr;) {
    PostMessageW(w, WM_CLOSE, 0, 0);
    if (!WaitUntil([w] { return !IsWindow(w); }, 3000)) break;
  }
  // Windows are closed and processes ended before the service and files are removed, so no running
  // program keeps files in the install folder open.
  EndProcesses(L"TessalyMain.exe");
  EndProcesses(L"Tessaly.exe");
  DeleteServiceNow(kServiceName);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProductKey);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kProductKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
  RegDeleteKeyW(HKEY_CURRENT_USER, kProductKey);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKey);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallKey);
  // Only the product's value is removed; the shared Run key stays.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Tessaly");
  for (const wchar_t* clsid : {kShellExt32Clsid, kShellExt64Clsid}) {
    const std::wstring key = std::wstring(L"CLSID\\") + clsid;
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
  }
  DeleteFileW((SpecialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Tessaly.lnk").c_str());
  RemoveTree(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Tessaly");
  // The install folder goes last, after every process that could hold its files open has been
  // ended.
  RemoveTree(installFolder);
}
