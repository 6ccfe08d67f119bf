// richeditcontrol.cpp - CRichEdit: the text services' life with the control, text, formats and
// attributes, and the window hooks it registers (keyboard filter, DPI listener).
#include "richeditcontrol.h"

#include <unordered_map>

#include "attrvalue.h"
#include "label.h"
#include "paintmanager.h"
#include "rectconv.h"
#include "textengine.h"
#include "texthost.h"
#include "textrules.h"

namespace VelUI {

// Forwards the window's messages to the owner's FilterMessage. It only points at the owner and
// does not own it.
class CRichEdit::Filter final : public IMessageFilter {
 public:
  explicit Filter(CRichEdit* owner) : owner_(owner) {}
  LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
    return owner_->FilterMessage(msg, wParam, lParam, handled);
  }

 private:
  CRichEdit* owner_;
};

// The window's fonts are made again on a DPI change: the text services get the new one.
class CRichEdit::DpiListener final : public INotify {
 public:
  explicit DpiListener(CRichEdit* owner) : owner_(owner) {}
  void Notify(NotifyEvent& msg) override {
    // Every other notification type is ignored.
    if (msg.type == L"dpichanged") owner_->OnDpiChanged();
  }

 private:
  CRichEdit* owner_;
};

namespace {

using Setter = void (*)(CRichEdit& edit, const std::wstring& value);

// Each of the words found sets the alignment, so the last one wins: "left center" gives
// PFA_CENTER. A value with none of the words keeps the current alignment.
WORD paragraph_align(const std::wstring& value, WORD current) {
  WORD align = current;
  for (size_t word : FindWords(value, {L"left", L"center", L"right"}))
    align = word == 0 ? PFA_LEFT : word == 1 ? PFA_CENTER : PFA_RIGHT;
  return align;
}

}  // namespace

// Both hooks live as long as the control and are registered only while it is attached to a window.
CRichEdit::CRichEdit() : filter_(new Filter(this)), dpiListener_(new DpiListener(this)) {}

CRichEdit::~CRichEdit() {
  // The hooks are removed before the host is shut down, so the window stops forwarding messages
  // before the text services go away.
  Unregister(registeredWith_);
  DestroyHost();
}

const wchar_t* CRichEdit::GetClass() const { return L"RichEdit"; }

void* CRichEdit::GetInterfaceByName(const std::wstring& name) {
  if (name == L"RichEdit") return static_cast<CRichEdit*>(this);
  // Null for "WantTab" unless wantTab_ is set, so a caller asking for it sees a control that does
  // not keep Tab.
  if (name == L"WantTab") return wantTab_ ? static_cast<CRichEdit*>(this) : nullptr;
  return CContainer::GetInterfaceByName(name);
}

// A disabled control reports no flags, so it is neither a tab stop nor given the cursor.
UINT CRichEdit::GetControlFlags() const { return IsEnabled() ? static_cast<UINT>(kFlagTabStop | kFlagSetCursor) : 0u; }

void CRichEdit::Register(CPaintManager* manager) {
  if (!manager) return;
  manager->AddMessageFilter(filter_.get());
  manager->AddNotifier(dpiListener_.get());
  // The manager is remembered so that Unregister removes the hooks from the same window even after
  // manager_ changes.
  registeredWith_ = manager;
}

void CRichEdit::Unregister(CPaintManager* manager) {
  if (!manager) return;
  manager->RemoveMessageFilter(filter_.get());
  manager->RemoveNotifier(dpiListener_.get());
  registeredWith_ = nullptr;
}

void CRichEdit::SetManager(CPaintManager* manager, CControl* parent, bool init) {
  // The comparison is against the window the hooks are registered with. A null manager just
  // unregisters.
  if (manager != registeredWith_) {
    Unregister(registeredWith_);
    Register(manager);
  }
  CContainer::SetManager(manager, parent, init);
}

void CRichEdit::OnInit() {
  CContainer::OnInit();
  // The host is created only once; a second init keeps the existing one.
  if (!host_) CreateHost();
  if (firstFocus_ && manager_) manager_->SetFocus(this);
}

