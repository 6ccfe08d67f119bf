// control.h - CControl, the base of every control: geometry, state, attributes, events, painting.
// It holds three parts: how it asks to be placed (ControlBox), what its layers draw (ControlLook)
// and what it carries for others (ControlExtras). Geometry from the skin is stored unscaled and
// scaled by the window's DPI scale when read. Virtual are the members subclasses override and the
// paint steps.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "controlbox.h"
#include "controlextras.h"
#include "controllook.h"
#include "uievent.h"

namespace VelUI {

// Only pointers to the manager are used here.
class CPaintManager;

using FindControlProc = CControl* (*)(CControl* control, void* data);

// Each control keeps its item rectangle in client coordinates, a parent pointer and a manager
// pointer. Methods that need the manager do nothing, or fail, until SetManager has given it one.
class CControl {
 public:
  // Listeners: false from an event listener stops the event.
  using ControlListener = std::function<bool(CControl*)>;
  using EventListener = std::function<bool(UiEvent&)>;
  using NotifyListener = std::function<bool(NotifyEvent&)>;
  using PaintListener = std::function<bool(CControl*, HDC)>;

  CControl();
  virtual ~CControl();
  // Copying is deleted because a control holds a manager pointer and parent pointer, and the
  // manager forgets it on destruction.
  CControl(const CControl&) = delete;
  CControl& operator=(const CControl&) = delete;

  std::wstring GetName() const;
  void SetName(const std::wstring& name);
  virtual const wchar_t* GetClass() const;
  virtual void* GetInterfaceByName(const std::wstring& name);
  virtual UINT GetControlFlags() const;
  virtual bool Activate();
  CPaintManager* GetManager() const;
  virtual void SetManager(CPaintManager* manager, CControl* parent, bool init = true);
  CControl* GetParent() const;
  virtual std::wstring GetText() const;
  virtual void SetText(const std::wstring& text);
  bool IsResourceText() const;
  void SetResourceText(bool resource);
  bool IsDragEnabled() const;
  void SetDragEnable(bool enable);
  bool IsDropEnabled() const;
  void SetDropEnable(bool enable);
  void OnDragEnter(WPARAM wParam, LPARAM lParam);
  void OnDragOver(WPARAM wParam, LPARAM lParam);
  void OnDragLeave(WPARAM wParam, LPARAM lParam);
  void OnDragEnd(WPARAM wParam, LPARAM lParam);
  void OnDrop(WPARAM wParam, LPARAM lParam);

  // Position: the item rectangle in client coordinates.
  RECT GetRelativePos() const;
  RECT GetPos() const;
  // The reference stays valid while the control lives and follows every SetPos and Move.
  const RECT& GetPosRef() const;
  RECT GetClientPos() const;
  // Clamps, may centre in the parent, runs the size listeners and repaints the old and new areas
  // together.
  virtual void SetPos(RECT rc, bool invalidate = true);
  // Shifts the item rectangle only, with no centring and no size listeners.
  void Move(SIZE offset, bool invalidate = true);
  int GetWidth() const;
  int GetHeight() const;
  int GetX() const;
  int GetY() const;
  // Scaled only when DPI padding is on.
  RECT GetPadding() const;
  void SetPadding(RECT padding);
  SIZE GetFixedXY() const;
  void SetFixedXY(SIZE xy);
  // The fixed, minimum and maximum sizes are read scaled and stored unscaled; their setters
  // request a parent layout.
  int GetFixedWidth() const;
  void SetFixedWidth(int cx);
  int GetFixedHeight() const;
  void SetFixedHeight(int cy);
  int GetMinWidth() const;
  void SetMinWidth(int cx);
  int GetMaxWidth() const;
  void SetMaxWidth(int cx);
  int GetMinHeight() const;
  void SetMinHeight(int cy);
  int GetMaxHeight() const;
  void SetMaxHeight(int cy);
  FloatPercent GetFloatPercent() const;
  void SetFloatPercent(FloatPercent percent);
  void SetFloatAlign(UINT align);
  UINT GetFloatAlign() const;
  bool IsDPIPadding() const;
  void SetDPIPadding(bool dpi);
  void SetDPITextPadding(bool dpi);
  bool IsDPITextPadding() const;
  bool IsResponseMouseEnterLeave() const;
  void SetResponseMouseEnterLeave(bool respond);
  // Does nothing.
  void SwitchResource(int index);
  void SetDragMove(bool enable);
  bool IsDragMove() const;

