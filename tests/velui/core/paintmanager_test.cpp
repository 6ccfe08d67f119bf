// paintmanager_test.cpp - a window built in code under the display: painting read back from the
// off-screen bitmap, clicks, Tab travel, timers, DPI changes, tooltips and departing controls.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "messagepump.h"
#include "paintmanager.h"
#include "verticallayout.h"

using namespace VelUI;

namespace {

// Records the events it gets; notifies "click" on a release inside, like a button.
class Probe : public CControl {
 public:
  // The flag depends only on the constructor argument, so a default-constructed Probe is never a
  // Tab stop while the fixture's three rows always are.
  explicit Probe(bool tabStop = false) : tabStop_(tabStop) {}
  UINT GetControlFlags() const override { return tabStop_ ? static_cast<UINT>(kFlagTabStop) : 0u; }
  void HandleEvent(UiEvent& e) override {
    // Each event type is stored before the base class sees it, so the list keeps arrival order,
    // for example focus, then press, then release.
    events.push_back(e.type);
    // "click" is sent only when the release point lies inside item_, so a release outside the
    // control notifies nothing.
    if (e.type == kEventButtonUp && PtInRect(&item_, e.mouse)) Notify(L"click");
    CControl::HandleEvent(e);
  }
  // Counts every call: a shortcut that reaches a control at all is what is tested.
  bool Activate() override {
    ++activations;
    return CControl::Activate();
  }
  std::vector<UiEventType> events;
  int activations = 0;

 private:
  bool tabStop_;
};

// Keeps the type, sender and both parameters of each notification in the order they arrive, so
// tests can count them or check their parameters afterwards.
class Recorder : public INotify {
 public:
  void Notify(NotifyEvent& msg) override { seen.push_back({msg.type, msg.sender, msg.wParam, msg.lParam}); }
  struct Seen {
    std::wstring type;
    CControl* sender;
    WPARAM wParam;
    LPARAM lParam;
  };
  int Count(const wchar_t* type, CControl* sender = nullptr) const {
    int n = 0;
    // A null sender matches every sender, so Count(L"late") counts "late" from any control; the
    // bool adds as 0 or 1.
    for (const Seen& s : seen) n += s.type == type && (!sender || s.sender == sender);
    return n;
  }
  std::vector<Seen> seen;
};

LRESULT CALLBACK test_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Until SetUp stores the manager in GWLP_USERDATA this is null, so messages sent during
  // CreateWindowExW go straight to DefWindowProcW.
  auto* pm = reinterpret_cast<CPaintManager*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == kMsgDpiChanged) {
    // Both parameters are stored as window properties before the manager handles the message; the
    // DPI test reads them back as 100 and 150 after the move from 96 to 144 DPI.
    SetPropW(hwnd, L"dpiOld", reinterpret_cast<HANDLE>(wParam));
    SetPropW(hwnd, L"dpiNew", reinterpret_cast<HANDLE>(lParam));
  }
  LRESULT result = 0;
  // The manager decides through its return value whether its result is final; anything it does not
  // claim gets default processing.
  if (pm && pm->HandleWindowMessage(msg, wParam, lParam, result)) return result;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A 200 × 120 window: a red root with three 30-pixel rows (green, blue, and a stretching grey).
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = test_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelUiPaintTest";
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The return value is not checked, so every test after the first uses the class that is
    // already registered.
    RegisterClassW(&wc);
    // WS_POPUP has no frame, so the client area is the full 200 × 120 and offscreen pixel
    // coordinates match client coordinates.
    hwnd_ = CreateWindowExW(0, L"VelUiPaintTest", L"paint", WS_POPUP | WS_VISIBLE, 100, 100, 200, 120, nullptr,
                            nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(hwnd_);
    // The pointer is stored before Init, so test_proc forwards messages to the manager from then
    // on.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&pm_));
    pm_.Init(hwnd_);
    root_ = new CVerticalLayout;
    root_->SetBkColor(0xFFFF0000);
    for (Probe* p : {first_, second_, third_}) {
      // Every row is fixed at 30, so the rows cover y 0–30, 30–60 and 60–90, and the red root
      // shows from 90 to 120.
      p->SetFixedHeight(30);
      p->SetTabSupported(true);
      root_->Add(p);
    }
    first_->SetBkColor(0xFF00FF00);
    second_->SetBkColor(0xFF0000FF);
    third_->SetBkColor(0xFF808080);
    third_->SetName(L"third");
    // The recorder is registered before AttachRoot so that the "windowinit" notification is
    // caught.
    pm_.AddNotifier(&recorder_);
    ASSERT_TRUE(pm_.AttachRoot(root_));
    UpdateWindow(hwnd_);
    Pump(50);
  }
  void TearDown() override {
    // The notifier goes first, so nothing sent while the window is destroyed reaches recorder_.
    pm_.RemoveNotifier(&recorder_);
    DestroyWindow(hwnd_);
    Pump(20);
  }
  uint32_t Pixel(int x, int y) const {
    const uint32_t* bits = pm_.GetOffscreenBits();
    // Rows are read with the bitmap's own width and the alpha byte is masked off, so 0xFF00FF00
    // reads as 0x00FF00; with no bitmap it returns a value above 0xFFFFFF, which no expected
    // colour equals.
    return bits ? bits[y * pm_.GetOffscreenSize().cx + x] & 0xFFFFFF : 0xDEADBEEF;
  }
  void Click(int x, int y) {
    // Both presses are posted, not sent, so they go through the queue in order and Pump delivers
    // them.
    PostMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump(50);
  }
  void Tab(bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // Shift is set in the thread's keyboard state so it reads as held while FilterMessage handles
    // the hand-built Tab, then it is cleared so later steps start without Shift.
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG msg = {hwnd_, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(CPaintManager::FilterMessage(msg));
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
  }

  HWND hwnd_ = nullptr;
  CPaintManager pm_;
  CVerticalLayout* root_ = nullptr;
  Probe* first_ = new Probe(true);
  Probe* second_ = new Probe(true);
  Probe* third_ = new Probe(true);
  Recorder recorder_;
};

}  // namespace

