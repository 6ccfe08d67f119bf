// control.cpp - CControl: state, geometry and its scaling, positioning, lookup, events.
#include "control.h"

#include "dpiscale.h"
#include "layoutmath.h"
#include "paintmanager.h"
#include "rectconv.h"

namespace VelUI {

namespace {

// Listeners may add or remove listeners while they run: iterate over a copy.
template <typename List, typename... Args>
bool run_listeners(const List& listeners, Args&&... args) {
  // A null listener is skipped. The first listener that returns false stops the rest and makes the
  // result false.
  const List copy = listeners;
  for (const auto& listener : copy)
    if (listener && !listener(args...)) return false;
  return true;
}

// The area of rc that shows through every ancestor; false when an ancestor hides it all.
bool clip_to_ancestors(const CControl* control, RECT& rc) {
  // Walks every ancestor up to the root. A hidden ancestor, or one whose rectangle misses rc,
  // makes the result false, and rc is left clipped to what survives.
  for (const CControl* p = control->GetParent(); p; p = p->GetParent()) {
    if (!p->IsVisible()) return false;
    if (!IntersectRect(&rc, &rc, &p->GetPosRef())) return false;
  }
  return !IsRectEmpty(&rc);
}

std::wstring replace_all(std::wstring text, const std::wstring& from, const std::wstring& to) {
  // The search resumes after the inserted text, so a replacement is never rescanned. Example:
  // "a{\n}b" becomes "a\r\nb".
  for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

}  // namespace

CControl::CControl() = default;

CControl::~CControl() {
  // The manager forgets this control before anything else can reach it.
  if (manager_) manager_->ReapObjects(this);
}

std::wstring CControl::GetName() const { return name_; }
void CControl::SetName(const std::wstring& name) { name_ = name; }
const wchar_t* CControl::GetClass() const { return L"Control"; }
// The base answers only to "Control" and returns null for any other name.
void* CControl::GetInterfaceByName(const std::wstring& name) { return name == L"Control" ? this : nullptr; }
UINT CControl::GetControlFlags() const { return 0; }
// Succeeds only when the control is both effectively visible and enabled.
bool CControl::Activate() { return IsVisible() && IsEnabled(); }
CPaintManager* CControl::GetManager() const { return manager_; }

// Init runs only when init is set and there is a parent, so a control given no parent is not
// initialised here.
void CControl::SetManager(CPaintManager* manager, CControl* parent, bool init) {
  manager_ = manager;
  parent_ = parent;
  if (init && parent_) Init();
}

CControl* CControl::GetParent() const { return parent_; }

// No resource text table is loaded by this toolkit: a resource key reads as itself.
std::wstring CControl::GetText() const { return text_; }

void CControl::SetText(const std::wstring& text) {
  // The comparison uses the converted text, so setting the same text again causes no repaint.
  const std::wstring value = replace_all(text, L"{\\n}", L"\r\n");
  if (value == text_) return;
  text_ = value;
  Invalidate();
}

bool CControl::IsResourceText() const { return resourceText_; }
void CControl::SetResourceText(bool resource) {
  if (resourceText_ == resource) return;
  resourceText_ = resource;
  Invalidate();
}

bool CControl::IsDragEnabled() const { return dragEnabled_; }
void CControl::SetDragEnable(bool enable) { dragEnabled_ = enable; }
bool CControl::IsDropEnabled() const { return dropEnabled_; }
void CControl::SetDropEnable(bool enable) { dropEnabled_ = enable; }

// A drag event goes to the nearest control, up the parent chain, that accepts drops. If none does,
// the event is dropped. The four handlers below follow the same rule.
void CControl::OnDragEnter(WPARAM wParam, LPARAM lParam) {
  if (dropEnabled_)
    Notify(L"dragenter", wParam, lParam);
  else if (parent_)
    parent_->OnDragEnter(wParam, lParam);
}

void CControl::OnDragOver(WPARAM wParam, LPARAM lParam) {
  if (dropEnabled_)
    Notify(L"dragover", wParam, lParam);
  else if (parent_)
    parent_->OnDragOver(wParam, lParam);
}

void CControl::OnDragLeave(WPARAM wParam, LPARAM lParam) {
  if (dropEnabled_)
    Notify(L"dragleave", wParam, lParam);
  else if (parent_)
    parent_->OnDragLeave(wParam, lParam);
}

void CControl::OnDragEnd(WPARAM wParam, LPARAM lParam) {
  if (dropEnabled_)
    Notify(L"dragend", wParam, lParam);
  else if (parent_)
    parent_->OnDragEnd(wParam, lParam);
}

void CControl::OnDrop(WPARAM wParam, LPARAM lParam) {
  if (dropEnabled_)
    Notify(L"drop", wParam, lParam);
  else if (parent_)
    parent_->OnDrop(wParam, lParam);
}

// The item rectangle offset by the parent's top-left corner. Without a parent, it is the same as
// the item rectangle.
RECT CControl::GetRelativePos() const {
  RECT rc = item_;
  if (parent_) {
    const RECT& p = parent_->GetPosRef();
    OffsetRect(&rc, -p.left, -p.top);
  }
  return rc;
}

RECT CControl::GetPos() const { return item_; }
const RECT& CControl::GetPosRef() const { return item_; }
// In the base it equals the item rectangle, with no padding or border removed.
RECT CControl::GetClientPos() const { return item_; }

// An inverted rectangle collapses to zero size: left 10 with right 5 gives right 10.
void CControl::SetPos(RECT rc, bool invalidate) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  RECT old = item_;
  // On the first placement the old rectangle is empty, so only the new area is repainted.
  if (IsRectEmpty(&old)) old = rc;
  item_ = rc;
  // Without a manager the rectangle is only stored: there is no centring, no size listeners and no
  // repaint, and updateNeeded_ keeps its value.
  if (!manager_) return;
  // Centring looks at the parent's whole rectangle, whatever the container computed.
  if (!box_.isFloat && parent_ && (box_.horzCenter || box_.vertCenter))
    item_ = ToRect(CentreInParent(ToUiRect(item_), ToUiRect(parent_->GetPosRef()), box_.horzCenter, box_.vertCenter));
  // The guard keeps a size listener that calls SetPos again from running the listeners a second
  // time.
  if (!setPosGuard_) {
    setPosGuard_ = true;
    run_listeners(OnSizeListeners, this);
    setPosGuard_ = false;
  }
  updateNeeded_ = false;
  if (!invalidate || !IsVisible()) return;
  RECT area;
  // The union covers both the area left behind and the newly covered area.
  UnionRect(&area, &old, &item_);
  if (clip_to_ancestors(this, area)) manager_->Invalidate(area);
}

// Unlike SetPos, Move does not clamp, does not centre, runs no size listeners and leaves
// updateNeeded_ alone.
void CControl::Move(SIZE offset, bool invalidate) {
  const RECT old = item_;
  OffsetRect(&item_, offset.cx, offset.cy);
  if (!invalidate || !manager_ || !IsVisible()) return;
  RECT area;
  UnionRect(&area, &old, &item_);
  if (clip_to_ancestors(this, area)) manager_->Invalidate(area);
}

int CControl::GetWidth() const { return item_.right - item_.left; }
int CControl::GetHeight() const { return item_.bottom - item_.top; }
int CControl::GetX() const { return item_.left; }
int CControl::GetY() const { return item_.top; }

// Without a manager, values are used unscaled.
int CControl::Scale(int value) const { return manager_ ? manager_->Scale(value) : value; }

RECT CControl::ScaleRect(const RECT& rc) const {
  if (!manager_) return rc;
  // Scales the rectangle by the manager's DPI scale as a percentage.
  return ToRect(VelUI::ScaleRect(ToUiRect(rc), manager_->GetDpiScale().Percent()));
}

// Padding is scaled only when dpiPadding is set. The stored value always stays unscaled.
RECT CControl::GetPadding() const { return box_.dpiPadding ? ScaleRect(box_.padding) : box_.padding; }

void CControl::SetPadding(RECT padding) {
  if (EqualRect(&padding, &box_.padding)) return;
  box_.padding = padding;
  RequestParentLayout();
}

// Stored unscaled and scaled on every read, like the sizes below.
SIZE CControl::GetFixedXY() const { return SIZE{Scale(box_.fixedXY.cx), Scale(box_.fixedXY.cy)}; }

void CControl::SetFixedXY(SIZE xy) {
  if (xy.cx == box_.fixedXY.cx && xy.cy == box_.fixedXY.cy) return;
  box_.fixedXY = xy;
  RequestParentLayout();
}

int CControl::GetFixedWidth() const { return Scale(box_.fixedSize.cx); }
void CControl::SetFixedWidth(int cx) {
  // Layout is requested only when Store returns true. The setters below follow the same rule.
  if (ControlBox::Store(box_.fixedSize.cx, cx)) RequestParentLayout();
}
int CControl::GetFixedHeight() const { return Scale(box_.fixedSize.cy); }
void CControl::SetFixedHeight(int cy) {
  if (ControlBox::Store(box_.fixedSize.cy, cy)) RequestParentLayout();
}
int CControl::GetMinWidth() const { return Scale(box_.minSize.cx); }
void CControl::SetMinWidth(int cx) {
  if (ControlBox::Store(box_.minSize.cx, cx)) RequestParentLayout();
}
int CControl::GetMaxWidth() const { return Scale(box_.maxSize.cx); }
void CControl::SetMaxWidth(int cx) {
  if (ControlBox::Store(box_.maxSize.cx, cx)) RequestParentLayout();
}
int CControl::GetMinHeight() const { return Scale(box_.minSize.cy); }
void CControl::SetMinHeight(int cy) {
  if (ControlBox::Store(box_.minSize.cy, cy)) RequestParentLayout();
}
int CControl::GetMaxHeight() const { return Scale(box_.maxSize.cy); }
void CControl::SetMaxHeight(int cy) {
  if (ControlBox::Store(box_.maxSize.cy, cy)) RequestParentLayout();
}

FloatPercent CControl::GetFloatPercent() const { return box_.floatPercent; }
// There is no equality check, so every call requests a parent layout.
void CControl::SetFloatPercent(FloatPercent percent) {
  box_.floatPercent = percent;
  RequestParentLayout();
}
void CControl::SetFloatAlign(UINT align) {
  if (align == box_.floatAlign) return;
  box_.floatAlign = align;
  RequestParentLayout();
}
UINT CControl::GetFloatAlign() const { return box_.floatAlign; }

bool CControl::IsDPIPadding() const { return box_.dpiPadding; }
void CControl::SetDPIPadding(bool dpi) {
  if (dpi == box_.dpiPadding) return;
  box_.dpiPadding = dpi;
  RequestParentLayout();
}
void CControl::SetDPITextPadding(bool dpi) { dpiTextPadding_ = dpi; }
bool CControl::IsDPITextPadding() const { return dpiTextPadding_; }
bool CControl::IsResponseMouseEnterLeave() const { return mouseEnterLeave_; }
void CControl::SetResponseMouseEnterLeave(bool respond) { mouseEnterLeave_ = respond; }
// The switch-resource lists are kept; there is no resource table to switch to.
void CControl::SwitchResource(int) {}
void CControl::SetDragMove(bool enable) { dragMove_ = enable; }
bool CControl::IsDragMove() const { return dragMove_; }

std::wstring CControl::GetToolTip() const { return extras_.toolTip; }
// The marker "<n>" becomes a line break. The conversion is applied when storing, so GetToolTip
// returns the converted text.
void CControl::SetToolTip(const std::wstring& text) { extras_.toolTip = replace_all(text, L"<n>", L"\r\n"); }
void CControl::SetToolTipWidth(int width) { extras_.toolTipWidth = width; }
int CControl::GetToolTipWidth() const { return Scale(extras_.toolTipWidth); }
WORD CControl::GetCursor() const { return cursor_; }
void CControl::SetCursor(WORD cursor) { cursor_ = cursor; }
wchar_t CControl::GetShortcut() const { return extras_.shortcut; }
void CControl::SetShortcut(wchar_t ch) { extras_.shortcut = ch; }
bool CControl::IsContextMenuUsed() const { return menuUsed_; }
void CControl::SetContextMenuUsed(bool used) { menuUsed_ = used; }
std::wstring CControl::GetUserData() const { return extras_.userData; }
void CControl::SetUserData(const std::wstring& text) { extras_.userData = text; }
UINT_PTR CControl::GetTag() const { return extras_.tag; }
void CControl::SetTag(UINT_PTR tag) { extras_.tag = tag; }

// Effective visibility needs both the control's own flag and the flag its container sets.
bool CControl::IsVisible() const { return visible_ && internVisible_; }

// Layout is requested only when effective visibility changes. For example, while internVisible_ is
// false, toggling visible_ requests nothing.
void CControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  const bool was = IsVisible();
  visible_ = visible;
  if (was != IsVisible()) RequestParentLayout();
}

