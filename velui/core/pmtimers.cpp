// pmtimers.cpp - per-control timers on the window's timer ids.
#include <algorithm>

#include "paintmanager.h"

namespace VelUI {

// Window timer ids come from a small ring; one in use by a record is never handed out again.
static const UINT kTimerRing = 240;

// Each (control, id) pair has a single record. A live timer is not started twice. A killed one is
// restarted on its old window id. A new pair scans the ring from the last id handed out, skipping
// 0 and any id still held by a record, killed ones included. Once all 239 usable ids are held, it
// returns false.
bool CPaintManager::SetTimer(CControl* control, UINT id, UINT elapse) {
  if (!control || !window_) return false;
  for (TimerRecord& t : timers_) {
    if (t.owner != control || t.ownerId != id) continue;
    if (!t.killed) return false;
    if (!::SetTimer(window_, t.windowId, elapse, nullptr)) return false;
    t.killed = false;
    return true;
  }
  UINT windowId = 0;
  for (UINT tries = 0; tries < kTimerRing; ++tries) {
    nextTimerId_ = (nextTimerId_ + 1) % kTimerRing;
    const UINT candidate = nextTimerId_;
    if (candidate == 0) continue;
    if (std::none_of(timers_.begin(), timers_.end(), [&](const TimerRecord& t) { return t.windowId == candidate; })) {
      windowId = candidate;
      break;
    }
  }
  if (windowId == 0 || !::SetTimer(window_, windowId, elapse, nullptr)) return false;
  timers_.push_back(TimerRecord{control, id, windowId, false});
  return true;
}

// The record is kept and only marked killed, so a later SetTimer for the same pair reuses its
// window id.
bool CPaintManager::KillTimer(CControl* control, UINT id) {
  for (TimerRecord& t : timers_) {
    if (t.owner != control || t.ownerId != id || t.killed) continue;
    if (IsWindow(window_)) ::KillTimer(window_, t.windowId);
    t.killed = true;
    return true;
  }
  return false;
}

// Unlike KillTimer, this removes the records, which frees their window ids for other controls.
void CPaintManager::KillTimers(CControl* control) {
  for (const TimerRecord& t : timers_)
    if (t.owner == control && !t.killed && IsWindow(window_)) ::KillTimer(window_, t.windowId);
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const TimerRecord& t) { return t.owner == control; }),
                timers_.end());
}

// Maps the window id back to its owner and the owner's id; ticks for killed records are ignored.
void CPaintManager::OnTimer(UINT windowId) {
  for (const TimerRecord& t : timers_) {
    if (t.windowId != windowId || t.killed) continue;
    SendEvent(t.owner, kEventTimer, t.ownerId);
    return;
  }
}

}  // namespace VelUI
