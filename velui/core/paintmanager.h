// paintmanager.h - CPaintManager, the per-window engine of the toolkit: layout, layered painting,
// input routing, focus, images, DPI and notifications. It holds the parts that stand alone: Tab
// travel (CFocusTravel), fonts (CFontTable), styles (CStyleSheet), timers (CTimerSet), the tooltip
// (CToolTipBox), option groups (COptionGroups), the off-screen bitmap (COffscreenSurface); the
// process-wide settings are CUiSettings. UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "control.h"
#include "dpiscale.h"
#include "focustravel.h"
#include "fonttable.h"
#include "imagecache.h"
#include "offscreensurface.h"
#include "optiongroups.h"
#include "shadowsettings.h"
#include "stylesheet.h"
#include "timerset.h"
#include "tooltipbox.h"
#include "uievent.h"

namespace VelUI {

class CPaintManager {
 public:
  CPaintManager();
  ~CPaintManager();
  CPaintManager(const CPaintManager&) = delete;
  CPaintManager& operator=(const CPaintManager&) = delete;

  // Process-wide settings.
  static void SetInstance(HINSTANCE instance);
  static HINSTANCE GetInstance();
  static void SetSkinArchive(const void* bytes, size_t size, const std::wstring& password);
  static void SetDpiForAllWindows(int dpi);
  static int GetSharedDpi();
  static const std::vector<CPaintManager*>& AllManagers();
  // The message loop of the process; returns at WM_QUIT.
  static void RunMessageLoop();
  // Whether a message was consumed by a manager (Tab travel, filters) before dispatch.
  static bool FilterMessage(const MSG& msg);
  // Process end: shared fonts, images, attribute lists and the kept archive.
  static void ShutdownUi();

  // The window.
  void Init(HWND window, const std::wstring& name = std::wstring());
  HWND GetPaintWindow() const { return window_; }
  HDC GetPaintDC() const { return paintDc_; }
  std::wstring GetName() const { return name_; }
  bool AttachRoot(CControl* root);
  CControl* GetRoot() const { return root_; }
  // Registers the names of a subtree (and attaches it to this manager).
  void InitControls(CControl* control, CControl* parent = nullptr);
  // Forgets a control that is about to go: hover, focus, capture, click, key, tooltip, timers,
  // tab stop, name; no event ever reaches it afterwards.
  void ReapObjects(CControl* control);
  // Destroys the control on the next turn of the message loop.
  void AddDelayedCleanup(CControl* control);

  // Notifications and filters.
  void AddNotifier(INotify* notifier);
  void RemoveNotifier(INotify* notifier);
  void AddPreMessageFilter(IMessageFilter* filter);
  void RemovePreMessageFilter(IMessageFilter* filter);
  void AddMessageFilter(IMessageFilter* filter);
  void RemoveMessageFilter(IMessageFilter* filter);
  void SendNotification(NotifyEvent& msg, bool async = false);
  void SendNotification(CControl* control, const std::wstring& type, WPARAM wParam = 0, LPARAM lParam = 0,
                        bool async = false);
  void SetUsingVirtualWindows(bool used) { usingVirtualWnd_ = used; }

  // Focus and Tab order.
  CControl* GetFocus() const { return focus_; }
  void SetFocus(CControl* control);
  bool FocusNextTabStop(bool forward = true);
  void AddTabStop(CControl* control) { focusTravel_.AddTabStop(control); }
  void AddFocusView(CControl* container) { focusTravel_.AddFocusView(container); }
  void SetNormalTab(bool normal) { focusTravel_.SetNormalTab(normal); }

  // Option groups: the options of this window that share a group name.
  void AddOptionGroup(const std::wstring& group, CControl* option) { optionGroups_.Add(group, option); }
  // Null when the group has no member.
  const std::vector<CControl*>* GetOptionGroup(const std::wstring& group) const { return optionGroups_.Find(group); }
  void RemoveOptionGroup(const std::wstring& group, CControl* option) { optionGroups_.Remove(group, option); }

  // Lookup.
  CControl* FindControl(POINT pt) const;
  CControl* FindControl(const std::wstring& name) const;

  // Timers of controls.
  bool SetTimer(CControl* control, UINT id, UINT elapse) { return timers_.Set(window_, control, id, elapse); }
  bool KillTimer(CControl* control, UINT id) { return timers_.Kill(window_, control, id); }
  void KillTimers(CControl* control) { timers_.KillAll(window_, control); }

