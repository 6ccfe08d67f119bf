// control_test.cpp - the control base: attributes and styles, values scaled through the window,
// events turned into notifications, tab stops from initialisation, forgetting on destruction,
// and the paint layers drawn into a 32-bit bitmap.
#include "control.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "container.h"
#include "imagecache.h"
#include "paintmanager.h"
#include "testfs.h"
#include "uiresource.h"
#include "velhandle.h"

using VelUI::CContainer;
using VelUI::CControl;
using VelUI::CPaintManager;
using VelUI::NotifyEvent;
using VelUI::UiEvent;

using Attributes = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// Applies in the given order, so a later attribute overrides an earlier one with the same name.
static void apply(CControl& c, const Attributes& attributes) {
  for (const auto& a : attributes) c.SetAttribute(a.first, a.second);
}

// Fixed position and size as "x,y WxH", read through the same getters every case uses.
static std::wstring geometry(CControl& c) {
  std::wostringstream s;
  s << c.GetFixedXY().cx << L"," << c.GetFixedXY().cy << L" " << c.GetFixedWidth() << L"x" << c.GetFixedHeight();
  return s.str();
}

static std::wstring float_state(CControl& c) {
  const VelUI::FloatPercent p = c.GetFloatPercent();
  std::wostringstream s;
  s << c.IsFloat() << L" " << p.left << L"," << p.top << L"," << p.right << L"," << p.bottom;
  return s.str();
}

// Lower-case hex without a prefix, so an empty colour reads as "0".
static std::wstring hex(DWORD v) {
  std::wostringstream s;
  s << std::hex << v;
  return s.str();
}

static std::wstring rect_text(const RECT& r) {
  std::wostringstream s;
  s << r.left << L"," << r.top << L"," << r.right << L"," << r.bottom;
  return s.str();
}