// Changes only the flag: it causes no layout and no repaint.
void CControl::SetInternVisible(bool visible) { internVisible_ = visible; }

bool CControl::IsEnabled() const { return enabled_; }
void CControl::SetEnabled(bool enable) {
  if (enabled_ == enable) return;
  enabled_ = enable;
  Invalidate();
}
bool CControl::IsMouseEnabled() const { return mouseEnabled_; }
void CControl::SetMouseEnabled(bool enable) { mouseEnabled_ = enable; }
bool CControl::IsKeyboardEnabled() const { return keyboardEnabled_; }
void CControl::SetKeyboardEnabled(bool enable) { keyboardEnabled_ = enable; }
bool CControl::IsFocused() const { return focused_; }
// Focus goes through the manager. focused_ changes only when the resulting kEventSetFocus or
// kEventKillFocus reaches HandleEvent.
void CControl::SetFocus() {
  if (manager_) manager_->SetFocus(this);
}
bool CControl::IsFloat() const { return box_.isFloat; }
void CControl::SetFloat(bool isFloat) {
  if (box_.isFloat == isFloat) return;
  box_.isFloat = isFloat;
  RequestParentLayout();
}
bool CControl::IsDynamic() const { return dynamic_; }
void CControl::SetDynamic(bool dynamic) { dynamic_ = dynamic; }
bool CControl::IsOwnVisible() const { return visible_; }

