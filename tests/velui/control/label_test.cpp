// label_test.cpp - labels: style attributes, measuring ("autocalcwidth", text padding) and text
// placement, ellipses and colours drawn through GDI and GDI+, at 100 % and 150 %.
#include "label.h"

#include <gtest/gtest.h>

#include "controlwindow.h"
#include "horizontallayout.h"
#include "textrules.h"

using namespace VelUI;
using velui_test::ControlWindow;

namespace {

// Opaque white in ARGB for the root background. The pixel checks compare only its RGB part,
// 0xFFFFFF, so any other colour counts as ink.
constexpr DWORD kWhite = 0xFFFFFFFF;
// Wider than a 150-wide label at either scale, so clipping and both ellipses act on it.
// TheMiddleEllipsisKeepsBothEnds relies on its first three characters and its last eleven.
const wchar_t kLongPath[] = L"C:\\Program Files (x86)\\Tessaly\\Application\\bin\\Tessaly.exe";

// One text engine setting: the window DPI (96 is 100 %, 144 is 150 %) and whether text goes
// through GDI+ instead of GDI.
struct TextCase {
  int dpi;
  bool gdiplus;
};

// Any DPI other than 96 is named At150, so a new DPI value needs its own name here. For example,
// {144, true} becomes "At150GdiPlus".
std::string case_name(const ::testing::TestParamInfo<TextCase>& info) {
  return std::string(info.param.dpi == 96 ? "At100" : "At150") + (info.param.gdiplus ? "GdiPlus" : "Gdi");
}

// Rows of 30 (at 100 %) in a white 300 × 240 window; each row is a horizontal layout holding the
// label (and a stretching spacer after a fixed-width label).
class LabelWindow : public ::testing::TestWithParam<TextCase> {
 protected:
  // The engine flag is set before any label exists, so every label in the test draws with it. The
  // white root is what Ink and Pixels treat as empty.
  LabelWindow() : window_(300, 240, GetParam().dpi) {
    window_.pm.SetUseGdiplusText(GetParam().gdiplus);
    window_.root->SetBkColor(kWhite);
  }
  // Attributes are applied first and the fixed width after, so a width argument overrides any
  // width in the text. Width 0 fixes nothing and leaves the size to the layout, as autocalcwidth
  // needs. The row, label and spacer are created with new and handed to the layout; nothing is
  // deleted here.
  CLabel* AddLabel(const std::wstring& attributes, int width = 0) {
    auto* row = new CHorizontalLayout;
    row->SetFixedHeight(30);
    auto* label = new CLabel;
    label->ApplyAttributeText(attributes);
    if (width) label->SetFixedWidth(width);
    row->Add(label);
    row->Add(new CControl);
    window_.root->Add(row);
    return label;
  }
  // First and last column of the label's rows that is not white; -1 when there is none.
  std::pair<int, int> Ink(const CLabel* label) const {
    // Columns are scanned left to right, and each column stops at its first non-white pixel. For
    // example, ink in columns 12 to 40 gives {12, 40}.
    const RECT rc = label->GetPos();
    int first = -1, last = -1;
    for (int x = rc.left; x < rc.right; ++x)
      for (int y = rc.top; y < rc.bottom; ++y)
        if (window_.Rgb(x, y) != 0xFFFFFF) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }
  // The label's pixels, relative to its corner.
  std::vector<uint32_t> Pixels(const CLabel* label) const {
    // Row-major order. Two results compare equal only when both labels have the same size and
    // identical pixels.
    const RECT rc = label->GetPos();
    std::vector<uint32_t> pixels;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) pixels.push_back(window_.Rgb(x, y));
    return pixels;
  }
  // Pixels of the label where one channel (shift 16 red, 8 green, 0 blue) clearly leads.
  int Dominant(const CLabel* label, int shift) const {
    // A pixel counts when the chosen channel exceeds both others by more than 100. For example,
    // 0xC02020 counts for red (192 − 32 = 160), while an antialiased grey such as 0x808080 never
    // counts for any channel.
    int n = 0;
    for (uint32_t p : Pixels(label)) {
      const int c[3] = {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                        static_cast<int>(p & 0xFF)};
      // Shift 16 picks red and shift 8 picks green; any other shift picks blue.
      const int i = shift == 16 ? 0 : shift == 8 ? 1 : 2;
      n += c[i] - std::max(c[(i + 1) % 3], c[(i + 2) % 3]) > 100;
    }
    return n;
  }
  // Measures with the window's default font in its paint DC and selects the previous object back,
  // leaving the DC as it was found. The result is in device pixels, so it already includes the
  // window's scale.
  int GdiWidth(const std::wstring& text) {
    const HDC dc = window_.pm.GetPaintDC();
    const HGDIOBJ old = SelectObject(dc, window_.pm.GetDefaultFont());
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    return size.cx;
  }
  // Expected pixel amounts in the tests go through the window's own scaling, so the same numbers
  // serve at 100 % and at 150 %.
  int Scale(int v) const { return window_.pm.Scale(v); }