TEST_F(Window, TheTreePaintsIntoTheOffscreenBitmap) {
  EXPECT_EQ(recorder_.Count(L"windowinit", root_), 1);
  // Sampled at x 10: y 10, 40 and 70 fall in the three rows and y 110 falls below them.
  EXPECT_EQ(Pixel(10, 10), 0x00FF00u);
  EXPECT_EQ(Pixel(10, 40), 0x0000FFu);
  EXPECT_EQ(Pixel(10, 70), 0x808080u);
  EXPECT_EQ(Pixel(10, 110), 0xFF0000u) << "the root shows below the rows";
  EXPECT_GE(recorder_.Count(L"windowsize", root_), 1) << "arrives later, through the queue";
  const RECT second = second_->GetPos();
  EXPECT_EQ(second.top, 30);
  EXPECT_EQ(second.bottom, 60);
}

TEST_F(Window, AClickReachesTheControlAsEventsAndANotification) {
  // y 45 lies in the second row, which covers 30 to 60.
  Click(50, 45);
  const std::vector<UiEventType> want = {kEventSetFocus, kEventButtonDown, kEventButtonUp};
  std::vector<UiEventType> got;
  // Other event types the probe records are dropped, so only the order of focus, press and release
  // is compared.
  for (UiEventType t : second_->events)
    if (t == kEventSetFocus || t == kEventButtonDown || t == kEventButtonUp) got.push_back(t);
  EXPECT_EQ(got, want);
  EXPECT_EQ(recorder_.Count(L"click", second_), 1);
  EXPECT_EQ(recorder_.Count(L"click", first_), 0);
  EXPECT_EQ(pm_.GetFocus(), second_);
  EXPECT_EQ(pm_.GetPressed(), nullptr);
}

TEST_F(Window, TabTravelsAlongTheTabStopsAndShiftTabBack) {
  // Starting with no focus, Tab reaches first_, wraps from third_ back to first_, and then
  // Shift+Tab from first_ wraps back to third_.
  const std::vector<std::pair<bool, Probe*>> steps = {
      {false, first_}, {false, second_}, {false, third_}, {false, first_}, {true, third_}, {true, second_}};
  for (const auto& step : steps) {
    const int told = recorder_.Count(L"setfocus", step.second);
    Tab(step.first);
    EXPECT_EQ(pm_.GetFocus(), step.second);
    EXPECT_EQ(recorder_.Count(L"setfocus", step.second), told + 1) << "the control is told it has the focus";
  }
  // With third_ hidden, Tab from second_ must wrap to first_.
  third_->SetVisible(false);
  Pump(20);
  pm_.SetFocus(second_);
  Tab(false);
  EXPECT_EQ(pm_.GetFocus(), first_) << "a hidden control is skipped";
}

