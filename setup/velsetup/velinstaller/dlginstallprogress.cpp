// dlginstallprogress.cpp - the install view: starting the worker, the timer-paced progress, the
// end of the install, the completion view and the launch of the installed application.
#include "dlginstall.h"

#include <process.h>
#include <shellapi.h>

#include <cstdio>

#include "button.h"
#include "debugtrace.h"
#include "horizontallayout.h"
#include "installmgr.h"
#include "label.h"
#include "listener.h"
#include "progress.h"
#include "tablayout.h"
#include "velhandle.h"
#include "velluaarg.h"
#include "velpath.h"
#include "velscriptcontract.h"
#include "velscriptengine.h"
#include "velshellrun.h"
#include "veltransaction.h"
#include "verticallayout.h"

using namespace VelUI;

namespace {

const double kElapsePerPayloadByte = 0.000309651279221807;
const int kProgressStep = 2;
const int kBackgroundCount = 3;

// Starts CInstallMgr::InstallWorkerProc on a new thread and passes it the dialog window, which the
// worker posts WM_INSTALL_THREAD_DONE to when it ends. _beginthreadex gives 0 on failure, which
// becomes the null handle StartInstall tests.
HANDLE start_worker_thread(HWND dialog) {
  const uintptr_t thread = _beginthreadex(nullptr, 0, &CInstallMgr::InstallWorkerProc, dialog, 0, nullptr);
  return reinterpret_cast<HANDLE>(thread);
}

// The function StartInstall calls to start the worker. SetWorkerStarter can replace it.
CDlgInstall::WorkerStarter g_workerStarter = start_worker_thread;

// Size in bytes of the APP.7Z resource of type _7Z in this module. It is 0 when the resource is
// absent, and the elapse global is then 0 as well.
DWORD payload_size() {
  const HRSRC found = FindResourceW(nullptr, L"APP.7Z", L"_7Z");
  return found ? SizeofResource(nullptr, found) : 0;
}

}  // namespace

// A null starter puts the default back, so StartInstall never calls a null function pointer.
void CDlgInstall::SetWorkerStarter(WorkerStarter starter) {
  g_workerStarter = starter ? starter : start_worker_thread;
}

// False when no worker could be started: the user is told and the dialog goes back to the
// first view, from where it can only be closed.
bool CDlgInstall::StartInstall() {
  // Nothing is changed and nothing is shown unless all four controls exist.
  if (!tabMain_ || !vertInstallView_ || !progressInstall_ || !horizCaptionBtn_) return false;
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  tabMain_->SelectItem(vertInstallView_, true);
  horizCaptionBtn_->SetVisible(false);
  // The product is divided by 100 and then truncated through unsigned int when it is stored, so
  // the global always holds a whole number.
  const double elapse = payload_size() * kElapsePerPayloadByte / 100;
  engine->SetGlobalNumber(kVelGlobalProgressElapse, static_cast<double>(static_cast<unsigned int>(elapse)));
  // Read before the worker holds the script state for the whole install.
  appId_ = engine->GetGlobalNumber(kVelGlobalAppId);
  UniqueHandle worker(g_workerStarter(hwnd_));
  if (!worker) {
    DebugTraceFailure(L"install worker not started");
    // The journal is rolled back before the dialog returns to the first view, where the install
    // button is disabled.
    VelTransactionRollback(L"the install worker could not be started");
    BackToFirstView();
    MessageBoxW(hwnd_, L"安装程序无法启动安装线程，请关闭后重新运行！", L"错误", MB_ICONERROR);
    return false;
  }
  // Set only once a thread exists. OnThreadDone clears it again.
  workerRunning_ = true;
  progressInstall_->SetValue(0);
  paintManager_.SetTimer(progressInstall_, TIMER_INSTALL_PROGRESS, kProgressIntervalMs);
  // The background timer runs only for the rotating-background app. Its interval is read from the
  // view's tag, and the tag is then reset to 0 so that OnTimer can use it as the index of the
  // background image.
  if (appId_ == rotatingBackgroundAppId_)
    paintManager_.SetTimer(vertInstallView_, TIMER_INSTALL_BACKGROUND, static_cast<UINT>(vertInstallView_->GetTag()));
  vertInstallView_->SetTag(0);
  return true;
}