CControl* CControl::FindControl(FindControlProc proc, void* data, UINT flags) {
  if ((flags & kFindVisible) && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) && !IsEnabled()) return nullptr;
  // With kFindHitTest, data must point to a POINT in client coordinates.
  if ((flags & kFindHitTest) && !PtInRect(&item_, *static_cast<const POINT*>(data))) return nullptr;
  return proc(this, data);
}

// OnInit runs before the init listeners, so a tab stop is already registered when they run.
void CControl::Init() {
  OnInit();
  run_listeners(OnInitListeners, this);
}

void CControl::OnInit() {
  if (manager_ && tabSupported_) manager_->AddTabStop(this);
}

void CControl::Event(UiEvent& event) {
  // An event listener returning false keeps HandleEvent from seeing the event.
  if (!run_listeners(OnEventListeners, event)) return;
  HandleEvent(event);
}

// The drag-move states: the flag each sets and the notification it sends.
static bool drag_move_event(const UiEvent& event, bool& moving, const wchar_t*& type) {
  switch (event.type) {
    case kEventDragMoveBegin:
      moving = true;
      type = L"dragmovebegin";
      return true;
    case kEventDragMoving:
      moving = true;
      type = L"dragmoving";
      return true;
    case kEventDragMoveEnd:
      moving = false;
      type = L"dragmoveend";
      return true;
    default:
      return false;
  }
}