// Each case applies its attributes to a fresh control with no manager, so values read back
// unscaled. The expected strings record the parsing rules. A size keeps a leading space, a plus
// sign and trailing text but ignores a negative value, and it reads as 0 when there are no digits.
// Centring needs exactly "true". Attribute names are case-sensitive, so "Text" becomes a custom
// attribute.
TEST(ControlAttributes, ValuesAsTheSkinWritesThem) {
  using Read = std::function<std::wstring(CControl&)>;
  const Read text = [](CControl& c) { return c.GetText(); };
  struct Case {
    const char* what;
    Attributes attributes;
    Read read;
    std::wstring expected;
  } cases[] = {
      {"pos then width and height",
       {{L"pos", L"0,10,0,0"}, {L"width", L"600"}, {L"height", L"24"}},
       geometry,
       L"0,10 600x24"},
      {"pos with negative left and top", {{L"pos", L"-5,-6,20,30"}}, geometry, L"20,30 25x36"},
      {"sizes: spaces, sign, trailing text; negative ignored",
       {{L"width", L" 42"}, {L"height", L"+7px"}, {L"width", L"-3"}},
       geometry,
       L"0,0 42x7"},
      {"a size without digits is 0", {{L"width", L"12"}, {L"width", L"abc"}}, geometry, L"0,0 0x0"},
      {"empty bkcolor is no colour",
       {{L"bkcolor", L"#FF112233"}, {L"bkcolor", L""}},
       [](CControl& c) { return hex(c.GetBkColor()); },
       L"0"},
      {"bkcolor1", {{L"bkcolor1", L"FF112233"}}, [](CControl& c) { return hex(c.GetBkColor()); }, L"ff112233"},
      {"centring only for exactly true",
       {{L"horzpaddingcenter", L"true"}, {L"vertpaddingcenter", L"True"}},
       [](CControl& c) { return std::to_wstring(c.IsHorizontalCentred()) + std::to_wstring(c.IsVerticalCentred()); },
       L"10"},
      {"centring cleared by other text",
       {{L"horzpaddingcenter", L"true"}, {L"horzpaddingcenter", L"1"}},
       [](CControl& c) { return std::to_wstring(c.IsHorizontalCentred()); },
       L"0"},
      {"line break in text", {{L"text", L"Line1{\\n}Line2"}}, text, L"Line1\r\nLine2"},
      {"line break in tooltip", {{L"tooltip", L"a<n>b<n>"}}, [](CControl& c) { return c.GetToolTip(); }, L"a\r\nb\r\n"},
      {"unknown names are kept as custom attributes",
       {{L"mykey", L"v"}, {L"Text", L"x"}},
       [](CControl& c) {
         return c.GetCustomAttribute(L"mykey") + L"|" + c.GetCustomAttribute(L"Text") + L"|" + c.GetText();
       },
       L"v|x|"},
      {"float with four decimals", {{L"float", L"0.5,0.25,1,1"}}, float_state, L"1 0.5,0.25,1,1"},
      {"float with a short list", {{L"float", L"0.5,-0.5"}}, float_state, L"1 0.5,-0.5,0,0"},
      {"float with a malformed list", {{L"float", L"a,0.5,1,1"}}, float_state, L"1 0,0,0.5,1"},
      {"float as a boolean", {{L"float", L"true"}, {L"float", L"no"}}, float_state, L"0 0,0,0,0"},
      {"floatalign",
       {{L"floatalign", L"right,vcenter"}, {L"floatalign", L"center"}},
       [](CControl& c) { return std::to_wstring(c.GetFloatAlign()); },
       L"5"},
      {"bordersize with one number",
       {{L"bordersize", L"2"}},
       [](CControl& c) { return rect_text(c.GetBorderSize()); },
       L"2,2,2,2"},
      {"bordersize per side",
       {{L"bordersize", L"1,2,3,4"}, {L"rightbordersize", L"5"}},
       [](CControl& c) { return rect_text(c.GetBorderSize()); },
       L"1,2,5,4"},
      {"cursor by name", {{L"cursor", L"hand"}}, [](CControl& c) { return std::to_wstring(c.GetCursor()); }, L"32649"},
      {"unknown cursor", {{L"cursor", L"finger"}}, [](CControl& c) { return std::to_wstring(c.GetCursor()); }, L"0"},
      {"shortcut, tag, user data",
       {{L"shortcut", L"xyz"}, {L"Tag", L"123"}, {L"userdata", L"InstallBtn"}},
       [](CControl& c) { return std::wstring(1, c.GetShortcut()) + std::to_wstring(c.GetTag()) + c.GetUserData(); },
       L"x123InstallBtn"},
      {"state flags",
       {{L"visible", L"false"}, {L"enabled", L"no"}, {L"TabSuppot", L"true"}, {L"menu", L"1"}},
       [](CControl& c) {
         return std::to_wstring(c.IsVisible()) + std::to_wstring(c.IsEnabled()) + std::to_wstring(c.IsTabSupported()) +
                std::to_wstring(c.IsContextMenuUsed());
       },
       L"0011"},
      {"innerstyle is an attribute list", {{L"innerstyle", L"width=\"5\" height='6'"}}, geometry, L"0,0 5x6"},
  };
  for (const Case& c : cases) {
    CControl control;
    apply(control, c.attributes);
    EXPECT_EQ(c.read(control), c.expected) << c.what;
  }
}

// A style is stored in the manager and applied when named, so the control needs the manager first.
TEST(ControlAttributes, StylesOfTheWindow) {
  CPaintManager manager;
  manager.AddStyle(L"wide", L"width=\"99\" userdata='u'");
  manager.AddStyle(L"loop", L"bkimage=\"loop\" text='inner'");
  CControl control;
  control.SetManager(&manager, nullptr, false);
  control.SetAttribute(L"style", L"wide");
  EXPECT_EQ(control.GetFixedWidth(), 99);
  EXPECT_EQ(control.GetUserData(), L"u");
  EXPECT_EQ(control.GetCustomAttribute(L"style"), L"") << "a style is applied, not stored";
  control.ApplyAttributeText(L"text='a' name=\"n\"");
  EXPECT_EQ(control.GetText(), L"a");
  EXPECT_EQ(control.GetName(), L"n");
  // A style naming itself ends after a few rounds instead of exhausting the stack.
  control.SetAttribute(L"bkimage", L"loop");
  EXPECT_EQ(control.GetBkImage(), L"");
  EXPECT_EQ(control.GetText(), L"inner");
  control.SetManager(nullptr, nullptr, false);
}

