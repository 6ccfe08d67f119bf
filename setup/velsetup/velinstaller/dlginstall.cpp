// dlginstall.cpp - the install dialog's set-up, its notification map, the licence box and link,
// the path placeholder, closing and the window messages.
#include "dlginstall.h"

#include "button.h"
#include "debugtrace.h"
#include "horizontallayout.h"
#include "installmgr.h"
#include "label.h"
#include "monitordpi.h"
#include "option.h"
#include "progress.h"
#include "richeditcontrol.h"
#include "tablayout.h"
#include "velscriptcontract.h"
#include "velscriptengine.h"
#include "velshellrun.h"
#include "velstring.h"
#include "verticallayout.h"

using namespace VelUI;

namespace {

const UINT kIconResource = 128;

struct NameQuery {
  const wchar_t* name;
};

CControl* has_name(CControl* control, void* data) {
  return control->GetName() == static_cast<NameQuery*>(data)->name ? control : nullptr;
}

// The control of that name inside `within` (the whole tree when null), if it is of that class.
template <typename T>
T* find_as(CPaintManager& manager, CControl* within, const wchar_t* name, const wchar_t* className) {
  CControl* found = nullptr;
  if (!within) {
    found = manager.FindControl(name);
  } else {
    NameQuery query = {name};
    found = within->FindControl(has_name, &query, 0);
  }
  return found ? static_cast<T*>(found->GetInterfaceByName(className)) : nullptr;
}

}  // namespace

const NotifyMap* CDlgInstall::GetNotifyMap() const {
  static const NotifyMap map = {CSkinWindow::GetNotifyMap(),
                                {
                                    NotifyEntry(L"click", L"BtnClose", &CDlgInstall::OnBtnClose),
                                    NotifyEntry(L"click", L"BtnLicenceLink", &CDlgInstall::OnBtnLicenceLink),
                                    NotifyEntry(L"click", L"BtnInstall", &CDlgInstall::OnBtnInstall),
                                    NotifyEntry(L"click", L"BtnSelectPath", &CDlgInstall::OnBtnSelectPath),
                                    NotifyEntry<CDlgInstall>(L"click", L"BtnStart", &CDlgInstall::LaunchMainApp),
                                    NotifyEntry(L"selectchanged", L"CheckLicence", &CDlgInstall::OnLicenceChanged),
                                    NotifyEntry(L"timer", nullptr, &CDlgInstall::OnTimer),
                                }};
  return &map;
}

void CDlgInstall::FindControls() {
  CPaintManager& pm = paintManager_;
  tabMain_ = find_as<CTabLayout>(pm, nullptr, L"TabMain", L"TabLayout");
  vertInitView_ = find_as<CVerticalLayout>(pm, nullptr, L"VertInitView", L"VerticalLayout");
  vertInstallView_ = find_as<CVerticalLayout>(pm, nullptr, L"VertInstallView", L"VerticalLayout");
  vertCompleteView_ = find_as<CVerticalLayout>(pm, nullptr, L"VertCompleteView", L"VerticalLayout");
  horizCaptionBtn_ = find_as<CHorizontalLayout>(pm, nullptr, L"HorizCaptionBtn", L"HorizontalLayout");
  if (vertInitView_) {
    btnInstall_ = find_as<CButton>(pm, vertInitView_, L"BtnInstall", L"Button");
    editInstallPath_ = find_as<CRichEdit>(pm, vertInitView_, L"EditInstallPath", L"RichEdit");
    // Named as the skin names them (and their script globals): a skin may lack the desktop one.
    const std::wstring desktop = VelUtf8ToWide(kVelGlobalDesktopShortcut);
    const std::wstring autoStart = VelUtf8ToWide(kVelGlobalStartWithWindows);
    checkDesktopLaunch_ = find_as<COption>(pm, vertInitView_, desktop.c_str(), L"Option");
    checkAutoStartup_ = find_as<COption>(pm, vertInitView_, autoStart.c_str(), L"Option");
    checkLicence_ = find_as<COption>(pm, vertInitView_, L"CheckLicence", L"Option");
  }
  if (vertInstallView_) {
    progressInstall_ = find_as<CProgress>(pm, vertInstallView_, L"ProgressInstall", L"Progress");
    labelInstallValue_ = find_as<CLabel>(pm, vertInstallView_, L"LabelInstallValue", L"Label");
  }
  if (vertCompleteView_) {
    horizNumber_ = find_as<CHorizontalLayout>(pm, vertCompleteView_, L"HorizNumber", L"HorizontalLayout");
    btnStart_ = find_as<CButton>(pm, vertCompleteView_, L"BtnStart", L"Button");
  }
}

