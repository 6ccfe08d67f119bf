// imagedescription_test.cpp - image descriptions: DPI variants, key order and case, destination
// anchoring, SVG variant names.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <set>
#include <utility>

#include "imagedescription.h"

namespace VelUI {
// Lives in namespace VelUI so that gtest finds it by argument-dependent lookup and prints a
// failing UiRect comparison as "left,top,right,bottom" instead of raw bytes.
static void PrintTo(const UiRect& r, std::ostream* os) {
  *os << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}
}  // namespace VelUI

using VelUI::ImageDrawInfo;
using VelUI::UiChar;
using VelUI::UiRect;
using VelUI::UiString;

namespace {

// A skin whose files are the given names; counts the questions asked.
class FakeSkin {
 public:
  explicit FakeSkin(std::set<UiString> files = {}) : files_(std::move(files)) {}
  // The returned function captures this, so the FakeSkin must outlive every call to it; each call
  // bumps asked_, which lets a test check that no lookup happened at all.
  VelUI::ImageExistsFn Exists() {
    return [this](const UiString& name) {
      ++asked_;
      return files_.count(name) != 0;
    };
  }
  int asked() const { return asked_; }

 private:
  std::set<UiString> files_;
  int asked_ = 0;
};

// Dest and source scale as position plus size: at 175 %, left 10 becomes 18 and width 20 becomes
// 35, so right is 53; top 10 becomes 18 and height 10 becomes 18, so bottom is 36.
const UiChar kBtnInstall[] = VELUI_TEXT("file='Image/BtnInstall.png' source='260,0,520,46' dest='10,10,30,20'");
// Has its own source125, so at 125 % the source is taken as written rather than scaled from
// source.
const UiChar kCheckLicence[] =
    VELUI_TEXT("file='Image/CheckLicence.svg' dest='0,1,14,15' source='0,0,14,14' source125='0,0,18,18'");

}  // namespace

