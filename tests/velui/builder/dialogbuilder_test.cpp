// dialogbuilder_test.cpp - layout documents built into control trees on a real window at 100 %
// and 150 %: classes and names, skipped elements, attribute order with default lists and styles,
// window attributes, fonts, includes from a skin folder and from module resources, refused
// self-inclusion, and documents that build nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "container.h"
#include "controlfactory.h"
#include "dialogbuilder.h"
#include "dpiscale.h"
#include "paintmanager.h"
#include "tablayout.h"
#include "testfs.h"
#include "uiresource.h"
#include "windowtest.h"

using namespace VelUI;
using VelUITest::Pump;

namespace {

// Shared by every Recorder, so it holds the attributes of all controls in one build in the order
// they were set; SetUp clears it so each test sees only its own build.
std::vector<std::wstring> attribute_log;  // UI thread only

// A container that writes down every attribute it is given, in order.
class Recorder : public CContainer {
 public:
  // Logs "name=value" first and then passes the pair on to CContainer, so the attribute still
  // takes effect (width="50" still gives the fixed width checked below).
  void SetAttribute(const std::wstring& name, const std::wstring& value) override {
    attribute_log.push_back(name + L"=" + value);
    CContainer::SetAttribute(name, value);
  }
};

// Makes "Custom" elements, and notes every name it was asked for.
class Callback : public IDialogBuilderCallback {
 public:
  // Logs every element name it is asked about and makes a control only for "Custom", named
  // "custom"; for any other name it returns null, which leaves the element unbuilt.
  CControl* CreateControl(const std::wstring& element) override {
    asked.push_back(element);
    if (element != L"Custom") return nullptr;
    auto* control = new CControl;
    control->SetName(L"custom");
    return control;
  }
  std::vector<std::wstring> asked;
};

// Hands every message to DefWindowProcW; unlike the control tests' window, the paint manager is
// not hooked into this window's messages.
LRESULT CALLBACK plain_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A bare window with a manager at the test's DPI; documents are built into it.
class Builder : public ::testing::TestWithParam<int> {
 protected:
  // "CRecorder" is registered so that <Recorder> elements in a document are built as Recorder.
  // RegisterClassW fails once the class already exists from an earlier test, and that result is
  // ignored, so the existing class is reused.
  void SetUp() override {
    CControlFactory::Instance().RegisterControl(L"CRecorder", []() -> CControl* { return new Recorder; });
    WNDCLASSW wc = {};
    wc.lpfnWndProc = plain_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelUiBuilderTest";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, L"VelUiBuilderTest", L"builder", WS_POPUP, 50, 50, 100, 100, nullptr, nullptr,
                            wc.hInstance, nullptr);
    ASSERT_TRUE(hwnd_);
    pm_.Init(hwnd_);
    // The test's DPI (96 or 144) is set before any document is built, so sizes and fonts are made
    // at that scale.
    pm_.SetWindowDpi(GetParam());
    attribute_log.clear();
  }
  void TearDown() override {
    // The last built tree is detached before the window goes away. The resource path is reset
    // because the include test points it at a scratch folder.
    pm_.AttachRoot(nullptr);
    DestroyWindow(hwnd_);
    Pump(10);
    SetResourcePath(L"");
  }
  // Builds the document and attaches it, so names can be looked up.
  CControl* Build(const std::wstring& document, IDialogBuilderCallback* callback = nullptr) {
    CDialogBuilder builder;
    // The second argument is left empty. The root may be null and is attached anyway; the tests
    // assert on it.
    CControl* root = builder.Create(document, std::wstring(), callback, &pm_);
    pm_.AttachRoot(root);
    return root;
  }
  // The percent is dpi * 100 / 96, so 96 gives 100 and 144 gives 150; Scale(40) is then 40 at 100
  // %, or scaled at 150 %.
  int Scale(int value) const { return ScaleValue(value, GetParam() * 100 / 96); }
  int ChildCount(const wchar_t* name) {
    CControl* c = pm_.FindControl(name);
    // -1 means the name was not found, or the control does not answer to "IContainer".
    auto* container = c ? static_cast<IContainer*>(c->GetInterfaceByName(L"IContainer")) : nullptr;
    return container ? container->GetCount() : -1;
  }
  LOGFONTW FontOf(HFONT font) {
    LOGFONTW lf = {};
    // If the handle is not a font, lf stays all zero.
    GetObjectW(font, sizeof lf, &lf);
    return lf;
  }

