// dlginstallpath.cpp - the install folder: the folder picker, the checks of the install button,
// the option globals, the free space and the statistics report of the options.
#include "dlginstall.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "button.h"
#include "debugtrace.h"
#include "installmgr.h"
#include "krbaselog.h"
#include "krstatmodule.h"
#include "option.h"
#include "richeditcontrol.h"
#include "velcomscope.h"
#include "velinstallfolder.h"
#include "velmanifest.h"
#include "velpath.h"
#include "velscriptcontract.h"
#include "velscriptengine.h"
#include "velstring.h"
#include "veltransaction.h"
#include "verticallayout.h"

using namespace VelUI;

namespace {

const unsigned int kActionDesktopLaunchOn = 25103;
const unsigned int kActionDesktopLaunchOff = 25104;
const unsigned int kActionAutoStartOn = 25105;
const unsigned int kActionAutoStartOff = 25106;

// A COM interface pointer released when it goes.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* get() const { return p_; }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Where the picker opens: the box's folder, its parent, or the programs folder.
std::wstring picker_start_folder(const std::wstring& boxText) {
  std::wstring start = boxText.empty() ? VelUtf8ToWide(kVelInstallPathPlaceholder) : boxText;
  if (VelPathExists(start)) return start;
  start = VelParentPath(start);
  if (!start.empty() && VelPathExists(start)) return start;
  wchar_t programs[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, programs, CSIDL_PROGRAM_FILES, FALSE);
  return programs;
}

// The folder the user confirmed in the system's folder picker; empty when none.
std::wstring pick_folder(HWND owner, const std::wstring& start) {
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out()))))
    return std::wstring();
  ComPtr<IShellItem> folder;
  if (SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_PPV_ARGS(folder.out())))) {
    dialog->SetDefaultFolder(folder.get());
    dialog->SetFolder(folder.get());
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS);
  if (FAILED(dialog->Show(owner))) return std::wstring();
  ComPtr<IShellItem> result;
  if (FAILED(dialog->GetResult(result.out()))) return std::wstring();
  wchar_t* path = nullptr;
  if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::wstring();
  const std::wstring chosen = path;
  CoTaskMemFree(path);
  return chosen;
}

// Free bytes of the volume of the path's first two characters; 0 when unknown.
ULONGLONG free_bytes(const std::wstring& path) {
  const std::wstring volume = path.substr(0, 2) + L"\\";
  ULARGE_INTEGER available = {}, total = {}, free = {};
  if (!GetDiskFreeSpaceExW(volume.c_str(), &available, &total, &free)) return 0;
  return free.QuadPart;
}

// A decimal text as an unsigned 64-bit number; 0 when it does not start with a digit.
ULONGLONG parse_u64(const std::wstring& text) {
  wchar_t* end = nullptr;
  const unsigned long long value = wcstoull(text.c_str(), &end, 10);
  return end == text.c_str() ? 0 : value;
}

CControl* collect_option(CControl* control, void* data) {
  if (std::wstring(control->GetClass()) == L"Option")
    static_cast<std::vector<COption*>*>(data)->push_back(static_cast<COption*>(control->GetInterfaceByName(L"Option")));
  return nullptr;
}

}  // namespace

bool CDlgInstall::CheckDir(const std::wstring& path, const std::wstring& baseName) const {
  DebugTrace(L"CheckDir %s, %s", path.c_str(), baseName.c_str());
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring last = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return last == baseName;
}