// At 100 % the name never changes, even when an @100 file exists; a variant is used only when the
// existence function reports the @percent file.
TEST(ImageDescription, DpiVariants) {
  struct Case {
    const UiChar* text;
    int percent;
    std::set<UiString> files;
    const UiChar* name;
    bool variant;
    UiRect dest, source;
  } cases[] = {
      {kBtnInstall, 100, {VELUI_TEXT("Image/BtnInstall@100.png")}, VELUI_TEXT("Image/BtnInstall.png"), false,
       {10, 10, 30, 20}, {260, 0, 520, 46}},
      {kBtnInstall, 125, {VELUI_TEXT("Image/BtnInstall@125.png")}, VELUI_TEXT("Image/BtnInstall@125.png"), true,
       {13, 13, 38, 26}, {325, 0, 650, 58}},
      // Without the variant file: name and source stay, dest is scaled all the same.
      {kBtnInstall, 125, {}, VELUI_TEXT("Image/BtnInstall.png"), false, {13, 13, 38, 26}, {260, 0, 520, 46}},
      {kBtnInstall, 150, {VELUI_TEXT("Image/BtnInstall@125.png")}, VELUI_TEXT("Image/BtnInstall.png"), false,
       {15, 15, 45, 30}, {260, 0, 520, 46}},
      {kBtnInstall, 150, {VELUI_TEXT("Image/BtnInstall@150.png")}, VELUI_TEXT("Image/BtnInstall@150.png"), true,
       {15, 15, 45, 30}, {390, 0, 780, 69}},
      {kBtnInstall, 175, {VELUI_TEXT("Image/BtnInstall@175.png")}, VELUI_TEXT("Image/BtnInstall@175.png"), true,
       {18, 18, 53, 36}, {455, 0, 910, 81}},
      {kBtnInstall, 200, {VELUI_TEXT("Image/BtnInstall@200.png")}, VELUI_TEXT("Image/BtnInstall@200.png"), true,
       {20, 20, 60, 40}, {520, 0, 1040, 92}},
      // The first "." takes the percent.
      {VELUI_TEXT("file='a.b.png'"), 125, {VELUI_TEXT("a@125.b.png")}, VELUI_TEXT("a@125.b.png"), true, {}, {}},
      // A bare name is the image name.
      {VELUI_TEXT("Image/Logo.png"), 125, {VELUI_TEXT("Image/Logo@125.png")}, VELUI_TEXT("Image/Logo@125.png"), true,
       {}, {}},
      {VELUI_TEXT("Image/Logo.png"), 125, {}, VELUI_TEXT("Image/Logo.png"), false, {}, {}},
      // A name without "." has no variant.
      {VELUI_TEXT("res='301' restype='PNG'"), 125, {VELUI_TEXT("301"), VELUI_TEXT("301@125")}, VELUI_TEXT("301"),
       false, {}, {}},
      // SVG variants are taken without a file; "source125" replaces the scaled source.
      {kCheckLicence, 125, {}, VELUI_TEXT("Image/CheckLicence.svg"), true, {0, 1, 18, 19}, {0, 0, 18, 18}},
      {kCheckLicence, 150, {}, VELUI_TEXT("Image/CheckLicence.svg"), true, {0, 2, 21, 23}, {0, 0, 21, 21}},
      {kCheckLicence, 100, {}, VELUI_TEXT("Image/CheckLicence.svg"), false, {0, 1, 14, 15}, {0, 0, 14, 14}},
      // No manager: nothing looked up or scaled; the per-percent keys are those of 100 %.
      {VELUI_TEXT("file='a.png' dest='0,0,10,10' source='0,0,9,9' source100='1,1,2,2'"), VelUI::kNoDpiManager,
       {VELUI_TEXT("a@0.png"), VELUI_TEXT("a@100.png")}, VELUI_TEXT("a.png"), false, {0, 0, 10, 10}, {1, 1, 2, 2}},
  };
  // A fresh FakeSkin per case keeps asked() counting only that case's lookups.
  for (const Case& c : cases) {
    FakeSkin skin(c.files);
    SCOPED_TRACE(testing::Message() << UiString(c.text) << " at " << c.percent);
    const ImageDrawInfo info = VelUI::ParseImageDescription(c.text, VELUI_TEXT(""), c.percent, skin.Exists());
    EXPECT_EQ(info.imageName, c.name);
    EXPECT_EQ(info.variant, c.variant);
    EXPECT_EQ(info.dest, c.dest);
    EXPECT_EQ(info.source, c.source);
    // At 100 % and without a manager, the existence function must not be called at all, not merely
    // answer false.
    if (c.percent == 100 || c.percent == VelUI::kNoDpiManager) {
      EXPECT_EQ(skin.asked(), 0);
    }
  }
}

// Per-percent keys win even when written before the plain ones: at 125 % dest125 and source125 are
// used verbatim, while at 150 %, which has no such keys, the plain 10 scales to 15.
TEST(ImageDescription, PerPercentRectanglesWin) {
  const UiChar text[] = VELUI_TEXT("dest125='1,2,3,4' dest='0,0,10,10' source125='5,6,7,8' source='0,0,10,10'");
  FakeSkin skin({VELUI_TEXT("a@125.png"), VELUI_TEXT("a@150.png")});
  const ImageDrawInfo at125 = VelUI::ParseImageDescription(text, VELUI_TEXT("file='a.png'"), 125, skin.Exists());
  EXPECT_EQ(at125.dest, (UiRect{1, 2, 3, 4}));
  EXPECT_EQ(at125.source, (UiRect{5, 6, 7, 8}));
  const ImageDrawInfo at150 = VelUI::ParseImageDescription(text, VELUI_TEXT("file='a.png'"), 150, skin.Exists());
  EXPECT_EQ(at150.dest, (UiRect{0, 0, 15, 15}));
  EXPECT_EQ(at150.source, (UiRect{0, 0, 15, 15}));
}

