// focustravel.h - CFocusTravel, where Tab moves the focus: the listed tab stops (or, without a
// list, the tab-stop controls of the tree in order) and the containers told when the focus enters
// or leaves them.
#pragma once
#include <vector>

namespace VelUI {

class CControl;
class CPaintManager;

class CFocusTravel {
 public:
  // A new root: the listed tab stops go, the focus views stay.
  void Reset();
  // Forgets a control that is about to go.
  void Forget(CControl* control);
  void AddTabStop(CControl* control);
  void AddFocusView(CControl* container);
  bool HasTabStops() const { return !tabStops_.empty(); }
  bool IsNormalTab() const { return normalTab_; }
  void SetNormalTab(bool normal) { normalTab_ = normal; }

  // The listed tab stop after (or before) focus that is shown and enabled; stops no longer in the
  // manager's tree under root are dropped on the way. Null when there is none.
  CControl* NextListed(CControl* focus, bool forward, const CPaintManager* manager, const CControl* root);
  // The listed stop NextListed chose became the focus: the search goes on from there.
  void Reached() { lastTabIndex_ = candidateIndex_; }
  // The tab-stop control of the tree after (or before) focus, wrapping round; null when none.
  static CControl* NextInTree(CControl* root, CControl* focus, bool forward);

  // The focus views that hold from but not to: they lose the focus when it moves.
  std::vector<CControl*> ViewsLeft(const CControl* from, const CControl* to) const;

 private:
  std::vector<CControl*> tabStops_;
  int lastTabIndex_ = -1;
  int candidateIndex_ = -1;
  std::vector<CControl*> focusViews_;
  bool normalTab_ = true;
};

}  // namespace VelUI
