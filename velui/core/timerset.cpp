// timerset.cpp - CTimerSet: per-control timers on the window's timer ids.
#include "timerset.h"

#include <algorithm>

namespace VelUI {

// Window timer ids come from a small ring; one in use by a record is never handed out again.
static const UINT kTimerRing = 240;

// A known (control, id) pair keeps its record: a running one fails, a killed one restarts on its
// old window id; only an unknown pair gets a new id.
bool CTimerSet::Set(HWND window, CControl* control, UINT id, UINT elapse) {
  if (!control || !window) return false;
  for (Record& t : timers_) {
    if (t.owner != control || t.ownerId != id) continue;
    if (!t.killed) return false;
    if (!::SetTimer(window, t.windowId, elapse, nullptr)) return false;
    t.killed = false;
    return true;
  }
  UINT windowId = 0;
  // Steps round the ring at most once from the last id given, skipping 0 and every id any record
  // holds, killed or not; from the initial 4096 the first candidate is 4097 % 240 = 17.
  for (UINT tries = 0; tries < kTimerRing; ++tries) {
    nextId_ = (nextId_ + 1) % kTimerRing;
    const UINT candidate = nextId_;
    if (candidate == 0) continue;
    if (std::none_of(timers_.begin(), timers_.end(), [&](const Record& t) { return t.windowId == candidate; })) {
      windowId = candidate;
      break;
    }
  }
  if (windowId == 0 || !::SetTimer(window, windowId, elapse, nullptr)) return false;
  timers_.push_back(Record{control, id, windowId, false});
  return true;
}

bool CTimerSet::Kill(HWND window, CControl* control, UINT id) {
  for (Record& t : timers_) {
    // Kill only marks the record, so its window id stays reserved until KillAll erases it; with
    // the window gone only the marking happens.
    if (t.owner != control || t.ownerId != id || t.killed) continue;
    if (IsWindow(window)) ::KillTimer(window, t.windowId);
    t.killed = true;
    return true;
  }
  return false;
}

void CTimerSet::KillAll(HWND window, CControl* control) {
  for (const Record& t : timers_)
    if (t.owner == control && !t.killed && IsWindow(window)) ::KillTimer(window, t.windowId);
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Record& t) { return t.owner == control; }),
                timers_.end());
}

// Killed records are skipped, so the id of a killed timer finds nothing.
const CTimerSet::Record* CTimerSet::Find(UINT windowId) const {
  for (const Record& t : timers_)
    if (t.windowId == windowId && !t.killed) return &t;
  return nullptr;
}

}  // namespace VelUI
