// container.cpp - CContainer: owned children, their attachment, visibility, lookup, stacking
// layout, float placement and painting.
#include "container.h"

#include "attrvalue.h"
#include "paintmanager.h"
#include "rectconv.h"
#include "velhandle.h"

namespace VelUI {

namespace {

// Always returns null, so the search never stops on a match and every control in the subtree is
// handed to the manager.
CControl* reap_control(CControl* control, void* data) {
  static_cast<CPaintManager*>(data)->ReapObjects(control);
  return nullptr;
}

// The DC's clip narrowed to the container's rounded corners while its children paint.
class RoundClip {
 public:
  // Does nothing when neither radius is positive; otherwise saves the DC and intersects the clip
  // with a rounded region one pixel wider and taller, since the region's right and bottom edges
  // are exclusive.
  RoundClip(HDC dc, const RECT& rc, SIZE round) : dc_(dc) {
    if (round.cx <= 0 && round.cy <= 0) return;
    saved_ = SaveDC(dc);
    UniqueGdiObject region(CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, round.cx, round.cy));
    // GDI keeps its own copy of a selected clip region, so the handle can be freed when the
    // constructor ends.
    if (region) ExtSelectClipRgn(dc, static_cast<HRGN>(region.get()), RGN_AND);
  }
  // Restores only a state it saved, undoing the clip on every return path of Paint, including
  // early false returns.
  ~RoundClip() {
    if (saved_) RestoreDC(dc_, saved_);
  }
  RoundClip(const RoundClip&) = delete;
  RoundClip& operator=(const RoundClip&) = delete;

 private:
  HDC dc_;
  int saved_ = 0;
};

}  // namespace

CContainer::~CContainer() {
  // The container itself is being destroyed (at a safe time already): its children go now.
  std::vector<CControl*> children;
  // Swapping first leaves items_ empty while children are deleted; without autoDestroy_ the
  // children are not deleted here at all.
  children.swap(items_);
  if (autoDestroy_)
    for (CControl* child : children) delete child;
}

const wchar_t* CContainer::GetClass() const { return L"Container"; }

void* CContainer::GetInterfaceByName(const std::wstring& name) {
  if (name == L"IContainer") return static_cast<IContainer*>(this);
  if (name == L"Container") return this;
  return CControl::GetInterfaceByName(name);
}

CControl* CContainer::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

int CContainer::GetItemIndex(CControl* control) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == control) return static_cast<int>(i);
  return -1;
}

// The index is checked against the count before the erase, so the control ends exactly at that
// index: moving index 0 to 2 in [A, B, C] gives [B, C, A].
bool CContainer::SetItemIndex(CControl* control, int index) {
  const int from = GetItemIndex(control);
  if (from < 0 || index < 0 || index >= GetCount()) return false;
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + index, control);
  RequestLayout();
  return true;
}

int CContainer::GetCount() const { return static_cast<int>(items_.size()); }

// The qualified call runs this class's AddAt even when a derived class overrides it.
bool CContainer::Add(CControl* control) { return CContainer::AddAt(control, -1); }

bool CContainer::AddAt(CControl* control, int index) {
  if (!control) return false;
  // The control is handed to the manager with this container as parent before it joins items_.
  if (manager_) manager_->InitControls(control, this);
  // A hidden container marks the new child internally hidden so its visibility follows the
  // container; layout is requested only when visible.
  if (IsVisible())
    RequestLayout();
  else
    control->SetInternVisible(false);
  // Any index outside the list appends.
  if (index < 0 || index >= GetCount())
    items_.push_back(control);
  else
    items_.insert(items_.begin() + index, control);
  return true;
}

void CContainer::DiscardChild(CControl* child) {
  // Nothing in the manager may point into the subtree once it is out of the tree.
  if (manager_) child->FindControl(reap_control, manager_, kFindUpdateTest);
  // Without autoDestroy_ the child is only detached and stays alive for whoever holds it.
  if (!autoDestroy_) {
    child->SetManager(nullptr, nullptr, false);
    return;
  }
  // Deletion is put off through the manager when delayed destruction is on, and is immediate when
  // it is off or there is no manager.
  if (delayedDestroy_ && manager_)
    manager_->AddDelayedCleanup(child);
  else
    delete child;
}

bool CContainer::Remove(CControl* control) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  // The child leaves the list before it is discarded, so nothing reaches it through this container
  // while it is torn down.
  items_.erase(items_.begin() + index);
  DiscardChild(control);
  RequestLayout();
  return true;
}

bool CContainer::RemoveAt(int index) {
  CControl* control = GetItemAt(index);
  return control && Remove(control);
}

void CContainer::RemoveAll() {
  std::vector<CControl*> children;
  // items_ is already empty while the children are discarded, and layout is requested once for all
  // of them.
  children.swap(items_);
  for (CControl* child : children) DiscardChild(child);
  RequestLayout();
}

void CContainer::SetManager(CPaintManager* manager, CControl* parent, bool init) {
  // Children first, so initialisation runs on the leaves first.
  for (CControl* child : items_) child->SetManager(manager, this, init);
  CControl::SetManager(manager, parent, init);
}

