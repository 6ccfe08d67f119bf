// controlattr.cpp - CControl's skin attributes, attribute lists and styles.
#include <unordered_map>

#include "attrvalue.h"
#include "control.h"
#include "layoutmath.h"
#include "paintmanager.h"
#include "rectconv.h"

namespace VelUI {

namespace {

using Setter = void (*)(CControl& c, const std::wstring& value);

// A style whose list names itself (directly or through others) would never end.
constexpr int kMaxStyleDepth = 8;
// Count of ApplyAttributeText calls now running, nested through styles and innerstyle; one counter
// for every control, plain global and not atomic.
int style_depth = 0;  // UI thread only

// Raises the count for the lifetime of one ApplyAttributeText call and lowers it again on every
// return path. Copying is deleted so one call cannot change the count twice.
class StyleDepth {
 public:
  StyleDepth() { ++style_depth; }
  ~StyleDepth() { --style_depth; }
  StyleDepth(const StyleDepth&) = delete;
  StyleDepth& operator=(const StyleDepth&) = delete;
};

// White space, an optional sign, decimal digits up to the first other character.
int parse_number(const std::wstring& value) { return ParseSpacedInt(value); }

// IDC_* values are integer resource ids carried in a pointer, so the id is the pointer's low word.
WORD cursor_id(LPCWSTR idc) { return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(idc)); }

// 0 when the name is not one of the system cursors.
WORD cursor_from_name(const std::wstring& name) {
  // Searched in order by exact, case-sensitive comparison, so "Arrow" or "HAND" finds nothing and
  // yields 0.
  static const struct {
    const wchar_t* name;
    LPCWSTR id;
  } cursors[] = {
      {L"arrow", IDC_ARROW},   {L"ibeam", IDC_IBEAM},       {L"wait", IDC_WAIT},
      {L"cross", IDC_CROSS},   {L"uparrow", IDC_UPARROW},   {L"size", IDC_SIZE},
      {L"icon", IDC_ICON},     {L"sizenwse", IDC_SIZENWSE}, {L"sizenesw", IDC_SIZENESW},
      {L"sizewe", IDC_SIZEWE}, {L"sizens", IDC_SIZENS},     {L"sizeall", IDC_SIZEALL},
      {L"no", IDC_NO},         {L"hand", IDC_HAND},
  };
  for (const auto& c : cursors)
    if (name == c.name) return cursor_id(c.id);
  return 0;
}

}  // namespace

// If list is the name of one of the manager's styles, that style's text is parsed instead;
// otherwise list itself is parsed as attribute pairs. Once kMaxStyleDepth calls are nested,
// further calls do nothing, so attributes past that depth are silently dropped. For example, a
// style whose text contains innerstyle naming itself recurses until the eighth level and then
// stops.
void CControl::ApplyAttributeText(const std::wstring& list) {
  if (style_depth >= kMaxStyleDepth) return;
  StyleDepth depth;
  std::wstring text = list;
  if (manager_) {
    const std::wstring style = manager_->GetStyle(list);
    if (!style.empty()) text = style;
  }
  // Pairs are applied in text order, so when a name appears twice the later value wins, and
  // per-side border sizes depend on where bordersize stands.
  for (const auto& pair : ParseAttributeList(text)) SetAttribute(pair.first, pair.second);
}

