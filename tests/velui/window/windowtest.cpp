// windowtest.cpp - message pumping, probe controls and the skinned test window.
#include "windowtest.h"

#include "attrvalue.h"
#include "controlfactory.h"
#include "outlinetext.h"

using namespace VelUI;

namespace VelUITest {

namespace {

class ClickProbe : public CControl {
 public:
  const wchar_t* GetClass() const override { return L"ClickProbe"; }
  void HandleEvent(UiEvent& e) override {
    // Only a release inside its own rectangle counts as a click; the event still goes on to the
    // base.
    if (e.type == kEventButtonUp && PtInRect(&item_, e.mouse)) Notify(L"click");
    CControl::HandleEvent(e);
  }
};

// Text as a label would draw it: outline text when the window sets "textdesigner", else GDI.
class TextProbe : public CControl {
 public:
  const wchar_t* GetClass() const override { return L"Label"; }
  // Keeps textcolor and font for its own painting; every other attribute goes to the base control.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override {
    if (name == L"textcolor")
      color_ = ParseColor(value);
    else if (name == L"font")
      font_ = ParseInt(value);
    else
      CControl::SetAttribute(name, value);
  }
  // Draws centred, single-line text either as outline text or with plain GDI, depending on the
  // manager's text-designer setting.
  void PaintText(HDC dc) override {
    const HFONT font = manager_->GetFont(font_);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (manager_->IsTextDesigner()) {
      DrawOutlineText(dc, GetText(), item_, font, color_, format);
      return;
    }
    RECT rc = item_;
    const HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // color_ is 0xAARRGGBB and RGB takes components, so 0xFF336699 becomes RGB(0x33, 0x66, 0x99)
    // and the alpha is dropped.
    SetTextColor(dc, RGB((color_ >> 16) & 0xFF, (color_ >> 8) & 0xFF, color_ & 0xFF));
    DrawTextW(dc, GetText().c_str(), -1, &rc, format);
    // Puts the earlier font back so the DC does not keep this one selected.
    SelectObject(dc, old);
  }

 private:
  // Opaque black until a textcolor attribute is set.
  DWORD color_ = 0xFF000000;
  int font_ = -1;
};

}  // namespace

// Runs on every Open, registering factories for the "CClickProbe" and "CTextProbe" names.
void RegisterProbes() {
  CControlFactory& factory = CControlFactory::Instance();
  factory.RegisterControl(L"CClickProbe", []() -> CControl* { return new ClickProbe; });
  factory.RegisterControl(L"CTextProbe", []() -> CControl* { return new TextProbe; });
}

// Destroys the window if it still exists, then pumps so its remaining messages are handled while
// the object is alive.
TestWindow::~TestWindow() {
  if (GetHWND()) DestroyWindow(GetHWND());
  Pump(10);
}

HWND TestWindow::Open(int x, int y, HWND owner, bool activate) {
  RegisterProbes();
  // Not activated unless asked: Wine waits seconds for a window manager to let go of a window
  // that was mapped active.
  const DWORD style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (activate ? WS_VISIBLE : 0);
  // Created 200 by 200; the window is visible at creation only when activation was asked for.
  if (!Create(owner, L"skin test", style, 0, x, y, 200, 200)) return nullptr;
  // A window created hidden is shown afterwards through the base class's ShowWindow.
  if (!activate) ShowWindow(true, false);
  UpdateWindow(GetHWND());
  // Pumps so queued messages, such as the first paint, are handled before a test looks at the
  // window.
  Pump(80);
  return GetHWND();
}

void TestWindow::InitWindow() {
  // The manager's DPI is set only when it differs from the default of 96.
  if (dpi_ != 96) paintManager_.SetWindowDpi(dpi_);
}

uint32_t TestWindow::Pixel(int x, int y) const {
  const uint32_t* bits = paintManager_.GetOffscreenBits();
  const SIZE size = paintManager_.GetOffscreenSize();
  if (!bits || x < 0 || y < 0 || x >= size.cx || y >= size.cy) return 0xDEADBEEF;
  // Rows are stored one after another, so (10, 2) in a 200-wide bitmap is index 2 * 200 + 10 =
  // 410.
  return bits[static_cast<size_t>(y) * size.cx + x];
}

LRESULT TestWindow::HitTest(int x, int y) const {
  POINT pt = {x, y};
  // WM_NCHITTEST takes screen coordinates, so the client point is converted first.
  ClientToScreen(GetHWND(), &pt);
  return SendMessageW(GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
}

// Posted, not sent, so the move, press and release queue in order and run only when Pump handles
// them.
void TestWindow::Click(int x, int y) {
  PostMessageW(GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  PostMessageW(GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  Pump(60);
}

const NotifyMap* TestWindow::GetNotifyMap() const {
  // Chains to the base window's map and adds two entries: a click from "special" and a timer from
  // "ticker".
  static const NotifyMap map = {CSkinWindow::GetNotifyMap(),
                                {
                                    NotifyEntry(L"click", L"special", &TestWindow::OnSpecial),
                                    NotifyEntry(L"timer", L"ticker", &TestWindow::OnTimerParams),
                                }};
  return &map;
}

void TestWindow::OnClick(NotifyEvent& msg) {
  handled.push_back(L"click:" + msg.sender->GetName());
  // Records the click, then lets the base window handle it as it would otherwise.
  CSkinWindow::OnClick(msg);
}

void TestWindow::OnSpecial(NotifyEvent& msg) { handled.push_back(L"special:" + msg.sender->GetName()); }

// Records only wParam; lParam is ignored.
void TestWindow::OnTimerParams(WPARAM wParam, LPARAM) { handled.push_back(L"timer:" + std::to_wstring(wParam)); }

}  // namespace VelUITest
