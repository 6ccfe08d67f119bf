// tablayout.cpp - CTabLayout: the current page, its selection and its placement.
#include "tablayout.h"

#include "attrvalue.h"
#include "paintmanager.h"
#include "rectconv.h"

namespace VelUI {

const wchar_t* CTabLayout::GetClass() const { return L"TabLayout"; }

void* CTabLayout::GetInterfaceByName(const std::wstring& name) {
  if (name == L"TabLayout") return this;
  return CContainer::GetInterfaceByName(name);
}

// The first visible child added while nothing is selected becomes the current page, and every
// other added child is hidden. For example, adding hidden A, visible B and visible C in turn hides
// A, makes B current (index 1) and hides C.
bool CTabLayout::Add(CControl* control) {
  if (!CContainer::Add(control)) return false;
  if (current_ == -1 && control->IsVisible())
    current_ = GetCount() - 1;
  else
    control->SetVisible(false);
  return true;
}

// The position is read back with GetItemIndex rather than taken from index. Inserting at or before
// the current page moves the selection one on, so current_ keeps naming the same child: with
// current 2, an insert at 1 gives current 3.
bool CTabLayout::AddAt(CControl* control, int index) {
  if (!CContainer::AddAt(control, index)) return false;
  const int at = GetItemIndex(control);
  if (current_ == -1 && control->IsVisible()) {
    current_ = at;
    return true;
  }
  control->SetVisible(false);
  if (current_ != -1 && at <= current_) ++current_;
  return true;
}

// The index is read before removal, since the child is gone afterwards. current_ is set to -1
// before SelectItem(0) so that call is not cut short by index == current_ when the removed page
// was 0. The new first page is selected with trigger, so it takes the focus and "tabselect" is
// sent.
bool CTabLayout::Remove(CControl* control) {
  const int index = GetItemIndex(control);
  if (index < 0 || !CContainer::Remove(control)) return false;
  if (index == current_) {
    current_ = -1;
    if (GetCount() > 0) SelectItem(0, true);
  } else if (index < current_) {
    --current_;
  }
  return true;
}

// Both selections are reset before the children go, so neither can name a child that no longer
// exists.
void CTabLayout::RemoveAll() {
  current_ = -1;
  previous_ = -1;
  CContainer::RemoveAll();
}

bool CTabLayout::SelectItem(CControl* control, bool trigger) {
  const int index = GetItemIndex(control);
  return index >= 0 && SelectItem(index, trigger);
}

// previous_ takes the old current even when that was -1. Every child's visibility is set, float
// children included, so exactly the chosen index stays visible. The page is only re-placed within
// the unchanged item rect once a manager is attached.
bool CTabLayout::SelectItem(int index, bool trigger) {
  if (index < 0 || index >= GetCount()) return false;
  if (index == current_) return true;
  previous_ = current_;
  current_ = index;
  for (int i = 0; i < GetCount(); ++i) items_[static_cast<size_t>(i)]->SetVisible(i == index);
  if (trigger) items_[static_cast<size_t>(index)]->SetFocus();
  if (manager_) SetPos(item_, true);
  RequestParentLayout();
  // The notification carries the new index as wParam and the previous one as lParam.
  if (manager_ && trigger) {
    manager_->FocusNextTabStop();
    manager_->SendNotification(this, L"tabselect", static_cast<WPARAM>(current_), static_cast<LPARAM>(previous_));
  }
  return true;
}

// Only visible children are placed. A visible float is placed by PlaceFloatChild whatever the
// selection, while the non-float current page gets TabChildRect within the inner rect, sized by
// its own MeasureSize. Hidden pages keep their old rects.
void CTabLayout::SetPos(RECT rc, bool invalidate) {
  CControl::SetPos(rc, invalidate);
  // The page fills the item minus the inset as written, without DPI scaling.
  const UiRect inner = DeflateRect(ToUiRect(item_), ToUiRect(inset_));
  for (size_t i = 0; i < items_.size(); ++i) {
    CControl* child = items_[i];
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      PlaceFloatChild(static_cast<int>(i));
      continue;
    }
    if (static_cast<int>(i) != current_) continue;
    const UiRect rect = TabChildRect(inner, LayoutItemOf(child), [child](UiSize available) {
      return ToUiSize(child->MeasureSize(ToSize(available)));
    });
    child->SetPos(ToRect(rect), invalidate);
  }
}

// "selectedid" is read as an index and selected with trigger. A value outside the children is
// ignored by SelectItem's range check.
void CTabLayout::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"selectedid")
    SelectItem(ParseInt(value), true);
  else
    CContainer::SetAttribute(name, value);
}

}  // namespace VelUI