  virtual std::wstring GetToolTip() const;
  void SetToolTip(const std::wstring& text);
  void SetToolTipWidth(int width);
  int GetToolTipWidth() const;
  WORD GetCursor() const;
  void SetCursor(WORD cursor);
  wchar_t GetShortcut() const;
  void SetShortcut(wchar_t ch);
  bool IsContextMenuUsed() const;
  void SetContextMenuUsed(bool used);
  std::wstring GetUserData() const;
  void SetUserData(const std::wstring& text);
  UINT_PTR GetTag() const;
  void SetTag(UINT_PTR tag);

  bool IsVisible() const;
  virtual void SetVisible(bool visible = true);
  // Set by containers; only the combined value is reported by IsVisible.
  virtual void SetInternVisible(bool visible = true);
  bool IsEnabled() const;
  virtual void SetEnabled(bool enable = true);
  bool IsMouseEnabled() const;
  void SetMouseEnabled(bool enable = true);
  bool IsKeyboardEnabled() const;
  void SetKeyboardEnabled(bool enable = true);
  bool IsFocused() const;
  void SetFocus();
  bool IsFloat() const;
  void SetFloat(bool isFloat = true);
  bool IsDynamic() const;
  void SetDynamic(bool dynamic);
  // Reports the control's own flag, without the container's.
  bool IsOwnVisible() const;

  // The visible, enabled and hit-test flags filter this control before proc is asked.
  virtual CControl* FindControl(FindControlProc proc, void* data, UINT flags);

  void Init();
  virtual void OnInit();
  // Event runs the event listeners first; HandleEvent then runs only if none of them returned
  // false.
  void Event(UiEvent& event);
  // Overrides that do not handle an event should pass it on so that bubbling to the parent still
  // happens.
  virtual void HandleEvent(UiEvent& event);
  virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
  virtual SIZE MeasureSize(SIZE available);
  SIZE GetFixedSize() const;

  virtual bool Paint(HDC dc, const RECT& paint, CControl* stop);
  bool PaintLayers(HDC dc);
  virtual void PaintBkColor(HDC dc);
  virtual void PaintBkImage(HDC dc);
  virtual void PaintStatusImage(HDC dc);
  virtual void PaintForeColor(HDC dc);
  virtual void PaintForeImage(HDC dc);
  virtual void PaintText(HDC dc);
  virtual void PaintBorder(HDC dc);
  void PaintAfter(HDC dc);

  bool SetTimer(UINT id, UINT elapse);
  bool KillTimer(UINT id);
  void Invalidate();
  // Set by RequestLayout and cleared by SetPos once a manager is set.
  bool IsUpdateNeeded() const { return updateNeeded_; }
  void RequestLayout();
  void RequestParentLayout();
  // An attribute list such as `width="10" text="a"` (or the name of a style of the window).
  void ApplyAttributeText(const std::wstring& list);
  void AddCustomAttribute(const std::wstring& name, const std::wstring& value);
  std::wstring GetCustomAttribute(const std::wstring& name) const;
  bool DrawImage(HDC dc, const std::wstring& description, const std::wstring& modifier = std::wstring());
  const RECT& GetPaintRect() const { return paintRect_; }
  std::wstring GetVirtualWnd() const { return extras_.virtualWnd; }
  void SetVirtualWnd(const std::wstring& name) { extras_.virtualWnd = name; }

