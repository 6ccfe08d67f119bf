// interactivestartup.cpp - the interactive run: skin archive, DPI awareness, the install dialog's
// first frame, then the HTTP library and the statistics module (with the union id) where the
// configuration names a host, the message loop, and the tear-down in reverse order.
// curl first: it brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include "interactivestartup.h"

#include "debugtrace.h"
#include "dlginstall.h"
#include "krdllsearch.h"
#include "krstatmodule.h"
#include "paintmanager.h"
#include "texthost.h"
#include "velhandle.h"

namespace {

const WORD kSkinResourceId = 249;
const DWORD kDialogStyle = 0x96C80000;
const DWORD kDialogExStyle = WS_EX_WINDOWEDGE;
const int kPerMonitorDpiAware = 2;

// The skin archive resource handed to the toolkit; false (after a trace) when there is none.
bool load_skin(HINSTANCE instance) {
  const HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(kSkinResourceId), L"ZIP");
  const HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
  if (!loaded) {
    DebugTraceFailure(L"");
    return false;
  }
  const void* bytes = LockResource(loaded);
  if (!bytes) {
    DebugTraceFailure(L"LockResource failed.");
    FreeResource(loaded);
    return false;
  }
  const DWORD size = SizeofResource(instance, found);
  if (size == 0) {
    DebugTrace(L"ResSize == 0\r\n");
    FreeResource(loaded);
    return false;
  }
  // The bytes stay mapped with the module; releasing the resource does not unmap them.
  VelUI::CPaintManager::SetSkinArchive(bytes, size, std::wstring());
  FreeResource(loaded);
  return true;
}

// Paints the window's first frame now (the first paint lays out and asks for another).
void paint_first_frame(HWND window) {
  for (int i = 0; i < 3 && GetUpdateRect(window, nullptr, FALSE); ++i) UpdateWindow(window);
}

void become_per_monitor_dpi_aware() {
  const UniqueLibrary shcore(KRLoadSystemLibrary(L"Shcore.dll"));
  if (!shcore) return;
  using SetAwareness = HRESULT(WINAPI*)(int);
  const auto set = reinterpret_cast<SetAwareness>(
      reinterpret_cast<void (*)()>(GetProcAddress(shcore.get(), "SetProcessDpiAwareness")));
  if (set) set(kPerMonitorDpiAware);
}

}  // namespace

bool ParseStatisticsHost(const std::wstring& text, std::wstring* host, unsigned short* port) {
  const size_t colon = text.find(L':');
  const std::wstring name = text.substr(0, colon);
  if (name.empty()) return false;
  unsigned long number = kDefaultStatisticsPort;
  if (colon != std::wstring::npos) {
    const std::wstring digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
      return false;
    number = wcstoul(digits.c_str(), nullptr, 10);
    if (number == 0 || number > 65535) return false;
  }
  *host = name;
  *port = static_cast<unsigned short>(number);
  return true;
}

DWORD ReadUnionId(const std::wstring& keyPath) {
  if (keyPath.empty()) return kDefaultUnionId;
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return kDefaultUnionId;
  DWORD value = 0, size = sizeof value;
  if (RegQueryValueExW(key.get(), L"UnionId", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      size != sizeof value || value < kLowestUnionId)
    return kDefaultUnionId;
  return value;
}

bool RunInteractive(HINSTANCE instance, const StatisticsSettings& statistics) {
  // The path box's library loads beside the skin and the dialog's first steps.
  VelUI::CTxtWinHost::PreloadLibrary();
  VelUI::CPaintManager::SetInstance(instance);
  if (!load_skin(instance)) return false;
  become_per_monitor_dpi_aware();
  const std::shared_ptr<KRStatModule> stat = KRStatModule::Instance();
  {
    CDlgInstall dialog;
    const bool created = dialog.Create(nullptr, std::wstring(), kDialogStyle, kDialogExStyle, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr) != nullptr;
    // The HTTP library and the statistics come up once the dialog is on the screen: nothing needs
    // them before the install button, which is handled only after this.
    if (created) paint_first_frame(dialog.GetHWND());
    curl_global_init(CURL_GLOBAL_ALL);
    const bool counting = !statistics.host.empty();
    if (counting)
      stat->Init(static_cast<unsigned int>(statistics.appId), ReadUnionId(statistics.unionIdKey), statistics.host,
                 statistics.port);
    if (created)
      VelUI::CPaintManager::RunMessageLoop();
    else
      DebugTraceFailure(L"install dialog not created");
    VelUI::CPaintManager::ShutdownUi();
    if (counting) stat->Shutdown();
    curl_global_cleanup();
    return created;
  }
}