// Any value that names a style applies that style instead, whatever the attribute name. For
// example, bkcolor="dark" with a style "dark" applies the style and never sets bkcolor.
void CControl::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (manager_) {
    const std::wstring style = manager_->GetStyle(value);
    if (!style.empty()) {
      ApplyAttributeText(style);
      return;
    }
  }
  // Lambdas of a member function reach the protected fields.
  static const std::unordered_map<std::wstring, Setter> setters = {
      {L"innerstyle", [](CControl& c, const std::wstring& v) { c.ApplyAttributeText(v); }},
      {L"pos",
       [](CControl& c, const std::wstring& v) {
         // The rect gives left, top, right, bottom. A negative left or top makes the position use
         // right or bottom instead. For example, "10,20,110,70" gives position (10,20), width 100
         // and height 50.
         const UiRect r = ParseRect(v);
         c.SetFixedXY(SIZE{r.left >= 0 ? r.left : r.right, r.top >= 0 ? r.top : r.bottom});
         c.SetFixedWidth(r.right - r.left);
         c.SetFixedHeight(r.bottom - r.top);
       }},
      {L"float",
       [](CControl& c, const std::wstring& v) {
         // Without a comma the value is a plain boolean. With commas it is the four fractions of
         // the parent, and float is switched on as well.
         if (v.find(L',') == std::wstring::npos) {
           c.SetFloat(ParseBool(v));
           return;
         }
         c.SetFloatPercent(ParseFloatPercent(v));
         c.SetFloat(true);
       }},
      {L"floatalign", [](CControl& c, const std::wstring& v) { c.SetFloatAlign(ParseFloatAlign(v, c.box_.floatAlign)); }},
      {L"padding", [](CControl& c, const std::wstring& v) { c.SetPadding(ToRect(ParseRect(v))); }},
      {L"gradient", [](CControl& c, const std::wstring& v) { c.look_.gradient = v; }},
      {L"bkcolor", [](CControl& c, const std::wstring& v) { c.SetBkColor(ParseColor(v)); }},
      {L"bkcolor1", [](CControl& c, const std::wstring& v) { c.SetBkColor(ParseColor(v)); }},
      {L"bkcolorround", [](CControl& c, const std::wstring& v) { c.look_.bkColorRound = ToSize(ParseSize(v)); }},
      {L"bkcolor2", [](CControl& c, const std::wstring& v) { c.SetBkColor2(ParseColor(v)); }},
      {L"bkcolor3", [](CControl& c, const std::wstring& v) { c.SetBkColor3(ParseColor(v)); }},
      {L"forecolor", [](CControl& c, const std::wstring& v) { c.SetForeColor(ParseColor(v)); }},
      {L"bordercolor", [](CControl& c, const std::wstring& v) { c.SetBorderColor(ParseColor(v)); }},
      {L"focusbordercolor", [](CControl& c, const std::wstring& v) { c.SetFocusBorderColor(ParseColor(v)); }},
      {L"colorhsl", [](CControl& c, const std::wstring& v) { c.look_.colorHsl = ParseBool(v); }},
      {L"bordersize",
       [](CControl& c, const std::wstring& v) {
         // With a comma the value gives four separate sides; otherwise one number is used for all
         // four, so "2" becomes {2,2,2,2}.
         if (v.find(L',') != std::wstring::npos) {
           c.SetBorderSize(ToRect(ParseRect(v)));
           return;
         }
         const int n = parse_number(v);
         c.SetBorderSize(RECT{n, n, n, n});
       }},
      {L"leftbordersize",
       [](CControl& c, const std::wstring& v) {
         // Each per-side setter starts from the current sizes so only its own side changes. A
         // later bordersize overwrites it.
         RECT r = c.look_.borderSize;
         r.left = parse_number(v);
         c.SetBorderSize(r);
       }},
      {L"topbordersize",
       [](CControl& c, const std::wstring& v) {
         RECT r = c.look_.borderSize;
         r.top = parse_number(v);
         c.SetBorderSize(r);
       }},
      {L"rightbordersize",
       [](CControl& c, const std::wstring& v) {
         RECT r = c.look_.borderSize;
         r.right = parse_number(v);
         c.SetBorderSize(r);
       }},
      {L"bottombordersize",
       [](CControl& c, const std::wstring& v) {
         RECT r = c.look_.borderSize;
         r.bottom = parse_number(v);
         c.SetBorderSize(r);
       }},
      {L"borderstyle", [](CControl& c, const std::wstring& v) { c.SetBorderStyle(parse_number(v)); }},
      {L"borderround", [](CControl& c, const std::wstring& v) { c.SetBorderRound(ToSize(ParseSize(v))); }},
      {L"bkimage", [](CControl& c, const std::wstring& v) { c.SetBkImage(v); }},
      {L"foreimage", [](CControl& c, const std::wstring& v) { c.SetForeImage(v); }},
      {L"width", [](CControl& c, const std::wstring& v) { c.SetFixedWidth(parse_number(v)); }},
      {L"height", [](CControl& c, const std::wstring& v) { c.SetFixedHeight(parse_number(v)); }},
      {L"minwidth", [](CControl& c, const std::wstring& v) { c.SetMinWidth(parse_number(v)); }},
      {L"minheight", [](CControl& c, const std::wstring& v) { c.SetMinHeight(parse_number(v)); }},
      {L"maxwidth", [](CControl& c, const std::wstring& v) { c.SetMaxWidth(parse_number(v)); }},
      {L"maxheight", [](CControl& c, const std::wstring& v) { c.SetMaxHeight(parse_number(v)); }},
      {L"name", [](CControl& c, const std::wstring& v) { c.SetName(v); }},
      {L"drag", [](CControl& c, const std::wstring& v) { c.SetDragEnable(ParseBool(v)); }},
      {L"drop", [](CControl& c, const std::wstring& v) { c.SetDropEnable(ParseBool(v)); }},
      {L"dragmove", [](CControl& c, const std::wstring& v) { c.SetDragMove(ParseBool(v)); }},
      {L"resourcetext", [](CControl& c, const std::wstring& v) { c.SetResourceText(ParseBool(v)); }},
      {L"text", [](CControl& c, const std::wstring& v) { c.SetText(v); }},
      {L"tooltip", [](CControl& c, const std::wstring& v) { c.SetToolTip(v); }},
      {L"userdata", [](CControl& c, const std::wstring& v) { c.SetUserData(v); }},
      {L"enabled", [](CControl& c, const std::wstring& v) { c.SetEnabled(ParseBool(v)); }},
      {L"mouse", [](CControl& c, const std::wstring& v) { c.SetMouseEnabled(ParseBool(v)); }},
      {L"keyboard", [](CControl& c, const std::wstring& v) { c.SetKeyboardEnabled(ParseBool(v)); }},
      {L"visible", [](CControl& c, const std::wstring& v) { c.SetVisible(ParseBool(v)); }},
      {L"shortcut", [](CControl& c, const std::wstring& v) { c.SetShortcut(v.empty() ? 0 : v[0]); }},
      {L"menu", [](CControl& c, const std::wstring& v) { c.SetContextMenuUsed(ParseBool(v)); }},
      {L"cursor",
       [](CControl& c, const std::wstring& v) {
         // cursor_from_name returns 0 for names it does not know, so an unknown name leaves the
         // cursor as it was.
         const WORD id = cursor_from_name(v);
         if (id) c.SetCursor(id);
       }},
      {L"virtualwnd", [](CControl& c, const std::wstring& v) { c.SetVirtualWnd(v); }},
      {L"isdynamic", [](CControl& c, const std::wstring& v) { c.SetDynamic(ParseBool(v)); }},
      {L"horzpaddingcenter", [](CControl& c, const std::wstring& v) { c.box_.horzCenter = v == L"true"; }},
      {L"vertpaddingcenter", [](CControl& c, const std::wstring& v) { c.box_.vertCenter = v == L"true"; }},
      {L"BkImageSwitchRes", [](CControl& c, const std::wstring& v) { c.look_.switchRes[0] = ParseIdList(v); }},
      {L"ForeImageSwitchRes", [](CControl& c, const std::wstring& v) { c.look_.switchRes[1] = ParseIdList(v); }},
      {L"TextColorSwitchRes", [](CControl& c, const std::wstring& v) { c.look_.switchRes[2] = ParseIdList(v); }},
      {L"BkColorSwitchRes", [](CControl& c, const std::wstring& v) { c.look_.switchRes[3] = ParseIdList(v); }},
      {L"TabSuppot", [](CControl& c, const std::wstring& v) { c.SetTabSupported(ParseBool(v)); }},
      {L"Tag", [](CControl& c, const std::wstring& v) { c.SetTag(static_cast<UINT_PTR>(parse_number(v))); }},
      {L"DPIPadding", [](CControl& c, const std::wstring& v) { c.SetDPIPadding(ParseBool(v)); }},
      {L"DPITextPadding", [](CControl& c, const std::wstring& v) { c.SetDPITextPadding(ParseBool(v)); }},
      {L"ReponseMouseEnterLeave",
       [](CControl& c, const std::wstring& v) { c.SetResponseMouseEnterLeave(ParseBool(v)); }},
  };
  // Names are matched exactly and case-sensitively. Anything not in the table, such as "Width", is
  // kept as a custom attribute.
  const auto it = setters.find(name);
  if (it != setters.end())
    it->second(*this, value);
  else
    AddCustomAttribute(name, value);
}

}  // namespace VelUI
