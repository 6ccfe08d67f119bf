// notifypump.cpp - CNotifyPump: table-driven notification dispatch.
#include "notifypump.h"

#include "control.h"

namespace VelUI {

namespace {

// An entry matches when its type equals the notification's type and, if it names a control, the
// sender has that name; an entry with no type never matches.
bool entry_matches(const NotifyMapEntry& entry, const NotifyEvent& msg) {
  if (!entry.type || msg.type != entry.type) return false;
  if (!entry.control || !*entry.control) return true;
  return msg.sender && msg.sender->GetName() == entry.control;
}

}  // namespace

bool CNotifyPump::AddVirtualWnd(const std::wstring& name, CNotifyPump* pump) {
  if (name.empty() || !pump) return false;
  // A name already present keeps its pump: emplace leaves the map unchanged and the call returns
  // false.
  return virtualWnds_.emplace(name, pump).second;
}

bool CNotifyPump::RemoveVirtualWnd(const std::wstring& name) { return virtualWnds_.erase(name) > 0; }

bool CNotifyPump::NotifyPump(NotifyEvent& msg) {
  if (!msg.virtualWnd.empty()) {
    const auto it = virtualWnds_.find(msg.virtualWnd);
    // When the virtual window's tables take nothing, this pump's own tables still get the
    // notification.
    if (it != virtualWnds_.end() && it->second->LoopDispatch(msg)) return true;
  }
  return LoopDispatch(msg);
}

bool CNotifyPump::LoopDispatch(NotifyEvent& msg) {
  // Entries run in table order, so within one table an earlier entry shadows a later one with the
  // same type and sender.
  for (const NotifyMap* map = GetNotifyMap(); map; map = map->base) {
    for (const NotifyMapEntry& entry : map->entries) {
      if (!entry_matches(entry, msg)) continue;
      if (entry.onNotify)
        (this->*entry.onNotify)(msg);
      else if (entry.onParams)
        (this->*entry.onParams)(msg.wParam, msg.lParam);
      return true;
    }
  }
  return false;
}

}  // namespace VelUI