void CRichEdit::CreateHost() {
  host_ = new CTxtWinHost(this);
  // On failure host_ ends up null, so TxSend answers 0 and GetText falls back to the stored text.
  if (!host_->CreateServices()) {
    DestroyHost();
    return;
  }
  TxSend(EM_EXLIMITTEXT, 0, maxChar_);
  host_->Services()->TxSetText(text_.c_str());
  // Changes are told from here on: the skin's own text is no change.
  TxSend(EM_SETEVENTMASK, 0, ENM_CHANGE);
  const RECT rc = GetTextRect();
  // The services are activated with the padded text rectangle, not the whole item.
  host_->Services()->OnTxInPlaceActivate(&rc);
}

void CRichEdit::DestroyHost() {
  if (!host_) return;
  // The host is reference-counted: it is shut down and released, never deleted.
  host_->Shutdown();
  host_->Release();
  host_ = nullptr;
}

LRESULT CRichEdit::TxSend(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) const {
  LRESULT result = 0;
  // Without a host or services the call reports S_FALSE, *handled becomes false and the result
  // stays 0.
  const HRESULT hr =
      host_ && host_->Services() ? host_->Services()->TxSendMessage(msg, wParam, lParam, &result) : S_FALSE;
  if (handled) *handled = hr == S_OK;
  return result;
}

std::wstring CRichEdit::GetText() const {
  // Before the host exists, or after it failed, the stored text is the answer.
  if (!host_ || !host_->Services()) return text_;
  const LRESULT length = TxSend(WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return std::wstring();
  // One extra character leaves room for the terminator. A copy count outside the buffer gives an
  // empty string.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT copied = TxSend(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(copied > 0 && static_cast<size_t>(copied) < text.size() ? static_cast<size_t>(copied) : 0);
  return text;
}

void CRichEdit::SetText(const std::wstring& text) {
  CContainer::SetText(text);
  // The services receive text_, the value as the base stored it.
  if (host_ && host_->Services()) host_->Services()->TxSetText(text_.c_str());
  Invalidate();
}

void CRichEdit::OnTxTextChanged() { Notify(L"textchanged"); }

void CRichEdit::OnTxInvalidate(const RECT* rc) {
  // A null rc invalidates the whole item; an area that does not meet the item invalidates nothing.
  if (!manager_ || !IsVisible()) return;
  RECT area = item_;
  if (rc && !IntersectRect(&area, rc, &item_)) return;
  manager_->Invalidate(area);
}

void CRichEdit::SetEnabled(bool enable) {
  CContainer::SetEnabled(enable);
  // A control disabled while focused gives the focus up.
  if (!enable && manager_ && manager_->GetFocus() == this) manager_->SetFocus(nullptr);
}

void CRichEdit::SetPos(RECT rc, bool invalidate) {
  CContainer::SetPos(rc, invalidate);
  // This runs after the base has moved item_, so the text rectangle is computed from the new
  // position.
  ClientRectChanged();
}

// Activating again with the new rectangle: not every text services build asks for it on the bit.
void CRichEdit::ClientRectChanged() {
  if (!host_ || !host_->Services()) return;
  host_->PropertyChanged(TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE);
  const RECT text = GetTextRect();
  host_->Services()->OnTxInPlaceActivate(&text);
}

void CRichEdit::OnDpiChanged() {
  // The character format is updated first for the new font, then the rectangle, because the
  // padding may scale with the DPI.
  if (host_) host_->UpdateCharFormat();
  ClientRectChanged();
  Invalidate();
}

void CRichEdit::SetMultiLine(bool multiLine) {
  multiLine_ = multiLine;
  if (host_) host_->PropertyChanged(TXTBIT_MULTILINE | TXTBIT_WORDWRAP);
}

void CRichEdit::SetTransparent(bool transparent) {
  transparent_ = transparent;
  if (host_) host_->PropertyChanged(TXTBIT_BACKSTYLECHANGE);
  Invalidate();
}

void CRichEdit::SetRich(bool rich) {
  rich_ = rich;
  if (host_) host_->PropertyChanged(TXTBIT_RICHTEXT);
}

// The style bits are told and, for text services that do not ask again, set by message too.
void CRichEdit::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (host_) host_->PropertyChanged(TXTBIT_READONLY);
  // Without a host, TxSend answers 0 and does nothing, so the flag is simply kept.
  TxSend(EM_SETREADONLY, readOnly_, 0);
}