// Drag-move events are consumed here even when drag-move is off; they never bubble.
void CControl::HandleEvent(UiEvent& event) {
  bool moving = false;
  const wchar_t* moveType = nullptr;
  if (drag_move_event(event, moving, moveType)) {
    if (dragMove_) {
      dragMoving_ = moving;
      Notify(moveType);
    }
    return;
  }
  switch (event.type) {
    case kEventContextMenu:
      // With no context menu in use, the event bubbles to the parent instead.
      if (!menuUsed_) break;
      Notify(L"menu", event.wParam, event.lParam);
      return;
    case kEventBeginDrag:
      if (dragEnabled_) Notify(L"begindrag");
      return;
    case kEventMouseEnter:
    case kEventMouseLeave:
      // Enter and leave are consumed whether or not they are acted on.
      if (IsEnabled() && mouseEnterLeave_) {
        Invalidate();
        Notify(event.type == kEventMouseEnter ? L"mouseenter" : L"mouseleave");
      }
      return;
    case kEventMouseHover:
      Notify(L"mousehover");
      break;
    case kEventMouseMove:
      Notify(L"mousemove");
      break;
    case kEventScrollWheel:
      Notify(L"mousewheel", event.wParam, event.lParam);
      break;
    case kEventChar:
      Notify(L"char", event.key, event.lParam);
      return;
    case kEventKeyDown:
      Notify(L"keydown", event.key, event.lParam);
      return;
    case kEventKillFocus:
    case kEventSetFocus:
      // Set focus and kill focus only change the flag and repaint; neither sends a notification.
      focused_ = event.type == kEventSetFocus;
      Invalidate();
      return;
    case kEventSetCursor:
      ::SetCursor(LoadCursorW(nullptr, cursor_ ? MAKEINTRESOURCEW(cursor_) : IDC_ARROW));
      return;
    case kEventTimer:
      Notify(L"timer", event.wParam, event.lParam);
      return;
    default:
      break;
  }
  // Hover, move, wheel and everything unhandled bubble up.
  if (parent_) parent_->HandleEvent(event);
}

