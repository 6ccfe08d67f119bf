// richedit_test.cpp - the rich edit in a window at 100 % and 150 %: typed text, "textchanged",
// "return", the placeholder, the caret, text padding with the DPI, the font after a DPI change,
// the clipboard and the character limit.
#include <gtest/gtest.h>

#include "controlwindow.h"
#include "richeditcontrol.h"

using namespace VelUI;
using velui_test::ControlWindow;
using velui_test::Pump;

namespace {

// The root background, as ARGB.
constexpr DWORD kWhite = 0xFFFFFFFF;
// Matches the edit's textcolor attribute. The tests compare only its RGB part, 0x204080, against
// drawn pixels.
constexpr DWORD kTextColor = 0xFF204080;

// A 300 × 100 window (at 100 %) with a 260 × 34 rich edit at the top, padding 15,8,0,8.
class RichEditWindow : public ::testing::TestWithParam<int> {
 protected:
  // A 260 × 34 edit with padding 15,8,0,8 that scales with the DPI, a caret in the text colour,
  // and a red "type here" placeholder.
  RichEditWindow() : window_(300, 100, GetParam()) {
    window_.root->SetBkColor(kWhite);
    edit_->SetFixedWidth(260);
    edit_->SetFixedHeight(34);
    edit_->SetName(L"edit");
    edit_->ApplyAttributeText(
        L"textpadding=\"15,8,0,8\" textcolor=\"#FF204080\" RichEditDpiTextPadding=\"true\" "
        L"CaretFollowTextColor=\"true\" tipvalue=\"type here\" tipvaluecolor=\"#FFFF0000\"");
    window_.root->Add(edit_);
    window_.root->Add(new CControl);
  }
  void SetUp() override {
    window_.Show();
    // Fails the test early if the edit's text services do not answer a text-length query after the
    // window is shown.
    ASSERT_NE(edit_->TxSend(WM_GETTEXTLENGTH, 0, 0), -1);
  }
  void Focus() {
    // Clicks 2 pixels inside the text rectangle's left edge, halfway down, and requires the edit
    // to have taken the focus.
    const RECT rc = edit_->GetTextRect();
    window_.MouseDown({rc.left + 2, (rc.top + rc.bottom) / 2});
    window_.MouseUp({rc.left + 2, (rc.top + rc.bottom) / 2});
    ASSERT_EQ(window_.pm.GetFocus(), edit_);
  }
  void Type(const std::wstring& text) {
    // One character message per character, as typing sends them.
    for (wchar_t ch : text) window_.Char(ch);
  }
  // Pixels of the text rectangle with exactly this colour.
  int CountColor(uint32_t rgb) {
    // Repaints first, so the count reflects any change made since the last paint. Only exact RGB
    // matches count.
    window_.Repaint();
    const RECT rc = edit_->GetTextRect();
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) n += window_.Rgb(x, y) == rgb;
    return n;
  }
  int Scale(int v) const { return window_.pm.Scale(v); }

  ControlWindow window_;
  CRichEdit* edit_ = new CRichEdit;
};

}  // namespace

TEST_P(RichEditWindow, TypedCharactersReachTheTextAndAreAnnounced) {
  Focus();
  window_.recorder.Clear();
  // "C:\App" is six characters, so each typed character must announce its own "textchanged".
  Type(L"C:\\App");
  EXPECT_EQ(edit_->GetText(), L"C:\\App");
  EXPECT_EQ(window_.recorder.Count(L"textchanged", edit_), 6);
  window_.Key(VK_BACK, L'\b');
  EXPECT_EQ(edit_->GetText(), L"C:\\Ap");
  EXPECT_EQ(window_.recorder.Count(L"textchanged", edit_), 7);
  // A character from the input method.
  PostMessageW(window_.hwnd(), WM_IME_CHAR, 0x5B89, 1);
  Pump(30);
  EXPECT_EQ(edit_->GetText(), L"C:\\Ap\x5B89");
}

