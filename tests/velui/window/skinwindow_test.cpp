// skinwindow_test.cpp - skinned windows under the display at 100 % and 150 %: the tree from the
// skin, caption and border hit tests, a real caption drag, the caption buttons by name, tracking
// sizes, notification tables and virtual windows, the modal loop, and the fatal message of a
// layout that cannot be built (in a child process).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "processrun.h"
#include "windowtest.h"

using namespace VelUI;
using VelUITest::Pump;
using VelUITest::TestWindow;

namespace {

// 300 × 200: a 40-high caption row (title, spacer, min, max, restore, close), a body, and a row
// of two buttons; resize borders of 4 pixels.
const wchar_t kSkin[] = LR"(<Window size="300,200" caption="0,0,0,40" sizebox="4,4,4,4" mininfo="300,200"
    roundcorner="6,6">
  <VerticalLayout name="root" bkcolor="#FFFFFFFF">
    <HorizontalLayout name="captionbar" height="40" bkcolor="#FF3060A0">
      <TextProbe name="title" text="Title" width="120"/>
      <Control name="spacer"/>
      <ClickProbe name="minbtn" width="30"/>
      <ClickProbe name="maxbtn" width="30"/>
      <ClickProbe name="restorebtn" width="30" visible="false"/>
      <ClickProbe name="closebtn" width="30"/>
    </HorizontalLayout>
    <Control name="body"/>
    <HorizontalLayout height="40" isdynamic="true">
      <ClickProbe name="special" width="60"/>
      <ClickProbe name="other" width="60" virtualwnd="pane"/>
      <TextProbe name="dynamiclabel" width="60" text="x"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// Every test opens kSkin at (100, 100) at the parameter's DPI before its body runs. S turns skin
// units into pixels, so S(300) is 450 at 144 DPI. Centre and ClickOn work in client pixels and
// need the name to exist, because Find's result is used unchecked.
class SkinWindow : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_TRUE(window_.Open(100, 100)); }
  // Unscaled skin units to client pixels.
  int S(int value) const { return value * GetParam() / 96; }
  POINT Centre(const wchar_t* name) {
    const RECT rc = window_.Find(name)->GetPos();
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  void ClickOn(const wchar_t* name) {
    const POINT pt = Centre(name);
    window_.Click(pt.x, pt.y);
  }
  TestWindow window_{kSkin, GetParam()};
};

// Presses at a screen point, moves by (dx, dy) in steps and releases, from another thread.
void drag_with_mouse(POINT from, int dx, int dy) {
  // Absolute mouse coordinates run from 0 to 65535 across the primary screen, and dividing by
  // width − 1 maps the last pixel to 65535. On a 1920-wide screen, x 959 becomes 959 × 65535 /
  // 1919 = 32750. MOUSEEVENTF_MOVE puts the cursor on the point with every event, and the 40 ms
  // pause gives the window's thread time to handle each one.
  auto send = [](DWORD flags, int x, int y) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &in, sizeof in);
    Sleep(40);
  };
  send(0, from.x, from.y);
  send(MOUSEEVENTF_LEFTDOWN, from.x, from.y);
  // Five equal steps; the integer division makes the fifth land exactly on from + (dx, dy).
  for (int step = 1; step <= 5; ++step) send(0, from.x + dx * step / 5, from.y + dy * step / 5);
  send(MOUSEEVENTF_LEFTUP, from.x + dx, from.y + dy);
  // Should the system's move loop have missed the release, Escape ends it.
  Sleep(300);
  // An Escape press and its release, sent as one input batch.
  INPUT key[2] = {};
  key[0].type = key[1].type = INPUT_KEYBOARD;
  key[0].ki.wVk = key[1].ki.wVk = VK_ESCAPE;
  key[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, key, sizeof key[0]);
}

// What the modal loop's timer sees and where it clicks.
struct {
  // The owner's enabled state as seen from inside the modal loop; true until the timer overwrites
  // it.
  bool ownerEnabled;
  HWND owner, dialog;
  // Client coordinates of the dialog's close button, packed as mouse-message lParam.
  LPARAM at;
} modal_probe;

