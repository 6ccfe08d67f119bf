// layout_test.cpp - control trees laid out under a window-less paint manager: the install view's
// rows at 100 % and 150 %, containers' children and lookup, each flow axis's attributes, tab selection
// and "tabselect".
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "container.h"
#include "horizontallayout.h"
#include "paintmanager.h"
#include "tablayout.h"
#include "verticallayout.h"

using VelUI::CContainer;
using VelUI::CControl;
using VelUI::CHorizontalLayout;
using VelUI::CPaintManager;
using VelUI::CTabLayout;
using VelUI::CVerticalLayout;
using VelUI::IContainer;
using VelUI::NotifyEvent;

using Attributes = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

template <typename T>
static T* make(const Attributes& attributes) {
  T* control = new T;
  // Attributes are applied in list order, so a later pair sees the effect of earlier ones.
  for (const auto& a : attributes) control->SetAttribute(a.first, a.second);
  return control;
}

template <typename T>
static T* add(CContainer* parent, const Attributes& attributes) {
  // The typed pointer is returned so the tests can check the child's position after layout.
  T* control = make<T>(attributes);
  parent->Add(control);
  return control;
}

static std::string show(const RECT& r) {
  // Comparing strings needs no operator== for RECT, and on failure both rectangles are printed as
  // "(l,t,r,b)".
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

namespace {

// Notifications as they arrive.
class Recorder : public VelUI::INotify {
 public:
  // Whole events are copied, so sender and parameters can be checked after the fact.
  void Notify(NotifyEvent& msg) override { seen.push_back(msg); }
  // Returns the events of one type, keeping their arrival order.
  std::vector<NotifyEvent> Of(const std::wstring& type) const {
    std::vector<NotifyEvent> list;
    for (const NotifyEvent& n : seen)
      if (n.type == type) list.push_back(n);
    return list;
  }
  std::vector<NotifyEvent> seen;
};

}  // namespace

// The first view of the install skin, built in code as the builder would.
struct InstallView {
  std::unique_ptr<CContainer> root{make<CContainer>({{L"DPIInset", L"false"}})};
  CTabLayout* tab = nullptr;
  CControl *btnInstall = nullptr, *firstSpacer = nullptr, *lastSpacer = nullptr, *selectPath = nullptr;
  CControl *minBtn = nullptr, *closeBtn = nullptr;
  CHorizontalLayout *row2 = nullptr, *pathRow = nullptr, *caption = nullptr;

  // Two tab pages with the install rows on the first, plus a caption row that floats over the tab
  // layout; the 96 DPI trace starts with row1 at 85, 30 tall, ending at 115.
  InstallView() {
    tab = add<CTabLayout>(root.get(), {{L"name", L"TabMain"}});
    auto* init = add<CVerticalLayout>(tab, {{L"name", L"VertInitView"}});
    auto* row1 = add<CHorizontalLayout>(init, {{L"padding", L"345,85,0,0"}, {L"height", L"30"}});
    add<CControl>(row1,
                  {{L"width", L"80"}, {L"height", L"28"}, {L"horzpaddingcenter", L"true"}, {L"visible", L"false"}});
    // At 96 DPI, 115 plus padding 125 gives a top of 240 and a bottom of 286; the hidden child
    // does not shrink row1, since row1 itself stays shown.
    row2 = add<CHorizontalLayout>(init, {{L"padding", L"0,125,0,0"}, {L"height", L"46"}});
    // Centred in 600: (600 − 260) / 2 = 170, so the button spans 170 to 430.
    btnInstall = add<CControl>(row2, {{L"name", L"BtnInstall"}, {L"width", L"260"}, {L"horzpaddingcenter", L"true"}});
    auto* licence = add<CHorizontalLayout>(init, {{L"padding", L"0,17,0,0"}, {L"height", L"16"}});
    // At 96 DPI the two spacers share 600 − 100 − 99 = 401 as 200 and 201, giving 0–200 and
    // 399–600.
    firstSpacer = add<CControl>(licence, {});
    add<CControl>(licence, {{L"name", L"CheckLicence"}, {L"width", L"100"}});
    add<CControl>(licence, {{L"name", L"BtnLicenceLink"}, {L"width", L"99"}});
    lastSpacer = add<CControl>(licence, {});
    // 319 + 30 = 349, and a width of 500 centred in 600 gives 50 to 550.
    pathRow = add<CHorizontalLayout>(
        init, {{L"padding", L"0,30,0,0"}, {L"width", L"500"}, {L"height", L"34"}, {L"horzpaddingcenter", L"true"}});
    add<CControl>(pathRow, {{L"name", L"EditInstallPath"}});
    // Floated right and vertically centred in the 34-tall row: its right edge is the row's 550, so
    // it spans 512 to 550.
    selectPath = add<CControl>(pathRow, {{L"name", L"BtnSelectPath"},
                                         {L"float", L"true"},
                                         {L"floatalign", L"right,vcenter"},
                                         {L"width", L"38"},
                                         {L"height", L"34"}});
    add<CVerticalLayout>(tab, {{L"name", L"VertInstallView"}});
    // Position and size give 0,10,600,34 regardless of the tab layout beside it.
    caption = add<CHorizontalLayout>(root.get(), {{L"name", L"HorizCaptionBtn"},
                                                  {L"float", L"true"},
                                                  {L"pos", L"0,10,0,0"},
                                                  {L"width", L"600"},
                                                  {L"height", L"24"}});
    add<CControl>(caption, {});
    minBtn = add<CControl>(caption, {{L"width", L"24"}, {L"height", L"24"}, {L"vertpaddingcenter", L"true"}});
    // From the right: 600 − 10 padding = 590, so the close button spans 566–590, its left padding
    // of 2 ends at 564, and the minimise button spans 540–564.
    closeBtn = add<CControl>(
        caption, {{L"padding", L"2,0,10,0"}, {L"width", L"24"}, {L"height", L"24"}, {L"vertpaddingcenter", L"true"}});
  }
};

// The dpi value and the expected client-relative rectangles of the traced controls.
struct ScaleCase {
  int dpi;
  RECT client, row2, btnInstall, firstSpacer, lastSpacer, pathRow, selectPath, caption, minBtn, closeBtn;
};

class InstallViewLayout : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(InstallViewLayout, RowsButtonsAndCaptionLandWhereTheSkinSays) {
  const ScaleCase& c = GetParam();
  CPaintManager manager;  // no window: the scale is what SetWindowDpi says
  manager.SetWindowDpi(c.dpi);
  InstallView view;
  ASSERT_TRUE(manager.AttachRoot(view.root.get()));
  // Setting the root's position lays out the whole tree in one pass.
  view.root->SetPos(c.client, false);

  EXPECT_EQ(show(view.tab->GetPos()), show(c.client));
  EXPECT_EQ(show(view.row2->GetPos()), show(c.row2));
  EXPECT_EQ(show(view.btnInstall->GetPos()), show(c.btnInstall)) << "centred in the whole row";
  EXPECT_EQ(show(view.firstSpacer->GetPos()), show(c.firstSpacer));
  EXPECT_EQ(show(view.lastSpacer->GetPos()), show(c.lastSpacer)) << "the remainder goes to the last spacer";
  EXPECT_EQ(show(view.pathRow->GetPos()), show(c.pathRow));
  EXPECT_EQ(show(view.selectPath->GetPos()), show(c.selectPath));
  EXPECT_EQ(show(view.caption->GetPos()), show(c.caption)) << "float by position over the tab layout";
  EXPECT_EQ(show(view.minBtn->GetPos()), show(c.minBtn));
  EXPECT_EQ(show(view.closeBtn->GetPos()), show(c.closeBtn));
  EXPECT_EQ(manager.FindControl(L"BtnSelectPath"), view.selectPath);
}

// At 144 every length is scaled by 1.5; the expected tops show halves rounding up: padding 85
// becomes 128 and 125 becomes 188, so row2 starts at 128 + 45 + 188 = 361.
INSTANTIATE_TEST_SUITE_P(Scales, InstallViewLayout,
                         ::testing::Values(ScaleCase{96,
                                                     {0, 0, 600, 460},
                                                     {0, 240, 600, 286},
                                                     {170, 240, 430, 286},
                                                     {0, 303, 200, 319},
                                                     {399, 303, 600, 319},
                                                     {50, 349, 550, 383},
                                                     {512, 349, 550, 383},
                                                     {0, 10, 600, 34},
                                                     {540, 10, 564, 34},
                                                     {566, 10, 590, 34}},
                                           ScaleCase{144,
                                                     {0, 0, 900, 690},
                                                     {0, 361, 900, 430},
                                                     {255, 361, 645, 430},
                                                     {0, 456, 300, 480},
                                                     {599, 456, 900, 480},
                                                     {75, 525, 825, 576},
                                                     {768, 525, 825, 576},
                                                     {0, 15, 900, 51},
                                                     {810, 15, 846, 51},
                                                     {849, 15, 885, 51}}));

// A container with a manager: children attached, named, laid out, removed and forgotten.
class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager_.AttachRoot(root_.get()));
    // With a 10 inset on each side, children stack inside 10,10,190,90.
    root_->SetPos(RECT{0, 0, 200, 100}, false);
  }
  CPaintManager manager_;
  std::unique_ptr<CContainer> root_{make<CContainer>({{L"inset", L"10,10,10,10"}})};
};

