// option_test.cpp - options: a group keeps exactly one selected with one "selectchanged" per
// option that changed; a lone option toggles; the selected look; leaving the group.
#include "option.h"

#include <gtest/gtest.h>

#include "controlwindow.h"

using namespace VelUI;
using velui_test::ControlWindow;

namespace {

// Three 100 × 30 options in the group "colour", grey when unselected and blue when selected,
// stacked in a 300 × 200 window. A trailing plain control takes the remaining space.
class OptionWindow : public ::testing::TestWithParam<int> {
 protected:
  OptionWindow() : window_(300, 200, GetParam()) {
    window_.root->SetBkColor(0xFFFFFFFF);
    // The reference stores each new option in options_. The root takes each one through Add.
    for (COption*& option : options_) {
      option = new COption;
      option->ApplyAttributeText(
          L"height=\"30\" width=\"100\" group=\"colour\" bkcolor=\"#FFC0C0C0\" selectedbkcolor=\"#FF0000FF\"");
      window_.root->Add(option);
    }
    window_.root->Add(new CControl);
  }
  // Presses and releases at the option's centre, so the click lands inside it at either scale.
  void Click(COption* option) {
    const RECT rc = option->GetPos();
    const POINT centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    window_.MouseDown(centre);
    window_.MouseUp(centre);
  }
  // Selection states in array order, for comparing against a case's expected vector.
  std::vector<bool> Selection() const {
    std::vector<bool> selected;
    for (const COption* option : options_) selected.push_back(option->IsSelected());
    return selected;
  }

  ControlWindow window_;
  COption* options_[3] = {};
};

}  // namespace

// Each case sets a starting selection (-1 is none), clicks one option and counts the
// "selectchanged" notifications. {0, 2} expects two: one for the option that lost its selection
// and one for the option that gained it. {1, 1} expects none, because clicking the selected member
// of a group keeps it selected.
TEST_P(OptionWindow, AGroupKeepsExactlyOneSelected) {
  const struct {
    int initial;  // -1: none
    int clicked;
    std::vector<bool> selected;
    int changes;
  } cases[] = {
      {-1, 1, {false, true, false}, 1},
      {0, 2, {false, false, true}, 2},
      {1, 1, {false, true, false}, 0},
  };
  window_.Show();
  for (const auto& c : cases) {
    // Passing false sets the starting state without notifications. The recorder is then cleared so
    // only the click's notifications are counted.
    for (int i = 0; i < 3; ++i) options_[i]->Selected(i == c.initial, false);
    window_.recorder.Clear();
    Click(options_[c.clicked]);
    EXPECT_EQ(Selection(), c.selected) << c.initial << " -> " << c.clicked;
    EXPECT_EQ(window_.recorder.Count(L"selectchanged"), c.changes) << c.initial << " -> " << c.clicked;
    // Each click produces exactly one "click" on the clicked option, whether or not the selection
    // changed.
    EXPECT_EQ(window_.recorder.Count(L"click", options_[c.clicked]), 1);
    if (c.initial >= 0 && c.initial != c.clicked) {
      EXPECT_EQ(window_.recorder.Count(L"selectchanged", options_[c.initial]), 1);
    }
  }
}

// Selecting option 2 silently deselects option 0. The one-argument call later notifies both the
// newly selected option and the one it displaced; option 0, already unselected, is not told.
TEST_P(OptionWindow, SelectingInCodeDeselectsTheOthersWithTheSameNotifyFlag) {
  window_.Show();
  options_[0]->Selected(true, false);
  options_[2]->Selected(true, false);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(window_.recorder.Count(L"selectchanged"), 0);
  options_[1]->Selected(true);
  EXPECT_EQ(window_.recorder.Count(L"selectchanged", options_[1]), 1);
  EXPECT_EQ(window_.recorder.Count(L"selectchanged", options_[2]), 1);
  EXPECT_EQ(window_.recorder.Count(L"selectchanged", options_[0]), 0) << "unchanged: not told";
}