void CContainer::SetVisible(bool visible) {
  CControl::SetVisible(visible);
  // Children get the container's resulting visibility, not the argument, so a child of an
  // internally hidden container stays hidden.
  for (CControl* child : items_) child->SetInternVisible(IsVisible());
}

void CContainer::SetInternVisible(bool visible) {
  CControl::SetInternVisible(visible);
  for (CControl* child : items_) child->SetInternVisible(IsVisible());
}

CControl* CContainer::FindControl(FindControlProc proc, void* data, UINT flags) {
  if ((flags & kFindVisible) && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) && !IsEnabled()) return nullptr;
  const POINT* pt = (flags & kFindHitTest) ? static_cast<const POINT*>(data) : nullptr;
  if (pt && !PtInRect(&item_, *pt)) return nullptr;
  // With mouse children off, a hit test answers with the container itself and never reaches its
  // children.
  if (pt && !mouseChild_) return CControl::FindControl(proc, data, flags);
  const bool all = (flags & kFindUpdateTest) != 0;
  CControl* me = nullptr;
  const bool meFirst = (flags & kFindMeFirst) != 0;
  if (meFirst) {
    me = CControl::FindControl(proc, data, flags);
    // With kFindMeFirst the container is tested before its children and returned at once unless
    // every control is to be visited.
    if (me && !all) return me;
  }
  const RECT inner = InnerRect();
  const bool reverse = (flags & kFindTopFirst) != 0;
  // By index: a callback may change the list while it runs.
  for (size_t n = 0; n < items_.size(); ++n) {
    // kFindTopFirst walks from the last child, the one painted last, so the topmost child wins a
    // hit test.
    const size_t i = reverse ? items_.size() - 1 - n : n;
    CControl* found = items_[i]->FindControl(proc, data, flags);
    if (!found) continue;
    // A flowing child hit in the inset band is passed over; float children count anywhere inside
    // the item rectangle.
    if (pt && !found->IsFloat() && !PtInRect(&inner, *pt)) continue;
    // With kFindUpdateTest every match is dropped and the loop runs on, so the result comes from
    // the container's own test.
    if (!all) return found;
  }
  if (meFirst) return me;
  return CControl::FindControl(proc, data, flags);
}

// With item (0, 0, 100, 50) and inset (5, 5, 5, 5) the inner rectangle is (5, 5, 95, 45).
RECT CContainer::InnerRect() const { return ToRect(DeflateRect(ToUiRect(item_), ToUiRect(GetInset()))); }

LayoutItem CContainer::LayoutItemOf(CControl* child) {
  LayoutItem it;
  it.visible = child->IsVisible();
  it.isFloat = child->IsFloat();
  it.padding = ToUiRect(child->GetPadding());
  it.fixed.cx = child->GetFixedWidth();
  it.fixed.cy = child->GetFixedHeight();
  it.minSize.cx = child->GetMinWidth();
  it.minSize.cy = child->GetMinHeight();
  it.maxSize.cx = child->GetMaxWidth();
  it.maxSize.cy = child->GetMaxHeight();
  return it;
}

std::vector<LayoutItem> CContainer::LayoutItems() {
  std::vector<LayoutItem> list;
  list.reserve(items_.size());
  for (CControl* child : items_) {
    list.push_back(LayoutItemOf(child));
    // A child's nonzero float align overrides the container's child align here.
    list.back().align = GetChildAlign(child);
  }
  return list;
}

MeasureFn CContainer::Measurer() {
  // The lambda holds this and indexes items_ when called, so it is valid only while the container
  // lives and the index is inside the list.
  return [this](size_t index, UiSize available) { return ToUiSize(items_[index]->MeasureSize(ToSize(available))); };
}

// Each visible flowing child is placed against the whole inner rectangle with no offset from the
// children before it; hidden children keep their old rectangles.
void CContainer::SetPos(RECT rc, bool invalidate) {
  CControl::SetPos(rc, invalidate);
  if (items_.empty()) return;
  const UiRect inner = ToUiRect(InnerRect());
  for (size_t i = 0; i < items_.size(); ++i) {
    CControl* child = items_[i];
    if (!child->IsVisible()) continue;
    if (child->IsFloat())
      PlaceFloatChild(static_cast<int>(i));
    else
      child->SetPos(ToRect(StackChildRect(inner, LayoutItemOf(child))), false);
  }
}

void CContainer::PlaceFloatChild(int index) {
  CControl* child = GetItemAt(index);
  // A missing, hidden or flowing child at the index leaves this a no-op.
  if (!child || !child->IsVisible() || !child->IsFloat()) return;
  UiSize size;
  size.cx = child->GetFixedWidth();
  size.cy = child->GetFixedHeight();
  // The fixed XY serves as the offset and the fixed width and height as the size, combined with
  // the child's float align and percent.
  const UiRect rc = PlaceFloat(ToUiRect(item_), ToUiSize(child->GetFixedXY()), size, child->GetFloatAlign(),
                               child->GetFloatPercent());
  child->SetPos(ToRect(rc), false);
}