// Alt+K with a shown control holding the access key K and, searched before it, another one in
// the state of the case: only a shown, enabled control whose ancestors are shown and enabled
// takes it.
TEST_F(Window, AnAccessKeyReachesOnlyAShownEnabledControl) {
  enum class State { kShown, kHidden, kHiddenParent, kDisabled, kDisabledParent };
  const struct {
    const char* name;
    State state;
    bool otherTakesIt;
  } cases[] = {
      {"shown", State::kShown, true},           {"hidden", State::kHidden, false},
      {"hidden parent", State::kHiddenParent, false}, {"disabled", State::kDisabled, false},
      {"disabled parent", State::kDisabledParent, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case builds fresh controls and removes them at the end, so each case starts from the
    // three rows alone.
    auto* shown = new Probe;
    auto* other = new Probe;
    auto* box = new CVerticalLayout;
    // The keys are 'K' and 'k' and the message carries 'k', so in the cases where the shown
    // control takes the key, the match ignores case.
    shown->SetShortcut(L'K');
    other->SetShortcut(L'k');
    root_->Add(shown);
    root_->Add(box);  // the last child is searched first
    box->Add(other);
    if (c.state == State::kHidden) other->SetVisible(false);
    if (c.state == State::kHiddenParent) box->SetVisible(false);
    if (c.state == State::kDisabled) other->SetEnabled(false);
    if (c.state == State::kDisabledParent) box->SetEnabled(false);
    Pump(20);
    // Focus starts on first_, so the later focus check shows that the shortcut moved the focus.
    pm_.SetFocus(first_);
    MSG msg = {hwnd_, WM_SYSCHAR, L'k', 0, 0, {}};
    EXPECT_TRUE(CPaintManager::FilterMessage(msg));
    // Only in the "shown" case does other, which is searched first, take the key; in every other
    // case it is passed over for shown.
    Probe* taker = c.otherTakesIt ? other : shown;
    Probe* passed = c.otherTakesIt ? shown : other;
    EXPECT_EQ(taker->activations, 1);
    EXPECT_EQ(passed->activations, 0);
    EXPECT_EQ(pm_.GetFocus(), taker);
    root_->Remove(box);
    root_->Remove(shown);
    Pump(20);
  }
}

TEST_F(Window, TimersNotifyTheirControlUntilKilled) {
  // Timer id 7 ticks every 15; asking again for the same id on the same control fails, but the
  // same id on another control is accepted.
  ASSERT_TRUE(second_->SetTimer(7, 15));
  EXPECT_FALSE(second_->SetTimer(7, 15)) << "already running";
  ASSERT_TRUE(third_->SetTimer(7, 15)) << "same id, other control";
  Pump(120);
  EXPECT_GE(recorder_.Count(L"timer", second_), 2);
  for (const Recorder::Seen& s : recorder_.seen) {
    if (s.type == L"timer") {
      // Timer notices from both controls carry the timer id in wParam.
      EXPECT_EQ(s.wParam, 7u);
    }
  }
  ASSERT_TRUE(second_->KillTimer(7));
  EXPECT_FALSE(second_->KillTimer(7));
  // This pump drains ticks that were already queued, so the count taken next is stable.
  Pump(30);
  const int before = recorder_.Count(L"timer", second_);
  Pump(120);
  EXPECT_EQ(recorder_.Count(L"timer", second_), before);
  EXPECT_TRUE(second_->SetTimer(7, 15)) << "a killed timer is armed again";
}

TEST_F(Window, ADpiChangeResizesRelaysOutAndTells) {
  // Going from 96 to 144 scales everything by 1.5: the window goes from 200 × 120 to 300 × 180 and
  // the rows from 30 to 45, so y 50 falls in the second row, which covers 45 to 90.
  CPaintManager::SetDpiForAllWindows(144);
  Pump(80);
  RECT rc = {};
  GetWindowRect(hwnd_, &rc);
  EXPECT_EQ(rc.right - rc.left, 300);
  EXPECT_EQ(rc.bottom - rc.top, 180);
  EXPECT_EQ(recorder_.Count(L"dpichanged", root_), 1);
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetPropW(hwnd_, L"dpiOld")), 100u);
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetPropW(hwnd_, L"dpiNew")), 150u);
  EXPECT_EQ(second_->GetPos().top, 45) << "rows of 30 become 45";
  EXPECT_EQ(Pixel(10, 50), 0x0000FFu);
  CPaintManager::SetDpiForAllWindows(96);
  Pump(50);
  EXPECT_EQ(second_->GetPos().top, 30);
}