  // Layout and painting.
  void Invalidate(RECT rc);
  void Invalidate();
  void RequestLayout() { updateNeeded_ = true; }
  bool IsUpdateNeeded() const { return updateNeeded_; }
  bool IsLayered() const { return layered_; }
  void SetLayered(bool layered);
  void SetLayeredOpacity(BYTE opacity) { layeredOpacity_ = opacity; }
  void SetOpacity(BYTE opacity);
  void SetShowUpdateRect(bool show) { showDirty_ = show; }
  // The off-screen bitmap's pixels (top-down BGRA) and size, for tests and layered images.
  const uint32_t* GetOffscreenBits() const { return offscreen_.Bits(); }
  SIZE GetOffscreenSize() const { return offscreen_.Size(); }
  void SetPostPaint(CControl* control);

  // Window attributes.
  SIZE GetInitSize() const;
  void SetInitSize(int cx, int cy);
  SIZE GetMinInfo() const { return minInfo_; }
  void SetMinInfo(int cx, int cy) { minInfo_ = {cx, cy}; }
  SIZE GetMaxInfo() const { return maxInfo_; }
  void SetMaxInfo(int cx, int cy) { maxInfo_ = {cx, cy}; }
  RECT GetSizeBox() const { return sizeBox_; }
  void SetSizeBox(RECT rc) { sizeBox_ = rc; }
  RECT GetSizeBoxInset() const { return sizeBoxInset_; }
  void SetSizeBoxInset(RECT rc) { sizeBoxInset_ = rc; }
  RECT GetCaptionRect() const { return caption_; }
  void SetCaptionRect(RECT rc) { caption_ = rc; }
  SIZE GetRoundCorner() const { return roundCorner_; }
  void SetRoundCorner(int cx, int cy) { roundCorner_ = {cx, cy}; }
  void SetHoverTime(UINT ms) { toolTip_.SetHoverTime(ms); }
  void SetToolTipColors(DWORD back, DWORD text) { toolTip_.SetColors(back, text); }
  void SetAutoDpi(bool autoDpi) { autoDpi_ = autoDpi; }
  bool IsAutoDpi() const { return autoDpi_; }
  void SetKillFocusSendsButtonUp(bool send) { killFocusButtonUp_ = send; }
  void SetUseGdiplusText(bool use) { gdiplusText_ = use; }
  bool IsUseGdiplusText() const { return gdiplusText_; }
  void SetTextDesigner(bool use) { textDesigner_ = use; }
  bool IsTextDesigner() const { return textDesigner_; }
  void SetTextRenderingHint(int hint) { textRenderingHint_ = hint; }
  int GetTextRenderingHint() const { return textRenderingHint_; }
  void SetTextRenderDouble(bool twice) { textRenderDouble_ = twice; }
  bool IsTextRenderDouble() const { return textRenderDouble_; }
  void SetForcedShared(bool shared) { forcedShared_ = shared; }
  // Default text colours (0 = none).
  DWORD GetDefaultFontColor() const { return defaultFontColor_; }
  void SetDefaultFontColor(DWORD c) { defaultFontColor_ = c; }
  DWORD GetDefaultDisabledColor() const { return defaultDisabledColor_; }
  void SetDefaultDisabledColor(DWORD c) { defaultDisabledColor_ = c; }
  DWORD GetDefaultLinkFontColor() const { return linkColor_; }
  void SetDefaultLinkFontColor(DWORD c) { linkColor_ = c; }
  DWORD GetDefaultLinkHoverFontColor() const { return linkHoverColor_; }
  void SetDefaultLinkHoverFontColor(DWORD c) { linkHoverColor_ = c; }
  DWORD GetDefaultSelectedBkColor() const { return selectedColor_; }
  void SetDefaultSelectedBkColor(DWORD c) { selectedColor_ = c; }

  // One attribute of a layout's <Window> element, as the dialog builder meets it;
  // names the toolkit does not know are ignored.
  void SetWindowAttribute(const std::wstring& name, const std::wstring& value);
  // The drop shadow the window asks for; the window base creates it when the root is attached.
  const ShadowSettings& GetShadowSettings() const { return shadowSettings_; }
  ShadowSettings& GetShadowSettings() { return shadowSettings_; }

  // Fonts: per window, shared, default. Declared fonts are made when first asked for.
  void AddFont(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic,
               bool shared = false);
  void SetDefaultFont(const std::wstring& face, int size, bool bold, bool underline, bool italic,
                      bool shared = false);
  HFONT GetFont(int id) { return fonts_.Get(id, paintDc_, scale_.Percent()); }
  HFONT GetDefaultFont() { return fonts_.GetDefault(paintDc_, scale_.Percent()); }
  const FontInfo* GetFontInfo(HFONT font) const { return fonts_.Find(font); }

  // Images.
  CImageCache& GetImageCache() { return images_; }
  const ImageInfo* GetImageEx(const std::wstring& name, const std::wstring& type = std::wstring(), DWORD mask = 0,
                              bool hsl = false);
  const ImageInfo* AddImage(const std::wstring& name, const std::wstring& type, DWORD mask, bool hsl, bool shared);

