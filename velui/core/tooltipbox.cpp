// tooltipbox.cpp - CToolTipBox: the common-controls tooltip, tracked at the cursor.
#include "tooltipbox.h"

#include <commctrl.h>

#include "control.h"

namespace VelUI {

namespace {

// Takes the low three bytes of an 0xAARRGGBB value, dropping alpha, and reorders them for RGB;
// 0x00FF8000 becomes RGB(255, 128, 0).
COLORREF to_colorref(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// The one tool of the box: the owner window itself.
TOOLINFOW window_tool(HWND owner) {
  TOOLINFOW ti = {};
  ti.cbSize = sizeof ti;
  // Tracking with an absolute position puts the tip where TTM_TRACKPOSITION says; TTF_IDISHWND
  // makes uId the owner's handle, so Show and Hide rebuild the same tool.
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
  ti.hwnd = owner;
  ti.uId = reinterpret_cast<UINT_PTR>(owner);
  return ti;
}

}  // namespace

bool CToolTipBox::Create(HWND owner, HINSTANCE instance) {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  window_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance,
                            nullptr);
  if (!window_) return false;
  TOOLINFOW ti = window_tool(owner);
  ti.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  // Colours are sent only at creation, so later SetColors calls reach the window only after
  // Destroy and the next Show.
  SendMessageW(window_, TTM_SETTIPBKCOLOR, to_colorref(back_), 0);
  SendMessageW(window_, TTM_SETTIPTEXTCOLOR, to_colorref(text_), 0);
  return true;
}

void CToolTipBox::Show(HWND owner, HINSTANCE instance, CControl* control) {
  // The window is made on first Show; if that fails nothing is shown and control_ is left as it
  // was.
  if (!window_ && !Create(owner, instance)) return;
  const std::wstring text = control->GetToolTip();
  TOOLINFOW ti = window_tool(owner);
  ti.rect = control->GetPos();
  ti.lpszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(window_, TTM_SETMAXTIPWIDTH, 0, control->GetToolTipWidth());
  SendMessageW(window_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(window_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
  POINT at = {};
  GetCursorPos(&at);
  // Drops the tip half a cursor height below the hot spot.
  SendMessageW(window_, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y + GetSystemMetrics(SM_CYCURSOR) / 2));
  SendMessageW(window_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  control_ = control;
}

void CToolTipBox::Hide(HWND owner) {
  if (!window_) return;
  TOOLINFOW ti = {};
  ti.cbSize = sizeof ti;
  ti.hwnd = owner;
  ti.uId = reinterpret_cast<UINT_PTR>(owner);
  // Hide only stops tracking; the window and control_ stay for the next Show.
  SendMessageW(window_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipBox::Destroy() {
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
}

UINT CToolTipBox::HoverTime() const {
  // Before the window exists this is hoverTime_ (400 ms unless set); afterwards it is the
  // tooltip's initial delay, which SetHoverTime does not change.
  if (!window_) return hoverTime_;
  return static_cast<UINT>(SendMessageW(window_, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
}

}  // namespace VelUI
