// windowbase.h - CWindowBase: one top-level window: its class (or superclass), creation,
// subclassing, the window procedure that routes to HandleMessage, showing, centring, a modal
// loop and closing. UI thread only.
#pragma once
#include <windows.h>

#include <string>

#include "velhandle.h"

namespace VelUI {

class CWindowBase {
 public:
  CWindowBase() = default;
  virtual ~CWindowBase();
  CWindowBase(const CWindowBase&) = delete;
  CWindowBase& operator=(const CWindowBase&) = delete;

  HWND GetHWND() const { return hwnd_; }

  // Registers the class once (or the superclass) and creates the window with this object as its
  // creation parameter; null on failure.
  HWND Create(HWND parent, const std::wstring& name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU menu = nullptr);
  // Routes an existing window's messages through this object until Unsubclass or its end.
  HWND Subclass(HWND window);
  void Unsubclass();

  // SW_SHOWNORMAL, SW_SHOWNOACTIVATE or SW_HIDE.
  virtual void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window with its owner disabled and runs messages until the window is gone; the
  // result is the one given to Close (0 when the window went another way).
  UINT ShowModal();
  // Ends modal mode (owner enabled and focused again) and posts WM_CLOSE with the result.
  void Close(UINT result = IDOK);
  // On the owner, or on the work area of the nearest monitor, kept inside that work area.
  void CenterWindow();
  // Big and small icon from the icon resource, at the system icon size rounded up to 16.
  void SetIcon(UINT resourceId);

 protected:
  virtual const wchar_t* GetWindowClassName() const = 0;
  // Non-empty: the window is a superclass of that class.
  virtual const wchar_t* GetSuperClassName() const { return L""; }
  virtual UINT GetClassStyle() const { return 0; }
  // The default: the previous window procedure.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // After WM_NCDESTROY, the window is gone.
  virtual void OnFinalMessage(HWND window);

  HWND hwnd_ = nullptr;
  WNDPROC oldProc_ = DefWindowProcW;
  bool subclassed_ = false;
  bool modal_ = false;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT FinalMessage(CWindowBase* self, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool RegisterWindowClass();
  bool RegisterSuperclass();

  UniqueIcon bigIcon_;
  UniqueIcon smallIcon_;
};

}  // namespace VelUI