void CRichEdit::SetPassword(bool password) {
  password_ = password;
  if (host_) host_->PropertyChanged(TXTBIT_USEPASSWORD);
  // '*' masks each character; 0 shows the text plainly.
  TxSend(EM_SETPASSWORDCHAR, password_ ? L'*' : 0, 0);
  Invalidate();
}

DWORD CRichEdit::GetScrollStyle() const {
  DWORD style = 0;
  if (vScrollBar_) style |= WS_VSCROLL;
  if (hScrollBar_) style |= WS_HSCROLL;
  if (autoVScroll_) style |= ES_AUTOVSCROLL;
  if (autoHScroll_) style |= ES_AUTOHSCROLL;
  return style;
}

void CRichEdit::SetFont(int id) {
  font_ = id;
  if (host_) host_->UpdateCharFormat();
  Invalidate();
}

void CRichEdit::SetTextColor(DWORD color) {
  textColor_ = color;
  if (host_) host_->UpdateCharFormat();
  Invalidate();
}

void CRichEdit::SetLimitText(int limit) {
  // For example, "maxchar" of 0 or a negative value gives 0x7FFF (32767).
  maxChar_ = limit > 0 ? limit : 0x7FFF;
  if (host_) host_->PropertyChanged(TXTBIT_MAXLENGTHCHANGE);
  TxSend(EM_EXLIMITTEXT, 0, maxChar_);
}

void CRichEdit::SetParagraphAlign(WORD align) {
  align_ = align;
  if (host_) host_->UpdateParaFormat();
  Invalidate();
}

RECT CRichEdit::ScaledPadding(const RECT& padding) const {
  // Scaling needs both flags; with either one off, the padding is used as given.
  return richEditDpiTextPadding_ && dpiTextPadding_ ? ScaleRect(padding) : padding;
}

RECT CRichEdit::GetTextPadding() const { return ScaledPadding(textPadding_); }

void CRichEdit::SetTextPadding(RECT padding) {
  textPadding_ = padding;
  ClientRectChanged();
  Invalidate();
}

void CRichEdit::SetRichEditDpiTextPadding(bool dpi) {
  richEditDpiTextPadding_ = dpi;
  ClientRectChanged();
}

RECT CRichEdit::GetTextRect() const {
  const RECT pad = GetTextPadding();
  RECT rc = {item_.left + pad.left, item_.top + pad.top, item_.right - pad.right, item_.bottom - pad.bottom};
  // A padding wider than the item gives an empty rectangle instead of an inverted one: with width
  // 10 and padding 8+8, right equals left.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void CRichEdit::SetTipValue(const std::wstring& text) {
  tipValue_ = text;
  Invalidate();
}

DWORD CRichEdit::EffectiveTextColor() const {
  // 0 means unset, so the window's default font colour is used, or 0 when detached.
  if (textColor_) return textColor_;
  return manager_ ? manager_->GetDefaultFontColor() : 0;
}