TEST(ImageDescription, ModifierAppliesAfterTheText) {
  FakeSkin skin({VELUI_TEXT("b@125.png")});
  const ImageDrawInfo info = VelUI::ParseImageDescription(
      VELUI_TEXT("file='a.png' source125='1,1,2,2' fade='100' mask='#FF00FF00'"),
      VELUI_TEXT("file='b.png' source='0,0,10,10' fade='50'"), 125, skin.Exists());
  EXPECT_EQ(info.imageName, VELUI_TEXT("b@125.png"));
  EXPECT_TRUE(info.variant);
  // The modifier's plain source comes after the text's per-percent one.
  EXPECT_EQ(info.source, (UiRect{0, 0, 13, 13}));
  EXPECT_EQ(info.fade, 50);
  EXPECT_EQ(info.mask, 0xFF00FF00u);
  // Both strings are kept verbatim alongside the parsed fields.
  EXPECT_EQ(info.drawString, VELUI_TEXT("file='a.png' source125='1,1,2,2' fade='100' mask='#FF00FF00'"));
  EXPECT_EQ(info.modifier, VELUI_TEXT("file='b.png' source='0,0,10,10' fade='50'"));
}

// With a null existence function no variant is chosen, yet the modifier's dest is still scaled, 10
// × 1.5 = 15.
TEST(ImageDescription, BareTextWithModifier) {
  const ImageDrawInfo info =
      VelUI::ParseImageDescription(VELUI_TEXT("Image/Logo.png"), VELUI_TEXT("dest='0,0,10,10'"), 150, nullptr);
  EXPECT_EQ(info.imageName, VELUI_TEXT("Image/Logo.png"));
  EXPECT_FALSE(info.variant);
  EXPECT_EQ(info.dest, (UiRect{0, 0, 15, 15}));
}

// These keys match in any case, and "true", "1", "yes" and "on" all read as true.
TEST(ImageDescription, KeyCase) {
  const ImageDrawInfo loose = VelUI::ParseImageDescription(
      VELUI_TEXT("file='a.png' FADE='10' Hole='true' XTiled='1' yTILED='yes' HSL='on' IconSize='16,12' "
                 "ICONALIGN='center'"),
      VELUI_TEXT(""), 100, nullptr);
  EXPECT_EQ(loose.fade, 10);
  EXPECT_TRUE(loose.hole);
  EXPECT_TRUE(loose.xtiled);
  EXPECT_TRUE(loose.ytiled);
  EXPECT_TRUE(loose.hsl);
  EXPECT_EQ(loose.iconSize.cx, 16);
  EXPECT_EQ(loose.iconSize.cy, 12);
  EXPECT_EQ(loose.iconAlign, VELUI_TEXT("center"));

  // Only the lower-case spellings of these keys are recognised; with none recognised the whole
  // text is taken as a bare image name and fade keeps its default of 255.
  const UiChar exact[] = VELUI_TEXT(
      "File='x.png' DEST='1,1,2,2' Source='1,1,2,2' Corner='1,1,1,1' MASK='#FF00FF00' RESTYPE='PNG' Dest125='1,1,2,2'");
  const ImageDrawInfo strict = VelUI::ParseImageDescription(exact, VELUI_TEXT(""), 125, nullptr);
  EXPECT_EQ(strict.imageName, exact);
  EXPECT_TRUE(strict.dest.IsZero());
  EXPECT_TRUE(strict.source.IsZero());
  EXPECT_TRUE(strict.corner.IsZero());
  EXPECT_EQ(strict.mask, 0u);
  EXPECT_TRUE(strict.resType.empty());
  EXPECT_EQ(strict.fade, 255);
}

TEST(ImageDescription, CornerWidthsScaleOneByOneWithTheVariant) {
  FakeSkin skin({VELUI_TEXT("a@150.png")});
  const UiChar text[] = VELUI_TEXT("file='a.png' corner='2,3,10,12'");
  EXPECT_EQ(VelUI::ParseImageDescription(text, VELUI_TEXT(""), 150, skin.Exists()).corner, (UiRect{3, 5, 15, 18}));
  EXPECT_EQ(VelUI::ParseImageDescription(text, VELUI_TEXT(""), 125, skin.Exists()).corner, (UiRect{2, 3, 10, 12}));
}

// res gives the image name and restype is kept apart; an empty description yields an empty name.
TEST(ImageDescription, ResourceNames) {
  const ImageDrawInfo info =
      VelUI::ParseImageDescription(VELUI_TEXT("res='301' restype='PNG'"), VELUI_TEXT(""), 100, nullptr);
  EXPECT_EQ(info.imageName, VELUI_TEXT("301"));
  EXPECT_EQ(info.resType, VELUI_TEXT("PNG"));
  EXPECT_TRUE(VelUI::ParseImageDescription(VELUI_TEXT(""), VELUI_TEXT(""), 125, nullptr).imageName.empty());
}