  ControlWindow window_;
};

}  // namespace

// Each case applies its attributes in order and checks the resulting DrawText flags. The {center,
// left} case shows that base is the unstyled default and that a later align replaces an earlier
// one. In "center right" the last word wins. wordbreak drops DT_SINGLELINE, and a valign set after
// it restores DT_SINGLELINE, drops DT_WORDBREAK and keeps DT_EDITCONTROL.
TEST(LabelStyle, AttributesSetTheDrawTextFlags) {
  const UINT base = DT_VCENTER | DT_SINGLELINE;
  const struct {
    std::vector<std::pair<const wchar_t*, const wchar_t*>> attributes;
    UINT style;
  } cases[] = {
      {{{L"align", L"center right"}}, base | DT_RIGHT},
      {{{L"align", L"right center"}}, base | DT_CENTER},
      {{{L"align", L"center"}, {L"align", L"left"}}, base},
      {{{L"valign", L"bottom"}}, DT_BOTTOM | DT_SINGLELINE},
      {{{L"valign", L"top"}}, DT_SINGLELINE},
      {{{L"wordbreak", L"true"}}, DT_VCENTER | DT_WORDBREAK | DT_EDITCONTROL},
      {{{L"wordbreak", L"true"}, {L"valign", L"vcenter"}}, base | DT_EDITCONTROL},
      {{{L"wordbreak", L"true"}, {L"wordbreak", L"false"}}, base},
      {{{L"endellipsis", L"true"}}, base | DT_END_ELLIPSIS},
      {{{L"endellipsis", L"true"}, {L"endellipsis", L"false"}}, base},
      {{{L"midellipsis", L"true"}}, base | kTextMidEllipsis},
      {{{L"noprefix", L"yes"}}, base | DT_NOPREFIX},
  };
  for (const auto& c : cases) {
    CLabel label;
    for (const auto& a : c.attributes) label.SetAttribute(a.first, a.second);
    // The message names only each case's first attribute, which is enough to tell the cases apart.
    EXPECT_EQ(label.GetTextStyle(), c.style) << c.attributes.front().first << "=" << c.attributes.front().second;
  }
  // pushedimage is not a label attribute, so it must land among the custom attributes. The same
  // object must come back from the interface lookup under both class names.
  CLabel label;
  label.SetAttribute(L"font", L"3");
  label.SetAttribute(L"textcolor", L"#FF333333");
  label.SetAttribute(L"disabledtextcolor", L"#80999999");
  label.SetAttribute(L"pushedimage", L"x.png");
  EXPECT_EQ(label.GetFont(), 3);
  EXPECT_EQ(label.GetTextColor(), 0xFF333333u);
  EXPECT_EQ(label.GetDisabledTextColor(), 0x80999999u);
  EXPECT_EQ(label.GetCustomAttribute(L"pushedimage"), L"x.png") << "not a label attribute";
  EXPECT_STREQ(label.GetClass(), L"Label");
  EXPECT_EQ(label.GetInterfaceByName(L"Label"), &label);
  EXPECT_EQ(label.GetInterfaceByName(L"Control"), static_cast<CControl*>(&label));
}

