// control.h - CControl, the base of every control: geometry, state, attributes, events, painting.
// Geometry from the skin is stored unscaled and scaled by the window's DPI scale when read.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uievent.h"

namespace VelUI {

class CPaintManager;

// Float placement as fractions of the parent (left, top, right, bottom).
struct FloatPercent {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Float align bits: horizontal 0 left, 1 center, 2 right; vertical 0 top, 4 vcenter, 8 bottom.
enum : UINT { kAlignCenter = 1, kAlignRight = 2, kAlignVCenter = 4, kAlignBottom = 8 };

using FindControlProc = CControl* (*)(CControl* control, void* data);

class CControl {
 public:
  // Listeners: false from an event listener stops the event.
  using ControlListener = std::function<bool(CControl*)>;
  using EventListener = std::function<bool(UiEvent&)>;
  using NotifyListener = std::function<bool(NotifyEvent&)>;
  using PaintListener = std::function<bool(CControl*, HDC)>;

  CControl();
  virtual ~CControl();
  CControl(const CControl&) = delete;
  CControl& operator=(const CControl&) = delete;

  virtual std::wstring GetName() const;
  virtual void SetName(const std::wstring& name);
  virtual const wchar_t* GetClass() const;
  virtual void* GetInterfaceByName(const std::wstring& name);
  virtual UINT GetControlFlags() const;
  virtual bool Activate();
  virtual CPaintManager* GetManager() const;
  virtual void SetManager(CPaintManager* manager, CControl* parent, bool init = true);
  virtual CControl* GetParent() const;
  virtual std::wstring GetText() const;
  virtual void SetText(const std::wstring& text);
  virtual bool IsResourceText() const;
  virtual void SetResourceText(bool resource);
  virtual bool IsDragEnabled() const;
  virtual void SetDragEnable(bool enable);
  virtual bool IsDropEnabled() const;
  virtual void SetDropEnable(bool enable);
  virtual void OnDragEnter(WPARAM wParam, LPARAM lParam);
  virtual void OnDragOver(WPARAM wParam, LPARAM lParam);
  virtual void OnDragLeave(WPARAM wParam, LPARAM lParam);
  virtual void OnDragEnd(WPARAM wParam, LPARAM lParam);
  virtual void OnDrop(WPARAM wParam, LPARAM lParam);

  // Position: the item rectangle in client coordinates.
  virtual RECT GetRelativePos() const;
  virtual RECT GetPos() const;
  virtual const RECT& GetPosRef() const;
  virtual RECT GetClientPos() const;
  virtual void SetPos(RECT rc, bool invalidate = true);
  virtual void Move(SIZE offset, bool invalidate = true);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual int GetX() const;
  virtual int GetY() const;
  virtual RECT GetPadding() const;
  virtual void SetPadding(RECT padding);
  virtual SIZE GetFixedXY() const;
  virtual void SetFixedXY(SIZE xy);
  virtual int GetFixedWidth() const;
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const;
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const;
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const;
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const;
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const;
  virtual void SetMaxHeight(int cy);
  virtual FloatPercent GetFloatPercent() const;
  virtual void SetFloatPercent(FloatPercent percent);
  virtual void SetFloatAlign(UINT align);
  virtual UINT GetFloatAlign() const;
  virtual bool IsDPIPadding() const;
  virtual void SetDPIPadding(bool dpi);
  virtual void SetDPITextPadding(bool dpi);
  virtual bool IsDPITextPadding() const;
  virtual bool IsResponseMouseEnterLeave() const;
  virtual void SetResponseMouseEnterLeave(bool respond);
  virtual void SwitchResource(int index);
  virtual void SetDragMove(bool enable);
  virtual bool IsDragMove() const;

  virtual std::wstring GetToolTip() const;
  virtual void SetToolTip(const std::wstring& text);
  virtual void SetToolTipWidth(int width);
  virtual int GetToolTipWidth() const;
  virtual WORD GetCursor() const;
  virtual void SetCursor(WORD cursor);
  virtual wchar_t GetShortcut() const;
  virtual void SetShortcut(wchar_t ch);
  virtual bool IsContextMenuUsed() const;
  virtual void SetContextMenuUsed(bool used);
  virtual std::wstring GetUserData() const;
  virtual void SetUserData(const std::wstring& text);
  virtual UINT_PTR GetTag() const;
  virtual void SetTag(UINT_PTR tag);

  virtual bool IsVisible() const;
  virtual void SetVisible(bool visible = true);
  virtual void SetInternVisible(bool visible = true);
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool enable = true);
  virtual bool IsMouseEnabled() const;
  virtual void SetMouseEnabled(bool enable = true);
  virtual bool IsKeyboardEnabled() const;
  virtual void SetKeyboardEnabled(bool enable = true);
  virtual bool IsFocused() const;
  virtual void SetFocus();
  virtual bool IsFloat() const;
  virtual void SetFloat(bool isFloat = true);
  virtual bool IsDynamic() const;
  virtual void SetDynamic(bool dynamic);
  virtual bool IsOwnVisible() const;

  virtual CControl* FindControl(FindControlProc proc, void* data, UINT flags);

  virtual void Init();
  virtual void OnInit();
  virtual void Event(UiEvent& event);
  virtual void HandleEvent(UiEvent& event);
  virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
  virtual SIZE MeasureSize(SIZE available);
  virtual SIZE GetFixedSize() const;

