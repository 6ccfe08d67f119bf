// paintmanager.cpp - CPaintManager: the window and its tree, notifications and the clean-up turn,
// focus, the window attributes, DPI, and the layout pass and painting (an off-screen 32-bit DIB,
// put on screen with UpdateLayeredWindow when layered or by copying the dirty area).
#include "paintmanager.h"

#include <algorithm>
#include <unordered_map>

#include "attrvalue.h"
#include "rectconv.h"
#include "uiresource.h"
#include "uisettings.h"

namespace VelUI {

namespace {

// Out-of-range values are clamped, not wrapped: "300" gives 255 and "-5" gives 0.
BYTE to_byte(const std::wstring& value) { return static_cast<BYTE>(std::clamp(ParseInt(value), 0, 255)); }

void set_no_activate(HWND window, bool noActivate) {
  if (!window) return;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  // Only WS_EX_NOACTIVATE changes, and the style is written only when it differs.
  const LONG_PTR wanted = noActivate ? (style | WS_EX_NOACTIVATE) : (style & ~static_cast<LONG_PTR>(WS_EX_NOACTIVATE));
  if (wanted != style) SetWindowLongPtrW(window, GWL_EXSTYLE, wanted);
}


CControl* collect_update(CControl* control, void* data) {
  // The visitor always returns null, so the walk finds nothing and only the list grows.
  if (control->IsUpdateNeeded()) static_cast<std::vector<CControl*>*>(data)->push_back(control);
  return nullptr;
}

// The paint session: BeginPaint/EndPaint, or for a layered window the update rectangle, validated
// at once (as BeginPaint does), so that what the paint itself invalidates is painted next time.
class PaintSession {
 public:
  PaintSession(HWND window, bool layered) : window_(window), layered_(layered) {
    if (layered) {
      // GetUpdateRect returns FALSE when there is no update region; the area is then empty.
      if (!GetUpdateRect(window, &area_, FALSE)) SetRectEmpty(&area_);
      ValidateRect(window, nullptr);
    } else {
      // A layered session has no DC, so callers must check dc() before drawing with it.
      dc_ = BeginPaint(window, &ps_);
      area_ = ps_.rcPaint;
    }
  }
  ~PaintSession() {
    // EndPaint is called only to pair with BeginPaint, never after the layered path.
    if (!layered_) EndPaint(window_, &ps_);
  }
  PaintSession(const PaintSession&) = delete;
  PaintSession& operator=(const PaintSession&) = delete;
  HDC dc() const { return dc_; }
  RECT& area() { return area_; }