TEST_P(RichEditWindow, EnterSendsReturnAndAddsNothing) {
  edit_->SetText(L"abc");
  Focus();
  window_.recorder.Clear();
  // In this single-line edit, Enter raises "return" and leaves the text unchanged.
  window_.Key(VK_RETURN, L'\r');
  EXPECT_EQ(window_.recorder.Count(L"return", edit_), 1);
  EXPECT_EQ(window_.recorder.Count(L"textchanged", edit_), 0);
  EXPECT_EQ(edit_->GetText(), L"abc");
}

TEST_P(RichEditWindow, KeysGoToTheEditOnlyWhileItHasTheFocus) {
  // The edit was never clicked, so neither the character nor Enter reaches it.
  window_.Char(L'x');
  EXPECT_EQ(edit_->GetText(), L"");
  window_.Key(VK_RETURN);
  EXPECT_EQ(window_.recorder.Count(L"return"), 0);
}

TEST_P(RichEditWindow, ThePlaceholderShowsWhileTheTextIsEmpty) {
  EXPECT_TRUE(edit_->IsTipValueShown());
  // The placeholder colour, red, appears only while the tip text is drawn.
  EXPECT_GT(CountColor(0xFF0000), 0) << "the tip text is drawn in its colour";
  edit_->SetText(L"D:\\Tools");
  EXPECT_FALSE(edit_->IsTipValueShown());
  EXPECT_EQ(CountColor(0xFF0000), 0);
  edit_->SetText(L"");
  Focus();
  // Focusing an empty edit hides the placeholder until FocusShowTipValue is set.
  EXPECT_FALSE(edit_->IsTipValueShown()) << "hidden while focused unless asked for";
  edit_->ApplyAttributeText(L"FocusShowTipValue=\"true\"");
  EXPECT_TRUE(edit_->IsTipValueShown());
}

TEST_P(RichEditWindow, TheCaretIsPaintedInTheTextColour) {
  edit_->SetText(L"ab");
  // Text-coloured pixels are counted before focusing, so the difference after focusing is the
  // caret alone. It must be at least a scaled 10 pixels tall.
  const int text = CountColor(kTextColor & 0xFFFFFF);
  Focus();
  EXPECT_GE(CountColor(kTextColor & 0xFFFFFF) - text, Scale(10)) << "a caret of the line's height";
}

TEST_P(RichEditWindow, TextPaddingFollowsTheScale) {
  const RECT item = edit_->GetPos();
  const RECT text = edit_->GetTextRect();
  // Only left, top and bottom are checked, since the right padding is 0.
  EXPECT_EQ(text.left - item.left, Scale(15));
  EXPECT_EQ(text.top - item.top, Scale(8));
  EXPECT_EQ(item.bottom - text.bottom, Scale(8));
  edit_->SetRichEditDpiTextPadding(false);
  // With the flag off, the padding is used as written, 15 at either scale.
  EXPECT_EQ(edit_->GetTextRect().left - item.left, 15) << "as stored without the flag";
}

TEST_P(RichEditWindow, ADpiChangeGivesTheTextServicesTheFontAgain) {
  edit_->SetText(L"WWWW");
  CHARFORMAT2W before = {};
  before.cbSize = sizeof before;
  edit_->TxSend(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&before));
  // Doubles the window's DPI. Pump lets the change reach the text services before the font is read
  // again.
  window_.pm.SetWindowDpi(MulDiv(GetParam(), 2, 1));
  Pump(30);
  CHARFORMAT2W after = {};
  after.cbSize = sizeof after;
  edit_->TxSend(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&after));
  // yHeight is in twips, so a doubled font height may differ from twice the old one by up to 40
  // twips of rounding.
  EXPECT_NEAR(after.yHeight, before.yHeight * 2, 40);
}

