// progress_test.cpp - the progress bar: values put in order, the fore image's computed
// destination in unscaled units, and the filled part as drawn at 100 % and 150 %.
#include "progress.h"

#include <gtest/gtest.h>

#include "controlwindow.h"

using namespace VelUI;
using velui_test::ControlWindow;

namespace {

// A 490 × 16 bar (at 100 %) in a 600 × 100 window.
class ProgressWindow : public ::testing::TestWithParam<int> {
 protected:
  // The bar is a fixed 490 × 16. bar_ is declared after window_, so both exist before the body
  // runs, and the root takes the bar through Add.
  ProgressWindow() : window_(600, 100, GetParam()) {
    window_.root->SetBkColor(0xFFFFFFFF);
    bar_->ApplyAttributeText(L"width=\"490\" height=\"16\"");
    window_.root->Add(bar_);
    window_.root->Add(new CControl);
  }
  ControlWindow window_;
  CProgress* bar_ = new CProgress;
};

}  // namespace

// Each case's modifier is in unscaled units over the 490 × 16 bar. Value 75 of 0 to 100 gives 490
// × 75 / 100 = 367.5, truncated to 367. Value 150 clamps to 100 and fills 490. -100 to 100 at 0
// fills half, 245. When min equals max, max becomes 51 and the value rises to 50. With hor="false"
// the fill comes from the bottom: 16 × 75 / 100 = 12, so the top is 4. With isstretchfore="false"
// a matching source rectangle is added. The full int range must fill without overflow.
TEST_P(ProgressWindow, TheModifierIsTheFilledPartInUnscaledUnits) {
  const struct {
    const wchar_t* attributes;
    const wchar_t* modifier;
    int min, max, value;
  } cases[] = {
      {L"min=\"0\" max=\"100\" value=\"75\"", L"dest='0,0,367,16'", 0, 100, 75},
      {L"min=\"0\" max=\"100\" value=\"0\"", L"dest='0,0,0,16'", 0, 100, 0},
      {L"min=\"0\" max=\"100\" value=\"150\"", L"dest='0,0,490,16'", 0, 100, 100},
      {L"min=\"50\" max=\"50\" value=\"10\"", L"dest='0,0,0,16'", 50, 51, 50},
      {L"min=\"-100\" max=\"100\" value=\"0\"", L"dest='0,0,245,16'", -100, 100, 0},
      {L"min=\"0\" max=\"100\" value=\"75\" isstretchfore=\"false\"", L"dest='0,0,367,16' source='0,0,367,16'", 0, 100,
       75},
      {L"min=\"0\" max=\"100\" value=\"75\" hor=\"false\"", L"dest='0,4,490,16'", 0, 100, 75},
      {L"min=\"-2147483648\" max=\"2147483647\" value=\"2147483647\"", L"dest='0,0,490,16'", INT_MIN, INT_MAX, INT_MAX},
  };
  window_.Show();
  for (const auto& c : cases) {
    // Attributes persist across cases on the same bar, so direction and stretching are reset
    // before each case.
    bar_->ApplyAttributeText(L"hor=\"true\" isstretchfore=\"true\"");
    bar_->ApplyAttributeText(c.attributes);
    EXPECT_EQ(bar_->ComputeForeModifier(), c.modifier) << c.attributes;
    EXPECT_EQ(bar_->GetMinValue(), c.min) << c.attributes;
    EXPECT_EQ(bar_->GetMaxValue(), c.max) << c.attributes;
    EXPECT_EQ(bar_->GetValue(), c.value) << c.attributes;
  }
  // With min and max both INT_MAX, max cannot become min + 1. The test only requires min to end
  // below max.
  bar_->SetMinValue(INT_MAX);
  bar_->SetMaxValue(INT_MAX);
  bar_->ComputeForeModifier();
  EXPECT_LT(bar_->GetMinValue(), bar_->GetMaxValue()) << "no overflow at the top of the range";
}

TEST_P(ProgressWindow, TheForeImageFillsThePartOfTheValue) {
  // A red 262 × 16 image, narrower than the bar, which the default stretching spreads over the
  // filled part.
  const std::wstring fore = velui_test::WriteSolidBmp(L"velui_progress_fore.bmp", 262, 16, RGB(255, 0, 0));
  bar_->SetForeImage(fore);
  bar_->SetValue(75);
  window_.Show();
  // The modifier stays in unscaled units at 150 % too, while the drawn fill below uses the real,
  // scaled width.
  EXPECT_EQ(bar_->GetForeModifier(), L"dest='0,0,367,16'");
  const RECT rc = bar_->GetPos();
  // 490 × 75 / 100 = 367 at 100 %, and 735 × 75 / 100 = 551 at 150 %.
  const int filled = (rc.right - rc.left) * 75 / 100;  // 367 at 100 %, 551 at 150 %
  const int y = (rc.top + rc.bottom) / 2;
  EXPECT_EQ(window_.Rgb(rc.left, y), 0xFF0000u);
  // The pixels just inside and just past the fill's end pin the boundary at both scales.
  EXPECT_EQ(window_.Rgb(rc.left + filled - 1, y), 0xFF0000u);
  EXPECT_EQ(window_.Rgb(rc.left + filled + 1, y), 0xFFFFFFu);
  // The whole row must contain exactly the filled number of non-white pixels, with nothing drawn
  // beyond the fill.
  EXPECT_EQ(window_.CountOther(y, rc.left, rc.right, 0xFFFFFF), filled);
  bar_->SetValue(20);
  // Repaint is needed for the new value to reach the pixels.
  window_.Repaint();
  EXPECT_EQ(window_.CountOther(y, rc.left, rc.right, 0xFFFFFF), (rc.right - rc.left) * 20 / 100);
}

TEST_P(ProgressWindow, ShowTextWritesThePercentage) {
  bar_->SetShowText(true);
  bar_->SetValue(42);
  window_.Show();
  // The shown text is the value followed by a percent sign, drawn centred on a single line.
  EXPECT_EQ(bar_->GetText(), L"42%");
  EXPECT_EQ(bar_->GetTextStyle(), static_cast<UINT>(DT_CENTER | DT_SINGLELINE));
  EXPECT_STREQ(bar_->GetClass(), L"Progress");
}

INSTANTIATE_TEST_SUITE_P(Scales, ProgressWindow, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 96 ? "At100" : "At150";
                         });