TEST_F(ContainerTest, ChildrenStackOverTheInnerAreaAndFloatOverTheWhole) {
  // maxwidth 50 caps the width, giving 10 to 60, while the height fills the inner 10 to 90.
  auto* stacked = add<CControl>(root_.get(), {{L"name", L"a"}, {L"maxwidth", L"50"}});
  auto* floating = add<CControl>(root_.get(), {{L"float", L"true"}, {L"pos", L"0,0,20,20"}});
  EXPECT_EQ(manager_.FindControl(L"a"), stacked) << "named on adding";
  EXPECT_EQ(stacked->GetParent(), root_.get());
  // Repeating the same position re-runs layout now that the children exist.
  root_->SetPos(root_->GetPos(), false);
  EXPECT_EQ(show(stacked->GetPos()), show(RECT{10, 10, 60, 90}));
  EXPECT_EQ(show(floating->GetPos()), show(RECT{0, 0, 20, 20})) << "the inset does not apply";
}

TEST_F(ContainerTest, AddAtRemoveAndIndexes) {
  IContainer* list = static_cast<IContainer*>(root_->GetInterfaceByName(L"IContainer"));
  ASSERT_NE(list, nullptr);
  // Trace: add a gives [a], AddAt(b, 0) gives [b,a], AddAt(c, 7) gives [b,a,c], and moving c to 0
  // gives [c,b,a]; index 3 is past the last index, 2, so that move fails.
  CControl* a = make<CControl>({{L"name", L"a"}});
  CControl* b = make<CControl>({{L"name", L"b"}});
  CControl* c = make<CControl>({{L"name", L"c"}});
  EXPECT_FALSE(list->Add(nullptr));
  EXPECT_TRUE(list->Add(a));
  EXPECT_TRUE(list->AddAt(b, 0));
  EXPECT_TRUE(list->AddAt(c, 7)) << "past the end appends";
  EXPECT_EQ(list->GetItemAt(0), b);
  EXPECT_EQ(list->GetItemIndex(c), 2);
  EXPECT_EQ(list->GetItemAt(3), nullptr);
  EXPECT_TRUE(list->SetItemIndex(c, 0));
  EXPECT_EQ(list->GetItemIndex(a), 2);
  EXPECT_FALSE(list->SetItemIndex(c, 3));

  manager_.SetFocus(b);
  ASSERT_EQ(manager_.GetFocus(), b);
  // After this, [c,a]; RemoveAt(5) is out of range and RemoveAt(0) drops c, leaving [a].
  EXPECT_TRUE(list->Remove(b));
  EXPECT_EQ(manager_.GetFocus(), nullptr) << "a removed control is forgotten at once";
  EXPECT_EQ(manager_.FindControl(L"b"), nullptr);
  EXPECT_FALSE(list->Remove(b));
  EXPECT_FALSE(list->RemoveAt(5));
  EXPECT_TRUE(list->RemoveAt(0));
  EXPECT_EQ(list->GetCount(), 1);
  list->RemoveAll();
  EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(ContainerTest, RemovedChildrenAreDestroyedAsTheFlagsSay) {
  // With delayed destroy off, Remove deletes the child inside the call, which the destructor
  // reports through flag.
  root_->SetDelayedDestroy(false);
  bool destroyed = false;
  struct Watched : CControl {
    bool* flag = nullptr;
    ~Watched() override { *flag = true; }
  };
  auto* watched = new Watched;
  // The flag must be set before the control can be destroyed, because the destructor writes
  // through it.
  watched->flag = &destroyed;
  root_->Add(watched);
  root_->Remove(watched);
  EXPECT_TRUE(destroyed) << "immediately without delayed destroy";

  // With auto destroy off, Remove only detaches, so the test must delete kept itself.
  root_->SetAutoDestroy(false);
  auto* kept = new CControl;
  kept->SetName(L"kept");
  root_->Add(kept);
  root_->Remove(kept);
  EXPECT_EQ(kept->GetManager(), nullptr) << "detached, still alive";
  EXPECT_EQ(manager_.FindControl(L"kept"), nullptr);
  delete kept;
}

TEST_F(ContainerTest, VisibilityReachesEveryDescendant) {
  auto* inner = add<CVerticalLayout>(root_.get(), {});
  auto* leaf = add<CControl>(inner, {});
  root_->SetVisible(false);
  EXPECT_FALSE(leaf->IsVisible());
  // Hiding the parent leaves the child's own flag set, so showing the parent again shows the
  // child.
  EXPECT_TRUE(leaf->IsOwnVisible());
  auto* late = add<CControl>(root_.get(), {});
  EXPECT_FALSE(late->IsVisible()) << "added to a hidden container";
  root_->SetVisible(true);
  EXPECT_TRUE(leaf->IsVisible());
  EXPECT_TRUE(late->IsVisible());
}

// Returning the control ends the search at the first control that passes the flags.
static CControl* first_hit(CControl* control, void*) { return control; }
// Returning null keeps the search going, so every visited control is recorded in visit order.
static CControl* collect(CControl* control, void* data) {
  static_cast<std::vector<CControl*>*>(data)->push_back(control);
  return nullptr;
}

TEST_F(ContainerTest, FindControlFlags) {
  // Both stacked children cover the same inner rectangle, so (50,50) hits both, and the flags
  // decide which one is found.
  auto* under = add<CControl>(root_.get(), {{L"name", L"under"}});
  auto* over = add<CControl>(root_.get(), {{L"name", L"over"}});
  auto* floating = add<CControl>(root_.get(), {{L"float", L"true"}, {L"pos", L"0,0,8,8"}});
  root_->SetPos(root_->GetPos(), false);
  using VelUI::kFindHitTest;
  using VelUI::kFindTopFirst;
  using VelUI::kFindVisible;

  POINT pt = {50, 50};
  EXPECT_EQ(root_->FindControl(first_hit, &pt, kFindHitTest), under);
  EXPECT_EQ(root_->FindControl(first_hit, &pt, kFindHitTest | kFindTopFirst), over) << "last child first";
  over->SetVisible(false);
  EXPECT_EQ(root_->FindControl(first_hit, &pt, kFindVisible | kFindHitTest | kFindTopFirst), under);
  // (5,5) lies in the inset, where only the float child at 0–8 is hit; once it is hidden the
  // container itself is found.
  pt = {5, 5};  // inside the inset: only a float child counts there
  EXPECT_EQ(root_->FindControl(first_hit, &pt, kFindHitTest), floating);
  floating->SetVisible(false);
  EXPECT_EQ(root_->FindControl(first_hit, &pt, kFindVisible | kFindHitTest), root_.get());
  pt = {500, 5};
  EXPECT_EQ(root_->FindControl(first_hit, &pt, kFindHitTest), nullptr);
  pt = {50, 50};
  // Turned off, the container answers hits itself instead of passing them to its children.
  root_->SetAttribute(L"mousechild", L"false");
  EXPECT_EQ(root_->FindControl(first_hit, &pt, kFindHitTest), root_.get());

  std::vector<CControl*> order;
  root_->FindControl(collect, &order, VelUI::kFindUpdateTest | VelUI::kFindMeFirst);
  // MeFirst visits the container before its children, in child order; without it the container
  // comes last, after the visible child, since over and floating were hidden above.
  EXPECT_EQ(order, (std::vector<CControl*>{root_.get(), under, over, floating}));
  order.clear();
  root_->FindControl(collect, &order, VelUI::kFindUpdateTest | kFindVisible);
  EXPECT_EQ(order, (std::vector<CControl*>{under, root_.get()})) << "hidden children skipped, container last";
}

// Each axis's own attribute names: auto size sums the non-float children's fixed sizes along it,
// the other axis's names are no attributes of it, and only the horizontal layout balances.
TEST(FlowLayout, EachAxisTakesItsOwnAttributes) {
  struct Case {
    const char* what;
    bool horizontal;
    Attributes attributes;
    SIZE measured;  // of a 100 × 100 offer
  } cases[] = {
      {"vertical autocalcheight", false, {{L"autocalcheight", L"true"}}, {0, 30}},
      {"vertical ignores autocalcwidth", false, {{L"autocalcwidth", L"true"}}, {0, 0}},
      {"horizontal autocalcwidth", true, {{L"autocalcwidth", L"true"}}, {30, 0}},
      {"horizontal ignores autocalcheight", true, {{L"autocalcheight", L"true"}}, {0, 0}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CContainer> layout(c.horizontal ? static_cast<CContainer*>(make<CHorizontalLayout>(c.attributes))
                                                    : make<CVerticalLayout>(c.attributes));
    add<CControl>(layout.get(), {{L"width", L"10"}, {L"height", L"10"}});
    add<CControl>(layout.get(), {{L"width", L"20"}, {L"height", L"20"}});
    add<CControl>(layout.get(), {{L"width", L"50"}, {L"height", L"50"}, {L"float", L"true"}});
    const SIZE got = layout->MeasureSize(SIZE{100, 100});
    EXPECT_EQ(got.cx, c.measured.cx) << c.what;
    EXPECT_EQ(got.cy, c.measured.cy) << c.what;
  }
  // The horizontal row takes sepwidth; the column below is given both names and reports
  // sepheight's 6.
  std::unique_ptr<CHorizontalLayout> row(make<CHorizontalLayout>({{L"ExpandBalance", L"true"}, {L"sepwidth", L"4"}}));
  EXPECT_TRUE(row->IsExpandBalance());
  EXPECT_EQ(row->GetSepSize(), 4);
  std::unique_ptr<CVerticalLayout> column(make<CVerticalLayout>({{L"sepwidth", L"4"}, {L"sepheight", L"6"}}));
  EXPECT_EQ(column->GetSepSize(), 6);
}

TEST(TabLayout, SelectionShowsOnePageAndAnnouncesIt) {
  CPaintManager manager;
  Recorder recorder;
  manager.AddNotifier(&recorder);
  std::unique_ptr<CTabLayout> tab(make<CTabLayout>({}));
  // A hidden first page makes page 1 current even before a manager is attached, and it leaves page
  // 2 hidden.
  CControl* hidden = make<CControl>({{L"visible", L"false"}});
  CControl* first = make<CVerticalLayout>({});
  CControl* second = make<CVerticalLayout>({});
  tab->Add(hidden);
  tab->Add(first);
  tab->Add(second);
  EXPECT_EQ(tab->GetCurSel(), 1) << "the first visible page";
  EXPECT_FALSE(second->IsVisible());
  ASSERT_TRUE(manager.AttachRoot(tab.get()));
  tab->SetPos(RECT{0, 0, 600, 460}, false);

  // The notice carries the new index in wParam and the previous one in lParam: 2 and 1.
  EXPECT_TRUE(tab->SelectItem(2, true));
  EXPECT_TRUE(second->IsVisible());
  EXPECT_FALSE(first->IsVisible());
  EXPECT_EQ(show(second->GetPos()), show(RECT{0, 0, 600, 460}));
  auto selects = recorder.Of(L"tabselect");
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0].sender, tab.get());
  EXPECT_EQ(selects[0].wParam, 2u);
  EXPECT_EQ(selects[0].lParam, 1);

  recorder.seen.clear();
  // Reselecting the current page succeeds without a notice; 3 and −1 are out of range; selecting
  // without trigger changes the page silently and leaves 2 as the previous page.
  EXPECT_TRUE(tab->SelectItem(2, true)) << "the current page again";
  EXPECT_FALSE(tab->SelectItem(3, true));
  EXPECT_FALSE(tab->SelectItem(-1, true));
  EXPECT_TRUE(tab->SelectItem(first, false));
  EXPECT_TRUE(recorder.Of(L"tabselect").empty()) << "no change, out of range, or no trigger";
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_EQ(tab->GetPrevSel(), 2);
}