// Non-negative offsets are added to the control's left and top and clipped at its right and
// bottom; a negative right or bottom counts back from that edge, so -1 against right 550 gives
// 549, while a right of exactly 0 is not anchored and means the control's left.
TEST(ImageDescription, Destination) {
  struct Case {
    UiRect item, dest, out;
  } cases[] = {
      {{50, 0, 550, 40}, {0, 0, 0, 0}, {50, 0, 550, 40}},
      {{50, 10, 550, 40}, {5, 2, 20, 12}, {55, 12, 70, 22}},
      // Right and bottom clipped at the control.
      {{50, 0, 550, 40}, {10, 5, 600, 90}, {60, 5, 550, 40}},
      // Negative right: anchored at the right edge.
      {{50, 0, 550, 40}, {-38, 0, -1, 34}, {512, 0, 549, 34}},
      // Right exactly at the control's left: not anchored.
      {{50, 0, 550, 40}, {-38, 0, 0, 34}, {12, 0, 50, 34}},
      {{0, 100, 200, 300}, {0, -20, 10, -2}, {0, 280, 10, 298}},
      {{50, 100, 550, 300}, {-38, -20, -1, -2}, {512, 280, 549, 298}},
      {{0, 0, 100, 100}, {1, 1, INT_MAX, INT_MAX}, {1, 1, 100, 100}},
      {{-10, -10, 10, 10}, {INT_MIN, 0, 5, 5}, {INT_MIN, -10, -5, -5}},
  };
  // The extreme cases expect no wraparound: an INT_MAX right ends at the control's edge and an
  // INT_MIN left stays INT_MIN.
  for (const Case& c : cases) {
    EXPECT_EQ(VelUI::ComputeImageDestination(c.item, c.dest), c.out)
        << c.dest.left << "," << c.dest.top << "," << c.dest.right << "," << c.dest.bottom;
  }
}

// An SVG needs no @percent file: it is rendered at the requested percent from the plain name, so
// variant is set even with a null existence function.
TEST(ImageDescription, SvgVariantIsThePlainFileAtTheScale) {
  for (int percent : {125, 150, 200}) {
    const ImageDrawInfo info = VelUI::ParseImageDescription(kCheckLicence, VELUI_TEXT(""), percent, nullptr);
    EXPECT_EQ(info.imageName, VELUI_TEXT("Image/CheckLicence.svg")) << percent;
    EXPECT_EQ(info.renderPercent, percent);
    EXPECT_TRUE(info.variant) << percent;
  }
  // Other images are drawn as they are; so is an SVG at 100 % or without a manager.
  EXPECT_EQ(VelUI::ParseImageDescription(VELUI_TEXT("a.png"), VELUI_TEXT(""), 150, nullptr).renderPercent, 100);
  // At 100 % or without a manager an SVG renders at 100, like any other image.
  EXPECT_EQ(VelUI::ParseImageDescription(kCheckLicence, VELUI_TEXT(""), 100, nullptr).renderPercent, 100);
  EXPECT_EQ(VelUI::ParseImageDescription(kCheckLicence, VELUI_TEXT(""), VelUI::kNoDpiManager, nullptr).renderPercent,
            100);
}

// The expected results fit a case-sensitive ".svg" anywhere in the name: "x.svg@125" counts, while
// a bare "svg" and "a.SVG" do not.
TEST(ImageDescription, SvgIsTheNameWithSvgInIt) {
  for (const UiChar* name : {VELUI_TEXT("Image/CheckLicence.svg"), VELUI_TEXT("a.b.svg"), VELUI_TEXT("x.svg@125")})
    EXPECT_TRUE(VelUI::IsSvgName(name)) << UiString(name);
  for (const UiChar* name : {VELUI_TEXT("Image/BtnInstall@125.png"), VELUI_TEXT("svg"), VELUI_TEXT("a.SVG")})
    EXPECT_FALSE(VelUI::IsSvgName(name)) << UiString(name);
}