  HWND hwnd_ = nullptr;
  CPaintManager pm_;
};

}  // namespace

TEST(ControlFactory, MakesTheClassesOfTheInstallSkinWhateverTheCase) {
  // Each class is asked for in three spellings ("C" plus the name, "c" plus lower case, "C" plus
  // upper case); every one must give a control whose GetClass is the name in its listed case.
  for (const wchar_t* name : {L"Control", L"Container", L"VerticalLayout", L"HorizontalLayout", L"TabLayout", L"Label",
                              L"Button", L"Option", L"Progress", L"RichEdit"}) {
    std::wstring upper = name, lower = name;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    for (const std::wstring& cls : {L"C" + std::wstring(name), L"c" + lower, L"C" + upper}) {
      std::unique_ptr<CControl> control(CControlFactory::Instance().CreateControl(cls));
      ASSERT_TRUE(control) << cls;
      EXPECT_STREQ(control->GetClass(), name) << cls;
    }
  }
  EXPECT_EQ(CControlFactory::Instance().CreateControl(L"CCheckBox"), nullptr) << "not a class of this build";
}

TEST_P(Builder, ElementsBecomeControlsWhateverTheCaseAndUnknownOnesVanishWithTheirChildren) {
  Callback callback;
  // Expected counts follow from the document: "row" keeps a, b and the callback's control (3),
  // because Mystery and its child are dropped; "root" keeps row, tabs, box and leaf (4).
  CControl* root = Build(LR"(<Window>
    <VerticalLayout name="root">
      <horizontallayout name="row" height="30">
        <CONTROL name="a" width="40"/>
        <Mystery name="ghost"><Control name="ghostchild"/></Mystery>
        <control name="b" Name="B"/>
        <Custom/>
      </horizontallayout>
      <TabLayout name="tabs"><Control name="p0"/><Control name="p1"/></TabLayout>
      <Container name="box"/>
      <Control name="leaf"><Control name="inner"/></Control>
    </VerticalLayout>
  </Window>)",
                         &callback);
  ASSERT_TRUE(root);
  EXPECT_STREQ(root->GetClass(), L"VerticalLayout");
  EXPECT_STREQ(pm_.FindControl(L"row")->GetClass(), L"HorizontalLayout");
  EXPECT_STREQ(pm_.FindControl(L"box")->GetClass(), L"Container");
  EXPECT_EQ(pm_.FindControl(L"a")->GetFixedWidth(), Scale(40));
  EXPECT_EQ(pm_.FindControl(L"ghost"), nullptr);
  EXPECT_EQ(pm_.FindControl(L"ghostchild"), nullptr) << "nothing under an unknown element is made";
  ASSERT_TRUE(pm_.FindControl(L"b"));
  // name="b" sets the control's name, while "Name" with a capital differs only in case and is kept
  // as a custom attribute.
  EXPECT_EQ(pm_.FindControl(L"b")->GetCustomAttribute(L"Name"), L"B") << "attribute names count their case";
  EXPECT_TRUE(pm_.FindControl(L"custom")) << "made by the callback";
  EXPECT_EQ(ChildCount(L"row"), 3);
  EXPECT_EQ(ChildCount(L"tabs"), 2);
  // A freshly built tab layout shows its first page.
  EXPECT_EQ(static_cast<CTabLayout*>(pm_.FindControl(L"tabs"))->GetCurSel(), 0);
  EXPECT_EQ(ChildCount(L"root"), 4);
  EXPECT_TRUE(pm_.FindControl(L"leaf"));
  EXPECT_EQ(pm_.FindControl(L"inner"), nullptr) << "a control that holds no children gets none";
  // The callback is consulted only for "Mystery" and "Custom", the elements the factory does not
  // know; it is never asked about the known classes, whatever their case.
  EXPECT_EQ(callback.asked, (std::vector<std::wstring>{L"Mystery", L"Custom"}));
}