TEST(ControlAttributes, ValuesReadScaledThroughTheWindow) {
  CPaintManager manager;
  manager.SetWindowDpi(144);
  CControl control;
  apply(control, {{L"pos", L"1,1,11,12"},
                  {L"minwidth", L"3"},
                  {L"padding", L"2,0,10,0"},
                  {L"borderround", L"5,5"},
                  {L"bordersize", L"2"}});
  EXPECT_EQ(geometry(control), L"1,1 10x11") << "stored as written";
  control.SetManager(&manager, nullptr, false);
  EXPECT_EQ(geometry(control), L"2,2 15x17");
  EXPECT_EQ(control.GetMinWidth(), 5);
  EXPECT_EQ(control.GetMaxHeight(), 14999);
  EXPECT_EQ(control.GetToolTipWidth(), 450);
  EXPECT_EQ(control.GetBorderRound().cx, 8);
  EXPECT_EQ(rect_text(control.GetBorderSize()), L"2,2,2,2");
  EXPECT_EQ(rect_text(control.GetPadding()), L"3,0,15,0");
  control.SetAttribute(L"DPIPadding", L"false");
  EXPECT_EQ(rect_text(control.GetPadding()), L"2,0,10,0");
  control.SetManager(nullptr, nullptr, false);
}

// Horizontal centring takes effect only once a manager is attached. Then a 260-wide control in a
// 600-wide parent goes to (600 − 260) / 2 = 170, giving 170 to 430.
TEST(ControlGeometry, CentringAgainstTheParentNeedsAManager) {
  CPaintManager manager;
  CContainer parent;
  auto* button = new CControl;
  apply(*button, {{L"width", L"260"}, {L"horzpaddingcenter", L"true"}});
  parent.Add(button);
  parent.SetPos(RECT{0, 0, 600, 46}, false);
  button->SetPos(RECT{0, 0, 260, 46}, false);
  EXPECT_EQ(rect_text(button->GetPos()), L"0,0,260,46") << "without a manager";
  manager.AttachRoot(&parent);
  button->SetPos(RECT{20, 0, 280, 46}, false);
  EXPECT_EQ(rect_text(button->GetPos()), L"170,0,430,46") << "whatever the container computed";
  button->SetAttribute(L"float", L"true");
  button->SetPos(RECT{20, 0, 280, 46}, false);
  EXPECT_EQ(rect_text(button->GetPos()), L"20,0,280,46") << "float controls are not centred";
  EXPECT_EQ(rect_text(button->GetRelativePos()), L"20,0,280,46");
  // A reversed rectangle is collapsed to zero size at its left and top.
  button->SetPos(RECT{50, 60, 40, 30}, false);
  EXPECT_EQ(rect_text(button->GetPos()), L"50,60,50,60") << "normalised";
}

namespace {

// Notifications as they arrive: type, sender's name, wParam.
class Recorder : public VelUI::INotify {
 public:
  // Each notification is recorded as "type@sender:wParam", for example "timer@child:7".
  void Notify(NotifyEvent& msg) override {
    seen.push_back(msg.type + L"@" + msg.sender->GetName() + L":" + std::to_wstring(msg.wParam));
  }
  std::vector<std::wstring> seen;
};

}  // namespace

// parent_ owns the child after Add. Members are destroyed in reverse order, so the parent goes
// before recorder_ and manager_.
class ControlEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_->SetName(L"parent");
    child_->SetName(L"child");
    parent_->Add(child_);
    ASSERT_TRUE(manager_.AttachRoot(parent_.get()));
    manager_.AddNotifier(&recorder_);
  }
  // Clears earlier notifications and delivers one event straight to the child. It returns only
  // what that event produced.
  std::vector<std::wstring> Send(VelUI::UiEventType type, WPARAM wParam = 0, wchar_t key = 0) {
    recorder_.seen.clear();
    UiEvent e;
    e.type = type;
    e.sender = child_;
    e.wParam = wParam;
    e.key = key;
    child_->Event(e);
    return recorder_.seen;
  }
  CPaintManager manager_;
  Recorder recorder_;
  std::unique_ptr<CContainer> parent_{new CContainer};
  CControl* child_ = new CControl;
};