void CDlgInstall::BackToFirstView() {
  if (vertInitView_) tabMain_->SelectItem(vertInitView_, true);
  horizCaptionBtn_->SetVisible(true);
  if (btnInstall_) btnInstall_->SetEnabled(false);
}

void CDlgInstall::OnTimer(NotifyEvent& msg) {
  const UINT id = static_cast<UINT>(msg.wParam);
  if (vertInstallView_ && msg.sender == vertInstallView_ && id == TIMER_INSTALL_BACKGROUND) {
    // The index cycles 0 → 1 → 2 → 0. For example, a tag of 2 gives 0 and loads
    // Image/InstallBk0.png.
    const UINT_PTR index = (vertInstallView_->GetTag() + 1) % kBackgroundCount;
    vertInstallView_->SetTag(index);
    wchar_t image[64] = {};
    swprintf(image, 64, L"Image/InstallBk%d.png", static_cast<int>(index));
    vertInstallView_->SetBkImage(image);
    return;
  }
  if (progressInstall_ && msg.sender == progressInstall_ && id == TIMER_INSTALL_PROGRESS) {
    const int value = progressInstall_->GetValue();
    // The timer alone never reaches the maximum. With a maximum of 100 and a step of 2, the bar
    // stops at 98, because 98 + 2 is not below 100. Only OnThreadDone fills the bar, so the check
    // below fires only after the worker has ended.
    if (value + kProgressStep < progressInstall_->GetMaxValue()) progressInstall_->SetValue(value + kProgressStep);
    UpdateProgressLabel();
    // Held back by the engine while the worker's event runs: this thread never waits for it.
    CVelScriptEngine::Instance()->SetGlobalNumber(kVelGlobalProgressPos, progressInstall_->GetValue());
    // Finishing runs on this timer path with the number OnThreadDone recorded. It does not run
    // from the done message itself.
    if (progressInstall_->GetValue() >= progressInstall_->GetMaxValue()) FinishInstall(completionNumber_);
  }
}

void CDlgInstall::UpdateProgressLabel() {
  if (!labelInstallValue_ || !progressInstall_) return;
  wchar_t text[64] = {};
  swprintf(text, 64, L"安装中...  (%d％)", progressInstall_->GetValue());
  labelInstallValue_->SetText(text);
}

// Records the worker's number and fills the bar. FinishInstall then follows on the next progress
// tick.
void CDlgInstall::OnThreadDone(int number) {
  if (!progressInstall_) return;
  workerRunning_ = false;
  completionNumber_ = number;
  progressInstall_->SetValue(progressInstall_->GetMaxValue());
}

void CDlgInstall::FinishInstall(int number) {
  if (!tabMain_ || !btnStart_ || !horizCaptionBtn_ || !vertInstallView_ || !progressInstall_) return;
  // Both timers are stopped first, so no later tick can call FinishInstall a second time.
  paintManager_.KillTimer(vertInstallView_, TIMER_INSTALL_BACKGROUND);
  paintManager_.KillTimer(progressInstall_, TIMER_INSTALL_PROGRESS);
  progressInstall_->SetValue(progressInstall_->GetMaxValue());
  UpdateProgressLabel();
  // Paints the full bar and the 100% label before the view changes.
  UpdateWindow(hwnd_);
  horizCaptionBtn_->SetVisible(true);
  // Sends the done message to a registered listener, at most once per process.
  VelNotifyListener();
  BringWindowToFront();
  // The ShowCompleteWindow global chooses between the completion view with the number and an
  // immediate launch of the installed program.
  if (CVelScriptEngine::Instance()->GetGlobalBool(kVelGlobalShowCompleteWindow)) {
    if (vertCompleteView_) tabMain_->SelectItem(vertCompleteView_, false);
    paintManager_.SetFocus(btnStart_);
    ShowCompletionNumber(number);
  } else {
    LaunchMainApp();
  }
}