TEST_P(OptionWindow, ALoneOptionTogglesAndIsToldEachTime) {
  // An empty group name takes each option out of the group, so each option toggles on its own.
  for (COption* option : options_) option->SetGroup(L"");
  window_.Show();
  Click(options_[0]);
  // Three clicks turn the option on, off and on again, and each click is one change.
  Click(options_[0]);
  Click(options_[0]);
  EXPECT_TRUE(options_[0]->IsSelected());
  EXPECT_FALSE(options_[1]->IsSelected());
  EXPECT_EQ(window_.recorder.Count(L"selectchanged", options_[0]), 3);
  // "click" comes before the change it causes.
  const std::vector<std::wstring> types = window_.recorder.Types(options_[0]);
  std::vector<std::wstring> order;
  for (const std::wstring& t : types)
    if (t == L"click" || t == L"selectchanged") order.push_back(t);
  EXPECT_EQ(order.front(), L"click");
  EXPECT_EQ(order[1], L"selectchanged");
}

TEST_P(OptionWindow, SpaceOnAFocusedOptionSelectsIt) {
  options_[0]->SetGroup(L"");
  window_.Show();
  // Space needs the option to have the focus; KeysGoTo-style routing aside, the option is focused
  // directly rather than clicked.
  window_.pm.SetFocus(options_[0]);
  window_.Key(VK_SPACE);
  EXPECT_TRUE(options_[0]->IsSelected());
  // The option is outside a group, so a second Space turns it off again.
  window_.Key(VK_SPACE);
  EXPECT_FALSE(options_[0]->IsSelected());
  EXPECT_EQ(window_.recorder.Count(L"selectchanged", options_[0]), 2);
}

TEST_P(OptionWindow, TheSelectedLookAndAttribute) {
  // Set through attributes, the selection reaches no listener, and the tooltip follows the
  // selected state.
  options_[1]->ApplyAttributeText(L"selected=\"true\" selectedtooltip=\"on\" tooltip=\"off\"");
  window_.Show();
  EXPECT_EQ(window_.recorder.Count(L"selectchanged"), 0) << "set by the skin: nobody told";
  const RECT rc = options_[1]->GetPos();
  // Two pixels inside the corner shows the fill: blue for the selected option and, in the same
  // column of option 0, grey.
  EXPECT_EQ(window_.Rgb(rc.left + 2, rc.top + 2), 0x0000FFu);
  EXPECT_EQ(window_.Rgb(rc.left + 2, options_[0]->GetPos().top + 2), 0xC0C0C0u);
  EXPECT_EQ(options_[1]->GetToolTip(), L"on");
  options_[1]->Selected(false);
  EXPECT_EQ(options_[1]->GetToolTip(), L"off");
  EXPECT_STREQ(options_[1]->GetClass(), L"Option");
  // An option answers to the Button interface as its CButton base.
  EXPECT_EQ(options_[1]->GetInterfaceByName(L"Button"), static_cast<CButton*>(options_[1]));
}

TEST_P(OptionWindow, ARemovedOptionLeavesItsGroup) {
  window_.Show();
  // The window keeps a registry of option groups; all three options joined "colour".
  ASSERT_EQ(window_.pm.GetOptionGroup(L"colour")->size(), 3u);
  window_.root->Remove(options_[2]);
  velui_test::Pump(30);  // destroyed through the clean-up message
  ASSERT_NE(window_.pm.GetOptionGroup(L"colour"), nullptr);
  EXPECT_EQ(window_.pm.GetOptionGroup(L"colour")->size(), 2u);
  // Moving an option to another group takes it out of the old group and creates the new one.
  options_[0]->SetGroup(L"other");
  EXPECT_EQ(window_.pm.GetOptionGroup(L"colour")->size(), 1u);
  EXPECT_EQ(window_.pm.GetOptionGroup(L"other")->size(), 1u);
  options_[1]->SetGroup(L"");
  // A group whose last member leaves is removed from the registry.
  EXPECT_EQ(window_.pm.GetOptionGroup(L"colour"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Scales, OptionWindow, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 96 ? "At100" : "At150";
                         });