TEST_P(LabelWindow, AutoCalcWidthMeasuresTheTextAndAddsThePadding) {
  CLabel* plain = AddLabel(L"autocalcwidth=\"true\" text=\"Install folder\"");
  CLabel* padded = AddLabel(L"autocalcwidth=\"true\" text=\"Install folder\" textpadding=\"17,0,0,0\"");
  CLabel* unscaled =
      AddLabel(L"autocalcwidth=\"true\" text=\"Install folder\" textpadding=\"17,0,0,0\" DPITextPadding=\"false\"");
  window_.Show();
  // Measured against 300 × 30 of available space, which is wider than the text.
  const int measured = plain->MeasureSize(SIZE{300, 30}).cx;
  const int text = GdiWidth(L"Install folder");
  // GDI+ measures differently from GDI, so only closeness within Scale(4) is required. The GDI
  // path must match GetTextExtentPoint32W exactly.
  if (GetParam().gdiplus) {
    EXPECT_NEAR(measured, text, Scale(4)) << "GDI+ measures typographically, plus one pixel";
  } else {
    EXPECT_EQ(measured, text);
  }
  EXPECT_EQ(plain->GetWidth(), measured) << "the layout gives the label its measured width";
  // A text padding of 17 is scaled by default. With DPITextPadding="false" it is added as written,
  // so the two labels differ only at 150 %.
  EXPECT_EQ(padded->GetWidth(), measured + Scale(17));
  EXPECT_EQ(unscaled->GetWidth(), measured + 17);
  window_.pm.SetTextDesigner(true);
  // A label that was never given a window measures 0 wide.
  EXPECT_EQ(CLabel().MeasureSize(SIZE{300, 30}).cx, 0) << "nothing to measure without a window";
  // The text is changed and set back to the same string, so the measurement that follows, taken
  // with the text designer on, is compared with the plain width taken before.
  plain->SetText(L"Install folder ");
  plain->SetText(L"Install folder");
  EXPECT_EQ(plain->MeasureSize(SIZE{300, 30}).cx, measured) << "outline text measures like plain text";
}

TEST_P(LabelWindow, AlignmentPlacesTheTextInsideThePaddedRectangle) {
  // Upright letters: little side bearing at either end.
  const std::wstring common = L" text=\"HIHIH\" textcolor=\"#FF000000\" textpadding=\"10,0,10,0\"";
  CLabel* left = AddLabel(L"align=\"left\"" + common);
  CLabel* centre = AddLabel(L"align=\"center\"" + common);
  CLabel* right = AddLabel(L"align=\"center right\"" + common);
  window_.Show();
  // Allows for the glyphs' side bearing and rounding at both scales.
  const int slack = Scale(3);
  const RECT rc = left->GetPos();
  const auto l = Ink(left);
  const auto c = Ink(centre);
  const auto r = Ink(right);
  ASSERT_GE(l.first, 0);
  EXPECT_NEAR(l.first, rc.left + Scale(10), slack);
  // The right edge is exclusive, so the last inked column sits one pixel inside the padded right
  // edge.
  EXPECT_NEAR(r.second, rc.right - Scale(10) - 1, slack);
  // Integer midpoints of the ink and of the label's rectangle must agree within the slack.
  EXPECT_NEAR((c.first + c.second) / 2, (rc.left + rc.right) / 2, slack);
  // Each alignment must draw the same run of ink, so the ink widths may differ by at most one
  // pixel.
  EXPECT_NEAR(l.second - l.first, r.second - r.first, 1) << "the same text, moved";
}

TEST_P(LabelWindow, EllipsesShortenALongTextInsideItsRectangle) {
  const std::wstring common = std::wstring(L" textcolor=\"#FF000000\" text=\"") + kLongPath + L"\"";
  // With no ellipsis this label shows plain clipping and serves as the baseline for the other two.
  CLabel* clipped = AddLabel(L"align=\"left\"" + common, 150);
  CLabel* end = AddLabel(L"endellipsis=\"true\"" + common, 150);
  CLabel* middle = AddLabel(L"midellipsis=\"true\"" + common, 150);
  window_.Show();
  const RECT rc = clipped->GetPos();
  // The fixed width of 150 is scaled, so the rectangle is wider at 150 %.
  ASSERT_EQ(rc.right - rc.left, Scale(150));
  // Whatever the style, no ink may fall outside the label's rectangle.
  for (const CLabel* label : {clipped, end, middle}) {
    const auto ink = Ink(label);
    EXPECT_GE(ink.first, rc.left);
    EXPECT_LT(ink.second, rc.right);
  }
  // Wine's GDI+ draws no trimming ellipsis; Windows' does.
  if (!GetParam().gdiplus) {
    EXPECT_NE(Pixels(end), Pixels(clipped));
  }
  // The middle ellipsis must differ from both plain clipping and the end ellipsis under both
  // engines.
  EXPECT_NE(Pixels(middle), Pixels(clipped));
  EXPECT_NE(Pixels(middle), Pixels(end));
}

