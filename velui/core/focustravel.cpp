// focustravel.cpp - CFocusTravel: Tab and Shift+Tab along the tab stops, and the focus views.
#include "focustravel.h"

#include <algorithm>

#include "control.h"

namespace VelUI {

namespace {

// Whether ancestor is control or one of its parents.
bool contains(const CControl* ancestor, const CControl* control) {
  // Walks up from control, so a control counts as containing itself.
  for (const CControl* c = control; c; c = c->GetParent())
    if (c == ancestor) return true;
  return false;
}

// True when control belongs to manager and its topmost ancestor is root.
bool in_tree(const CControl* control, const CPaintManager* manager, const CControl* root) {
  if (!control || control->GetManager() != manager) return false;
  const CControl* top = control;
  while (top->GetParent()) top = top->GetParent();
  return top == root;
}

template <typename T>
void erase_value(std::vector<T>& list, const T& value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// FindControl callback that collects controls carrying the tab-stop flag into the vector passed as
// data; it always returns null.
CControl* collect_tab_stop(CControl* control, void* data) {
  if (control->GetControlFlags() & kFlagTabStop) static_cast<std::vector<CControl*>*>(data)->push_back(control);
  return nullptr;
}

}  // namespace

void CFocusTravel::Reset() {
  tabStops_.clear();
  lastTabIndex_ = -1;
}

void CFocusTravel::Forget(CControl* control) {
  erase_value(tabStops_, control);
  erase_value(focusViews_, control);
}

void CFocusTravel::AddTabStop(CControl* control) {
  if (control && std::find(tabStops_.begin(), tabStops_.end(), control) == tabStops_.end())
    tabStops_.push_back(control);
}

void CFocusTravel::AddFocusView(CControl* container) {
  if (container && std::find(focusViews_.begin(), focusViews_.end(), container) == focusViews_.end())
    focusViews_.push_back(container);
}

// Forward, or backward with Shift (keyboard users expect both).
CControl* CFocusTravel::NextListed(CControl* focus, bool forward, const CPaintManager* manager,
                                   const CControl* root) {
  const int count = static_cast<int>(tabStops_.size());
  const auto at = std::find(tabStops_.begin(), tabStops_.end(), focus);
  // When focus is not listed, the search starts from the last reached stop. At first that is -1,
  // so forward step 1 gives index 0.
  int start = at != tabStops_.end() ? static_cast<int>(at - tabStops_.begin()) : lastTabIndex_;
  for (int step = 1; step <= count && !tabStops_.empty(); ++step) {
    const int n = static_cast<int>(tabStops_.size());
    // The double modulo keeps negative sums in range. For example, with 4 stops, start -1 and
    // backward step 1 gives index 2.
    int i = ((start + (forward ? step : -step)) % n + n) % n;
    CControl* c = tabStops_[i];
    // A stop that has left the tree is erased, and start moves down when it lay after the erased
    // entry. The step is retried so the same offset reaches the entry that slid into place.
    if (!in_tree(c, manager, root)) {
      tabStops_.erase(tabStops_.begin() + i);
      if (i < start) --start;
      --step;
      if (tabStops_.empty()) break;
      continue;
    }
    if (!c->IsVisible() || !c->IsEnabled()) continue;
    // Only remembered here; Reached makes it the new starting point.
    candidateIndex_ = i;
    return c;
  }
  return nullptr;
}

CControl* CFocusTravel::NextInTree(CControl* root, CControl* focus, bool forward) {
  std::vector<CControl*> stops;
  // A null root gives no stops, so the result is null.
  if (root) root->FindControl(collect_tab_stop, &stops, kFindVisible | kFindEnabled | kFindMeFirst | kFindUpdateTest);
  const auto at = std::find(stops.begin(), stops.end(), focus);
  CControl* next = nullptr;
  if (forward) {
    // Forward takes the stop after focus, or the first stop when focus is last or absent. Backward
    // takes the stop before focus, or the last stop when focus is first or absent.
    next = (at == stops.end() || at + 1 == stops.end()) ? nullptr : *(at + 1);
    if (!next && !stops.empty()) next = stops.front();
  } else if (at != stops.end() && at != stops.begin()) {
    next = *(at - 1);
  } else if (!stops.empty()) {
    next = stops.back();
  }
  return next;
}

std::vector<CControl*> CFocusTravel::ViewsLeft(const CControl* from, const CControl* to) const {
  std::vector<CControl*> views;
  for (CControl* view : focusViews_)
    if (contains(view, from) && !contains(view, to)) views.push_back(view);
  return views;
}

}  // namespace VelUI
