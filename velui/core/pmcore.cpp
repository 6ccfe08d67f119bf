// pmcore.cpp - the paint manager's process and window state, the tree, notifications, focus.
#include <algorithm>

#include "paintmanager.h"
#include "uiresource.h"

namespace VelUI {

namespace {

// Process-wide state that every manager shares. Init adds a manager to the list and the destructor
// removes it. sharedDpi starts at 96 (100% scale) and changes only through SetDpiForAllWindows.
struct ProcessState {
  HINSTANCE instance = nullptr;
  std::vector<CPaintManager*> managers;
  int sharedDpi = 96;
};

// A function-local static, so it is built on first use rather than at static-initialisation time.
ProcessState& process() {
  static ProcessState p;
  return p;
}

// FindControl callback that records each named control in the name map passed as data. emplace
// keeps the first control found with a given name, so a later duplicate never replaces it. It
// returns nullptr so that no control becomes the search's result.
CControl* register_name(CControl* control, void* data) {
  auto* names = static_cast<std::unordered_map<std::wstring, CControl*>*>(data);
  const std::wstring name = control->GetName();
  if (!name.empty()) names->emplace(name, control);
  return nullptr;
}

// FindControl callback that takes the first control offered. With the hit-test flags used by
// FindControl(POINT), that is the control under the point.
CControl* hit_control(CControl* control, void*) { return control; }

// Whether ancestor is control or one of its parents.
bool contains(CControl* ancestor, CControl* control) {
  // A null control has no parents, so contains(x, nullptr) is false. SetFocus relies on this when
  // the old or the new focus is null.
  for (CControl* c = control; c; c = c->GetParent())
    if (c == ancestor) return true;
  return false;
}

// Removes every copy of value and leaves the list unchanged when it is absent.
template <typename T>
void erase_value(std::vector<T>& list, const T& value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

CPaintManager::CPaintManager() = default;

// The manager leaves the process list first, so FilterMessage and SetDpiForAllWindows stop
// reaching it while the rest is torn down.
CPaintManager::~CPaintManager() {
  erase_value(process().managers, this);
  // Controls waiting for the clean-up message go with the window.
  for (CControl* c : delayedCleanup_) delete c;
  delayedCleanup_.clear();
  DropOffscreen();
  if (toolTip_) DestroyWindow(toolTip_);
  // paintDc_ was taken with GetDC in Init and must be released against the same window.
  if (paintDc_ && window_) ReleaseDC(window_, paintDc_);
}

void CPaintManager::SetInstance(HINSTANCE instance) { process().instance = instance; }
HINSTANCE CPaintManager::GetInstance() { return process().instance; }
void CPaintManager::SetSkinArchive(const void* bytes, size_t size, const std::wstring& password) {
  VelUI::SetSkinArchive(bytes, size, password);
}
int CPaintManager::GetSharedDpi() { return process().sharedDpi; }
const std::vector<CPaintManager*>& CPaintManager::AllManagers() { return process().managers; }

// Applies the DPI to every registered manager, then records it so that a later AttachRoot on an
// autoDpi manager starts from it.
void CPaintManager::SetDpiForAllWindows(int dpi) {
  for (CPaintManager* m : process().managers) m->SetWindowDpi(dpi);
  process().sharedDpi = dpi;
}

// Clears only this window's resource tables; shared fonts, lists and styles stay. The old window's
// DC is released before the new one is taken, and registration is skipped when the manager is
// already listed, so calling Init twice keeps a single entry.
void CPaintManager::Init(HWND window, const std::wstring& name) {
  images_.Clear();
  fonts_.clear();
  defaultLists_.clear();
  styles_.clear();
  name_ = name;
  if (paintDc_ && window_) ReleaseDC(window_, paintDc_);
  window_ = window;
  paintDc_ = window ? GetDC(window) : nullptr;
  if (std::find(process().managers.begin(), process().managers.end(), this) == process().managers.end())
    process().managers.push_back(this);
}

// Resets focus, hover, tab and queued-notification state for the new tree. The old root is not
// deleted here: it goes to AddDelayedCleanup and is freed only when the posted clean-up message is
// handled.
bool CPaintManager::AttachRoot(CControl* root) {
  tabStops_.clear();
  lastTabIndex_ = -1;
  asyncNotify_.clear();
  // Runs before the old root is detached, so the old focus still receives its kill-focus event and
  // notification.
  SetFocus(nullptr);
  click_ = hover_ = key_ = toolTipControl_ = nullptr;
  if (root_) {
    postPaint_.clear();
    AddDelayedCleanup(root_);
  }
  // With autoDpi, the new tree starts at the DPI last applied to all windows.
  if (autoDpi_) SetWindowDpi(process().sharedDpi);
  root_ = root;
  firstLayout_ = true;
  updateNeeded_ = true;
  // A null root leaves the window empty; OnPaint then only fills it black.
  if (!root) return false;
  InitControls(root, nullptr);
  return true;
}

// Binds the control and its subtree to this manager, then registers every name in that subtree for
// FindControl(name).
void CPaintManager::InitControls(CControl* control, CControl* parent) {
  if (!control) return;
  control->SetManager(this, parent, true);
  control->FindControl(register_name, &names_, kFindMeFirst | kFindUpdateTest);
}

// Drops every pointer to control held in the manager's fields, lists, timers and name map. It must
// run before the control is freed, or hover, focus, timers or a queued notification would point at
// freed memory.
void CPaintManager::ReapObjects(CControl* control) {
  if (!control) return;
  if (control == hover_) hover_ = nullptr;
  if (control == click_) click_ = nullptr;
  if (control == key_) key_ = nullptr;
  if (control == focus_) focus_ = nullptr;
  if (control == toolTipControl_) {
    HideToolTip();
    toolTipControl_ = nullptr;
  }
  KillTimers(control);
  erase_value(tabStops_, control);
  erase_value(focusViews_, control);
  erase_value(postPaint_, control);
  // erase returns the next iterator, so the loop advances only when nothing was erased. This
  // removes every name that maps to this control, not just one.
  for (auto it = names_.begin(); it != names_.end();) it = it->second == control ? names_.erase(it) : std::next(it);
  // A queued notification must never reach a freed sender.
  asyncNotify_.erase(std::remove_if(asyncNotify_.begin(), asyncNotify_.end(),
                                    [control](const NotifyEvent& n) { return n.sender == control; }),
                     asyncNotify_.end());
  if (control == root_) root_ = nullptr;
}

// Detaches the control and queues it for deletion. Only one clean-up message is in flight at a
// time: asyncPosted_ stays set until ProcessCleanup runs. Without a window nothing is posted, and
// the control waits in the queue until the destructor.
void CPaintManager::AddDelayedCleanup(CControl* control) {
  if (!control) return;
  control->SetManager(this, nullptr, false);
  delayedCleanup_.push_back(control);
  if (!asyncPosted_ && window_) {
    asyncPosted_ = true;
    PostMessageW(window_, kMsgCleanup, 0, 0);
  }
}

// Handles the clean-up message. The queue is swapped out first, so a destructor that queues more
// controls adds them to a fresh list instead of invalidating this loop.
void CPaintManager::ProcessCleanup() {
  std::vector<CControl*> doomed;
  doomed.swap(delayedCleanup_);
  for (CControl* c : doomed) delete c;
  // Reset before draining. An async notification sent during delivery is pushed onto the same
  // queue, and the while loop delivers it in this pass.
  asyncPosted_ = false;
  while (!asyncNotify_.empty()) {
    NotifyEvent msg = asyncNotify_.front();
    asyncNotify_.pop_front();
    DeliverNotification(msg);
  }
}

// The Add methods ignore an entry already present, so one Remove call fully unregisters it.
void CPaintManager::AddNotifier(INotify* n) {
  if (std::find(notifiers_.begin(), notifiers_.end(), n) == notifiers_.end()) notifiers_.push_back(n);
}
void CPaintManager::RemoveNotifier(INotify* n) { erase_value(notifiers_, n); }
void CPaintManager::AddPreMessageFilter(IMessageFilter* f) {
  if (std::find(preFilters_.begin(), preFilters_.end(), f) == preFilters_.end()) preFilters_.push_back(f);
}
void CPaintManager::RemovePreMessageFilter(IMessageFilter* f) { erase_value(preFilters_, f); }
void CPaintManager::AddMessageFilter(IMessageFilter* f) {
  if (std::find(filters_.begin(), filters_.end(), f) == filters_.end()) filters_.push_back(f);
}
void CPaintManager::RemoveMessageFilter(IMessageFilter* f) { erase_value(filters_, f); }

// Delivery goes first to the sender's own listeners, then to the registered notifiers. Both lists
// are copied so a handler can change them mid-delivery. A notifier removed by an earlier handler
// is skipped because it is no longer found in notifiers_.
void CPaintManager::DeliverNotification(NotifyEvent& msg) {
  if (msg.sender) {
    const std::vector<CControl::NotifyListener> listeners = msg.sender->OnNotifyListeners;
    for (const auto& listener : listeners) listener(msg);
  }
  // A notifier may remove itself (or another) while being told.
  const std::vector<INotify*> notifiers = notifiers_;
  for (INotify* n : notifiers)
    if (std::find(notifiers_.begin(), notifiers_.end(), n) != notifiers_.end()) n->Notify(msg);
}

// Stamps the last mouse position and the tick count. Synchronous messages are delivered at once.
// Async ones wait in asyncNotify_ until the clean-up message, so they arrive after the current
// window message has returned; that message is shared with delayed deletion.
void CPaintManager::SendNotification(NotifyEvent& msg, bool async) {
  msg.mouse = lastMouse_;
  msg.timestamp = GetTickCount();
  if (usingVirtualWnd_ && msg.sender) msg.virtualWnd = msg.sender->GetVirtualWnd();
  if (!async) {
    DeliverNotification(msg);
    return;
  }
  asyncNotify_.push_back(msg);
  if (!asyncPosted_ && window_) {
    asyncPosted_ = true;
    PostMessageW(window_, kMsgCleanup, 0, 0);
  }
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

// The old focus is told first, with focus_ already cleared, so its handlers see no focused
// control. The new control is rejected if it is null, belongs to another manager, or is hidden or
// disabled, and that leaves nothing focused. Moving focus between A and B inside one focus view V
// sends neither killfocusview nor setfocusview, because contains(V, A) and contains(V, B) are both
// true.
void CPaintManager::SetFocus(CControl* control) {
  if (control == focus_) return;
  // Gives the window keyboard focus so key input reaches this manager for the control.
  if (window_ && control && ::GetFocus() != window_) ::SetFocus(window_);
  CControl* old = focus_;
  if (old) {
    focus_ = nullptr;
    SendEvent(old, kEventKillFocus);
    // killfocus carries the control about to gain focus (possibly null) in wParam.
    SendNotification(old, L"killfocus", reinterpret_cast<WPARAM>(control));
    for (CControl* view : focusViews_)
      if (contains(view, old) && !contains(view, control)) SendNotification(view, L"killfocusview");
  }
  if (!control || control->GetManager() != this || !control->IsVisible() || !control->IsEnabled()) return;
  SendEvent(control, kEventSetFocus);
  SendNotification(control, L"setfocus");
  focus_ = control;
  for (CControl* view : focusViews_)
    if (contains(view, control) && !contains(view, old)) SendNotification(view, L"setfocusview");
}

void CPaintManager::AddTabStop(CControl* control) {
  if (control && std::find(tabStops_.begin(), tabStops_.end(), control) == tabStops_.end())
    tabStops_.push_back(control);
}

void CPaintManager::AddFocusView(CControl* container) {
  if (container && std::find(focusViews_.begin(), focusViews_.end(), container) == focusViews_.end())
    focusViews_.push_back(container);
}

static CControl* collect_tab_stop(CControl* control, void* data) {
  if (control->GetControlFlags() & kFlagTabStop) static_cast<std::vector<CControl*>*>(data)->push_back(control);
  return nullptr;
}

// Rebuilds the tab order on every call from the visible, enabled controls flagged as tab stops, in
// tree order; tabStops_ is not used. While a layout is pending, a forward move is deferred through
// focusNeeded_ and a repaint. The order wraps: with stops [A, B, C], forward from C gives A and
// backward from A gives C. A focus outside the list goes to A going forward and to C going back.
// It always returns true, even when normalTab_ is off.
bool CPaintManager::FocusNextTabStop(bool forward) {
  if (!normalTab_) return true;
  if (updateNeeded_ && forward) {
    focusNeeded_ = true;
    Invalidate();
    return true;
  }
  std::vector<CControl*> stops;
  if (root_) root_->FindControl(collect_tab_stop, &stops, kFindVisible | kFindEnabled | kFindMeFirst | kFindUpdateTest);
  CControl* next = nullptr;
  const auto at = std::find(stops.begin(), stops.end(), focus_);
  if (forward) {
    next = (at == stops.end() || at + 1 == stops.end()) ? nullptr : *(at + 1);
    if (!next && !stops.empty()) next = stops.front();
  } else if (at != stops.end() && at != stops.begin()) {
    next = *(at - 1);
  } else if (!stops.empty()) {
    next = stops.back();
  }
  if (next) SetFocus(next);
  focusNeeded_ = false;
  return true;
}

// Returns the control that the hit-test flags pick at pt, or nullptr when there is no root or no
// hit.
CControl* CPaintManager::FindControl(POINT pt) const {
  if (!root_) return nullptr;
  return root_->FindControl(hit_control, &pt, kFindVisible | kFindHitTest | kFindTopFirst);
}

// Looks up names_, which InitControls fills and ReapObjects prunes. Only the first control
// registered under a name is found.
CControl* CPaintManager::FindControl(const std::wstring& name) const {
  const auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

// The size is always stored, but the window is resized, at the DPI scale, only while no root is
// attached.
void CPaintManager::SetInitSize(int cx, int cy) {
  initSize_ = {cx, cy};
  if (!root_ && window_)
    SetWindowPos(window_, nullptr, 0, 0, Scale(cx), Scale(cy), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

SIZE CPaintManager::GetInitSize() const { return initSize_; }

void CPaintManager::SetToolTipColors(DWORD back, DWORD text) {
  toolTipBack_ = back;
  toolTipText_ = text;
}

// Controls added here are painted after the root tree in OnPaint, in the order they were added; a
// control already listed is not added again.
void CPaintManager::SetPostPaint(CControl* control) {
  if (std::find(postPaint_.begin(), postPaint_.end(), control) == postPaint_.end()) postPaint_.push_back(control);
}

// Messages for a manager's window or a child of it go through that manager first.
bool CPaintManager::FilterMessage(const MSG& msg) {
  // The first manager whose window is the message's target, or an ancestor of it, gets the message
  // before dispatch. A true result from it stops the message from being translated and dispatched.
  for (CPaintManager* m : process().managers) {
    const HWND w = m->GetPaintWindow();
    if (!w || (msg.hwnd != w && !IsChild(w, msg.hwnd))) continue;
    LRESULT result = 0;
    if (m->FilterBeforeDispatch(msg.message, msg.wParam, msg.lParam, result)) return true;
  }
  return false;
}

void CPaintManager::RunMessageLoop() {
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on error; testing > 0 ends the loop in both cases.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (FilterMessage(msg)) continue;
    ::TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Frees shared fonts, lists and styles, then shared images, then the resource layer, in that
// order.
void CPaintManager::ShutdownUi() {
  ReleaseSharedResources();
  CImageCache::ReleaseSharedImages();
  ShutdownResources();
}

}  // namespace VelUI