  // Colours, images and border.
  DWORD GetBkColor() const { return look_.bkColor; }
  void SetBkColor(DWORD color);
  DWORD GetBkColor2() const { return look_.bkColor2; }
  void SetBkColor2(DWORD color);
  DWORD GetBkColor3() const { return look_.bkColor3; }
  void SetBkColor3(DWORD color);
  DWORD GetForeColor() const { return look_.foreColor; }
  void SetForeColor(DWORD color);
  std::wstring GetBkImage() const { return look_.bkImage; }
  void SetBkImage(const std::wstring& description);
  std::wstring GetForeImage() const { return look_.foreImage; }
  void SetForeImage(const std::wstring& description);
  DWORD GetBorderColor() const { return look_.borderColor; }
  void SetBorderColor(DWORD color);
  DWORD GetFocusBorderColor() const { return look_.focusBorderColor; }
  void SetFocusBorderColor(DWORD color);
  RECT GetBorderSize() const;
  void SetBorderSize(RECT sizes);
  int GetBorderStyle() const { return look_.borderStyle; }
  void SetBorderStyle(int style);
  SIZE GetBorderRound() const;
  void SetBorderRound(SIZE round);
  bool IsHorizontalCentred() const { return box_.horzCenter; }
  bool IsVerticalCentred() const { return box_.vertCenter; }
  bool IsTabSupported() const { return tabSupported_; }
  void SetTabSupported(bool supported) { tabSupported_ = supported; }

  // Run after OnInit, with the control as argument.
  std::vector<ControlListener> OnInitListeners;
  // Run from SetPos after any centring, but not from Move.
  std::vector<ControlListener> OnSizeListeners;
  // A listener returning false stops both the later listeners and HandleEvent.
  std::vector<EventListener> OnEventListeners;
  std::vector<NotifyListener> OnNotifyListeners;
  std::vector<PaintListener> OnPaintListeners;
  std::vector<PaintListener> OnPostPaintListeners;

 protected:
  // Passes the value through unscaled when there is no manager.
  int Scale(int value) const;
  // Sets a field of a part and repaints when it changed.
  template <typename T>
  void SetAndInvalidate(T& field, const T& value) {
    // T must support ==. An unchanged value causes no repaint.
    if (field == value) return;
    field = value;
    Invalidate();
  }
  RECT ScaleRect(const RECT& rc) const;
  void Notify(const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0);

  // Null until SetManager; the destructor asks it to forget this control.
  CPaintManager* manager_ = nullptr;
  CControl* parent_ = nullptr;
  std::wstring name_;
  // Starts true, so a control counts as needing update until it is first placed.
  bool updateNeeded_ = true;
  bool menuUsed_ = false;
  RECT item_ = {};
  bool visible_ = true;
  // Set by the container. A control is visible only when both this and visible_ are true.
  bool internVisible_ = true;
  bool enabled_ = true;
  bool mouseEnabled_ = true;
  bool keyboardEnabled_ = true;
  bool focused_ = false;
  // Set only while SetPos runs the size listeners.
  bool setPosGuard_ = false;
  bool dpiTextPadding_ = true;
  bool dragEnabled_ = false;
  bool dropEnabled_ = false;
  bool tabSupported_ = false;
  bool mouseEnterLeave_ = false;
  bool dragMove_ = false;
  // Set by drag-move events when drag-move is on.
  bool dragMoving_ = false;
  bool resourceText_ = false;
  std::wstring text_;
  WORD cursor_ = 0;
  bool dynamic_ = false;
  RECT paintRect_ = {};
  // The parts.
  ControlBox box_;
  // Colours, images and border, read inline by the getters above.
  ControlLook look_;
  // The tooltip, shortcut, user data, tag, virtual window name and custom attributes.
  ControlExtras extras_;
};

}  // namespace VelUI