// SetForegroundWindow is allowed from the foreground thread's input state, so this thread attaches
// to it for the call. Setting TOPMOST and then NOTOPMOST raises the window above the others
// without leaving it topmost.
void CDlgInstall::BringWindowToFront() {
  const HWND foreground = GetForegroundWindow();
  const DWORD foregroundThread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  const DWORD thisThread = GetCurrentThreadId();
  // No attach is made when there is no foreground window or when it belongs to this thread. In
  // either case no detach follows.
  const bool attached = foregroundThread && foregroundThread != thisThread &&
                        AttachThreadInput(thisThread, foregroundThread, TRUE);
  ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd_);
  if (attached) AttachThreadInput(thisThread, foregroundThread, FALSE);
}

// Builds one bordered label box per character of the decimal number. For example, 305 gives the
// boxes '3', '0' and '5', and a negative number adds a '-' box. RemoveAll first means a repeated
// call replaces the boxes instead of appending to them.
void CDlgInstall::ShowCompletionNumber(int number) {
  if (!horizNumber_) return;
  horizNumber_->RemoveAll();
  wchar_t digits[16] = {};
  swprintf(digits, 16, L"%d", number);
  for (const wchar_t* c = digits; *c; ++c) {
    auto* box = new CHorizontalLayout();
    box->SetAttribute(L"width", L"28");
    box->SetAttribute(L"height", L"36");
    auto* label = new CLabel();
    label->SetAttribute(L"width", L"24");
    label->SetAttribute(L"text", std::wstring(1, *c));
    label->SetAttribute(L"borderround", L"2,2");
    label->SetAttribute(L"bordercolor", L"#FF1FC880");
    label->SetAttribute(L"bordersize", L"1,1,2,2");
    label->SetAttribute(L"align", L"center");
    label->SetAttribute(L"valign", L"vcenter");
    label->SetAttribute(L"font", L"18");
    label->SetAttribute(L"textcolor", L"#FF1FC880");
    box->Add(label);
    horizNumber_->Add(box);
  }
}

// The button's handler, which forwards to the parameterless launch.
void CDlgInstall::LaunchMainApp(NotifyEvent&) { LaunchMainApp(); }

void CDlgInstall::LaunchMainApp() {
  // One launch and one VELSE_AfterComplete per run, however often the button is pressed.
  if (launched_) return;
  // Set before anything can fail, so a second press returns at once even if this launch did not
  // start the program.
  launched_ = true;
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  // Any length: a folder near the classic limit must not be cut to another folder's name.
  const std::wstring folder = VelExpandEnv(engine->GetGlobalString(kVelGlobalInstallPath));
  const std::wstring program = VelJoinPath(folder, engine->GetGlobalString(kVelGlobalMainAppName));
  const std::wstring parameters = engine->GetGlobalString(kVelGlobalStartParameter);
  // Either the launch goes through ProcessLauncherExplorerLevel, or ShellExecuteW starts the
  // program with the configured start parameters.
  if (engine->GetGlobalBool(kVelGlobalStartAtExplorerLevel)) {
    DebugTrace(L"ProcessLauncherExplorerLevel~!\r\n");
    ProcessLauncherExplorerLevel(program, parameters);
  } else {
    ShellExecuteW(nullptr, nullptr, program.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
  }
  // AfterComplete runs after the launch. The dialog then closes through a posted WM_CLOSE with
  // wParam 1.
  CInstallMgr::Instance().AfterComplete();
  PostMessageW(hwnd_, WM_CLOSE, 1, 0);
}
