// dlginstall.h - CDlgInstall, the installer's dialog: first view (licence, folder, options), the
// timer-paced install view while the worker runs the install events, and the completion view.
#pragma once
#include <windows.h>

#include <string>

#include "skinwindow.h"

namespace VelUI {
class CButton;
class CContainer;
class CHorizontalLayout;
class CLabel;
class COption;
class CProgress;
class CRichEdit;
class CTabLayout;
class CVerticalLayout;
}  // namespace VelUI

constexpr UINT TIMER_INSTALL_BACKGROUND = 1989;
constexpr UINT TIMER_INSTALL_PROGRESS = 1990;
constexpr UINT kProgressIntervalMs = 300;

class CDlgInstall : public VelUI::CSkinWindow {
 public:
  // Starts the install worker (the dialog window is its argument); null when no thread came.
  using WorkerStarter = HANDLE (*)(HWND dialog);

  CDlgInstall() = default;
  ~CDlgInstall() override = default;

  // Lets a test stand in for the thread start (null: the C runtime's thread).
  static void SetWorkerStarter(WorkerStarter starter);

  bool CheckDir(const std::wstring& path, const std::wstring& baseName) const;
  static bool PrepareFolder(const std::wstring& path);
  // Between the worker's start and its done message: closing is refused then.
  bool IsWorkerRunning() const { return workerRunning_; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CDlgInstall"; }
  std::wstring GetSkinFile() override { return L"Layout/Layout.xml"; }
  const VelUI::NotifyMap* GetNotifyMap() const override;
  void InitWindow() override;
  void OnTimer(VelUI::NotifyEvent& msg) override;
  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  // dlginstall.cpp
  void FindControls();
  void ApplyDpiOfMonitor();
  void ApplyAutoStartOption();
  void ApplyPathPlaceholder();
  int ReadRotatingBackgroundAppId();
  void OnLicenceChanged(VelUI::NotifyEvent& msg);
  void OnBtnLicenceLink(VelUI::NotifyEvent& msg);
  void OnBtnClose(VelUI::NotifyEvent& msg);
  // dlginstallpath.cpp
  void OnBtnSelectPath(VelUI::NotifyEvent& msg);
  void OnBtnInstall(VelUI::NotifyEvent& msg);
  bool AcceptInstallFolder();
  void WriteOptionGlobals();
  struct OptionStates {
    bool desktopShortcut = false;
    bool autoStart = false;
  };
  OptionStates ReadOptionStates();
  void ReportOptions(const OptionStates& states);
  // dlginstallprogress.cpp
  bool StartInstall();
  void UpdateProgressLabel();
  void OnThreadDone(int number);
  void FinishInstall(int number);
  void BringWindowToFront();
  void ShowCompletionNumber(int number);
  void LaunchMainApp(VelUI::NotifyEvent& msg);
  void LaunchMainApp();
  void BackToFirstView();

  int completionNumber_ = 0;
  // global_app_id, read while no event runs (at creation and before the worker starts).
  int appId_ = 0;
  // The configured app id whose install view rotates its background.
  int rotatingBackgroundAppId_ = 0;
  bool installBusy_ = false;     // OnBtnInstall running, or the install started
  bool workerRunning_ = false;   // worker started, its done message not yet here
  bool launched_ = false;        // LaunchMainApp ran (AfterComplete fired)
  bool inInstallPress_ = false;  // OnBtnInstall is on the stack: a close waits until it returns
  bool closeHeld_ = false;       // a close came meanwhile
  WPARAM closeHeldParam_ = 0;

  VelUI::CTabLayout* tabMain_ = nullptr;
  VelUI::CVerticalLayout* vertInitView_ = nullptr;
  VelUI::CVerticalLayout* vertInstallView_ = nullptr;
  VelUI::CVerticalLayout* vertCompleteView_ = nullptr;
  VelUI::CHorizontalLayout* horizCaptionBtn_ = nullptr;
  VelUI::CButton* btnInstall_ = nullptr;
  VelUI::CRichEdit* editInstallPath_ = nullptr;
  VelUI::COption* checkDesktopLaunch_ = nullptr;
  VelUI::COption* checkAutoStartup_ = nullptr;
  VelUI::COption* checkLicence_ = nullptr;
  VelUI::CProgress* progressInstall_ = nullptr;
  VelUI::CLabel* labelInstallValue_ = nullptr;
  VelUI::CHorizontalLayout* horizNumber_ = nullptr;
  VelUI::CButton* btnStart_ = nullptr;
};