  // Attribute lists by element name, styles by name (per window or shared).
  void AddDefaultAttributeList(const std::wstring& name, const std::wstring& list, bool shared = false);
  std::wstring GetDefaultAttributeList(const std::wstring& name) const { return styles_.GetDefaultAttributeList(name); }
  void AddStyle(const std::wstring& name, const std::wstring& list, bool shared = false);
  // The style's attribute list; empty when there is none of that name.
  std::wstring GetStyle(const std::wstring& name) const { return styles_.GetStyle(name); }

  // DPI.
  void SetWindowDpi(int dpi);
  const CDpiScale& GetDpiScale() const { return scale_; }
  int Scale(int value) const { return scale_.Scale(value); }
  RECT Scale(const RECT& rc) const;
  SIZE Scale(SIZE size) const;

  // The window procedure hooks.
  bool HandleWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool FilterBeforeDispatch(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // Mouse state, for notifications and hit tests; the tooltip window once one was shown.
  POINT GetMousePos() const { return lastMouse_; }
  HWND GetToolTipWindow() const { return toolTip_.Window(); }
  CControl* GetHover() const { return hover_; }
  CControl* GetPressed() const { return click_; }

 private:
  // paintmanager.cpp
  void DeliverNotification(NotifyEvent& msg);
  void PostCleanup();
  void ProcessCleanup();
  void OnPaint();
  void LayoutIfNeeded(const RECT& client, bool& fullLayout);
  bool EnsureOffscreen(const RECT& client);
  void DropOffscreen();
  void PresentLayered(const RECT& client);
  void OnTimer(UINT windowId);
  // paintmanagerinput.cpp
  bool HandleMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool HandleKeyMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  bool HandleButton(UINT msg, WPARAM wParam, LPARAM lParam);
  bool ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void OnClose();
  void OnMouseWheel(WPARAM wParam, LPARAM lParam);
  bool OnSetCursor(LPARAM lParam);
  bool OnSysChar(wchar_t ch);
  void SendEvent(CControl* control, UiEventType type, WPARAM wParam = 0, LPARAM lParam = 0, wchar_t key = 0);
  void OnMouseMove(POINT pt, WPARAM wParam);
  void OnMouseHover(POINT pt);
  void OnMouseLeave();
  bool TabTravel(bool forward);

  HWND window_ = nullptr;
  HDC paintDc_ = nullptr;
  std::wstring name_;
  CControl* root_ = nullptr;
  // Input state.
  CControl* focus_ = nullptr;
  CControl* hover_ = nullptr;
  CControl* click_ = nullptr;
  CControl* key_ = nullptr;
  POINT lastMouse_ = {-1, -1};
  POINT buttonDown_ = {};
  bool mouseTracking_ = false;
  bool mouseCapture_ = false;
  bool killFocusButtonUp_ = true;
  bool focusNeeded_ = false;
  // Window attributes.
  SIZE initSize_ = {};
  SIZE minInfo_ = {};
  SIZE maxInfo_ = {};
  SIZE roundCorner_ = {};
  RECT sizeBox_ = {};
  RECT sizeBoxInset_ = {};
  RECT caption_ = {};
  bool autoDpi_ = false;
  bool gdiplusText_ = false;
  bool textDesigner_ = false;
  int textRenderingHint_ = 0;
  bool textRenderDouble_ = false;
  bool forcedShared_ = false;
  DWORD defaultFontColor_ = 0;
  DWORD defaultDisabledColor_ = 0;
  DWORD linkColor_ = 0;
  DWORD linkHoverColor_ = 0;
  DWORD selectedColor_ = 0;
  // Layout and painting.
  bool firstLayout_ = true;
  bool updateNeeded_ = false;
  BYTE layeredOpacity_ = 255;
  bool layered_ = false;
  bool showDirty_ = false;
  bool painting_ = false;
  RECT layeredUpdate_ = {};
  COffscreenSurface offscreen_;
  std::vector<CControl*> postPaint_;
  // Notifications, filters and the clean-up turn.
  bool usingVirtualWnd_ = false;
  bool asyncPosted_ = false;
  std::vector<INotify*> notifiers_;
  std::vector<IMessageFilter*> preFilters_;
  std::vector<IMessageFilter*> filters_;
  std::vector<CControl*> delayedCleanup_;
  std::deque<NotifyEvent> asyncNotify_;
  std::unordered_map<std::wstring, CControl*> names_;
  // The parts.
  CTimerSet timers_;
  CToolTipBox toolTip_;
  CFocusTravel focusTravel_;
  COptionGroups optionGroups_;
  CFontTable fonts_;
  CStyleSheet styles_;
  CImageCache images_;
  CDpiScale scale_;
  ShadowSettings shadowSettings_;
};

}  // namespace VelUI