using Seen = std::vector<std::wstring>;

TEST_F(ControlEvents, InputBecomesNotifications) {
  // Mouse move, hover and wheel bubble from the child to the parent. Timer, char and keydown reach
  // only the child, and a char carries its key code, so 'A' is 65.
  EXPECT_EQ(Send(VelUI::kEventMouseMove), (Seen{L"mousemove@child:0", L"mousemove@parent:0"})) << "bubbles";
  EXPECT_EQ(Send(VelUI::kEventMouseHover), (Seen{L"mousehover@child:0", L"mousehover@parent:0"}));
  EXPECT_EQ(Send(VelUI::kEventScrollWheel, 1), (Seen{L"mousewheel@child:1", L"mousewheel@parent:1"}));
  EXPECT_EQ(Send(VelUI::kEventTimer, 7), (Seen{L"timer@child:7"}));
  EXPECT_EQ(Send(VelUI::kEventChar, 0, L'A'), (Seen{L"char@child:65"}));
  EXPECT_EQ(Send(VelUI::kEventKeyDown, 0, VK_RETURN), (Seen{L"keydown@child:13"}));
  EXPECT_EQ(Send(VelUI::kEventContextMenu, 3), Seen{}) << "no menu anywhere: bubbles to nothing";
  EXPECT_EQ(Send(VelUI::kEventMouseEnter), Seen{}) << "without ReponseMouseEnterLeave";
  EXPECT_EQ(Send(VelUI::kEventBeginDrag), Seen{});
  EXPECT_EQ(Send(VelUI::kEventDragMoveBegin), Seen{});
  EXPECT_EQ(Send(VelUI::kEventButtonDown), Seen{}) << "unhandled events bubble to nothing";

  // Enabling menu, enter/leave, drag and dragmove makes the matching events produce notifications
  // on the child.
  apply(*child_,
        {{L"menu", L"true"}, {L"ReponseMouseEnterLeave", L"true"}, {L"drag", L"true"}, {L"dragmove", L"true"}});
  EXPECT_EQ(Send(VelUI::kEventContextMenu, 3), (Seen{L"menu@child:3"}));
  EXPECT_EQ(Send(VelUI::kEventMouseEnter), (Seen{L"mouseenter@child:0"}));
  EXPECT_EQ(Send(VelUI::kEventMouseLeave), (Seen{L"mouseleave@child:0"}));
  EXPECT_EQ(Send(VelUI::kEventBeginDrag), (Seen{L"begindrag@child:0"}));
  EXPECT_EQ(Send(VelUI::kEventDragMoveBegin), (Seen{L"dragmovebegin@child:0"}));
  EXPECT_EQ(Send(VelUI::kEventDragMoveEnd), (Seen{L"dragmoveend@child:0"}));
  child_->SetEnabled(false);
  // Disabling the control stops the mouse-enter notification again.
  EXPECT_EQ(Send(VelUI::kEventMouseEnter), Seen{}) << "disabled";

  Send(VelUI::kEventSetFocus);
  EXPECT_TRUE(child_->IsFocused());
  Send(VelUI::kEventKillFocus);
  EXPECT_FALSE(child_->IsFocused());
}