// The base ignores the available size and asks for its fixed size, already scaled.
SIZE CControl::MeasureSize(SIZE) { return GetFixedSize(); }
SIZE CControl::GetFixedSize() const { return SIZE{GetFixedWidth(), GetFixedHeight()}; }

// Fails without a manager. Timers are registered with the manager against this control.
bool CControl::SetTimer(UINT id, UINT elapse) { return manager_ && manager_->SetTimer(this, id, elapse); }
bool CControl::KillTimer(UINT id) { return manager_ && manager_->KillTimer(this, id); }

void CControl::Invalidate() {
  if (!manager_ || !IsVisible()) return;
  RECT rc = item_;
  // Only the part of the rectangle that shows through every ancestor is repainted.
  if (clip_to_ancestors(this, rc)) manager_->Invalidate(rc);
}

void CControl::RequestLayout() {
  // A hidden control neither marks itself for update nor asks the manager for layout.
  if (!IsVisible()) return;
  updateNeeded_ = true;
  Invalidate();
  if (manager_) manager_->RequestLayout();
}

void CControl::RequestParentLayout() {
  // The parent is relaid out. A control without a parent asks for its own layout, and the manager
  // is asked as well in either case.
  if (parent_)
    parent_->RequestLayout();
  else
    RequestLayout();
  if (manager_) manager_->RequestLayout();
}

void CControl::AddCustomAttribute(const std::wstring& name, const std::wstring& value) {
  // A repeated name overwrites the earlier value.
  extras_.customAttributes[name] = value;
}

std::wstring CControl::GetCustomAttribute(const std::wstring& name) const {
  const auto it = extras_.customAttributes.find(name);
  // A missing name reads as an empty string, the same as an attribute set to empty.
  return it == extras_.customAttributes.end() ? std::wstring() : it->second;
}

void CControl::Notify(const wchar_t* type, WPARAM wParam, LPARAM lParam) {
  // Without a manager, the notification is dropped.
  if (manager_) manager_->SendNotification(this, type, wParam, lParam);
}

}  // namespace VelUI