bool CDlgInstall::PrepareFolder(const std::wstring& path) {
  if (PathGetDriveNumberW(path.c_str()) < 0) return false;
  const int result = SHCreateDirectory(nullptr, path.c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_EXISTS || result == ERROR_ALREADY_EXISTS;
}

void CDlgInstall::OnBtnSelectPath(NotifyEvent&) {
  if (!editInstallPath_) return;
  const std::wstring start = picker_start_folder(editInstallPath_->GetText());
  DebugTrace(L"%s", start.c_str());
  const std::wstring chosen = pick_folder(hwnd_, start);
  if (chosen.empty()) return;
  const std::wstring baseName = CVelScriptEngine::Instance()->GetGlobalString(kVelGlobalInstallBasePath);
  std::wstring text = chosen;
  if (!CheckDir(chosen, baseName)) {
    if (text.back() != L'\\' && text.back() != L'/') text += L'\\';
    text += baseName;
  }
  editInstallPath_->SetText(text);
}

// The install folder passes the folder rule and is written, the options too; false after telling
// the user. Nothing is created here: the install decides whether it made the folder, and only a
// folder it made may go with the uninstall.
bool CDlgInstall::AcceptInstallFolder() {
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  // A folder holding an earlier install (its manifest or main program) is the product's own.
  const VelInstallFolderVerdict verdict =
      VelCheckInstallFolder(editInstallPath_->GetText(), engine->GetGlobalString(kVelGlobalInstallBasePath),
                            {VelUtf8ToWide(kVelManifestFile), engine->GetGlobalString(kVelGlobalMainAppName)});
  if (!verdict.Accepted()) {
    LogInfo("install folder refused ({}): {}", VelFolderRefusalText(verdict.refusal), editInstallPath_->GetText());
    MessageBoxW(hwnd_, L"安装路径非法，请重新修改！", L"错误", MB_ICONWARNING);
    return false;
  }
  const std::wstring& path = verdict.folder;
  // The user sees the folder the install goes to (the product's folder name appended to a parent);
  // it goes back into the one install-folder global, whatever the box's userdata says.
  editInstallPath_->SetText(path);
  engine->SetGlobalString(kVelGlobalInstallPath, path);
  WriteOptionGlobals();
  const std::wstring backup = engine->GetGlobalString(kVelGlobalBackupPath);
  if (!backup.empty()) {
    DebugTrace(L"backpath = %s", backup.c_str());
    if (!PrepareFolder(backup)) {
      MessageBoxW(hwnd_, L"备份路径非法，请重新修改！", L"错误", MB_ICONWARNING);
      return false;
    }
  }
  const ULONGLONG needed = parse_u64(engine->GetGlobalString(kVelGlobalNeedDiskSpace));
  if (free_bytes(path) >= needed) return true;
  wchar_t text[256] = {};
  swprintf(text, 256, L"磁盘剩余可用空间不足,安装程序需要%0.2fMB的空间来完成安装！",
           static_cast<double>(static_cast<float>(needed) / 1024.0f / 1024.0f));
  MessageBoxW(hwnd_, text, L"提示", MB_ICONINFORMATION);
  return false;
}

void CDlgInstall::WriteOptionGlobals() {
  if (!vertInitView_) return;
  std::vector<COption*> options;
  vertInitView_->FindControl(collect_option, &options, kFindUpdateTest | kFindMeFirst);
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  for (COption* option : options)
    if (option) engine->SetGlobalBool(VelWideToAnsi(option->GetUserData()).c_str(), option->IsSelected());
}

// What the install will do, as the options and the script globals say (read before the worker
// holds the script state). A skin without a desktop option leaves that to DesktopShortcutChk.
CDlgInstall::OptionStates CDlgInstall::ReadOptionStates() {
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  OptionStates states;
  states.desktopShortcut =
      checkDesktopLaunch_ ? checkDesktopLaunch_->IsSelected() : engine->GetGlobalBool(kVelGlobalDesktopShortcut);
  states.autoStart =
      checkAutoStartup_ ? checkAutoStartup_->IsSelected() : engine->GetGlobalBool(kVelGlobalStartWithWindows);
  return states;
}

void CDlgInstall::ReportOptions(const OptionStates& states) {
  const std::shared_ptr<KRStatModule> stat = KRStatModule::Instance();
  stat->ReportAction(states.desktopShortcut ? kActionDesktopLaunchOn : kActionDesktopLaunchOff);
  stat->ReportAction(states.autoStart ? kActionAutoStartOn : kActionAutoStartOff);
}

// One install per run: a second press while the first is still being handled (a script's message
// box in VELSE_BeforeInstall runs a message loop of its own) is ignored, and a close meanwhile is
// held back until the event has returned; then it ends the run before anything is installed.
void CDlgInstall::OnBtnInstall(NotifyEvent&) {
  if (!editInstallPath_ || installBusy_) return;
  installBusy_ = true;
  inInstallPress_ = true;
  bool start = AcceptInstallFolder();
  if (start) {
    CInstallMgr::Instance().BeforeInstall();
    start = !closeHeld_;
  }
  const OptionStates states = start ? ReadOptionStates() : OptionStates();
  inInstallPress_ = false;
  if (closeHeld_) {
    DebugTrace(L"the held close ends the run\r\n");
    VelTransactionRollback(L"the dialog was closed before the install started");
    PostMessageW(hwnd_, WM_CLOSE, closeHeldParam_, 0);
    return;
  }
  if (!start) {
    installBusy_ = false;
    return;
  }
  if (!StartInstall()) return;
  ReportOptions(states);
}
