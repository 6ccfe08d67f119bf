// paintmanager.h - CPaintManager, the per-window engine of the toolkit: layout, off-screen and
// layered painting, input routing, focus and Tab order, timers, tooltips, fonts, images, DPI and
// notifications; plus the process-wide UI settings. UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "control.h"
#include "dpiscale.h"
#include "imagecache.h"
#include "shadowsettings.h"
#include "uievent.h"
#include "velhandle.h"

namespace VelUI {

// A font of a window's table, kept with the description it is made from. The handle is made at
// the font's first use (a table holds many more fonts than a view shows) and dropped on a DPI
// change, to be made again at the new scale when next used.
struct FontInfo {
  UniqueGdiObject font;  // HFONT; empty until first used
  int percent = 100;     // the scale it is made at
  std::wstring face;
  int size = 0;  // unscaled
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool isDefault = false;  // the default font adds 700 to the stock weight when bold
  bool recreated = false;  // made again after a DPI change: the weight and quality rules differ
  TEXTMETRICW metrics = {};
  bool Declared() const { return !face.empty(); }
  HFONT Handle() const { return static_cast<HFONT>(font.get()); }
};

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
  void AddTabStop(CControl* control);
  void AddFocusView(CControl* container);
  void SetNormalTab(bool normal) { normalTab_ = normal; }

  // Option groups: the options of this window that share a group name (pmoptions.cpp).
  void AddOptionGroup(const std::wstring& group, CControl* option);
  // Null when the group has no member.
  const std::vector<CControl*>* GetOptionGroup(const std::wstring& group) const;
  void RemoveOptionGroup(const std::wstring& group, CControl* option);

  // Lookup.
  CControl* FindControl(POINT pt) const;
  CControl* FindControl(const std::wstring& name) const;

  // Timers of controls.
  bool SetTimer(CControl* control, UINT id, UINT elapse);
  bool KillTimer(CControl* control, UINT id);
  void KillTimers(CControl* control);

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
  const uint32_t* GetOffscreenBits() const { return offscreenBits_; }
  SIZE GetOffscreenSize() const { return offscreenSize_; }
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
  void SetHoverTime(UINT ms) { hoverTime_ = ms; }
  void SetToolTipColors(DWORD back, DWORD text);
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

  // One attribute of a layout's <Window> element, as the dialog builder meets it (pmwindowattr.cpp);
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
  HFONT GetFont(int id);
  HFONT GetDefaultFont();
  const FontInfo* GetFontInfo(HFONT font);

  // Images.
  CImageCache& GetImageCache() { return images_; }
  const ImageInfo* GetImageEx(const std::wstring& name, const std::wstring& type = std::wstring(), DWORD mask = 0,
                              bool hsl = false);
  const ImageInfo* AddImage(const std::wstring& name, const std::wstring& type, DWORD mask, bool hsl, bool shared);

  // Attribute lists by element name, styles by name (per window or shared).
  void AddDefaultAttributeList(const std::wstring& name, const std::wstring& list, bool shared = false);
  std::wstring GetDefaultAttributeList(const std::wstring& name) const;
  void AddStyle(const std::wstring& name, const std::wstring& list, bool shared = false);
  // The style's attribute list; empty when there is none of that name.
  std::wstring GetStyle(const std::wstring& name) const;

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
  HWND GetToolTipWindow() const { return toolTip_; }
  CControl* GetHover() const { return hover_; }
  CControl* GetPressed() const { return click_; }

 private:
  struct TimerRecord {
    CControl* owner = nullptr;
    UINT ownerId = 0;
    UINT windowId = 0;
    bool killed = false;
  };