COLORREF CRichEdit::TextColorRef() const {
  const DWORD argb = EffectiveTextColor();
  // Alpha is dropped and the bytes are reordered: ARGB 0xFF336699 becomes RGB(0x33,0x66,0x99).
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

HFONT CRichEdit::CurrentGdiFont() const { return UiFontOf(manager_, font_); }

void CRichEdit::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (manager_ && !manager_->GetStyle(value).empty()) return CContainer::SetAttribute(name, value);
  // Names are matched exactly, mixed case included. The scroll, image, tip and focus flags are
  // stored directly, without telling the host or invalidating.
  static const std::unordered_map<std::wstring, Setter> setters = {
      {L"vscrollbar", [](CRichEdit& e, const std::wstring& v) { e.vScrollBar_ = ParseBool(v); }},
      {L"hscrollbar", [](CRichEdit& e, const std::wstring& v) { e.hScrollBar_ = ParseBool(v); }},
      {L"autovscroll", [](CRichEdit& e, const std::wstring& v) { e.autoVScroll_ = ParseBool(v); }},
      {L"autohscroll", [](CRichEdit& e, const std::wstring& v) { e.autoHScroll_ = ParseBool(v); }},
      {L"multiline", [](CRichEdit& e, const std::wstring& v) { e.SetMultiLine(ParseBool(v)); }},
      {L"wanttab", [](CRichEdit& e, const std::wstring& v) { e.SetWantTab(ParseBool(v)); }},
      {L"wantreturn", [](CRichEdit& e, const std::wstring& v) { e.SetWantReturn(ParseBool(v)); }},
      {L"wantctrlreturn", [](CRichEdit& e, const std::wstring& v) { e.SetWantCtrlReturn(ParseBool(v)); }},
      {L"transparent", [](CRichEdit& e, const std::wstring& v) { e.SetTransparent(ParseBool(v)); }},
      {L"rich", [](CRichEdit& e, const std::wstring& v) { e.SetRich(ParseBool(v)); }},
      {L"readonly", [](CRichEdit& e, const std::wstring& v) { e.SetReadOnly(ParseBool(v)); }},
      {L"password", [](CRichEdit& e, const std::wstring& v) { e.SetPassword(ParseBool(v)); }},
      {L"align", [](CRichEdit& e, const std::wstring& v) { e.SetParagraphAlign(paragraph_align(v, e.align_)); }},
      {L"font", [](CRichEdit& e, const std::wstring& v) { e.SetFont(ParseInt(v)); }},
      {L"textcolor", [](CRichEdit& e, const std::wstring& v) { e.SetTextColor(ParseColor(v)); }},
      {L"maxchar", [](CRichEdit& e, const std::wstring& v) { e.SetLimitText(ParseInt(v)); }},
      {L"normalimage", [](CRichEdit& e, const std::wstring& v) { e.normalImage_ = v; }},
      {L"hotimage", [](CRichEdit& e, const std::wstring& v) { e.hotImage_ = v; }},
      {L"focusedimage", [](CRichEdit& e, const std::wstring& v) { e.focusedImage_ = v; }},
      {L"disabledimage", [](CRichEdit& e, const std::wstring& v) { e.disabledImage_ = v; }},
      {L"textpadding", [](CRichEdit& e, const std::wstring& v) { e.SetTextPadding(ToRect(ParseRect(v))); }},
      {L"tipvalue", [](CRichEdit& e, const std::wstring& v) { e.SetTipValue(v); }},
      {L"tipvaluecolor", [](CRichEdit& e, const std::wstring& v) { e.tipValueColor_ = ParseColor(v); }},
      {L"tipvalueendellipsis", [](CRichEdit& e, const std::wstring& v) { e.tipValueEndEllipsis_ = ParseBool(v); }},
      {L"tipvaluealign",
       [](CRichEdit& e, const std::wstring& v) { e.tipValueAlign_ = ApplyHorizontalAlign(e.tipValueAlign_, v); }},
      {L"FocusShowTipValue", [](CRichEdit& e, const std::wstring& v) { e.focusShowTipValue_ = ParseBool(v); }},
      {L"TipValuePadding", [](CRichEdit& e, const std::wstring& v) { e.tipValuePadding_ = ToRect(ParseRect(v)); }},
      {L"EnabledAlpha", [](CRichEdit& e, const std::wstring& v) { e.enabledAlpha_ = ParseBool(v); }},
      {L"WantMenu", [](CRichEdit& e, const std::wstring& v) { e.wantMenu_ = ParseBool(v); }},
      {L"CaretFollowTextColor", [](CRichEdit& e, const std::wstring& v) { e.caretFollowTextColor_ = ParseBool(v); }},
      {L"firstfocus", [](CRichEdit& e, const std::wstring& v) { e.firstFocus_ = ParseBool(v); }},
      {L"autoselall", [](CRichEdit& e, const std::wstring& v) { e.autoSelAll_ = ParseBool(v); }},
      {L"RichEditDpiTextPadding",
       [](CRichEdit& e, const std::wstring& v) { e.SetRichEditDpiTextPadding(ParseBool(v)); }},
  };
  // Names not in the table go to CContainer.
  const auto it = setters.find(name);
  if (it != setters.end())
    it->second(*this, value);
  else
    CContainer::SetAttribute(name, value);
}

}  // namespace VelUI
