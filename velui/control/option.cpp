// option.cpp - COption: selection, groups, the selected look.
#include "option.h"

#include <unordered_map>

#include "attrvalue.h"
#include "paintmanager.h"

namespace VelUI {

namespace {

using Setter = void (*)(COption& option, const std::wstring& value);

}  // namespace

// Leaves its group in the window it is attached to; an option with an empty group was never added
// to one, so there is nothing to remove.
COption::~COption() {
  if (manager_ && !group_.empty()) manager_->RemoveOptionGroup(group_, this);
}

const wchar_t* COption::GetClass() const { return L"Option"; }

void* COption::GetInterfaceByName(const std::wstring& name) {
  if (name == L"Option") return static_cast<COption*>(this);
  return CButton::GetInterfaceByName(name);
}

// Group membership follows the window: the option leaves the old window's group and joins the new
// one before the base attaches it. The same manager, or an empty group, changes nothing here.
void COption::SetManager(CPaintManager* manager, CControl* parent, bool init) {
  if (manager != manager_ && !group_.empty()) {
    if (manager_) manager_->RemoveOptionGroup(group_, this);
    if (manager) manager->AddOptionGroup(group_, this);
  }
  CButton::SetManager(manager, parent, init);
}

// Setting the same group again returns early, so the option is not removed and re-added. An empty
// group is never registered, which turns the option back into a lone toggle.
void COption::SetGroup(const std::wstring& group) {
  if (group == group_) return;
  if (manager_ && !group_.empty()) manager_->RemoveOptionGroup(group_, this);
  group_ = group;
  if (manager_ && !group_.empty()) manager_->AddOptionGroup(group_, this);
  Invalidate();
}

// A failed base activation leaves the state alone. A grouped option always asks to be selected, so
// clicking the one already selected changes nothing and announces nothing. A lone option flips its
// state.
bool COption::Activate() {
  if (!CButton::Activate()) return false;
  Selected(group_.empty() ? !selected_ : true, true);
  return true;
}

void COption::Selected(bool selected, bool notify) {
  // The early return keeps a repeated selection silent. It also ends the recursion: a member being
  // deselected has selected_ false, so it never walks the group itself.
  if (selected == selected_) return;
  selected_ = selected;
  SetStateBit(kStateSelected, selected_);
  if (manager_ && selected_ && !group_.empty()) {
    // A copy: a deselected option's listener may change the group.
    const std::vector<CControl*>* group = manager_->GetOptionGroup(group_);
    const std::vector<CControl*> members = group ? *group : std::vector<CControl*>();
    for (CControl* member : members) {
      if (member == this) continue;
      // Group members that do not answer to "Option" come back null and are skipped.
      auto* other = static_cast<COption*>(member->GetInterfaceByName(L"Option"));
      if (other) other->Selected(false, notify);
    }
  }
  // The notify flag was also passed to each deselected member, so every option whose state changed
  // makes its own announcement.
  if (notify) Notify(L"selectchanged");
  Invalidate();
}

void COption::SetSelectedImage(const std::wstring& image) {
  selectedImage_ = image;
  Invalidate();
}

std::wstring COption::GetToolTip() const {
  return selected_ && !selectedToolTip_.empty() ? selectedToolTip_ : CButton::GetToolTip();
}

void COption::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // Any attribute whose value names a registered style goes to the base, whatever the attribute's
  // name.
  if (manager_ && !manager_->GetStyle(value).empty()) return CButton::SetAttribute(name, value);
  static const std::unordered_map<std::wstring, Setter> setters = {
      {L"group", [](COption& o, const std::wstring& v) { o.SetGroup(v); }},
      // Set by the skin while the window is being built: nobody is told.
      {L"selected", [](COption& o, const std::wstring& v) { o.Selected(ParseBool(v), false); }},
      {L"selectedimage", [](COption& o, const std::wstring& v) { o.SetSelectedImage(v); }},
      {L"selectedhotimage", [](COption& o, const std::wstring& v) { o.selectedHotImage_ = v; }},
      {L"selectedpushedimage", [](COption& o, const std::wstring& v) { o.selectedPushedImage_ = v; }},
      {L"selecteddisabledimage", [](COption& o, const std::wstring& v) { o.selectedDisabledImage_ = v; }},
      {L"selectedforeimage", [](COption& o, const std::wstring& v) { o.selectedForeImage_ = v; }},
      {L"selectedstateimage", [](COption& o, const std::wstring& v) { o.selectedStateImage_ = v; }},
      {L"selectedstatecount", [](COption& o, const std::wstring& v) { o.selectedStateCount_ = ParseInt(v); }},
      {L"selectedbkcolor", [](COption& o, const std::wstring& v) { o.selectedBkColor_ = ParseColor(v); }},
      {L"selectedtextcolor", [](COption& o, const std::wstring& v) { o.selectedTextColor_ = ParseColor(v); }},
      {L"selectedfont", [](COption& o, const std::wstring& v) { o.selectedFont_ = ParseInt(v); }},
      {L"selectedtooltip", [](COption& o, const std::wstring& v) { o.selectedToolTip_ = v; }},
  };
  const auto it = setters.find(name);
  if (it != setters.end())
    it->second(*this, value);
  else
    CButton::SetAttribute(name, value);
}

DWORD COption::CurrentTextColor() const {
  // A selected text colour of 0 counts as unset. A disabled selected option falls back to the
  // button's colour, while the selected font below applies even when disabled.
  if (selected_ && selectedTextColor_ != 0 && IsEnabled()) return selectedTextColor_;
  return CButton::CurrentTextColor();
}

int COption::CurrentFont() const {
  if (selected_ && selectedFont_ != -1) return selectedFont_;
  return CButton::CurrentFont();
}

void COption::PaintBkColor(HDC dc) {
  // The background colour is swapped in only for this paint and then restored. CLabel's version is
  // called directly, skipping CButton's.
  if (!selected_ || selectedBkColor_ == 0) return CButton::PaintBkColor(dc);
  const DWORD saved = look_.bkColor;
  look_.bkColor = selectedBkColor_;
  CLabel::PaintBkColor(dc);
  look_.bkColor = saved;
}

void COption::PaintStatusImage(HDC dc) {
  // The image is picked by paint state from the disabled, pushed and hot variants. A null pick, an
  // empty name or a failed draw falls back to selectedImage_.
  if (!selected_ || selectedImage_.empty()) return CButton::PaintStatusImage(dc);
  const std::wstring* image = ByState<const std::wstring*>(PaintState(), &selectedDisabledImage_, &selectedPushedImage_,
                                                           &selectedHotImage_, nullptr, nullptr);
  if (image && !image->empty() && DrawImage(dc, *image)) return;
  DrawImage(dc, selectedImage_);
}

void COption::PaintForeImage(HDC dc) {
  if (selected_ && !selectedForeImage_.empty() && DrawImage(dc, selectedForeImage_)) return;
  CButton::PaintForeImage(dc);
}

}  // namespace VelUI