TEST_P(RichEditWindow, SelectionAndClipboardRoundTrip) {
  edit_->SetText(L"C:\\Program Files\\Tessaly");
  Focus();
  // Selects the first three characters, "C:\", which Cut moves to the clipboard.
  edit_->SetSel(0, 3);
  edit_->Cut();
  EXPECT_EQ(edit_->GetText(), L"Program Files\\Tessaly");
  // As the expected text shows, this places the caret at the end before pasting.
  edit_->SetSel(-1, -1);
  edit_->Paste();
  EXPECT_EQ(edit_->GetText(), L"Program Files\\TessalyC:\\");
  // Ctrl+V from the keyboard, its control character not typed.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // Marks Control as held in the thread's keyboard state, so the 'V' key reads as Ctrl+V. The 0x16
  // character that goes with it must not be inserted.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  window_.Key('V', 0x16);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(edit_->GetText(), L"Program Files\\TessalyC:\\C:\\");
  // A copied line break ends a single-line paste.
  edit_->SelectAll();
  edit_->Copy();
  edit_->SetText(L"");
  edit_->Paste();
  EXPECT_EQ(edit_->GetText(), L"Program Files\\TessalyC:\\C:\\");
}

TEST_P(RichEditWindow, TheCharacterLimitHolds) {
  edit_->ApplyAttributeText(L"maxchar=\"3\"");
  Focus();
  // With maxchar 3, only the first three of six typed characters are kept.
  Type(L"abcdef");
  EXPECT_EQ(edit_->GetText(), L"abc");
  // A limit of 0 is expected to read back as 0x7FFF.
  edit_->SetLimitText(0);
  EXPECT_EQ(edit_->GetLimitText(), 0x7FFF);
}

INSTANTIATE_TEST_SUITE_P(Scales, RichEditWindow, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 96 ? "At100" : "At150";
                         });

// Padding scales only when both flags are on and rounds to the nearest pixel. At 120 DPI, 15 × 120
// / 96 = 18.75 gives 19 and 8 gives 10. At 144 DPI, 22.5 gives 23 and 8 gives 12. At 96 DPI
// nothing changes.
TEST(RichEditPadding, ScalesOnlyWithBothDpiFlags) {
  const struct {
    int dpi;
    bool richEditDpi;
    bool dpiTextPadding;
    RECT expected;
  } cases[] = {
      {120, true, true, {19, 10, 0, 10}}, {120, false, true, {15, 8, 0, 8}}, {120, true, false, {15, 8, 0, 8}},
      {144, true, true, {23, 12, 0, 12}}, {96, true, true, {15, 8, 0, 8}},
  };
  for (const auto& c : cases) {
    CPaintManager pm;
    pm.SetWindowDpi(c.dpi);
    CRichEdit edit;
    // The edit gets a paint manager, and through it the DPI, without any window or parent.
    edit.SetManager(&pm, nullptr, false);
    edit.SetAttribute(L"textpadding", L"15,8,0,8");
    edit.SetRichEditDpiTextPadding(c.richEditDpi);
    edit.SetDPITextPadding(c.dpiTextPadding);
    const RECT got = edit.GetTextPadding();
    EXPECT_TRUE(EqualRect(&got, &c.expected)) << c.dpi << " " << c.richEditDpi << c.dpiTextPadding << ": " << got.left
                                              << "," << got.top << "," << got.right << "," << got.bottom;
  }
}

TEST(RichEditLayered, TypedTextShowsOpaqueInALayeredWindow) {
  // The fourth argument is true for this layered window, and every text pixel is checked for full
  // alpha.
  ControlWindow window(300, 100, 144, true);
  window.root->SetBkColor(0xFFFFFFFF);
  auto* edit = new CRichEdit;
  edit->ApplyAttributeText(
      L"height=\"34\" textpadding=\"15,8,0,8\" textcolor=\"#FF333333\" RichEditDpiTextPadding=\"true\"");
  window.root->Add(edit);
  window.Show();
  window.pm.SetFocus(edit);
  for (wchar_t ch : std::wstring(L"WWW")) window.Char(ch);
  window.Repaint();
  const RECT rc = edit->GetTextRect();
  int ink = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) {
      const uint32_t p = window.Pixel(x, y);
      // Each pixel of the text rectangle must be fully opaque, alpha 0xFF, after the typed text is
      // painted.
      EXPECT_EQ(p >> 24, 0xFFu) << x << "," << y;
      ink += (p & 0xFFFFFF) != 0xFFFFFF;
    }
  // More than 20 non-white pixels show that the text really was drawn, not just an opaque white
  // fill.
  EXPECT_GT(ink, 20);
}
