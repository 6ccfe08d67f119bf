// pmwindowattr.cpp - the paint manager's window attributes, as a layout's <Window> element sets them.
#include <algorithm>
#include <unordered_map>

#include "attrvalue.h"
#include "paintmanager.h"
#include "rectconv.h"

namespace VelUI {

namespace {

// Clamps the parsed number into a byte: "300" gives 255 and "-4" gives 0.
BYTE to_byte(const std::wstring& value) { return static_cast<BYTE>(std::clamp(ParseInt(value), 0, 255)); }

void set_no_activate(HWND window, bool noActivate) {
  if (!window) return;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  const LONG_PTR wanted = noActivate ? (style | WS_EX_NOACTIVATE) : (style & ~static_cast<LONG_PTR>(WS_EX_NOACTIVATE));
  // The style is written only when the flag actually changes.
  if (wanted != style) SetWindowLongPtrW(window, GWL_EXSTYLE, wanted);
}

}  // namespace

// The table is built once, on the first call, and shared by every manager. Names are matched
// exactly and case-sensitively: "KillFocusSendButtonUp" needs its capitals, and an unknown name is
// ignored. Some names are aliases: opacity and alpha both call SetOpacity, and layered and bktrans
// both call SetLayered. layeredopacity sets only the layered value, and a negative
// tooltiphovertime becomes 0.
void CPaintManager::SetWindowAttribute(const std::wstring& name, const std::wstring& value) {
  using Setter = void (*)(CPaintManager & pm, const std::wstring& v);
  // Lambdas of a member function reach the private fields.
  static const std::unordered_map<std::wstring, Setter> setters = {
      {L"size",
       [](CPaintManager& pm, const std::wstring& v) {
         // The window is resized to this size only if no root is attached yet, as SetInitSize
         // decides.
         const UiSize s = ParseSize(v);
         pm.SetInitSize(s.cx, s.cy);
       }},
      {L"mininfo",
       [](CPaintManager& pm, const std::wstring& v) {
         const UiSize s = ParseSize(v);
         pm.SetMinInfo(s.cx, s.cy);
       }},
      {L"maxinfo",
       [](CPaintManager& pm, const std::wstring& v) {
         const UiSize s = ParseSize(v);
         pm.SetMaxInfo(s.cx, s.cy);
       }},
      {L"sizebox", [](CPaintManager& pm, const std::wstring& v) { pm.SetSizeBox(ToRect(ParseRect(v))); }},
      {L"sizeboxinset", [](CPaintManager& pm, const std::wstring& v) { pm.SetSizeBoxInset(ToRect(ParseRect(v))); }},
      {L"caption", [](CPaintManager& pm, const std::wstring& v) { pm.SetCaptionRect(ToRect(ParseRect(v))); }},
      {L"roundcorner",
       [](CPaintManager& pm, const std::wstring& v) {
         const UiSize s = ParseSize(v);
         pm.SetRoundCorner(s.cx, s.cy);
       }},
      {L"showdirty", [](CPaintManager& pm, const std::wstring& v) { pm.SetShowUpdateRect(ParseBool(v)); }},
      {L"opacity", [](CPaintManager& pm, const std::wstring& v) { pm.SetOpacity(to_byte(v)); }},
      {L"alpha", [](CPaintManager& pm, const std::wstring& v) { pm.SetOpacity(to_byte(v)); }},
      {L"layeredopacity", [](CPaintManager& pm, const std::wstring& v) { pm.SetLayeredOpacity(to_byte(v)); }},
      {L"layered", [](CPaintManager& pm, const std::wstring& v) { pm.SetLayered(ParseBool(v)); }},
      {L"bktrans", [](CPaintManager& pm, const std::wstring& v) { pm.SetLayered(ParseBool(v)); }},
      // Layered background images are not drawn by this toolkit; the window still becomes layered.
      {L"layeredimage", [](CPaintManager& pm, const std::wstring&) { pm.SetLayered(true); }},
      {L"noactivate", [](CPaintManager& pm, const std::wstring& v) { set_no_activate(pm.window_, ParseBool(v)); }},
      {L"disabledfontcolor",
       [](CPaintManager& pm, const std::wstring& v) { pm.defaultDisabledColor_ = ParseColor(v); }},
      {L"defaultfontcolor", [](CPaintManager& pm, const std::wstring& v) { pm.defaultFontColor_ = ParseColor(v); }},
      {L"linkfontcolor", [](CPaintManager& pm, const std::wstring& v) { pm.linkColor_ = ParseColor(v); }},
      {L"linkhoverfontcolor", [](CPaintManager& pm, const std::wstring& v) { pm.linkHoverColor_ = ParseColor(v); }},
      {L"selectedcolor", [](CPaintManager& pm, const std::wstring& v) { pm.selectedColor_ = ParseColor(v); }},
      {L"shadowsize", [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.SetSize(ParseInt(v)); }},
      {L"shadowsharpness",
       [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.SetSharpness(ParseInt(v)); }},
      {L"shadowdarkness",
       [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.SetDarkness(ParseInt(v)); }},
      {L"shadowposition",
       [](CPaintManager& pm, const std::wstring& v) {
         const UiSize s = ParseSize(v);
         pm.shadowSettings_.SetOffset(s.cx, s.cy);
       }},
      {L"shadowcolor", [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.color = ParseColor(v); }},
      {L"shadowcorner", [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.corner = ParseRect(v); }},
      {L"shadowimage", [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.image = v; }},
      {L"showshadow", [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.show = ParseBool(v); }},
      {L"gdiplustext", [](CPaintManager& pm, const std::wstring& v) { pm.SetUseGdiplusText(ParseBool(v)); }},
      {L"textdesigner", [](CPaintManager& pm, const std::wstring& v) { pm.SetTextDesigner(ParseBool(v)); }},
      {L"textrenderinghint", [](CPaintManager& pm, const std::wstring& v) { pm.SetTextRenderingHint(ParseInt(v)); }},
      {L"textrenderdouble", [](CPaintManager& pm, const std::wstring& v) { pm.SetTextRenderDouble(ParseBool(v)); }},
      {L"tooltiphovertime",
       [](CPaintManager& pm, const std::wstring& v) { pm.SetHoverTime(static_cast<UINT>(std::max(ParseInt(v), 0))); }},
      {L"tooltipbkcolor", [](CPaintManager& pm, const std::wstring& v) { pm.toolTipBack_ = ParseColor(v); }},
      {L"tooltiptextcolor", [](CPaintManager& pm, const std::wstring& v) { pm.toolTipText_ = ParseColor(v); }},
      // Window docking is not part of this toolkit: the flag is accepted and has no effect.
      {L"dockwnd", [](CPaintManager&, const std::wstring&) {}},
      {L"normaltab", [](CPaintManager& pm, const std::wstring& v) { pm.SetNormalTab(ParseBool(v)); }},
      {L"autodpi",
       [](CPaintManager& pm, const std::wstring& v) {
         // The layout request makes the tree pick up any scale change the new setting brings.
         pm.SetAutoDpi(ParseBool(v));
         pm.RequestLayout();
       }},
      {L"KillFocusSendButtonUp",
       [](CPaintManager& pm, const std::wstring& v) { pm.SetKillFocusSendsButtonUp(ParseBool(v)); }},
  };
  // A value is passed unparsed to its setter; each setter does its own parsing.
  const auto it = setters.find(name);
  if (it != setters.end()) it->second(*this, value);
}

}  // namespace VelUI
