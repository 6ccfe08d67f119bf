// notifypump.h - CNotifyPump: notifications routed to member handlers through per-class tables
// (type + control name → handler), a derived class's table searched before its base's, and
// tables of named virtual windows tried first for notifications that carry their name.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "uievent.h"

namespace VelUI {

class CNotifyPump;

using NotifyHandler = void (CNotifyPump::*)(NotifyEvent& msg);
using NotifyParamHandler = void (CNotifyPump::*)(WPARAM wParam, LPARAM lParam);

// One handler: the notification type and the sender's name (null or empty = any sender); the
// handler takes the notification or its two parameters.
struct NotifyMapEntry {
  const wchar_t* type = nullptr;
  const wchar_t* control = nullptr;
  NotifyHandler onNotify = nullptr;
  NotifyParamHandler onParams = nullptr;
};

// A class's table with a link to its base class's table.
struct NotifyMap {
  const NotifyMap* base = nullptr;
  std::vector<NotifyMapEntry> entries;
};

template <class T>
NotifyMapEntry NotifyEntry(const wchar_t* type, const wchar_t* control, void (T::*handler)(NotifyEvent&)) {
  static_assert(std::is_base_of<CNotifyPump, T>::value, "handlers belong to a notification pump");
  NotifyMapEntry entry;
  entry.type = type;
  entry.control = control;
  entry.onNotify = static_cast<NotifyHandler>(handler);
  return entry;
}

template <class T>
NotifyMapEntry NotifyEntry(const wchar_t* type, const wchar_t* control, void (T::*handler)(WPARAM, LPARAM)) {
  static_assert(std::is_base_of<CNotifyPump, T>::value, "handlers belong to a notification pump");
  NotifyMapEntry entry;
  entry.type = type;
  entry.control = control;
  entry.onParams = static_cast<NotifyParamHandler>(handler);
  return entry;
}

class CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;

  // The pump whose table serves notifications of controls tagged with this virtual-window name.
  bool AddVirtualWnd(const std::wstring& name, CNotifyPump* pump);
  bool RemoveVirtualWnd(const std::wstring& name);
  // The named virtual window first (when the notification carries a name), then this pump's
  // own tables; true when a handler took it.
  bool NotifyPump(NotifyEvent& msg);
  // This pump's tables only: the first matching entry along the chain is called.
  bool LoopDispatch(NotifyEvent& msg);

 protected:
  // The class's table; null = none.
  virtual const NotifyMap* GetNotifyMap() const { return nullptr; }

 private:
  std::map<std::wstring, CNotifyPump*> virtualWnds_;
};

}  // namespace VelUI