TEST_F(ControlEvents, ListenersRunFirstAndDropGoesToTheDropTarget) {
  int heard = 0;
  // The listener returns true the first time (heard is 1) and false the second time (heard is 2).
  // Only the first event goes on to notify.
  child_->OnEventListeners.push_back([&heard](UiEvent&) { return ++heard < 2; });
  EXPECT_EQ(Send(VelUI::kEventTimer, 1), (Seen{L"timer@child:1"}));
  EXPECT_EQ(Send(VelUI::kEventTimer, 1), Seen{}) << "a listener answering false stops the event";
  EXPECT_EQ(heard, 2);

  recorder_.seen.clear();
  // The drop attribute is on the parent, so drag and drop notifications sent to the child are
  // expected to arrive as the parent's.
  parent_->SetAttribute(L"drop", L"true");
  child_->OnDragEnter(4, 0);
  child_->OnDrop(5, 0);
  EXPECT_EQ(recorder_.seen, (Seen{L"dragenter@parent:4", L"drop@parent:5"}));
}

TEST(ControlLifetime, InitJoinsTheTabOrderAndDestructionIsForgotten) {
  CPaintManager manager;
  std::unique_ptr<CContainer> root(new CContainer);
  CControl* a = new CControl;
  CControl* plain = new CControl;
  CControl* c = new CControl;
  a->SetAttribute(L"TabSuppot", L"true");
  c->SetAttribute(L"TabSuppot", L"true");
  root->Add(a);
  root->Add(plain);
  root->Add(c);
  ASSERT_TRUE(manager.AttachRoot(root.get()));
  LRESULT result = 0;
  // A Tab key-down filtered before dispatch is reported as handled, and it moves the focus.
  const auto tab = [&] { return manager.FilterBeforeDispatch(WM_KEYDOWN, VK_TAB, 0, result); };
  EXPECT_TRUE(tab());
  EXPECT_EQ(manager.GetFocus(), a);
  EXPECT_TRUE(tab());
  // The plain control has no tab stop and is skipped. The next Tab wraps back to the first stop.
  EXPECT_EQ(manager.GetFocus(), c) << "only tab stops";
  EXPECT_TRUE(tab());
  EXPECT_EQ(manager.GetFocus(), a);

  auto* lone = new CControl;
  lone->SetManager(&manager, nullptr, false);
  manager.SetFocus(lone);
  ASSERT_EQ(manager.GetFocus(), lone);
  // Destroying the focused control must clear the manager's focus, not leave it pointing at freed
  // memory.
  delete lone;
  EXPECT_EQ(manager.GetFocus(), nullptr);
}

// A 100 × 100 top-down 32-bit bitmap in a memory DC, cleared to 0.
class ControlPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    // A negative height makes the DIB top-down, so bits_[y * 100 + x] is row y, column x.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 100;
    bi.bmiHeader.biHeight = -100;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_TRUE(bitmap_);
    bits_ = static_cast<uint32_t*>(bits);
    old_ = SelectObject(dc_.get(), bitmap_.get());
  }
  // The original object is selected back into the DC before the bitmap is released, because
  // members are destroyed in reverse order and bitmap_ goes before dc_.
  void TearDown() override { SelectObject(dc_.get(), old_); }
  uint32_t At(int x, int y) {
    // Flushes pending GDI drawing so the bits hold the result before they are read.
    GdiFlush();
    return bits_[y * 100 + x];
  }
  uint32_t Rgb(int x, int y) { return At(x, y) & 0xFFFFFF; }
  void Clear() {
    GdiFlush();
    std::fill(bits_, bits_ + 100 * 100, 0u);
  }
  // A control at (10,10)-(60,60) painted over the whole bitmap.
  void Paint(CControl& c, const Attributes& attributes, RECT area = RECT{0, 0, 100, 100}) {
    apply(c, attributes);
    c.SetPos(RECT{10, 10, 60, 60}, false);
    EXPECT_TRUE(c.Paint(dc_.get(), area, nullptr));
  }

  UniqueMemoryDC dc_{CreateCompatibleDC(nullptr)};
  UniqueGdiObject bitmap_;
  uint32_t* bits_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(ControlPaint, BackgroundColourFillsThePaintedPartOfTheItem) {
  CControl c;
  Paint(c, {{L"bkcolor", L"#FF102030"}}, RECT{0, 0, 30, 30});
  EXPECT_EQ(Rgb(10, 10), 0x102030u);
  EXPECT_EQ(Rgb(29, 29), 0x102030u);
  // The fill is limited to where the item and the paint area overlap, here 10 to 29.
  EXPECT_EQ(At(30, 30), 0u) << "outside the paint area";
  EXPECT_EQ(At(9, 9), 0u) << "outside the item";
  // Painting stops when the control is itself the stop control, and Paint then returns false.
  EXPECT_FALSE(c.Paint(dc_.get(), RECT{0, 0, 100, 100}, &c)) << "the stop control";
}