// The timer is killed first, so the callback acts only once. It records the owner's state while
// ShowModal runs, then posts a press and a release at the close button.
void CALLBACK press_close_in_modal_loop(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  modal_probe.ownerEnabled = IsWindowEnabled(modal_probe.owner) != FALSE;
  PostMessageW(modal_probe.dialog, WM_LBUTTONDOWN, MK_LBUTTON, modal_probe.at);
  PostMessageW(modal_probe.dialog, WM_LBUTTONUP, 0, modal_probe.at);
}

}  // namespace

// The close button's left edge is 300 − 30 = 270 in skin units, which is 405 at 150 %. The body
// starts under the 40-high caption. GetWindowRgn returns ERROR when the window has no region.
TEST_P(SkinWindow, TheSkinBuildsTheTreeAtTheWindowScale) {
  RECT rc = {};
  GetWindowRect(window_.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, S(300));
  EXPECT_EQ(rc.bottom - rc.top, S(200));
  EXPECT_EQ(window_.Find(L"closebtn")->GetPos().left, S(270));
  EXPECT_EQ(window_.Find(L"body")->GetPos().top, S(40));
  EXPECT_EQ(GetWindowLongPtrW(window_.GetHWND(), GWL_STYLE) & WS_CAPTION, 0) << "borderless";
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(GetWindowRgn(window_.GetHWND(), region), ERROR) << "round corners cut the window";
  DeleteObject(region);
  // The pixels are masked to RGB because only the colour is checked here.
  EXPECT_EQ(window_.Pixel(S(150), S(100)) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(window_.Pixel(S(150), S(20)) & 0xFFFFFF, 0x3060A0u);
}

// A layered skin is checked for the full ARGB value, alpha included. The offscreen bitmap must
// already have the scaled width after Open.
TEST_P(SkinWindow, ALayeredSkinPaintsOnceItsFirstLayoutIsDone) {
  TestWindow layered(LR"(<Window size="200,100" bktrans="true"><Control bkcolor="#FF00FF00"/></Window>)", GetParam());
  ASSERT_TRUE(layered.Open(40, 40));
  EXPECT_TRUE(GetWindowLongPtrW(layered.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_EQ(layered.Manager().GetOffscreenSize().cx, S(200));
  EXPECT_EQ(layered.Pixel(S(100), S(50)), 0xFF00FF00u);
}

// The title covers 0 to 120 and the spacer 120 to 210, both caption. The minimise button covers
// 210 to 240, and its centre 225 is client. The resize borders stay 4 pixels unscaled, so w − 4 is
// HTRIGHT and w − 5 is client.
TEST_P(SkinWindow, HitTestsFindCaptionBordersAndControls) {
  const int w = S(300), h = S(200);
  const struct {
    int x, y;
    LRESULT want;
  } cases[] = {
      {S(60), S(20), HTCAPTION},        // over the title label
      {S(150), S(20), HTCAPTION},       // over the spacer
      {S(225), S(20), HTCLIENT},        // over the minimise button
      {S(150), S(100), HTCLIENT},       // below the caption
      {1, 1, HTTOPLEFT},                // the borders: 4 pixels at any scale
      {S(150), 2, HTTOP},
      {w - 2, 2, HTTOPRIGHT},
      {2, h / 2, HTLEFT},
      {w - 4, h / 2, HTRIGHT},
      {w - 5, h / 2, HTCLIENT},
      {2, h - 1, HTBOTTOMLEFT},
      {S(150), h - 4, HTBOTTOM},
      {w - 1, h - 1, HTBOTTOMRIGHT},
  };
  for (const auto& c : cases) EXPECT_EQ(window_.HitTest(c.x, c.y), c.want) << c.x << "," << c.y;
  // Drags start only where the control and all its ancestors are static.
  EXPECT_TRUE(window_.StaticAt(L"title"));
  EXPECT_TRUE(window_.StaticAt(L"body"));
  EXPECT_FALSE(window_.StaticAt(L"minbtn"));
  EXPECT_FALSE(window_.StaticAt(L"dynamiclabel")) << "its row is dynamic";
  // Only the caption's bottom scales: 40 at 100 % and 60 at 150 %.
  EXPECT_EQ(window_.HitTest(S(150), 50), GetParam() == 96 ? HTCLIENT : HTCAPTION);
}

TEST_P(SkinWindow, ADragOnTheCaptionMovesTheWindowAndOneOnAButtonDoesNot) {
  // The system's move loop wants a window that was shown active.
  TestWindow window(kSkin, GetParam());
  // The last argument opens the window active, which the move loop needs; the fixture's window_ is
  // not used.
  ASSERT_TRUE(window.Open(150, 150, nullptr, true));
  const struct {
    const wchar_t* from;
    int moved;
  } cases[] = {{L"minbtn", 0}, {L"spacer", 1}};
  for (const auto& c : cases) {
    RECT before = {};
    GetWindowRect(window.GetHWND(), &before);
    const RECT control = window.Find(c.from)->GetPos();
    // The drag starts at the control's horizontal centre, 20 skin units down, in screen
    // coordinates. Pressing on the minimise button must not move the window, while pressing on the
    // spacer moves it by exactly (60, 40).
    const POINT from = {before.left + (control.left + control.right) / 2, before.top + S(20)};
    // The mouse is driven from another thread because this thread must keep pumping messages
    // during the drag.
    std::thread mouse(drag_with_mouse, from, 60, 40);
    // The system's move loop runs inside these messages until the release.
    Pump(1000);
    mouse.join();
    Pump(100);
    RECT after = {};
    GetWindowRect(window.GetHWND(), &after);
    EXPECT_EQ(after.left - before.left, 60 * c.moved) << c.from;
    EXPECT_EQ(after.top - before.top, 40 * c.moved) << c.from;
  }
  EXPECT_TRUE(window.handled.empty()) << "a press that left the button is no click";
}

// Maximising hides maxbtn and shows restorebtn, and restoring swaps them back. While the window is
// maximised, the top-left corner is caption rather than a resize border.
TEST_P(SkinWindow, CaptionButtonsMinimiseMaximiseRestoreAndClose) {
  ClickOn(L"maxbtn");
  EXPECT_TRUE(IsZoomed(window_.GetHWND()));
  EXPECT_FALSE(window_.Find(L"maxbtn")->IsVisible());
  EXPECT_TRUE(window_.Find(L"restorebtn")->IsVisible());
  EXPECT_EQ(window_.HitTest(1, 1), HTCAPTION) << "no resize borders while maximised";
  ClickOn(L"restorebtn");
  EXPECT_FALSE(IsZoomed(window_.GetHWND()));
  EXPECT_TRUE(window_.Find(L"maxbtn")->IsVisible());
  ClickOn(L"minbtn");
  EXPECT_TRUE(IsIconic(window_.GetHWND()));
  // A minimised window cannot be clicked, so it is restored directly and given time to lay out
  // before closebtn is clicked.
  ShowWindow(window_.GetHWND(), SW_RESTORE);
  Pump(50);
  // The handle is kept because the close button destroys the window.
  const HWND hwnd = window_.GetHWND();
  ClickOn(L"closebtn");
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(window_.handled,
            (std::vector<std::wstring>{L"click:maxbtn", L"click:restorebtn", L"click:minbtn", L"click:closebtn"}));
}

// mininfo is scaled like the size. With no maxinfo the largest track and maximised sizes are the
// work area's.
TEST_P(SkinWindow, TrackingSizesAreTheSkinsAtTheWindowScale) {
  MINMAXINFO info = {};
  SendMessageW(window_.GetHWND(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, S(300));
  EXPECT_EQ(info.ptMinTrackSize.y, S(200));
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(info.ptMaxTrackSize.x, work.right - work.left) << "without maxinfo, the work area";
  EXPECT_EQ(info.ptMaxSize.y, work.bottom - work.top);
}

// The derived table's entry for "special" consumes the click, so only "special:special" is
// recorded. Renaming the control to "ticker" lets the timer notifications reach the parameter
// handler; handled[1] is the first tick after the click.
TEST_P(SkinWindow, NotificationsGoThroughTheTablesDerivedFirst) {
  ClickOn(L"special");
  EXPECT_EQ(window_.handled, (std::vector<std::wstring>{L"special:special"})) << "the derived entry ends delivery";
  CControl* ticker = window_.Find(L"special");
  ticker->SetName(L"ticker");
  ASSERT_TRUE(ticker->SetTimer(5, 10));
  Pump(60);
  ticker->KillTimer(5);
  ASSERT_GE(window_.handled.size(), 2u);
  EXPECT_EQ(window_.handled[1], L"timer:5") << "a handler of the parameters";
  const size_t count = window_.handled.size();
  // An event with no sender is dropped before any table is consulted.
  NotifyEvent orphan;
  orphan.type = L"click";
  window_.Notify(orphan);
  EXPECT_EQ(window_.handled.size(), count) << "no sender, no delivery";
}

// Pane's table has no base and one click entry. The "other" control names the virtual window
// "pane", so its click goes to Pane, while minbtn's still reaches the window's own table. The
// virtual window is removed before pane goes out of scope.
TEST_P(SkinWindow, AVirtualWindowsTableIsTriedFirst) {
  class Pane : public CNotifyPump {
   public:
    std::vector<std::wstring> seen;

   protected:
    const NotifyMap* GetNotifyMap() const override {
      static const NotifyMap map = {nullptr, {NotifyEntry(L"click", nullptr, &Pane::OnClick)}};
      return &map;
    }
    void OnClick(NotifyEvent& msg) { seen.push_back(msg.sender->GetName()); }
  } pane;
  window_.AddVirtualWnd(L"pane", &pane);
  // Virtual windows are consulted only once this is switched on.
  window_.Manager().SetUsingVirtualWindows(true);
  ClickOn(L"other");
  ClickOn(L"minbtn");
  EXPECT_EQ(pane.seen, (std::vector<std::wstring>{L"other"}));
  EXPECT_EQ(window_.handled, (std::vector<std::wstring>{L"click:minbtn"}));
  window_.RemoveVirtualWnd(L"pane");
}

// FilterMessage must not consume Return or Escape, so dialogs still get their default keys.
TEST_P(SkinWindow, DefaultKeysGoOnToNormalProcessing) {
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    MSG msg = {window_.GetHWND(), WM_KEYDOWN, key, 0, 0, {}};
    EXPECT_FALSE(CPaintManager::FilterMessage(msg));
  }
}

// The thread timer fires inside ShowModal's loop. It finds the owner disabled and presses close,
// which makes ShowModal return 1. Afterwards the owner is enabled again and the dialog is
// destroyed.
TEST_P(SkinWindow, AModalWindowDisablesItsOwnerUntilClosed) {
  TestWindow modal(kSkin, GetParam());
  ASSERT_TRUE(modal.Open(150, 150, window_.GetHWND()));
  modal_probe.ownerEnabled = true;
  modal_probe.owner = window_.GetHWND();
  modal_probe.dialog = modal.GetHWND();
  const RECT close = modal.Find(L"closebtn")->GetPos();
  modal_probe.at = MAKELPARAM((close.left + close.right) / 2, (close.top + close.bottom) / 2);
  ASSERT_NE(SetTimer(nullptr, 0, 100, press_close_in_modal_loop), 0u);
  EXPECT_EQ(modal.ShowModal(), 1u) << "the close button closes with 1";
  EXPECT_FALSE(modal_probe.ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(window_.GetHWND()));
  EXPECT_FALSE(IsWindow(modal_probe.dialog));
}

INSTANTIATE_TEST_SUITE_P(Dpi, SkinWindow, ::testing::Values(96, 144));

// The toolkit does not end the program: the window is not created and the program decides.
TEST(SkinWindowFatal, ALayoutThatCannotBeBuiltShowsTheMessageAndCreatesNoWindow) {
  // The helper runs each skin in its own process and returns 4 when the window is not created. The
  // first three skins are a missing file, an unclosed element and a window without content; the
  // last one builds.
  const std::wstring helper = TestBinDir() + L"velui_fatalskin.exe";
  const struct {
    const wchar_t* skin;
    bool fails;
  } cases[] = {
      {L"missing.xml", true},
      {L"<Window><VerticalLayout></Window>", true},
      {L"<Window/>", true},
      {L"<Window><Control/></Window>", false},
  };
  for (const auto& c : cases) {
    BoxAnswer box;
    // The answering thread waits up to 30 s for the box a failing skin shows. For the skin that
    // builds, it gives up after 3 s, and no box must have been found.
    std::thread answer([&] { box = AnswerMessageBox(L"Vel", IDOK, c.fails ? 30000 : 3000); });
    const ProcessResult run = RunProcess(L"\"" + helper + L"\" \"" + c.skin + L"\"");
    answer.join();
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, c.fails ? 4u : 0u) << c.skin;
    EXPECT_EQ(box.found, c.fails) << c.skin;
    if (c.fails) {
      // The message is a fixed prefix followed by the skin argument as given.
      EXPECT_EQ(box.text, std::wstring(L"加载资源文件失败：") + c.skin);
    }
  }
}