  // pmcore.cpp
  void DeliverNotification(NotifyEvent& msg);
  void ProcessCleanup();
  // pminput.cpp
  bool HandleMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool HandleKeyMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  bool HandleButton(UINT msg, WPARAM wParam, LPARAM lParam);
  bool ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void OnClose();
  void OnMouseWheel(WPARAM wParam, LPARAM lParam);
  bool OnSetCursor(LPARAM lParam);
  bool OnSysChar(wchar_t ch);
  bool IsInTree(CControl* control) const;
  void SendEvent(CControl* control, UiEventType type, WPARAM wParam = 0, LPARAM lParam = 0, wchar_t key = 0);
  void OnMouseMove(POINT pt, WPARAM wParam);
  void OnMouseHover(POINT pt);
  void OnMouseLeave();
  void ShowToolTip(CControl* control);
  void HideToolTip();
  bool TabTravel(bool forward);
  // pmpaint.cpp
  void OnPaint();
  void LayoutIfNeeded(const RECT& client, bool& fullLayout);
  bool EnsureOffscreen(const RECT& client);
  void DropOffscreen();
  void PresentLayered(const RECT& client, const RECT& area);
  // pmtimers.cpp
  void OnTimer(UINT windowId);
  // pmresources.cpp
  void RecreateFonts();
  HFONT MakeFont(FontInfo& info);
  static void ReleaseSharedResources();

  HWND window_ = nullptr;
  HDC paintDc_ = nullptr;
  std::wstring name_;
  CControl* root_ = nullptr;
  CControl* focus_ = nullptr;
  CControl* hover_ = nullptr;
  CControl* click_ = nullptr;
  CControl* key_ = nullptr;
  CControl* toolTipControl_ = nullptr;
  POINT lastMouse_ = {-1, -1};
  POINT buttonDown_ = {};
  HWND toolTip_ = nullptr;
  UINT hoverTime_ = 400;
  DWORD toolTipBack_ = 0xFFFFFE;
  DWORD toolTipText_ = 0;
  SIZE initSize_ = {};
  SIZE minInfo_ = {};
  SIZE maxInfo_ = {};
  SIZE roundCorner_ = {};
  RECT sizeBox_ = {};
  RECT sizeBoxInset_ = {};
  RECT caption_ = {};
  UINT nextTimerId_ = 4096;
  bool normalTab_ = true;
  bool autoDpi_ = false;
  bool firstLayout_ = true;
  bool updateNeeded_ = false;
  bool focusNeeded_ = false;
  BYTE layeredOpacity_ = 255;
  bool layered_ = false;
  bool showDirty_ = false;
  bool mouseTracking_ = false;
  bool mouseCapture_ = false;
  bool usingVirtualWnd_ = false;
  bool asyncPosted_ = false;
  bool killFocusButtonUp_ = true;
  bool gdiplusText_ = false;
  bool textDesigner_ = false;
  int textRenderingHint_ = 0;
  bool textRenderDouble_ = false;
  bool forcedShared_ = false;
  bool painting_ = false;
  DWORD defaultFontColor_ = 0;
  DWORD defaultDisabledColor_ = 0;
  DWORD linkColor_ = 0;
  DWORD linkHoverColor_ = 0;
  DWORD selectedColor_ = 0;
  RECT layeredUpdate_ = {};
  UniqueMemoryDC offscreenDc_;
  UniqueGdiObject offscreenBitmap_;
  HGDIOBJ offscreenOld_ = nullptr;
  uint32_t* offscreenBits_ = nullptr;
  SIZE offscreenSize_ = {};
  std::vector<TimerRecord> timers_;
  std::vector<INotify*> notifiers_;
  std::vector<IMessageFilter*> preFilters_;
  std::vector<IMessageFilter*> filters_;
  std::vector<CControl*> postPaint_;
  std::vector<CControl*> delayedCleanup_;
  std::deque<NotifyEvent> asyncNotify_;
  std::vector<CControl*> tabStops_;
  int lastTabIndex_ = -1;
  std::vector<CControl*> focusViews_;
  std::map<std::wstring, std::vector<CControl*>> optionGroups_;
  std::unordered_map<std::wstring, CControl*> names_;
  std::map<int, FontInfo> fonts_;
  FontInfo defaultFont_;
  std::map<std::wstring, std::wstring> defaultLists_;
  std::map<std::wstring, std::wstring> styles_;
  CImageCache images_;
  CDpiScale scale_;
  ShadowSettings shadowSettings_;
};

}  // namespace VelUI
