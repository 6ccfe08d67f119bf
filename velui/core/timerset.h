// timerset.h - CTimerSet, the timers controls set on their window: each (control, id) on a window
// timer id of its own.
#pragma once
#include <windows.h>

#include <vector>

namespace VelUI {

class CControl;

class CTimerSet {
 public:
  struct Record {
    CControl* owner = nullptr;
    UINT ownerId = 0;
    UINT windowId = 0;
    bool killed = false;
  };

  CTimerSet() = default;
  CTimerSet(const CTimerSet&) = delete;
  CTimerSet& operator=(const CTimerSet&) = delete;

  // False when the timer runs already or the window has no id left.
  bool Set(HWND window, CControl* control, UINT id, UINT elapse);
  bool Kill(HWND window, CControl* control, UINT id);
  // Kills and forgets every timer of control.
  void KillAll(HWND window, CControl* control);
  // The running timer on the window timer id; null when none.
  const Record* Find(UINT windowId) const;

 private:
  std::vector<Record> timers_;
  UINT nextId_ = 4096;
};

}  // namespace VelUI