 private:
  HWND window_;
  bool layered_;
  PAINTSTRUCT ps_ = {};
  HDC dc_ = nullptr;
  RECT area_ = {};
};


CControl* register_name(CControl* control, void* data) {
  auto* names = static_cast<std::unordered_map<std::wstring, CControl*>*>(data);
  const std::wstring name = control->GetName();
  // emplace keeps the first control seen for a name, so later controls with that name cannot be
  // found by it.
  if (!name.empty()) names->emplace(name, control);
  return nullptr;
}

// Returns the first control visited; with the flags that FindControl(POINT) passes, that is the
// topmost visible control under the point.
CControl* hit_control(CControl* control, void*) { return control; }

template <typename T>
void erase_value(std::vector<T>& list, const T& value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

template <typename T>
void add_once(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

CPaintManager::CPaintManager()
    : fonts_(&CUiSettings::Get().SharedFonts()), styles_(&CUiSettings::Get().SharedStyles()) {}

CPaintManager::~CPaintManager() {
  // Unregistered first, so loops over all managers (message filtering, DPI changes) stop reaching
  // this object while it is being torn down.
  CUiSettings::Get().Unregister(this);
  // Controls waiting for the clean-up message go with the window.
  for (CControl* c : delayedCleanup_) delete c;
  delayedCleanup_.clear();
  DropOffscreen();
  toolTip_.Destroy();
  // Gives back the DC that Init took.
  if (paintDc_ && window_) ReleaseDC(window_, paintDc_);
}

void CPaintManager::SetInstance(HINSTANCE instance) { CUiSettings::Get().SetInstance(instance); }
HINSTANCE CPaintManager::GetInstance() { return CUiSettings::Get().Instance(); }
void CPaintManager::SetSkinArchive(const void* bytes, size_t size, const std::wstring& password) {
  VelUI::SetSkinArchive(bytes, size, password);
}
int CPaintManager::GetSharedDpi() { return CUiSettings::Get().SharedDpi(); }
const std::vector<CPaintManager*>& CPaintManager::AllManagers() { return CUiSettings::Get().Managers(); }

void CPaintManager::SetDpiForAllWindows(int dpi) {
  // Every window is rescaled before the shared DPI is stored.
  for (CPaintManager* m : CUiSettings::Get().Managers()) m->SetWindowDpi(dpi);
  CUiSettings::Get().SetSharedDpi(dpi);
}

// Messages for a manager's window or a child of it go through that manager first.
bool CPaintManager::FilterMessage(const MSG& msg) {
  for (CPaintManager* m : CUiSettings::Get().Managers()) {
    const HWND w = m->GetPaintWindow();
    // Only messages for this manager's window or one of its child windows are offered to it.
    if (!w || (msg.hwnd != w && !IsChild(w, msg.hwnd))) continue;
    LRESULT result = 0;
    // The first manager that handles the message stops it from being translated and dispatched;
    // the filter's result is discarded.
    if (m->FilterBeforeDispatch(msg.message, msg.wParam, msg.lParam, result)) return true;
  }
  return false;
}

void CPaintManager::RunMessageLoop() {
  MSG msg;
  // GetMessageW returns 0 on WM_QUIT and -1 on error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (FilterMessage(msg)) continue;
    ::TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void CPaintManager::ShutdownUi() {
  CUiSettings::Get().ReleaseShared();
  CImageCache::ReleaseSharedImages();
  ShutdownResources();
}

void CPaintManager::Init(HWND window, const std::wstring& name) {
  // The window's images, id fonts and styles are dropped, but its default font is kept.
  images_.Clear();
  fonts_.ClearIds();
  styles_.Clear();
  name_ = name;
  // A DC taken for an earlier window is released before window_ changes.
  if (paintDc_ && window_) ReleaseDC(window_, paintDc_);
  window_ = window;
  paintDc_ = window ? GetDC(window) : nullptr;
  CUiSettings::Get().Register(this);
}

bool CPaintManager::AttachRoot(CControl* root) {
  // Every pointer into the old tree is cleared before the swap, so nothing refers to controls that
  // are about to be deleted.
  focusTravel_.Reset();
  asyncNotify_.clear();
  SetFocus(nullptr);
  click_ = hover_ = key_ = nullptr;
  toolTip_.Forget();
  if (root_) {
    postPaint_.clear();
    // The old root is deleted later, by the clean-up message, because the caller may still be
    // running inside it.
    AddDelayedCleanup(root_);
  }
  // The shared DPI is applied before the new root is attached, so the new tree is laid out at that
  // scale.
  if (autoDpi_) SetWindowDpi(CUiSettings::Get().SharedDpi());
  root_ = root;
  firstLayout_ = true;
  updateNeeded_ = true;
  // With no root, the state is still reset, and OnPaint fills the window with black.
  if (!root) return false;
  InitControls(root, nullptr);
  return true;
}

void CPaintManager::InitControls(CControl* control, CControl* parent) {
  if (!control) return;
  // Names are registered after the tree knows its manager. kFindMeFirst includes the control
  // itself as well as its children.
  control->SetManager(this, parent, true);
  control->FindControl(register_name, &names_, kFindMeFirst | kFindUpdateTest);
}

void CPaintManager::ReapObjects(CControl* control) {
  // Every pointer the manager holds to control is cleared: hover, click, key, focus, tooltip,
  // timers, focus travel, post-paint, names and queued notifications.
  if (!control) return;
  if (control == hover_) hover_ = nullptr;
  if (control == click_) click_ = nullptr;
  if (control == key_) key_ = nullptr;
  if (control == focus_) focus_ = nullptr;
  if (control == toolTip_.Control()) {
    toolTip_.Hide(window_);
    toolTip_.Forget();
  }
  KillTimers(control);
  focusTravel_.Forget(control);
  erase_value(postPaint_, control);
  // erase returns the next iterator, so the loop stays valid while it removes entries.
  for (auto it = names_.begin(); it != names_.end();) it = it->second == control ? names_.erase(it) : std::next(it);
  // A queued notification must never reach a freed sender.
  asyncNotify_.erase(std::remove_if(asyncNotify_.begin(), asyncNotify_.end(),
                                    [control](const NotifyEvent& n) { return n.sender == control; }),
                     asyncNotify_.end());
  if (control == root_) root_ = nullptr;
}

void CPaintManager::PostCleanup() {
  // asyncPosted_ keeps at most one clean-up message in the queue; ProcessCleanup clears it.
  if (!asyncPosted_ && window_) {
    asyncPosted_ = true;
    PostMessageW(window_, kMsgCleanup, 0, 0);
  }
}

void CPaintManager::AddDelayedCleanup(CControl* control) {
  if (!control) return;
  // The control is detached from the manager while it waits to be deleted.
  control->SetManager(this, nullptr, false);
  delayedCleanup_.push_back(control);
  PostCleanup();
}

void CPaintManager::ProcessCleanup() {
  std::vector<CControl*> doomed;
  // Swapping first means deletions that queue new controls add them to a fresh list, not to the
  // one being walked.
  doomed.swap(delayedCleanup_);
  for (CControl* c : doomed) delete c;
  asyncPosted_ = false;
  // Notifications queued while these are delivered are handled in this same loop, in order.
  while (!asyncNotify_.empty()) {
    NotifyEvent msg = asyncNotify_.front();
    asyncNotify_.pop_front();
    DeliverNotification(msg);
  }
}

void CPaintManager::AddNotifier(INotify* n) { add_once(notifiers_, n); }
void CPaintManager::RemoveNotifier(INotify* n) { erase_value(notifiers_, n); }
void CPaintManager::AddPreMessageFilter(IMessageFilter* f) { add_once(preFilters_, f); }
void CPaintManager::RemovePreMessageFilter(IMessageFilter* f) { erase_value(preFilters_, f); }
void CPaintManager::AddMessageFilter(IMessageFilter* f) { add_once(filters_, f); }
void CPaintManager::RemoveMessageFilter(IMessageFilter* f) { erase_value(filters_, f); }

void CPaintManager::DeliverNotification(NotifyEvent& msg) {
  if (msg.sender) {
    // Copied because a listener may change the sender's list while being called.
    const std::vector<CControl::NotifyListener> listeners = msg.sender->OnNotifyListeners;
    for (const auto& listener : listeners) listener(msg);
  }
  // A notifier may remove itself (or another) while being told.
  const std::vector<INotify*> notifiers = notifiers_;
  for (INotify* n : notifiers)
    if (std::find(notifiers_.begin(), notifiers_.end(), n) != notifiers_.end()) n->Notify(msg);
}

void CPaintManager::SendNotification(NotifyEvent& msg, bool async) {
  // Stamped when sent, so a queued notification carries the mouse position and time of its send,
  // not of its delivery.
  msg.mouse = lastMouse_;
  msg.timestamp = GetTickCount();
  if (usingVirtualWnd_ && msg.sender) msg.virtualWnd = msg.sender->GetVirtualWnd();
  if (!async) {
    DeliverNotification(msg);
    return;
  }
  // Queued notifications wait for the clean-up message and are delivered after the pending
  // deletions.
  asyncNotify_.push_back(msg);
  PostCleanup();
}

void CPaintManager::SendNotification(CControl* control, const std::wstring& type, WPARAM wParam, LPARAM lParam,
                                     bool async) {
  NotifyEvent msg;
  msg.type = type;
  msg.sender = control;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotification(msg, async);
}

void CPaintManager::SetFocus(CControl* control) {
  if (control == focus_) return;
  // The window takes keyboard focus first, so a focused control is inside the focused window.
  if (window_ && control && ::GetFocus() != window_) ::SetFocus(window_);
  CControl* old = focus_;
  if (old) {
    // focus_ is cleared before the kill-focus events, so handlers that ask see no focused control.
    focus_ = nullptr;
    SendEvent(old, kEventKillFocus);
    SendNotification(old, L"killfocus", reinterpret_cast<WPARAM>(control));
    for (CControl* view : focusTravel_.ViewsLeft(old, control)) SendNotification(view, L"killfocusview");
  }
  // The old control loses focus even when the new one is refused, because it belongs to another
  // manager, is hidden or is disabled; focus then stays null.
  if (!control || control->GetManager() != this || !control->IsVisible() || !control->IsEnabled()) return;
  SendEvent(control, kEventSetFocus);
  SendNotification(control, L"setfocus");
  focus_ = control;
  // Views being entered get setfocusview after focus_ is set, mirroring the killfocusview sent to
  // the views left.
  for (CControl* view : focusTravel_.ViewsLeft(control, old)) SendNotification(view, L"setfocusview");
}

bool CPaintManager::FocusNextTabStop(bool forward) {
  // Without normal tabbing, tab does not move focus but still counts as handled.
  if (!focusTravel_.IsNormalTab()) return true;
  // A forward tab before layout is postponed: OnPaint calls this again once positions are known.
  if (updateNeeded_ && forward) {
    focusNeeded_ = true;
    Invalidate();
    return true;
  }
  CControl* next = CFocusTravel::NextInTree(root_, focus_, forward);
  if (next) SetFocus(next);
  focusNeeded_ = false;
  return true;
}

CControl* CPaintManager::FindControl(POINT pt) const {
  if (!root_) return nullptr;
  // Visible and hit-tested, topmost first, so the control drawn on top wins.
  return root_->FindControl(hit_control, &pt, kFindVisible | kFindHitTest | kFindTopFirst);
}

CControl* CPaintManager::FindControl(const std::wstring& name) const {
  const auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

void CPaintManager::OnTimer(UINT windowId) {
  // Window timer ids that are not in the set are ignored; a known id becomes the owner's own timer
  // id.
  if (const CTimerSet::Record* t = timers_.Find(windowId)) SendEvent(t->owner, kEventTimer, t->ownerId);
}

void CPaintManager::SetInitSize(int cx, int cy) {
  initSize_ = {cx, cy};
  // The window is resized only before a root is attached, at the current scale.
  if (!root_ && window_)
    SetWindowPos(window_, nullptr, 0, 0, Scale(cx), Scale(cy), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

SIZE CPaintManager::GetInitSize() const { return initSize_; }

void CPaintManager::SetPostPaint(CControl* control) { add_once(postPaint_, control); }

void CPaintManager::AddFont(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic,
                            bool shared) {
  // forcedShared_ sends every font to the shared table.
  CFontTable& table = (shared || forcedShared_) ? CUiSettings::Get().SharedFonts() : fonts_;
  // The description records the current scale, so it is first made at that scale.
  table.Add(id, face, size, bold, underline, italic, scale_.Percent());
}

void CPaintManager::SetDefaultFont(const std::wstring& face, int size, bool bold, bool underline, bool italic,
                                   bool shared) {
  CFontTable& table = (shared || forcedShared_) ? CUiSettings::Get().SharedFonts() : fonts_;
  table.SetDefault(face, size, bold, underline, italic, scale_.Percent());
}

const ImageInfo* CPaintManager::GetImageEx(const std::wstring& name, const std::wstring& type, DWORD mask, bool hsl) {
  return images_.GetImageEx(name, type, mask, hsl);
}

const ImageInfo* CPaintManager::AddImage(const std::wstring& name, const std::wstring& type, DWORD mask, bool hsl,
                                         bool shared) {
  return images_.AddImage(name, type, mask, hsl, shared || forcedShared_);
}

void CPaintManager::AddDefaultAttributeList(const std::wstring& name, const std::wstring& list, bool shared) {
  ((shared || forcedShared_) ? CUiSettings::Get().SharedStyles() : styles_).AddDefaultAttributeList(name, list);
}

void CPaintManager::AddStyle(const std::wstring& name, const std::wstring& list, bool shared) {
  ((shared || forcedShared_) ? CUiSettings::Get().SharedStyles() : styles_).AddStyle(name, list);
}

RECT CPaintManager::Scale(const RECT& rc) const {
  // Converted through UiRect, so RECT values get the scale's rounding.
  const UiRect r = scale_.Scale(UiRect{rc.left, rc.top, rc.right, rc.bottom});
  return RECT{r.left, r.top, r.right, r.bottom};
}

SIZE CPaintManager::Scale(SIZE size) const { return SIZE{scale_.Scale(size.cx), scale_.Scale(size.cy)}; }

void CPaintManager::SetWindowDpi(int dpi) {
  const int oldPercent = scale_.Percent();
  // Percent from DPI relative to 96: 120 gives 125 and 144 gives 150.
  scale_.SetPercent(MulDiv(dpi, 100, 96));
  const int newPercent = scale_.Percent();
  images_.SetScalePercent(newPercent);
  // Images are dropped, to load again at the new scale.
  images_.Clear();
  fonts_.Rescale(newPercent);
  // The same scale keeps the size: Wine takes a round trip to its server for a move to where the
  // window already is.
  if (window_ && !IsZoomed(window_) && oldPercent > 0 && newPercent != oldPercent) {
    RECT rc = {};
    GetWindowRect(window_, &rc);
    // The window keeps its size in device-independent terms: 800 px wide going from 100 to 150
    // percent becomes 1200 px.
    SetWindowPos(window_, nullptr, 0, 0, (rc.right - rc.left) * newPercent / oldPercent,
                 (rc.bottom - rc.top) * newPercent / oldPercent, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  // The layout request together with updateNeeded_ makes the next paint lay the tree out again.
  if (root_) root_->RequestLayout();
  updateNeeded_ = true;
  // The posted message carries the old percent in wParam and the new one in lParam.
  if (window_) PostMessageW(window_, kMsgDpiChanged, oldPercent, newPercent);
  if (root_) SendNotification(root_, L"dpichanged");
}

void CPaintManager::SetWindowAttribute(const std::wstring& name, const std::wstring& value) {
  using Setter = void (*)(CPaintManager & pm, const std::wstring& v);
  // Lambdas of a member function reach the private fields.
  static const std::unordered_map<std::wstring, Setter> setters = {
      {L"size",
       [](CPaintManager& pm, const std::wstring& v) {
         const UiSize s = ParseSize(v);
         pm.SetInitSize(s.cx, s.cy);
       }},
      {L"mininfo",
       [](CPaintManager& pm, const std::wstring& v) {
         const UiSize s = ParseSize(v);
         pm.SetMinInfo(s.cx, s.cy);
       }},
      {L"maxinfo",
       [](CPaintManager& pm, const std::wstring& v) {
         const UiSize s = ParseSize(v);
         pm.SetMaxInfo(s.cx, s.cy);
       }},
      {L"sizebox", [](CPaintManager& pm, const std::wstring& v) { pm.SetSizeBox(ToRect(ParseRect(v))); }},
      {L"sizeboxinset", [](CPaintManager& pm, const std::wstring& v) { pm.SetSizeBoxInset(ToRect(ParseRect(v))); }},
      {L"caption", [](CPaintManager& pm, const std::wstring& v) { pm.SetCaptionRect(ToRect(ParseRect(v))); }},
      {L"roundcorner",
       [](CPaintManager& pm, const std::wstring& v) {
         const UiSize s = ParseSize(v);
         pm.SetRoundCorner(s.cx, s.cy);
       }},
      {L"showdirty", [](CPaintManager& pm, const std::wstring& v) { pm.SetShowUpdateRect(ParseBool(v)); }},
      {L"opacity", [](CPaintManager& pm, const std::wstring& v) { pm.SetOpacity(to_byte(v)); }},
      {L"alpha", [](CPaintManager& pm, const std::wstring& v) { pm.SetOpacity(to_byte(v)); }},
      {L"layeredopacity", [](CPaintManager& pm, const std::wstring& v) { pm.SetLayeredOpacity(to_byte(v)); }},
      {L"layered", [](CPaintManager& pm, const std::wstring& v) { pm.SetLayered(ParseBool(v)); }},
      {L"bktrans", [](CPaintManager& pm, const std::wstring& v) { pm.SetLayered(ParseBool(v)); }},
      // Layered background images are not drawn by this toolkit; the window still becomes layered.
      {L"layeredimage", [](CPaintManager& pm, const std::wstring&) { pm.SetLayered(true); }},
      {L"noactivate", [](CPaintManager& pm, const std::wstring& v) { set_no_activate(pm.window_, ParseBool(v)); }},
      {L"disabledfontcolor",
       [](CPaintManager& pm, const std::wstring& v) { pm.defaultDisabledColor_ = ParseColor(v); }},
      {L"defaultfontcolor", [](CPaintManager& pm, const std::wstring& v) { pm.defaultFontColor_ = ParseColor(v); }},
      {L"linkfontcolor", [](CPaintManager& pm, const std::wstring& v) { pm.linkColor_ = ParseColor(v); }},
      {L"linkhoverfontcolor", [](CPaintManager& pm, const std::wstring& v) { pm.linkHoverColor_ = ParseColor(v); }},
      {L"selectedcolor", [](CPaintManager& pm, const std::wstring& v) { pm.selectedColor_ = ParseColor(v); }},
      {L"shadowsize", [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.SetSize(ParseInt(v)); }},
      {L"shadowsharpness",
       [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.SetSharpness(ParseInt(v)); }},
      {L"shadowdarkness",
       [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.SetDarkness(ParseInt(v)); }},
      {L"shadowposition",
       [](CPaintManager& pm, const std::wstring& v) {
         const UiSize s = ParseSize(v);
         pm.shadowSettings_.SetOffset(s.cx, s.cy);
       }},
      {L"shadowcolor", [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.color = ParseColor(v); }},
      {L"shadowcorner", [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.corner = ParseRect(v); }},
      {L"shadowimage", [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.image = v; }},
      {L"showshadow", [](CPaintManager& pm, const std::wstring& v) { pm.shadowSettings_.show = ParseBool(v); }},
      {L"gdiplustext", [](CPaintManager& pm, const std::wstring& v) { pm.SetUseGdiplusText(ParseBool(v)); }},
      {L"textdesigner", [](CPaintManager& pm, const std::wstring& v) { pm.SetTextDesigner(ParseBool(v)); }},
      {L"textrenderinghint", [](CPaintManager& pm, const std::wstring& v) { pm.SetTextRenderingHint(ParseInt(v)); }},
      {L"textrenderdouble", [](CPaintManager& pm, const std::wstring& v) { pm.SetTextRenderDouble(ParseBool(v)); }},
      {L"tooltiphovertime",
       [](CPaintManager& pm, const std::wstring& v) { pm.SetHoverTime(static_cast<UINT>(std::max(ParseInt(v), 0))); }},
      {L"tooltipbkcolor", [](CPaintManager& pm, const std::wstring& v) { pm.toolTip_.SetBackColor(ParseColor(v)); }},
      {L"tooltiptextcolor", [](CPaintManager& pm, const std::wstring& v) { pm.toolTip_.SetTextColor(ParseColor(v)); }},
      // Window docking is not part of this toolkit: the flag is accepted and has no effect.
      {L"dockwnd", [](CPaintManager&, const std::wstring&) {}},
      {L"normaltab", [](CPaintManager& pm, const std::wstring& v) { pm.SetNormalTab(ParseBool(v)); }},
      {L"autodpi",
       [](CPaintManager& pm, const std::wstring& v) {
         pm.SetAutoDpi(ParseBool(v));
         // A layout is requested at once, so the new setting applies to the next paint.
         pm.RequestLayout();
       }},
      {L"KillFocusSendButtonUp",
       [](CPaintManager& pm, const std::wstring& v) { pm.SetKillFocusSendsButtonUp(ParseBool(v)); }},
  };
  // Names match case-sensitively, and unknown names are ignored.
  const auto it = setters.find(name);
  if (it != setters.end()) it->second(*this, value);
}

void CPaintManager::Invalidate(RECT rc) {
  // The rectangle is clamped to non-negative, non-inverted values: {-10, 5, -20, 30} becomes {0,
  // 5, 0, 30}.
  rc.left = std::max(rc.left, 0L);
  rc.top = std::max(rc.top, 0L);
  rc.right = std::max(rc.right, rc.left);
  rc.bottom = std::max(rc.bottom, rc.top);
  // The area is also kept for a layered window, whose paint adds it to the update rectangle.
  UnionRect(&layeredUpdate_, &layeredUpdate_, &rc);
  if (window_) InvalidateRect(window_, &rc, FALSE);
}

void CPaintManager::Invalidate() {
  RECT client = {};
  // Without a window, client stays empty and only the empty rectangle is recorded.
  if (window_) GetClientRect(window_, &client);
  Invalidate(client);
}

void CPaintManager::SetLayered(bool layered) {
  // The flag is kept even without a window; OnPaint sets the style when it paints a layered
  // window.
  layered_ = layered;
  images_.SetLayered(layered);
  if (!window_) return;
  const LONG_PTR style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
  const LONG_PTR wanted = layered ? (style | WS_EX_LAYERED) : (style & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
  if (wanted != style) SetWindowLongPtrW(window_, GWL_EXSTYLE, wanted);
  Invalidate();
}

void CPaintManager::SetOpacity(BYTE opacity) {
  layeredOpacity_ = opacity;
  // A layered window only stores the value, which PresentLayered uses as its blend alpha;
  // otherwise the system applies it with LWA_ALPHA.
  if (!window_ || layered_) return;
  const LONG_PTR style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
  if (opacity < 255) {
    SetWindowLongPtrW(window_, GWL_EXSTYLE, style | WS_EX_LAYERED);
    SetLayeredWindowAttributes(window_, 0, opacity, LWA_ALPHA);
  } else if (style & WS_EX_LAYERED) {
    // Full opacity removes the layered style, but only when it is set.
    SetWindowLongPtrW(window_, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
  }
}

void CPaintManager::DropOffscreen() {
  // The image cache loses its paint target before the DC and bitmap go.
  images_.SetPaintTarget(nullptr, DibPixels());
  offscreen_.Drop();
}

bool CPaintManager::EnsureOffscreen(const RECT& client) {
  const SIZE size = {client.right - client.left, client.bottom - client.top};
  // A surface of the same size is reused unchanged.
  if (offscreen_.Fits(size)) return true;
  DropOffscreen();
  if (!offscreen_.Make(paintDc_, size)) return false;
  images_.SetPaintTarget(offscreen_.Dc(), DibPixels{offscreen_.Bitmap(), offscreen_.Bits(), size.cx, size.cy});
  return true;
}

void CPaintManager::LayoutIfNeeded(const RECT& client, bool& fullLayout) {
  fullLayout = false;
  if (!updateNeeded_) return;
  // The flag is cleared before the layout, so requests made during it set the flag again, and
  // OnPaint then invalidates once more.
  updateNeeded_ = false;
  // A window that is empty or minimized is not laid out, though the request is still used up.
  if (IsRectEmpty(&client) || IsIconic(window_)) return;
  // A root that needs updating lays out the whole tree; otherwise only the controls marked as
  // needing it are placed again at their own positions.
  if (root_->IsUpdateNeeded()) {
    // The off-screen bitmap is kept: EnsureOffscreen makes a new one when the size changed.
    root_->SetPos(client, true);
    fullLayout = true;
    return;
  }
  std::vector<CControl*> stale;
  // Parents come before children, and only visible controls that need an update are collected.
  root_->FindControl(collect_update, &stale, kFindVisible | kFindMeFirst | kFindUpdateTest);
  for (CControl* c : stale) c->SetPos(c->GetPos(), true);
}

// GDI text and lines leave alpha 0 in a 32-bit bitmap: such coloured pixels are opaque.
static void fix_gdi_alpha(uint32_t* bits, SIZE size, const RECT& area) {
  // Rows and columns are clipped to the bitmap. 0x00102030 becomes 0xFF102030, while 0 stays fully
  // transparent.
  for (LONG y = std::max(area.top, 0L); y < std::min(area.bottom, size.cy); ++y) {
    uint32_t* row = bits + static_cast<size_t>(y) * size.cx;
    for (LONG x = std::max(area.left, 0L); x < std::min(area.right, size.cx); ++x)
      if ((row[x] & 0xFF000000u) == 0 && row[x] != 0) row[x] |= 0xFF000000u;
  }
}

// Zero is transparent black, so the painted area starts empty; the rest of the surface keeps its
// pixels.
static void clear_area(uint32_t* bits, SIZE size, const RECT& area) {
  for (LONG y = std::max(area.top, 0L); y < std::min(area.bottom, size.cy); ++y) {
    const LONG left = std::max(area.left, 0L), right = std::min(area.right, size.cx);
    // right > left skips rows whose clipped span is empty.
    if (right > left) std::fill_n(bits + static_cast<size_t>(y) * size.cx + left, right - left, 0u);
  }
}

void CPaintManager::PresentLayered(const RECT& client) {
  RECT window = {};
  GetWindowRect(window_, &window);
  // The surface is placed at the window's top-left corner at client size; each pixel's alpha is
  // combined with layeredOpacity_.
  POINT dest = {window.left, window.top};
  SIZE size = {client.right - client.left, client.bottom - client.top};
  POINT source = {0, 0};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, layeredOpacity_, AC_SRC_ALPHA};
  UpdateLayeredWindow(window_, nullptr, &dest, &size, offscreen_.Dc(), &source, 0, &blend, ULW_ALPHA);
}

void CPaintManager::OnPaint() {
  RECT client = {};
  GetClientRect(window_, &client);
  // The session ends the paint on every return below.
  PaintSession session(window_, layered_);
  if (!root_) {
    // Only a non-layered window has a DC here, so a layered window without a root draws nothing.
    if (session.dc()) FillRect(session.dc(), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  // A non-layered paint with an empty area has nothing to draw.
  if (!layered_ && IsRectEmpty(&session.area())) return;
  painting_ = true;
  // The forward tab postponed by FocusNextTabStop runs now.
  if (focusNeeded_) FocusNextTabStop(true);
  bool fullLayout = false;
  LayoutIfNeeded(client, fullLayout);
  // windowinit follows the first full layout. A layered window skips this frame and repaints the
  // whole client, so it first draws after the handlers have run.
  if (fullLayout && firstLayout_) {
    firstLayout_ = false;
    SendNotification(root_, L"windowinit");
    if (layered_) {
      painting_ = false;
      Invalidate();
      return;
    }
  }
  RECT area = session.area();
  if (layered_) {
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
    // The style is set here too, because SetLayered may have been called before the window
    // existed.
    if (!(style & WS_EX_LAYERED)) SetWindowLongPtrW(window_, GWL_EXSTYLE, style | WS_EX_LAYERED);
    // The update rectangle is joined with the area collected by Invalidate, clipped to the client,
    // and the collection restarts.
    UnionRect(&area, &area, &layeredUpdate_);
    IntersectRect(&area, &area, &client);
    SetRectEmpty(&layeredUpdate_);
  }
  // When the surface cannot be made, the window is invalidated so that painting is tried again.
  if (!IsRectEmpty(&area) && EnsureOffscreen(client)) {
    const HDC mem = offscreen_.Dc();
    // SaveDC and RestoreDC undo any selections the controls leave in the memory DC.
    const int saved = SaveDC(mem);
    clear_area(offscreen_.Bits(), offscreen_.Size(), area);
    root_->Paint(mem, area, nullptr);
    // A copy is painted, since painting may add or remove post-paint controls.
    for (CControl* c : std::vector<CControl*>(postPaint_)) c->Paint(mem, area, nullptr);
    RestoreDC(mem, saved);
    // GDI work is flushed before the pixels are read directly.
    GdiFlush();
    if (layered_) {
      fix_gdi_alpha(offscreen_.Bits(), offscreen_.Size(), area);
      // The whole surface is shown; pixels outside the area keep their earlier contents.
      PresentLayered(client);
    } else {
      // Only the dirty area is copied to the screen.
      BitBlt(session.dc(), area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left,
             area.top, SRCCOPY);
      // With showdirty on, a grey frame marks each copied area.
      if (showDirty_) FrameRect(session.dc(), &area, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }
  } else if (!IsRectEmpty(&area)) {
    Invalidate();
  }
  painting_ = false;
  // Images the frame drew from their files are loaded once it is on the screen.
  if (images_.HasStreamed()) PostMessageW(window_, kMsgLoadImages, 0, 0);
  // An update requested during the paint schedules another paint.
  if (updateNeeded_) InvalidateRect(window_, nullptr, FALSE);
  // windowsize is queued, so it arrives after this paint ends.
  if (fullLayout) SendNotification(root_, L"windowsize", 0, 0, true);
}

}  // namespace VelUI
