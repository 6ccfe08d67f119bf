// button_test.cpp - buttons in a window at 100 % and 150 %: "click" only for a release inside,
// keyboard activation, state colours and images, flags, the bound tab page.
#include "button.h"

#include <gtest/gtest.h>

#include "controlwindow.h"
#include "tablayout.h"

using namespace VelUI;
using velui_test::ControlWindow;

namespace {

// Each value is the RGB part of the matching bkcolor attribute below, in the form Rgb() returns.
constexpr uint32_t kNormal = 0xC0C0C0, kHot = 0x00FF00, kPushed = 0x0000FF, kDisabled = 0x808080;

class ButtonWindow : public ::testing::TestWithParam<int> {
 protected:
  // The window is made at the test's DPI with a white root. The button gets one background colour
  // for each state, and a plain control follows it in the vertical root.
  ButtonWindow() : window_(300, 200, GetParam()) {
    window_.root->SetBkColor(0xFFFFFFFF);
    button_->ApplyAttributeText(
        L"width=\"100\" height=\"40\" bkcolor=\"#FFC0C0C0\" hotbkcolor=\"#FF00FF00\" pushedbkcolor=\"#FF0000FF\" "
        L"disabledbkcolor=\"#FF808080\" name=\"button\"");
    window_.root->Add(button_);
    window_.root->Add(new CControl);
  }
  // GetPos holds real coordinates only after Show has laid the tree out.
  POINT Centre() const {
    const RECT rc = button_->GetPos();
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  // The point is 20 pixels right of the button at the same height. The button is 100 wide in a
  // 300-wide window, so the point stays inside the window.
  POINT Outside() const { return {button_->GetPos().right + 20, Centre().y}; }
  // The colour at the button's corner (no text there).
  uint32_t Look() {
    window_.Repaint();
    const RECT rc = button_->GetPos();
    return window_.Rgb(rc.left + 2, rc.top + 2);
  }
  // The button's notifications of these types, in order.
  std::vector<std::wstring> Seen(std::initializer_list<const wchar_t*> types) const {
    std::vector<std::wstring> seen;
    for (const std::wstring& t : window_.recorder.Types(button_))
      for (const wchar_t* want : types)
        if (t == want) seen.push_back(t);
    return seen;
  }

  ControlWindow window_;
  CButton* button_ = new CButton;
};

}  // namespace

TEST_P(ButtonWindow, AClickInsideSendsClickAfterDownAndUp) {
  window_.Show();
  window_.MouseDown(Centre());
  EXPECT_EQ(button_->GetButtonState() & (kStatePushed | kStateCaptured), kStatePushed | kStateCaptured);
  window_.MouseUp(Centre());
  EXPECT_EQ(Seen({L"buttondown", L"buttonup", L"click"}),
            (std::vector<std::wstring>{L"buttondown", L"buttonup", L"click"}));
  EXPECT_EQ(button_->GetButtonState() & (kStatePushed | kStateCaptured), 0u);
}

// While the mouse is held outside, the button is no longer pushed but still draws hot; back inside
// it draws pushed again. A release outside gives buttondown and buttonup but no click.
TEST_P(ButtonWindow, APressReleasedOutsideSendsNoClick) {
  window_.Show();
  window_.MouseDown(Centre());
  EXPECT_EQ(Look(), kPushed);
  window_.MouseMove(Outside());
  EXPECT_EQ(button_->GetButtonState() & kStatePushed, 0u) << "pushed only while the mouse is inside";
  EXPECT_EQ(Look(), kHot);
  window_.MouseMove(Centre());
  EXPECT_EQ(Look(), kPushed);
  window_.MouseMove(Outside());
  window_.MouseUp(Outside());
  EXPECT_EQ(Seen({L"buttondown", L"buttonup", L"click"}), (std::vector<std::wstring>{L"buttondown", L"buttonup"}));
}

TEST_P(ButtonWindow, TheFocusedButtonClicksOnSpaceAndEnter) {
  const struct {
    const wchar_t* attributes;
    UINT key;
    int clicks;
  } cases[] = {
      {L"", VK_SPACE, 1},
      {L"", VK_RETURN, 1},
      {L"", 'A', 0},
      {L"KeyboardActive=\"false\"", VK_SPACE, 0},
      {L"keyboard=\"false\"", VK_RETURN, 0},
  };
  window_.Show();
  for (const auto& c : cases) {
    // Both keyboard attributes are reset to "true" first, so each case turns off only what it
    // names. "KeyboardActive" and "keyboard" both stop activation by key.
    button_->ApplyAttributeText(L"KeyboardActive=\"true\" keyboard=\"true\"");
    button_->ApplyAttributeText(c.attributes);
    window_.pm.SetFocus(button_);
    ASSERT_EQ(window_.pm.GetFocus(), button_);
    window_.recorder.Clear();
    window_.Key(c.key);
    EXPECT_EQ(window_.recorder.Count(L"click", button_), c.clicks) << c.attributes << " " << c.key;
    // The key reaches the button as a keydown in every case, even when it does not click.
    EXPECT_EQ(window_.recorder.Count(L"keydown", button_), 1) << c.attributes << " " << c.key;
  }
  button_->SetEnabled(false);
  window_.recorder.Clear();
  window_.Key(VK_SPACE);
  EXPECT_EQ(window_.recorder.Count(L"click", button_), 0) << "a disabled button does not activate";
}

TEST_P(ButtonWindow, StateColoursFollowTheMouseAndTheEnabledState) {
  window_.Show();
  EXPECT_EQ(Look(), kNormal);
  window_.MouseMove(Centre());
  EXPECT_EQ(Look(), kHot);
  window_.MouseDown(Centre());
  EXPECT_EQ(Look(), kPushed);
  window_.MouseUp(Centre());
  EXPECT_EQ(Look(), kHot);
  window_.MouseMove(Outside());
  EXPECT_EQ(Look(), kNormal);
  button_->SetEnabled(false);
  EXPECT_EQ(Look(), kDisabled);
  window_.MouseMove(Centre());
  EXPECT_EQ(Look(), kDisabled) << "no hot state while disabled";
}

// No hot image is set, and the disabled image's file does not exist, so both states draw the
// normal red image.
TEST_P(ButtonWindow, AnEmptyOrBrokenStateImageFallsBackToTheNormalImage) {
  const std::wstring red = velui_test::WriteSolidBmp(L"velui_button_red.bmp", 10, 10, RGB(255, 0, 0));
  const std::wstring blue = velui_test::WriteSolidBmp(L"velui_button_blue.bmp", 10, 10, RGB(0, 0, 255));
  button_->SetNormalImage(red);
  button_->SetPushedImage(blue);
  button_->SetDisabledImage(L"no such image.bmp");
  window_.Show();
  EXPECT_EQ(Look(), 0xFF0000u);
  window_.MouseMove(Centre());
  EXPECT_EQ(Look(), 0xFF0000u) << "no hot image";
  window_.MouseDown(Centre());
  EXPECT_EQ(Look(), 0x0000FFu);
  window_.MouseUp(Centre());
  button_->SetEnabled(false);
  EXPECT_EQ(Look(), 0xFF0000u) << "the disabled image cannot be drawn";
}

TEST_P(ButtonWindow, FlagsAskForTabStopAndTheHandCursor) {
  // Turning off the keyboard drops the tab-stop flag. Disabling the button drops the cursor flag.
  EXPECT_EQ(button_->GetControlFlags(), static_cast<UINT>(kFlagTabStop | kFlagSetCursor));
  button_->SetKeyboardEnabled(false);
  EXPECT_EQ(button_->GetControlFlags(), static_cast<UINT>(kFlagSetCursor));
  button_->SetKeyboardEnabled(true);
  button_->SetEnabled(false);
  EXPECT_EQ(button_->GetControlFlags(), static_cast<UINT>(kFlagTabStop));
  EXPECT_STREQ(button_->GetClass(), L"Button");
  EXPECT_EQ(button_->GetInterfaceByName(L"Button"), button_);
  // Asking for "Label" gives the CLabel base of the button.
  EXPECT_EQ(button_->GetInterfaceByName(L"Label"), static_cast<CLabel*>(button_));
}

TEST_P(ButtonWindow, AClickSelectsTheBoundTabPage) {
  auto* tabs = new CTabLayout;
  tabs->SetName(L"tabs");
  tabs->SetFixedHeight(40);
  tabs->Add(new CControl);
  tabs->Add(new CControl);
  window_.root->Add(tabs);
  // The button names the tab layout and a page index, so one click selects page 1 and sends one
  // tabselect.
  button_->ApplyAttributeText(L"bindtablayoutname=\"tabs\" bindtabindex=\"1\"");
  window_.Show();
  ASSERT_EQ(tabs->GetCurSel(), 0);
  window_.MouseDown(Centre());
  window_.MouseUp(Centre());
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_EQ(window_.recorder.Count(L"tabselect", tabs), 1);
}

// The names get a suffix per DPI: At100 for 96, At150 for 144.
INSTANTIATE_TEST_SUITE_P(Scales, ButtonWindow, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 96 ? "At100" : "At150";
                         });
