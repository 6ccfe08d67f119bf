// button.cpp - CButton: states from mouse and keyboard, activation, state images and colours.
#include "button.h"

#include <unordered_map>

#include "attrvalue.h"
#include "paintmanager.h"
#include "tablayout.h"

namespace VelUI {

namespace {

using Setter = void (*)(CButton& button, const std::wstring& value);

// Mouse events are the contiguous range from kEventMouseMove to kEventScrollWheel, so this test
// depends on the order of the event enumeration: any type whose value lies between those two
// counts as a mouse event.
bool is_mouse_event(UiEventType type) { return type >= kEventMouseMove && type <= kEventScrollWheel; }

}  // namespace

const wchar_t* CButton::GetClass() const { return L"Button"; }

void* CButton::GetInterfaceByName(const std::wstring& name) {
  if (name == L"Button") return static_cast<CButton*>(this);
  return CLabel::GetInterfaceByName(name);
}

// The two flags are independent. An enabled button with the keyboard off gets only kFlagSetCursor,
// and a disabled one with the keyboard on gets only kFlagTabStop.
UINT CButton::GetControlFlags() const {
  return (IsKeyboardEnabled() ? static_cast<UINT>(kFlagTabStop) : 0u) |
         (IsEnabled() ? static_cast<UINT>(kFlagSetCursor) : 0u);
}

bool CButton::Activate() { return ActivateButton(false); }

// The base Activate decides whether the button may act at all. Only after it succeeds is the
// notification sent and the bound tab page selected. With no bound name, no manager, or a bound
// control that is not a tab layout, nothing is selected, yet the activation still returns true.
bool CButton::ActivateButton(bool right) {
  if (!CControl::Activate()) return false;
  Notify(right ? L"rclick" : L"click");
  if (bindTabName_.empty() || !manager_) return true;
  CControl* bound = manager_->FindControl(bindTabName_);
  auto* tab = bound ? static_cast<CTabLayout*>(bound->GetInterfaceByName(L"TabLayout")) : nullptr;
  if (tab) tab->SelectItem(bindTabIndex_, true);
  return true;
}

// Sets or clears every bit of bits at once; for example, state 0x18 (hot and pushed) with bits
// 0x10 turned off becomes 0x08.
void CButton::SetStateBit(UINT bits, bool on) { state_ = on ? (state_ | bits) : (state_ & ~bits); }

// Disabling drops pushed and captured first, so a button disabled in the middle of a press neither
// stays drawn pushed nor treats the later release as its own.
void CButton::SetEnabled(bool enable) {
  if (!enable) SetStateBit(kStatePushed | kStateCaptured, false);
  SetStateBit(kStateDisabled, !enable);
  CLabel::SetEnabled(enable);
}

void CButton::BindTabLayout(const std::wstring& name, int index) {
  bindTabName_ = name;
  bindTabIndex_ = index;
}

void CButton::HandleEvent(UiEvent& event) {
  // With mouse input off, mouse events go to the parent as if this button were not there (or to
  // the base when there is no parent), and the button's states never change from them.
  if (is_mouse_event(event.type) && !IsMouseEnabled()) {
    if (parent_)
      parent_->HandleEvent(event);
    else
      CLabel::HandleEvent(event);
    return;
  }
  // Space or Enter activates only when keyboard activation is on and the keyboard is enabled. The
  // event then still falls through to the mouse handling, which returns false for key events, and
  // on to the base.
  if (event.type == kEventKeyDown && keyboardActive_ && IsKeyboardEnabled() &&
      (event.key == VK_SPACE || event.key == VK_RETURN))
    Activate();  // "keydown" follows from the base
  if (event.type == kEventSetCursor) {
    ::SetCursor(LoadCursorW(nullptr, cursor_ ? MAKEINTRESOURCEW(cursor_) : IDC_HAND));
    return;
  }
  if (HandleMouseEvent(event)) return;
  CLabel::HandleEvent(event);
}

// True when the event was the button's own; the rest goes to the base (and bubbles).
bool CButton::HandleMouseEvent(UiEvent& event) {
  // Computed once for every case, from the event's point tested against the button's rectangle.
  const bool inside = PtInRect(&item_, event.mouse) != FALSE;
  switch (event.type) {
    case kEventMouseMove:
      // Moves matter only while a press is captured. The pushed look then follows the pointer:
      // dragging out shows the button released, and dragging back in shows it pushed again.
      if (!(state_ & kStateCaptured)) return false;
      SetStateBit(kStatePushed, inside);
      Invalidate();
      Notify(L"mousemove");
      return true;
    case kEventMouseEnter:
      // Enter is always consumed, so it never bubbles, but hot is set only while the button is
      // enabled.
      if (IsEnabled()) {
        SetStateBit(kStateHot, true);
        Invalidate();
        Notify(L"mouseenter");
      }
      return true;
    case kEventMouseLeave:
      // Hot goes in any case, so a button enabled later does not show hot without the mouse.
      SetStateBit(kStateHot, false);
      Invalidate();
      if (IsEnabled()) Notify(L"mouseleave");
      return true;
    case kEventButtonDown:
    case kEventDblClick:
    case kEventRButtonDown:
      // A press outside the rectangle, or on a disabled button, is not the button's own and goes
      // to the base. All three kinds of press capture the button.
      if (!inside || !IsEnabled()) return false;
      SetStateBit(kStatePushed | kStateCaptured, true);
      Invalidate();
      Notify(event.type == kEventButtonDown ? L"buttondown"
             : event.type == kEventDblClick ? L"dbclick"
                                            : L"rbuttondown");
      return true;
    case kEventButtonUp:
    case kEventRButtonUp:
      // A release with no captured press is passed on. The click fires only if the pointer is
      // still inside, so releasing elsewhere cancels it. A right release sends "rclick"; a left
      // release goes through the virtual Activate so that subclasses see it.
      if (!(state_ & kStateCaptured)) return false;
      SetStateBit(kStatePushed | kStateCaptured, false);
      Invalidate();
      Notify(event.type == kEventButtonUp ? L"buttonup" : L"rbuttonup");
      if (inside) {
        if (event.type == kEventRButtonUp)
          ActivateButton(true);
        else
          Activate();
      }
      return true;
    case kEventContextMenu:
      // The context menu is consumed even when no menu is used; the notification carries the
      // event's wParam and lParam.
      if (menuUsed_) Notify(L"menu", event.wParam, event.lParam);
      return true;
    default:
      return false;
  }
}

void CButton::SetNormalImage(const std::wstring& image) {
  normalImage_ = image;
  Invalidate();
}
void CButton::SetHotImage(const std::wstring& image) {
  hotImage_ = image;
  Invalidate();
}
void CButton::SetPushedImage(const std::wstring& image) {
  pushedImage_ = image;
  Invalidate();
}
void CButton::SetFocusedImage(const std::wstring& image) {
  focusedImage_ = image;
  Invalidate();
}
void CButton::SetDisabledImage(const std::wstring& image) {
  disabledImage_ = image;
  Invalidate();
}

void CButton::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // When the value names a style the manager knows, the table is skipped and the base handles the
  // attribute.
  if (manager_ && !manager_->GetStyle(value).empty()) return CLabel::SetAttribute(name, value);
  // Built once, on the first call. Names must match exactly, including case. The image entries go
  // through the setters, which repaint; the other entries assign fields without repainting.
  static const std::unordered_map<std::wstring, Setter> setters = {
      {L"normalimage", [](CButton& b, const std::wstring& v) { b.SetNormalImage(v); }},
      {L"hotimage", [](CButton& b, const std::wstring& v) { b.SetHotImage(v); }},
      {L"pushedimage", [](CButton& b, const std::wstring& v) { b.SetPushedImage(v); }},
      {L"focusedimage", [](CButton& b, const std::wstring& v) { b.SetFocusedImage(v); }},
      {L"disabledimage", [](CButton& b, const std::wstring& v) { b.SetDisabledImage(v); }},
      {L"hotforeimage", [](CButton& b, const std::wstring& v) { b.hotForeImage_ = v; }},
      {L"pushedforeimage", [](CButton& b, const std::wstring& v) { b.pushedForeImage_ = v; }},
      {L"stateimage", [](CButton& b, const std::wstring& v) { b.stateImage_ = v; }},
      {L"statecount", [](CButton& b, const std::wstring& v) { b.stateCount_ = ParseInt(v); }},
      {L"hotbkcolor", [](CButton& b, const std::wstring& v) { b.hotBkColor_ = ParseColor(v); }},
      {L"pushedbkcolor", [](CButton& b, const std::wstring& v) { b.pushedBkColor_ = ParseColor(v); }},
      {L"disabledbkcolor", [](CButton& b, const std::wstring& v) { b.disabledBkColor_ = ParseColor(v); }},
      {L"hottextcolor", [](CButton& b, const std::wstring& v) { b.hotTextColor_ = ParseColor(v); }},
      {L"pushedtextcolor", [](CButton& b, const std::wstring& v) { b.pushedTextColor_ = ParseColor(v); }},
      {L"focusedtextcolor", [](CButton& b, const std::wstring& v) { b.focusedTextColor_ = ParseColor(v); }},
      {L"hotfont", [](CButton& b, const std::wstring& v) { b.hotFont_ = ParseInt(v); }},
      {L"pushedfont", [](CButton& b, const std::wstring& v) { b.pushedFont_ = ParseInt(v); }},
      {L"focuedfont", [](CButton& b, const std::wstring& v) { b.focusedFont_ = ParseInt(v); }},
      {L"bindtabindex", [](CButton& b, const std::wstring& v) { b.bindTabIndex_ = ParseInt(v); }},
      {L"bindtablayoutname", [](CButton& b, const std::wstring& v) { b.bindTabName_ = v; }},
      {L"KeyboardActive", [](CButton& b, const std::wstring& v) { b.keyboardActive_ = ParseBool(v); }},
  };
  const auto it = setters.find(name);
  if (it != setters.end())
    it->second(*this, value);
  else
    CLabel::SetAttribute(name, value);
}