TEST(TabLayout, AddingAndRemovingKeepTheCurrentPage) {
  CPaintManager manager;
  Recorder recorder;
  manager.AddNotifier(&recorder);
  std::unique_ptr<CTabLayout> tab(make<CTabLayout>({}));
  tab->SetDelayedDestroy(false);
  CControl* a = make<CControl>({});
  CControl* b = make<CControl>({});
  tab->Add(a);
  tab->Add(b);
  ASSERT_TRUE(manager.AttachRoot(tab.get()));
  CControl* front = make<CControl>({});
  // Pages [a,b] with a current; inserting at 0 moves the current index to 1 and keeps the new page
  // hidden.
  tab->AddAt(front, 0);
  EXPECT_EQ(tab->GetCurSel(), 1) << "inserted before the current page";
  EXPECT_FALSE(front->IsVisible());
  tab->Remove(front);
  EXPECT_EQ(tab->GetCurSel(), 0) << "removed before the current page";

  // Removing the current page selects page 0, now b, and the notice reports 0 with a previous
  // index of −1.
  tab->Remove(a);
  EXPECT_EQ(tab->GetCurSel(), 0) << "the current page went: the first is selected";
  EXPECT_TRUE(b->IsVisible());
  auto selects = recorder.Of(L"tabselect");
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0].wParam, 0u);
  EXPECT_EQ(selects[0].lParam, -1);
  tab->RemoveAll();
  EXPECT_EQ(tab->GetCurSel(), -1);
}

TEST(TabLayout, SelectedIdAttributeSelects) {
  std::unique_ptr<CTabLayout> tab(make<CTabLayout>({}));
  tab->Add(new CControl);
  tab->Add(new CControl);
  // The attribute selects even with no manager attached.
  tab->SetAttribute(L"selectedid", L"1");
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_NE(tab->GetInterfaceByName(L"IContainer"), nullptr);
}
