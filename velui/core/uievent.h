// uievent.h - the toolkit's input events, notifications and the interfaces that receive them.
#pragma once
#include <windows.h>

#include <string>

namespace VelUI {

class CControl;

// Control input, in this order.
enum UiEventType {
  kEventKeyDown,
  kEventKeyUp,
  kEventChar,
  kEventSysKey,
  kEventMouseMove,
  kEventMouseLeave,
  kEventMouseEnter,
  kEventMouseHover,
  kEventButtonDown,
  kEventButtonUp,
  kEventRButtonDown,
  kEventRButtonUp,
  kEventMButtonDown,
  kEventMButtonUp,
  kEventDblClick,
  kEventContextMenu,
  kEventScrollWheel,
  kEventBeginDrag,
  kEventDragMoveBegin,
  kEventDragMoving,
  kEventDragMoveEnd,
  kEventKillFocus,
  kEventSetFocus,
  kEventWindowSize,
  kEventSetCursor,
  kEventTimer,
};

// Key state bits of an event.
enum : WORD { kKeyLButton = 1, kKeyRButton = 2, kKeyShift = 4, kKeyControl = 8, kKeyAlt = 0x20 };

// Control flags: a tab stop; wants the set-cursor event.
enum : UINT { kFlagTabStop = 1, kFlagSetCursor = 2 };

// FindControl flags.
enum : UINT {
  kFindVisible = 1,
  kFindEnabled = 2,
  kFindHitTest = 4,
  kFindUpdateTest = 8,  // keep searching through all children
  kFindTopFirst = 0x10,  // last child first
  kFindMeFirst = 0x80000000,
};

struct UiEvent {
  UiEventType type = kEventMouseMove;
  CControl* sender = nullptr;
  DWORD timestamp = 0;
  POINT mouse = {};
  wchar_t key = 0;
  WORD keyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// A notification: what happened, to which control.
struct NotifyEvent {
  std::wstring type;
  std::wstring virtualWnd;
  CControl* sender = nullptr;
  DWORD timestamp = 0;
  POINT mouse = {};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotify {
 public:
  virtual void Notify(NotifyEvent& msg) = 0;

 protected:
  ~INotify() = default;
};

class IMessageFilter {
 public:
  // True when the message is fully handled (result then holds the answer).
  virtual LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) = 0;

 protected:
  ~IMessageFilter() = default;
};

// Toolkit messages: delayed destruction and queued notifications, images to load after a frame;
// the scale after a DPI change.
constexpr UINT kMsgCleanup = WM_APP + 1;
constexpr UINT kMsgLoadImages = WM_APP + 2;  // images drawn before they were loaded
constexpr UINT kMsgDpiChanged = WM_USER + 2;

}  // namespace VelUI