UINT CButton::PaintState() const {
  // Focused and disabled are recomputed from the control on every call. For example, a stale
  // focused bit on an unfocused, enabled control is dropped, leaving only hot.
  UINT state = state_ & ~(kStateFocused | kStateDisabled);
  if (IsFocused()) state |= kStateFocused;
  if (!IsEnabled()) state |= kStateDisabled;
  const HWND window = manager_ ? manager_->GetPaintWindow() : nullptr;
  // The window is disabled but this control is not, so the control paints as plain normal. A
  // control that is itself disabled keeps the disabled bit.
  if (window && !IsWindowEnabled(window) && !(state & kStateDisabled))
    state &= ~(kStateHot | kStatePushed | kStateFocused);
  return state;
}

DWORD CButton::CurrentTextColor() const {
  // Disabled and normal have no button colour (0), and an unset state colour is also 0, so both
  // fall back to the label's enabled or disabled colour.
  const DWORD color = ByState<DWORD>(PaintState(), 0, pushedTextColor_, hotTextColor_, focusedTextColor_, 0);
  return color ? color : CLabel::CurrentTextColor();
}

int CButton::CurrentFont() const {
  // -1 means unset; the normal and disabled states always use the label's font.
  const int font = ByState<int>(PaintState(), -1, pushedFont_, hotFont_, focusedFont_, -1);
  return font != -1 ? font : font_;
}