void CContainer::UpdateScrollBars(const RECT&, int, int) {}

// dpiInset_ starts true, so the inset is scaled unless turned off, while child padding starts
// unscaled.
RECT CContainer::GetInset() const { return dpiInset_ ? ScaleRect(inset_) : inset_; }

void CContainer::SetInset(RECT inset) {
  inset_ = inset;
  RequestLayout();
}

bool CContainer::IsDPIInset() const { return dpiInset_; }

void CContainer::SetDPIInset(bool dpi) {
  dpiInset_ = dpi;
  RequestLayout();
}

bool CContainer::IsDpiChildPadding() const { return dpiChildPadding_; }

void CContainer::SetDpiChildPadding(bool dpi) {
  dpiChildPadding_ = dpi;
  RequestLayout();
}

int CContainer::GetChildPadding() const { return dpiChildPadding_ ? Scale(childPadding_.cx) : childPadding_.cx; }
int CContainer::GetChildPaddingV() const { return dpiChildPadding_ ? Scale(childPadding_.cy) : childPadding_.cy; }

void CContainer::SetChildPadding(int x, int y) {
  childPadding_ = SIZE{x, y};
  RequestLayout();
}

UINT CContainer::GetChildAlign(CControl* child) const {
  // A child align of 0 means the child has none, and the container's child align is used instead.
  const UINT own = child ? child->GetFloatAlign() : 0;
  return own != 0 ? own : childAlign_;
}

void CContainer::SetChildAlign(UINT align) {
  childAlign_ = align;
  RequestLayout();
}

UINT CContainer::GetChildVAlign() const { return childVAlign_; }

void CContainer::SetChildVAlign(UINT align) {
  childVAlign_ = align;
  RequestLayout();
}

void CContainer::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"inset") {
    SetInset(ToRect(ParseRect(value)));
  } else if (name == L"mousechild") {
    SetMouseChildEnabled(ParseBool(value));
  } else if (name == L"childpadding") {
    // A single number pads both axes, "4" giving (4, 4); a value with a comma, such as "4,2", sets
    // each axis.
    if (value.find(L',') == std::wstring::npos) {
      const int n = ParseInt(value);
      SetChildPadding(n, n);
    } else {
      const UiSize s = ParseSize(value);
      SetChildPadding(s.cx, s.cy);
    }
  } else if (name == L"childalign") {
    // Unknown align words are ignored, leaving the current align; left and top are stored as 0.
    if (value == L"left") SetChildAlign(0);
    if (value == L"center") SetChildAlign(kPlaceCenter);
    if (value == L"right") SetChildAlign(kPlaceRight);
  } else if (name == L"childvalign") {
    if (value == L"top") SetChildVAlign(0);
    if (value == L"vcenter") SetChildVAlign(kPlaceVCenter);
    if (value == L"bottom") SetChildVAlign(kPlaceBottom);
  } else if (name == L"DPIInset") {
    SetDPIInset(ParseBool(value));
  } else if (name == L"DpiChildPadding") {
    SetDpiChildPadding(ParseBool(value));
  } else if (name == L"vscrollbar" || name == L"hscrollbar" || name == L"vscrollbarstyle" ||
             name == L"hscrollbarstyle" || name == L"scrollstepsize" || name == L"selrangeimage" ||
             name == L"SelRangeImageSwitchRes" || name == L"scrollbardynamicshow") {
    // Scroll bars and selection ranges are not part of this toolkit.
  } else {
    // Names the container does not know go to the control's own attributes.
    CControl::SetAttribute(name, value);
  }
}

bool CContainer::Paint(HDC dc, const RECT& paint, CControl* stop) {
  RECT area;
  // A container outside the paint area is skipped unless it is the stop control.
  if (stop != this && !IntersectRect(&area, &paint, &item_)) return true;
  // A false from the container's own paint means the stop control was reached and ends the whole
  // paint.
  if (!CControl::Paint(dc, paint, stop)) return false;
  if (items_.empty()) return true;
  // Flowing children show inside the inset, float children anywhere over the container.
  RECT innerArea = {};
  const RECT inner = InnerRect();
  // When the paint area misses the inner rectangle, only float children are painted.
  const bool innerVisible = IntersectRect(&innerArea, &area, &inner) != FALSE;
  // The clip lasts until Paint returns, so every child draws inside the rounded corners.
  const RoundClip clip(dc, item_, GetBorderRound());
  for (size_t i = 0; i < items_.size(); ++i) {
    CControl* child = items_[i];
    if (!child->IsVisible()) continue;
    if (!child->IsFloat() && !innerVisible) continue;
    // Float children get the container's whole visible area and flowing ones only the part inside
    // the inset; a false return stops painting the rest.
    if (!child->Paint(dc, child->IsFloat() ? area : innerArea, stop)) return false;
  }
  return true;
}

}  // namespace VelUI