void CDlgInstall::InitWindow() {
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  SetIcon(kIconResource);
  SetWindowTextW(hwnd_, (engine->GetGlobalString(kVelGlobalProductName) + L"安装").c_str());
  FindControls();
  appId_ = engine->GetGlobalNumber(kVelGlobalAppId);
  rotatingBackgroundAppId_ = ReadRotatingBackgroundAppId();
  if (appId_ != rotatingBackgroundAppId_ && vertInitView_) {
    if (COption* search = find_as<COption>(paintManager_, vertInitView_, L"InstallSearchServer", L"Option"))
      search->SetVisible(false);
  }
  ApplyDpiOfMonitor();
  ApplyAutoStartOption();
  ApplyPathPlaceholder();
  CenterWindow();
}

// The configured id, or the shipped product's when the configuration names none.
int CDlgInstall::ReadRotatingBackgroundAppId() {
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  if (engine->GetGlobalString(kVelGlobalRotatingBackgroundAppId).empty()) return kVelDefaultRotatingBackgroundAppId;
  return engine->GetGlobalNumber(kVelGlobalRotatingBackgroundAppId);
}

void CDlgInstall::ApplyDpiOfMonitor() {
  const HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY);
  CPaintManager::SetDpiForAllWindows(SnapDpi(GetDpiOfMonitor(monitor)));
}

void CDlgInstall::ApplyAutoStartOption() {
  if (!checkAutoStartup_) return;
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  checkAutoStartup_->SetVisible(engine->GetGlobalBool(kVelGlobalStartupCheckVisible));
  checkAutoStartup_->Selected(engine->GetGlobalBool(kVelGlobalStartupCheck), true);
}

// The skin's placeholder in the path box shows the folder VELSE_BeforeInit settled; the box's
// text names no global (the install folder has one, fixed by the contract).
void CDlgInstall::ApplyPathPlaceholder() {
  if (!editInstallPath_) return;
  const std::wstring text = editInstallPath_->GetText();
  DebugTrace(L"%s", text.c_str());
  const std::wstring token = VelUtf8ToWide(kVelInstallPathPlaceholder);
  if (text.find(token) == std::wstring::npos) return;
  DebugTrace(L"%s", token.substr(1, token.size() - 2).c_str());
  const std::wstring value = CVelScriptEngine::Instance()->GetGlobalString(kVelGlobalInstallPath);
  if (value.empty()) return;
  std::wstring result = text;
  for (size_t at = result.find(token); at != std::wstring::npos; at = result.find(token, at + value.size()))
    result.replace(at, token.size(), value);
  editInstallPath_->SetText(result);
  DebugTrace(L"-----------------------------");
  DebugTrace(L"%s", result.c_str());
  DebugTrace(L"-----------------------------");
}

void CDlgInstall::OnLicenceChanged(NotifyEvent&) {
  if (!btnInstall_ || !checkLicence_) return;
  btnInstall_->SetEnabled(checkLicence_->IsSelected());
}

// Opened at the level of the user's shell: a browser never runs with the setup's rights.
void CDlgInstall::OnBtnLicenceLink(NotifyEvent&) {
  const std::wstring url = CVelScriptEngine::Instance()->GetGlobalString(kVelGlobalLicenceUrl);
  ProcessLauncherExplorerLevel(url, std::wstring());
}

void CDlgInstall::OnBtnClose(NotifyEvent&) {
  if (vertCompleteView_ && vertCompleteView_->IsVisible()) {
    PostMessageW(hwnd_, WM_CLOSE, 1, 0);
    return;
  }
  if (MessageBoxW(hwnd_, L"您确定要退出安装程序？", L"提醒", MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
    PostMessageW(hwnd_, WM_CLOSE, 2, 0);
}

// The system menu, Alt+F4 and any other close while the worker runs would end the process under
// a half-done install: refused until the worker has reported its end. A close while the install
// button is handled (a script box in VELSE_BeforeInstall runs a message loop of its own) would
// free the controls under the handler: held back, and honoured once the handler is done.
LRESULT CDlgInstall::OnClose(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (inInstallPress_) {
    DebugTrace(L"close held back: the install button is being handled\r\n");
    closeHeld_ = true;
    closeHeldParam_ = wParam;
    handled = true;
    return 0;
  }
  handled = workerRunning_;
  if (workerRunning_) DebugTrace(L"close refused: the install is running\r\n");
  return 0;
}

LRESULT CDlgInstall::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  PostQuitMessage(0);
  handled = false;
  return 0;
}

LRESULT CDlgInstall::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, bool& handled) {
  // Only the worker this dialog started, once it has run its events, ends the install.
  if (msg == WM_INSTALL_THREAD_DONE && workerRunning_ && CInstallMgr::Instance().WorkerEnded())
    OnThreadDone(static_cast<int>(wParam));
  handled = false;
  return 0;
}