void CButton::PaintBkColor(HDC dc) {
  const DWORD color = ByState<DWORD>(PaintState(), disabledBkColor_, pushedBkColor_, hotBkColor_, 0, 0);
  // Focused and normal have no background of their own, and 0 means none was set; in both cases
  // the label's fill is used unchanged.
  if (color == 0) return CLabel::PaintBkColor(dc);
  // The base fill (alpha, rounding, gradients) with the state's colour in place of the first.
  const DWORD saved = look_.bkColor;
  // The colour is swapped in and then restored, so the stored look is the same after painting.
  look_.bkColor = color;
  CLabel::PaintBkColor(dc);
  look_.bkColor = saved;
}

void CButton::PaintStatusImage(HDC dc) {
  const std::wstring* image = ByState<const std::wstring*>(PaintState(), &disabledImage_, &pushedImage_, &hotImage_,
                                                           &focusedImage_, &normalImage_);
  // The state's image is used when it is set and draws successfully. Otherwise the normal image is
  // drawn; for example, pushed with an empty pushed image draws the normal image.
  if (image != &normalImage_ && !image->empty() && DrawImage(dc, *image)) return;
  if (!normalImage_.empty()) DrawImage(dc, normalImage_);
}

void CButton::PaintForeImage(HDC dc) {
  const std::wstring* fore =
      ByState<const std::wstring*>(PaintState(), nullptr, &pushedForeImage_, &hotForeImage_, nullptr, nullptr);
  // Only pushed and hot have fore images. Any other state, an empty image, or a failed draw falls
  // back to the label's fore image.
  if (fore && !fore->empty() && DrawImage(dc, *fore)) return;
  CLabel::PaintForeImage(dc);
}

}  // namespace VelUI