  virtual bool Paint(HDC dc, const RECT& paint, CControl* stop);
  virtual bool PaintLayers(HDC dc);
  virtual void PaintBkColor(HDC dc);
  virtual void PaintBkImage(HDC dc);
  virtual void PaintStatusImage(HDC dc);
  virtual void PaintForeColor(HDC dc);
  virtual void PaintForeImage(HDC dc);
  virtual void PaintText(HDC dc);
  virtual void PaintBorder(HDC dc);
  virtual void PaintAfter(HDC dc);

  // Not virtual.
  bool SetTimer(UINT id, UINT elapse);
  bool KillTimer(UINT id);
  void Invalidate();
  bool IsUpdateNeeded() const { return updateNeeded_; }
  void RequestLayout();
  void RequestParentLayout();
  // An attribute list such as `width="10" text="a"` (or the name of a style of the window).
  void ApplyAttributeText(const std::wstring& list);
  void AddCustomAttribute(const std::wstring& name, const std::wstring& value);
  std::wstring GetCustomAttribute(const std::wstring& name) const;
  bool DrawImage(HDC dc, const std::wstring& description, const std::wstring& modifier = std::wstring());
  const RECT& GetPaintRect() const { return paintRect_; }
  std::wstring GetVirtualWnd() const { return virtualWnd_; }
  void SetVirtualWnd(const std::wstring& name) { virtualWnd_ = name; }

  // Colours, images and border.
  DWORD GetBkColor() const { return bkColor_; }
  void SetBkColor(DWORD color);
  DWORD GetBkColor2() const { return bkColor2_; }
  void SetBkColor2(DWORD color);
  DWORD GetBkColor3() const { return bkColor3_; }
  void SetBkColor3(DWORD color);
  DWORD GetForeColor() const { return foreColor_; }
  void SetForeColor(DWORD color);
  std::wstring GetBkImage() const { return bkImage_; }
  void SetBkImage(const std::wstring& description);
  std::wstring GetForeImage() const { return foreImage_; }
  void SetForeImage(const std::wstring& description);
  DWORD GetBorderColor() const { return borderColor_; }
  void SetBorderColor(DWORD color);
  DWORD GetFocusBorderColor() const { return focusBorderColor_; }
  void SetFocusBorderColor(DWORD color);
  RECT GetBorderSize() const;
  void SetBorderSize(RECT sizes);
  int GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int style);
  SIZE GetBorderRound() const;
  void SetBorderRound(SIZE round);
  bool IsHorizontalCentred() const { return horzCenter_; }
  bool IsVerticalCentred() const { return vertCenter_; }
  bool IsTabSupported() const { return tabSupported_; }
  void SetTabSupported(bool supported) { tabSupported_ = supported; }

  std::vector<ControlListener> OnInitListeners;
  std::vector<ControlListener> OnSizeListeners;
  std::vector<EventListener> OnEventListeners;
  std::vector<NotifyListener> OnNotifyListeners;
  std::vector<PaintListener> OnPaintListeners;
  std::vector<PaintListener> OnPostPaintListeners;

 protected:
  int Scale(int value) const;
  RECT ScaleRect(const RECT& rc) const;
  void Notify(const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0);

  CPaintManager* manager_ = nullptr;
  CControl* parent_ = nullptr;
  std::wstring virtualWnd_;
  std::wstring name_;
  bool updateNeeded_ = true;
  bool menuUsed_ = false;
  RECT item_ = {};
  RECT padding_ = {};
  SIZE fixedXY_ = {};
  SIZE fixedSize_ = {};
  SIZE minSize_ = {};
  SIZE maxSize_ = {9999, 9999};
  bool visible_ = true;
  bool internVisible_ = true;
  bool enabled_ = true;
  bool mouseEnabled_ = true;
  bool keyboardEnabled_ = true;
  bool focused_ = false;
  bool float_ = false;
  FloatPercent floatPercent_;
  UINT floatAlign_ = 0;
  bool setPosGuard_ = false;
  bool horzCenter_ = false;
  bool vertCenter_ = false;
  bool dpiPadding_ = true;
  bool dpiTextPadding_ = true;
  bool dragEnabled_ = false;
  bool dropEnabled_ = false;
  bool tabSupported_ = false;
  bool mouseEnterLeave_ = false;
  bool dragMove_ = false;
  bool dragMoving_ = false;
  bool resourceText_ = false;
  std::wstring text_;
  std::wstring toolTip_;
  wchar_t shortcut_ = 0;
  std::wstring userData_;
  UINT_PTR tag_ = 0;
  std::wstring gradient_;
  DWORD bkColor_ = 0;
  DWORD bkColor2_ = 0;
  DWORD bkColor3_ = 0;
  DWORD foreColor_ = 0;
  std::wstring bkImage_;
  std::wstring foreImage_;
  DWORD borderColor_ = 0;
  DWORD focusBorderColor_ = 0;
  bool colorHsl_ = false;
  RECT borderSize_ = {};
  int borderStyle_ = PS_SOLID;
  SIZE borderRound_ = {};
  SIZE bkColorRound_ = {};
  std::vector<int> switchRes_[4];
  int toolTipWidth_ = 300;
  WORD cursor_ = 0;
  bool dynamic_ = false;
  RECT paintRect_ = {};
  std::map<std::wstring, std::wstring> customAttributes_;
};

}  // namespace VelUI