TEST_P(Builder, ChildrenTakeTheirAttributesFirstAndDefaultListsComeBeforeTheElementsOwn) {
  // The Default list applies to every Recorder element. The Style "big" is named by the value of x
  // and is expanded where x appears.
  Build(LR"(<Window>
    <Default name="Recorder" value="z=&quot;1&quot; b=&quot;2&quot;"/>
    <Style name="big" value="width=&quot;50&quot; y=&quot;9&quot;"/>
    <Recorder name="outer" c="3" a="4">
      <Recorder name="inner" x="big"/>
    </Recorder>
  </Window>)");
  // Each element gets its Default list first, and the expected order is b before z, not the order
  // written in the value. The element's own attributes follow in document order, and the style's
  // pairs come straight after x. The child is fully set before its parent.
  const std::vector<std::wstring> want = {
      L"b=2", L"z=1", L"name=inner", L"x=big", L"width=50", L"y=9",  // the child, its style expanded
      L"b=2", L"z=1", L"name=outer", L"c=3",   L"a=4",               // then the parent
  };
  EXPECT_EQ(attribute_log, want);
  EXPECT_EQ(pm_.FindControl(L"inner")->GetFixedWidth(), Scale(50));
}

TEST_P(Builder, WindowAttributesReachTheManager) {
  CDialogBuilder builder;
  // Not attached: with "autodpi" the attachment would take the process DPI.
  std::unique_ptr<CControl> root(builder.Create(LR"(<Window size="300,200" mininfo="250,150" maxinfo="800,600"
      caption="0,0,0,40" sizebox="4,5,6,7" sizeboxinset="1,2,3,4" roundcorner="6,8" layered="true" textdesigner="true"
      gdiplustext="true" textrenderinghint="5" textrenderdouble="true" autodpi="true" defaultfontcolor="#FF102030"
      disabledfontcolor="#FF808080" showshadow="true" shadowsize="3" shadowsharpness="7" shadowdarkness="90"
      shadowposition="2,-3" shadowcolor="#FF112233" outlinetext="true">
    <Control/>
  </Window>)", L"", nullptr, &pm_));
  ASSERT_TRUE(root);
  // The manager keeps the size as written (300), while the real window rectangle below is scaled.
  EXPECT_EQ(pm_.GetInitSize().cx, 300);
  RECT rc = {};
  GetWindowRect(hwnd_, &rc);
  EXPECT_EQ(rc.right - rc.left, Scale(300)) << "the window takes the size at its scale";
  EXPECT_EQ(rc.bottom - rc.top, Scale(200));
  EXPECT_EQ(pm_.GetMinInfo().cx, 250);
  EXPECT_EQ(pm_.GetMaxInfo().cy, 600);
  EXPECT_EQ(pm_.GetCaptionRect().bottom, 40);
  EXPECT_EQ(pm_.GetSizeBox().bottom, 7);
  EXPECT_EQ(pm_.GetSizeBoxInset().right, 3);
  EXPECT_EQ(pm_.GetRoundCorner().cy, 8);
  EXPECT_TRUE(pm_.IsLayered());
  EXPECT_TRUE(pm_.IsTextDesigner());
  EXPECT_TRUE(pm_.IsUseGdiplusText());
  EXPECT_EQ(pm_.GetTextRenderingHint(), 5);
  EXPECT_TRUE(pm_.IsTextRenderDouble());
  EXPECT_TRUE(pm_.IsAutoDpi());
  EXPECT_EQ(pm_.GetDefaultFontColor(), 0xFF102030u);
  EXPECT_EQ(pm_.GetDefaultDisabledColor(), 0xFF808080u);
  const ShadowSettings& shadow = pm_.GetShadowSettings();
  EXPECT_TRUE(shadow.show);
  EXPECT_EQ(shadow.size, 3);
  EXPECT_EQ(shadow.sharpness, 7);
  EXPECT_EQ(shadow.darkness, 90);
  // shadowposition "2,-3" splits into offsetX 2 and offsetY -3, so negative offsets are allowed.
  EXPECT_EQ(shadow.offsetX, 2);
  EXPECT_EQ(shadow.offsetY, -3);
  EXPECT_EQ(shadow.color, 0xFF112233u);
}

TEST_P(Builder, OnlyAWindowRootNamedExactlySoSetsWindowAttributesAndLimitsHold) {
  // A lower-case "window" root still builds its children, but its attributes never reach the
  // manager, so the size and caption keep their zero defaults.
  ASSERT_TRUE(Build(LR"(<window size="300,200" caption="0,0,0,40"><Control/></window>)"));
  EXPECT_EQ(pm_.GetInitSize().cx, 0);
  EXPECT_EQ(pm_.GetCaptionRect().bottom, 0);
  // The same manager is reused. Each out-of-range value here (size 36, sharpness -1, darkness 256,
  // y offset 40) leaves the default the test expects.
  ASSERT_TRUE(Build(LR"(<Window shadowsize="36" shadowsharpness="-1" shadowdarkness="256" shadowposition="0,40">
    <Control/>
  </Window>)"));
  const ShadowSettings& shadow = pm_.GetShadowSettings();
  EXPECT_EQ(shadow.size, 0) << "values beyond the limits keep the defaults";
  EXPECT_EQ(shadow.sharpness, 5);
  EXPECT_EQ(shadow.darkness, 150);
  EXPECT_EQ(shadow.offsetY, 0);
}

TEST_P(Builder, FontsAreMadeAtTheWindowScaleAndALaterIdReplacesAnEarlier) {
  // A 40-character face name is longer than a LOGFONTW face buffer of 32 wide characters, which
  // leaves 31 characters plus the terminator.
  const std::wstring longFace(40, L'F');
  ASSERT_TRUE(Build(LR"(<Window>
    <Font id="1" name="Tahoma" size="14" bold="true" default="true"/>
    <Font id="2" name="Tahoma" size="12"/>
    <Font id="2" name="Tahoma" size="20" italic="true"/>
    <Font id="3" name=")" + longFace + LR"(" size="10"/>
    <Font name="Tahoma" size="9"/>
    <Control/>
  </Window>)"));
  LOGFONTW stock = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  const LOGFONTW one = FontOf(pm_.GetFont(1));
  // A font's height is the negative of its size at the window scale, and bold gives weight 700.
  EXPECT_EQ(one.lfHeight, -Scale(14));
  EXPECT_EQ(one.lfWeight, 700);
  EXPECT_EQ(FontOf(pm_.GetDefaultFont()).lfWeight, stock.lfWeight + 700) << "the default font adds to the stock weight";
  const LOGFONTW two = FontOf(pm_.GetFont(2));
  // The second id="2" font replaces the first, so this is size 20 and italic, not 12.
  EXPECT_EQ(two.lfHeight, -Scale(20));
  EXPECT_TRUE(two.lfItalic);
  EXPECT_EQ(std::wstring(FontOf(pm_.GetFont(3)).lfFaceName), longFace.substr(0, 31));
  // No font with id 4 exists, so GetFont falls back to the default font. The id-less Tahoma 9
  // would be font 4 if it had been added.
  EXPECT_EQ(pm_.GetFont(4), pm_.GetDefaultFont()) << "a font without an id is not added";
}

// Fonts used before the change and fonts first used after it come out the same: at the new scale,
// with the weight and quality of a re-made font.
TEST_P(Builder, ADpiChangeMakesEveryFontAgainAtTheNewScale) {
  ASSERT_TRUE(Build(LR"(<Window>
    <Font id="1" name="Tahoma" size="14" bold="true"/>
    <Font id="2" name="Tahoma" size="12" bold="true"/>
    <Font name="Tahoma" size="10" default="true"/>
    <Control/>
  </Window>)"));
  const HFONT before = pm_.GetFont(1);
  ASSERT_TRUE(before);
  const LOGFONTW made = FontOf(before);
  EXPECT_EQ(made.lfWeight, 700);
  EXPECT_NE(made.lfQuality, CLEARTYPE_QUALITY);
  // Doubling the DPI gives 192 or 288, so every font has to be made again.
  const int dpi = GetParam() * 2;
  pm_.SetWindowDpi(dpi);
  const int scaled = ScaleValue(14, PercentFromDpi(dpi));
  LOGFONTW stock = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  for (const int id : {1, 2}) {
    const HFONT font = pm_.GetFont(id);
    const LOGFONTW lf = FontOf(font);
    // Both fonts, whether looked up before the change or not, come out at the new scale.
    EXPECT_EQ(lf.lfHeight, id == 1 ? -scaled : -ScaleValue(12, PercentFromDpi(dpi))) << id;
    EXPECT_EQ(lf.lfWeight, stock.lfWeight + 700) << id;
    EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY) << id;
    // GetFontInfo looks the entry up by handle, so it must know the re-made handle.
    const FontInfo* info = pm_.GetFontInfo(font);
    ASSERT_TRUE(info) << id;
    EXPECT_GT(info->metrics.tmHeight, 0) << "the metrics of the font as made";
  }
  EXPECT_EQ(FontOf(pm_.GetDefaultFont()).lfHeight, -ScaleValue(10, PercentFromDpi(dpi)));
}

TEST_P(Builder, IncludesRepeatFromTheSkinFolderAndASelfIncludeIsRefused) {
  ScratchDir skin(L"builder");
  // These files sit in the scratch folder that becomes the resource path below; documents there
  // are opened by file name.
  WriteTextFile(skin / L"row.xml", R"(<Window><Control height="10"/></Window>)");
  WriteTextFile(skin / L"fonts.xml", R"(<Window><Font id="7" name="Tahoma" size="9"/></Window>)");
  WriteTextFile(skin / L"self.xml", R"(<Window><VerticalLayout name="self">
    <Control/><Include source="SELF.XML" count="2"/>
  </VerticalLayout></Window>)");
  WriteTextFile(skin / L"a.xml",
                R"(<Window><VerticalLayout name="ab"><Control/><Include source="b.xml"/></VerticalLayout></Window>)");
  WriteTextFile(skin / L"b.xml", R"(<Window><Control/><Include source="a.xml"/></Window>)");
  // d0.xml to d19.xml form a chain in which each file adds one Control and includes the next;
  // d20.xml is never written. The assertion at the end can only hold if the depth limit is at most
  // 20.
  for (int i = 0; i < 20; ++i)
    WriteTextFile(skin / (L"d" + std::to_wstring(i) + L".xml"),
                  "<Window><Control/><Include source=\"d" + std::to_string(i + 1) + ".xml\"/></Window>");
  // A trailing backslash is added to the folder path.
  SetResourcePath(skin.path() + L"\\");

  ASSERT_TRUE(Build(LR"(<Window>
    <Include source="fonts.xml" count="2"/>
    <VerticalLayout name="list"><Include source="row.xml" count="3"/><Include/><Include source=""/></VerticalLayout>
  </Window>)"));
  EXPECT_EQ(ChildCount(L"list"), 3);
  EXPECT_EQ(FontOf(pm_.GetFont(7)).lfHeight, -Scale(9));

  CDialogBuilder builder;
  ASSERT_TRUE(pm_.AttachRoot(builder.Create(L"self.xml", L"", nullptr, &pm_)));
  // self.xml names itself in upper case, and the include is still refused, so "self" keeps only
  // its own Control.
  EXPECT_EQ(ChildCount(L"self"), 1) << "the document does not include itself again";

  CDialogBuilder other;
  ASSERT_TRUE(pm_.AttachRoot(other.Create(L"a.xml", L"", nullptr, &pm_)));
  // a.xml includes b.xml, which includes a.xml again; "ab" gets its own Control and the one from
  // b, while the second a.xml is refused.
  EXPECT_EQ(ChildCount(L"ab"), 2) << "nor through another document";

  ASSERT_TRUE(Build(LR"(<Window><VerticalLayout name="deep"><Include source="d0.xml"/></VerticalLayout></Window>)"));
  EXPECT_EQ(ChildCount(L"deep"), static_cast<int>(CDialogBuilder::kMaxIncludeDepth))
      << "includes nest only so deep";
}

TEST_P(Builder, DocumentsComeFromModuleResourcesWithTheirIncludes) {
  CDialogBuilder builder;
  // Documents 300 and 302 of type "XML" are resources of the test module; 399 is not present, so
  // its Create gives null.
  ASSERT_TRUE(pm_.AttachRoot(builder.Create(300, L"XML", nullptr, &pm_)));
  EXPECT_EQ(ChildCount(L"fromres"), 2);
  EXPECT_EQ(pm_.FindControl(L"resrow")->GetFixedHeight(), Scale(10));
  CDialogBuilder self;
  ASSERT_TRUE(pm_.AttachRoot(self.Create(302, L"XML", nullptr, &pm_)));
  EXPECT_EQ(ChildCount(L"selfres"), 1);
  CDialogBuilder missing;
  EXPECT_EQ(missing.Create(399, L"XML", nullptr, &pm_), nullptr);
}

TEST_P(Builder, DocumentsThatBuildNothingGiveNull) {
  // The cases are a file that does not exist, an unclosed element, a Window with no children, a
  // Window whose only elements build no control, and an empty document.
  for (const wchar_t* document : {L"missing.xml", L"<Window><VerticalLayout></Window>", L"<Window/>",
                                  L"<Window><Font id=\"1\" name=\"Tahoma\"/><Mystery/></Window>", L""}) {
    CDialogBuilder builder;
    EXPECT_EQ(builder.Create(document, L"", nullptr, &pm_), nullptr) << document;
  }
}

// Every Builder test runs at 100 % and 150 %.
INSTANTIATE_TEST_SUITE_P(Dpi, Builder, ::testing::Values(96, 144));