TEST_F(ControlPaint, TranslucentColoursBlendOnlyInsideThePaintArea) {
  CControl c;
  Paint(c, {{L"bkcolor", L"#80FF0000"}}, RECT{0, 0, 30, 30});
  // Half-transparent red over zero is stored premultiplied: red 255 at alpha 0x80 becomes 0x80.
  EXPECT_EQ(At(20, 20), 0x80800000u) << "premultiplied";
  EXPECT_EQ(At(40, 40), 0u);
  CControl none;
  Paint(none, {{L"bkcolor", L"#00FF0000"}}, RECT{50, 50, 100, 100});
  EXPECT_EQ(At(55, 55), 0u) << "alpha 0 draws nothing";
}

TEST_F(ControlPaint, Gradients) {
  CControl vertical;
  // Without a gradient attribute the blend runs from top to bottom, so a row has one colour
  // throughout.
  Paint(vertical, {{L"bkcolor", L"#FF000000"}, {L"bkcolor2", L"#FFFFFFFF"}});
  EXPECT_LT(Rgb(30, 11), 0x202020u);
  EXPECT_GT(Rgb(30, 58), 0xE0E0E0u);
  EXPECT_EQ(Rgb(11, 30), Rgb(58, 30)) << "constant along a row";

  CControl horizontal;
  Paint(horizontal, {{L"bkcolor", L"#FF000000"}, {L"bkcolor2", L"#FFFFFFFF"}, {L"gradient", L"HOR"}});
  EXPECT_LT(Rgb(11, 30), 0x202020u);
  EXPECT_GT(Rgb(58, 30), 0xE0E0E0u);

  CControl three;
  // With three colours, the first is at the top, the second in the middle and the third at the
  // bottom.
  Paint(three, {{L"bkcolor", L"#FFFF0000"}, {L"bkcolor2", L"#FF00FF00"}, {L"bkcolor3", L"#FF0000FF"}});
  EXPECT_GT((At(30, 10) >> 16) & 0xFF, 0xF0u) << "red at the top";
  EXPECT_GT((At(30, 35) >> 8) & 0xFF, 0xF0u) << "green in the middle";
  EXPECT_GT(At(30, 59) & 0xFF, 0xF0u) << "blue at the bottom";

  // Cleared first, so the alpha values come from this gradient alone.
  Clear();
  CControl fading;
  Paint(fading, {{L"bkcolor", L"#00FFFFFF"}, {L"bkcolor2", L"#FFFFFFFF"}});
  // The alpha follows the gradient, and each colour channel stays at or below it, as
  // premultiplication requires.
  EXPECT_LT(At(30, 10) >> 24, 0x10u);
  EXPECT_GT(At(30, 59) >> 24, 0xF0u);
  EXPECT_LE(At(30, 35) & 0xFF, At(30, 35) >> 24) << "premultiplied";
}