TEST_F(Window, ATooltipShowsOnHover) {
  second_->SetToolTip(L"second row");
  // SendMessageW runs the move and hover through the window procedure synchronously, without
  // faking real mouse input.
  SendMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(50, 45));
  SendMessageW(hwnd_, WM_MOUSEHOVER, 0, MAKELPARAM(50, 45));
  Pump(50);
  ASSERT_TRUE(pm_.GetToolTipWindow());
  EXPECT_TRUE(IsWindowVisible(pm_.GetToolTipWindow()));
  wchar_t text[64] = {};
  TOOLINFOW ti = {};
  ti.cbSize = sizeof ti;
  ti.hwnd = hwnd_;
  // The tool looked up is the one whose id is the window handle; 64 is the size of the text
  // buffer.
  ti.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  ti.lpszText = text;
  SendMessageW(pm_.GetToolTipWindow(), TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(text, L"second row");
  SendMessageW(hwnd_, WM_MOUSELEAVE, 0, 0);
  Pump(20);
  EXPECT_FALSE(IsWindowVisible(pm_.GetToolTipWindow()));
}

TEST_F(Window, AControlRemovedWhilePressedAndFocusedGetsNothingMore) {
  // The move comes before the press so the manager sets the hover too; y 75 lies in the third row,
  // which covers 60 to 90.
  PostMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(50, 75));
  PostMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 75));
  Pump(30);
  ASSERT_EQ(pm_.GetPressed(), third_);
  ASSERT_TRUE(third_->SetTimer(1, 10));
  // Sent with the last argument true, this notice is the queued one that the last check expects
  // never to arrive.
  pm_.SendNotification(third_, L"late", 0, 0, true);
  root_->Remove(third_);  // destroyed later, through the clean-up message
  EXPECT_EQ(pm_.GetPressed(), nullptr);
  EXPECT_EQ(pm_.GetFocus(), nullptr);
  EXPECT_EQ(pm_.GetHover(), nullptr);
  EXPECT_EQ(pm_.FindControl(L"third"), nullptr);
  // The release and a timer tick arrive after removal, when nothing may reach third_ any more.
  PostMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(50, 75));
  Pump(60);
  EXPECT_EQ(recorder_.Count(L"late"), 0) << "a queued notification died with its sender";
}

TEST_F(Window, WindowTimerIdsNeverCollide) {
  // The window's timer ids come from a ring of 239 usable ids: once all are taken, the next
  // timer is refused instead of sharing an id with a live one.
  std::vector<std::unique_ptr<Probe>> owners;
  int armed = 0;
  for (int i = 0; i < 245; ++i) {
    owners.push_back(std::make_unique<Probe>());
    // Each probe is bound to pm_ without being added to the tree, so it owns timers but is never
    // laid out.
    owners.back()->SetManager(&pm_, nullptr, false);
    armed += pm_.SetTimer(owners.back().get(), 1, 1000) ? 1 : 0;
  }
  // Of the 245 requests, 239 succeed and 6 are refused.
  EXPECT_EQ(armed, 239);
  EXPECT_FALSE(pm_.SetTimer(second_, 9, 1000));
  pm_.KillTimers(owners.front().get());
  EXPECT_TRUE(pm_.SetTimer(second_, 9, 1000)) << "a freed id is handed out again";
  // Every timer is killed before the vector destroys its owners.
  for (auto& owner : owners) pm_.KillTimers(owner.get());
}