TEST_P(LabelWindow, TheMiddleEllipsisKeepsBothEnds) {
  if (GetParam().gdiplus) GTEST_SKIP() << "the reference is measured with GDI";
  CLabel* middle =
      AddLabel(std::wstring(L"midellipsis=\"true\" textcolor=\"#FF000000\" text=\"") + kLongPath + L"\"", 150);
  CLabel* reference = AddLabel(L"textcolor=\"#FF000000\"", 150);
  window_.Show();
  // The expected string is shortened with the same rule and GDI widths, for the scaled width of
  // 150.
  const std::wstring expected =
      ShortenMiddle(kLongPath, Scale(150), [this](const std::wstring& s) { return GdiWidth(s); });
  // 11 is the length of "Tessaly.exe", the path's last component.
  EXPECT_EQ(expected.substr(expected.size() - 11), L"Tessaly.exe");
  EXPECT_EQ(expected.substr(0, 3), L"C:\\");
  // The reference label draws the shortened string as plain text, so equal pixels show the middle
  // label drew exactly that string. Repaint is needed because the text changes after Show.
  reference->SetText(expected);
  window_.Repaint();
  EXPECT_EQ(Pixels(middle), Pixels(reference));
}

TEST_P(LabelWindow, ACharacterReferenceDrawsItsCharacter) {
  if (GetParam().gdiplus) GTEST_SKIP() << "references are a GDI path feature";
  // "&#x41;" stands for U+0041, so both labels must render the same letter "A".
  CLabel* reference = AddLabel(L"textcolor=\"#FF000000\" text=\"&#x41;\"");
  CLabel* letter = AddLabel(L"textcolor=\"#FF000000\" text=\"A\"");
  window_.Show();
  EXPECT_EQ(Pixels(reference), Pixels(letter));
  // This guards against both labels matching only because neither drew anything.
  EXPECT_GE(Ink(letter).first, 0);
}

TEST_P(LabelWindow, TextTakesTheStateColourOrTheWindowDefault) {
  // The window defaults are set before the labels are added and shown, so any label without its
  // own colour picks them up. Green 0xC000 and blue 0xFF each clearly lead their pixels for
  // Dominant.
  window_.pm.SetDefaultFontColor(0xFF00C000);
  window_.pm.SetDefaultDisabledColor(0xFF0000FF);
  CLabel* red = AddLabel(L"text=\"WWWW\" textcolor=\"#FFFF0000\"");
  CLabel* fallback = AddLabel(L"text=\"WWWW\"");
  CLabel* disabled = AddLabel(L"text=\"WWWW\" textcolor=\"#FFFF0000\" enabled=\"false\"");
  window_.Show();
  EXPECT_GT(Dominant(red, 16), 0);
  EXPECT_GT(Dominant(fallback, 8), 0);
  // A label without textcolor must use the window's green and never the red of its neighbour.
  EXPECT_EQ(Dominant(fallback, 16), 0);
  EXPECT_GT(Dominant(disabled, 0), 0) << "the window's disabled colour";
  // When disabled, the label's own red textcolor is not used.
  EXPECT_EQ(Dominant(disabled, 16), 0);
}

// Both DPIs with both text engines, giving four runs of each LabelWindow test.
INSTANTIATE_TEST_SUITE_P(Engines, LabelWindow,
                         ::testing::Values(TextCase{96, false}, TextCase{144, false}, TextCase{96, true},
                                           TextCase{144, true}),
                         case_name);