TEST_F(ControlPaint, BorderFocusColourAndRoundCorners) {
  CControl c;
  Paint(c, {{L"bordercolor", L"#FF00FF00"}, {L"focusbordercolor", L"#FF0000FF"}, {L"bordersize", L"2"}});
  // A border of 2 covers columns 10 and 11. Column 12 is left as it was.
  EXPECT_EQ(Rgb(10, 30), 0x00FF00u);
  EXPECT_EQ(Rgb(11, 30), 0x00FF00u);
  EXPECT_EQ(At(12, 30), 0u);
  EXPECT_EQ(Rgb(59, 59), 0x00FF00u);
  UiEvent focus;
  focus.type = VelUI::kEventSetFocus;
  // After a set-focus event, the focus border colour replaces the normal border colour.
  c.Event(focus);
  EXPECT_TRUE(c.Paint(dc_.get(), RECT{0, 0, 100, 100}, nullptr));
  EXPECT_EQ(Rgb(10, 30), 0x0000FFu);

  CControl round;
  apply(round, {{L"borderround", L"20,20"}});
  Paint(round, {{L"bkcolor", L"#FFFFFFFF"}}, RECT{0, 0, 100, 100});
  // The rounded corner is not painted, so the pixel keeps the blue border from the previous
  // control.
  EXPECT_EQ(Rgb(11, 11), 0x0000FFu) << "the corner keeps what was there";
  EXPECT_EQ(Rgb(35, 35), 0xFFFFFFu);
}

TEST_F(ControlPaint, ContainersPaintChildrenInsideTheirInset) {
  CContainer box;
  auto* child = new CControl;
  child->SetAttribute(L"bkcolor", L"#FF0000FF");
  box.Add(child);
  // The child is placed inside the 5-pixel inset, from 15 to 55. The inset itself, for example at
  // 12 and 56, shows the parent's red.
  Paint(box, {{L"bkcolor", L"#FFFF0000"}, {L"inset", L"5,5,5,5"}});
  EXPECT_EQ(Rgb(12, 12), 0xFF0000u);
  EXPECT_EQ(Rgb(30, 30), 0x0000FFu);
  EXPECT_EQ(Rgb(56, 56), 0xFF0000u);
}

// A 2 × 2 24-bit BMP of one colour (blue, green, red bytes).
static std::string solid_bmp(unsigned char b, unsigned char g, unsigned char r) {
  std::string bmp = {'B', 'M'};
  const auto le32 = [&bmp](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto le16 = [&bmp](uint16_t v) {
    bmp.push_back(static_cast<char>(v & 0xFF));
    bmp.push_back(static_cast<char>(v >> 8));
  };
  // The file is 14 + 40 + 16 = 70 bytes long, and pixel data starts at offset 54.
  le32(14 + 40 + 16);
  le32(0);
  le32(14 + 40);
  le32(40);
  le32(2);
  le32(2);
  le16(1);
  le16(24);
  le32(0);
  // Each row holds 6 bytes of pixels padded to 8, so two rows make 16 bytes.
  le32(16);
  le32(2835);
  le32(2835);
  le32(0);
  le32(0);
  for (int row = 0; row < 2; ++row) {
    for (int px = 0; px < 2; ++px) bmp += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
    bmp += std::string(2, '\0');  // rows padded to 4 bytes
  }
  return bmp;
}

TEST_F(ControlPaint, ImagesComeFromTheWindowsImageCache) {
  ScratchDir dir(L"controlpaint");
  ASSERT_TRUE(WriteTextFile(dir / L"red.bmp", solid_bmp(0, 0, 0xFF)));
  ASSERT_TRUE(WriteTextFile(dir / L"blue.bmp", solid_bmp(0xFF, 0, 0)));
  // Image names are resolved against this directory, given with a trailing backslash.
  VelUI::SetResourcePath(dir.path() + L"\\");
  {
    CPaintManager manager;
    CControl c;
    c.SetManager(&manager, nullptr, false);
    // The fore image's dest is relative to the item, so it covers 10 to 20 and the background
    // image fills the rest.
    Paint(c, {{L"bkimage", L"red.bmp"}, {L"foreimage", L"file='blue.bmp' dest='0,0,10,10'"}});
    EXPECT_EQ(Rgb(30, 30), 0xFF0000u);
    EXPECT_EQ(Rgb(15, 15), 0x0000FFu) << "the fore image over the background image";
    EXPECT_EQ(At(65, 65), 0u);
    c.SetManager(nullptr, nullptr, false);
  }
  // Run after the manager is gone, these release the resources and shared images loaded during the
  // test.
  VelUI::ShutdownResources();
  VelUI::CImageCache::ReleaseSharedImages();
}
