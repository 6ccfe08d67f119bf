// windowbase_test.cpp - the window base on its own: centring on the owner or the work area, and
// routing an existing window's messages through an object until it lets go or the window ends.
#include "windowbase.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>

#include "windowtest.h"

using namespace VelUI;
using VelUITest::Pump;
using VelUITest::TestWindow;

namespace {

// A 200 by 100 layout, so a centred window's left edge is half of 200 (100) left of a centre, and
// its top is 50 above one.
const wchar_t kSmall[] = LR"(<Window size="200,100"><Control/></Window>)";

// The primary monitor's work area, which the window is centred on when it has no owner to centre
// on.
RECT work_area() {
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

RECT rect_of(HWND hwnd) {
  RECT rc = {};
  GetWindowRect(hwnd, &rc);
  return rc;
}

// Counts one private message and notes its final message.
class Counter : public CWindowBase {
 public:
  // Lies in the WM_APP range, so no system message shares its number.
  static constexpr UINT kPing = WM_APP + 7;
  int pings = 0;
  bool finished = false;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"VelUiCounter"; }
  // Counts the ping, then forwards every message to the base so its default handling still
  // happens.
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kPing) ++pings;
    return CWindowBase::HandleMessage(msg, wParam, lParam);
  }
  void OnFinalMessage(HWND) override { finished = true; }
};

// A window whose procedure is DefWindowProcW and not a CWindowBase, so only Subclass can route its
// messages to an object.
HWND plain_window() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VelUiPlain";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"VelUiPlain", L"plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

TEST(WindowBase, CentresOnItsOwnerOrTheWorkAreaAndStaysInside) {
  const RECT work = work_area();
  // The left edge when centred on the work area: its midpoint less half the 200-pixel width.
  const LONG workX = (work.left + work.right) / 2 - 100;
  // Owner rows: an owner at 100 and 300 wide centres at 250, so the window's left is 150; one at
  // right-20 would put it past the edge, so it is pulled back to right-200; one at right-5 is
  // expected to give the work-area position.
  const struct {
    const char* what;
    LONG ownerX;  // LONG_MIN: no owner
    LONG wantX;
  } cases[] = {
      {"no owner", LONG_MIN, workX},
      {"an owner in view", 100, 100 + 150 - 100},
      {"an owner at the right edge", work.right - 20, work.right - 200},
      {"an owner that hardly shows", work.right - 5, workX},
  };
  for (const auto& c : cases) {
    TestWindow owner(kSmall);
    if (c.ownerX != LONG_MIN) {
      ASSERT_TRUE(owner.Open(100, 100));
      // The owner becomes 300 by 200 at (ownerX, 100), so its vertical centre is 200 and the
      // window's top should be 150.
      SetWindowPos(owner.GetHWND(), nullptr, c.ownerX, 100, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    TestWindow window(kSmall);
    ASSERT_TRUE(window.Open(0, 0, c.ownerX != LONG_MIN ? owner.GetHWND() : nullptr));
    window.CenterWindow();
    const RECT rc = rect_of(window.GetHWND());
    EXPECT_EQ(rc.left, c.wantX) << c.what;
    EXPECT_EQ(rc.right - rc.left, 200) << c.what;
    const LONG wantY = c.ownerX == LONG_MIN || c.ownerX == work.right - 5 ? (work.top + work.bottom) / 2 - 50 : 150;
    EXPECT_EQ(rc.top, wantY) << c.what;
  }
}

TEST(WindowBase, ASubclassedWindowTalksToTheObjectUntilReleased) {
  const HWND hwnd = plain_window();
  ASSERT_TRUE(hwnd);
  // Saved so the test can check that Unsubclass puts this exact procedure back.
  const LONG_PTR original = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
  Counter counter;
  ASSERT_EQ(counter.Subclass(hwnd), hwnd);
  SendMessageW(hwnd, Counter::kPing, 0, 0);
  EXPECT_EQ(counter.pings, 1);
  // After release a second ping must leave the count at 1, because the window no longer reaches
  // the object.
  counter.Unsubclass();
  SendMessageW(hwnd, Counter::kPing, 0, 0);
  EXPECT_EQ(counter.pings, 1);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), original);

  // Subclassed again so that destruction goes through the object: pumping lets its last messages
  // arrive, which must set finished and clear its handle.
  ASSERT_EQ(counter.Subclass(hwnd), hwnd);
  DestroyWindow(hwnd);
  Pump(10);
  EXPECT_TRUE(counter.finished);
  EXPECT_EQ(counter.GetHWND(), nullptr);
}
