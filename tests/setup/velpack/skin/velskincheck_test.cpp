// velskincheck_test.cpp - each skin fault with its exact message, found in a skin folder and in a
// ready zip alike; nothing is made when there is one.
#include <gtest/gtest.h>

#include "skintest.h"
#include "testfs.h"
#include "velskinbuild.h"
#include "velskincheck.h"
#include "velskinzip.h"

using namespace skintest;

namespace {

// Describes one fault: the file of the fixture skin to overwrite with `text`, and the exact
// message the build must then give.
struct FaultCase {
  const char* what;
  const char* file;  // replaced in the fixture skin
  const char* text;
  const char* message;
  bool inZip;  // the same fault in a ready zip (raster/ exists in folders only)
};

const FaultCase kFaults[] = {
    {"broken tag", "Layout/Layout.xml", "<Window>\n  <Label text=\"a\">\n  </Labl>\n</Window>\n",
     "Layout/Layout.xml:3:5: markup error: Unmatched closing tag", true},
    {"missing picture", "Layout/Layout.xml", "<Window>\n  <Label bkimage=\"Image/Gone.png\" />\n</Window>\n",
     "Layout/Layout.xml:2:3: <Label> bkimage names the picture \"Image/Gone.png\", which the skin does not have", true},
    {"missing picture in a description", "Layout/Layout.xml",
     "<Window>\n<VerticalLayout>\n    <Button hotimage=\"file='Image/Btn2.svg' source='0,0,4,4'\" /></VerticalLayout></Window>",
     "Layout/Layout.xml:3:5: <Button> hotimage names the picture \"Image/Btn2.svg\", which the skin does not have", true},
    {"unknown font id", "Layout/Layout.xml", "<Window>\n  <Include source=\"font.xml\" />\n  <Label font=\"7\" />\n</Window>\n",
     "Layout/Layout.xml:3:3: <Label> font=\"7\": font id 7 is defined by no <Font> of the skin", true},
    {"misspelt class", "Layout/Layout.xml", "<Window>\n  <Buton text=\"Go\" />\n</Window>\n",
     "Layout/Layout.xml:2:3: unknown element <Buton>: the toolkit has no control class CButon; did you mean CButton "
     "(element <Button>)?",
     true},
    {"unknown element far from any name", "Layout/Layout.xml", "<Window><Zebra/></Window>",
     "Layout/Layout.xml:1:9: unknown element <Zebra>: the toolkit has no control class CZebra", true},
    {"include of a missing document", "Layout/Layout.xml", "<Window>\n  <Include source=\"fonts.xml\" />\n</Window>\n",
     "Layout/Layout.xml:2:3: <Include> source \"fonts.xml\" is not a document of the skin", true},
    {"font table that does not parse", "font.xml", "<Window><Font id=1 /></Window>",
     "font.xml:1:19: markup error: Expected attribute value", true},
    {"raster picture that is no SVG", "raster/Other.png", "png", "raster/Other.png: raster/ holds SVG pictures only",
     false},
};

fs::path FixtureCopy(const ScratchDir& scratch, const char* name) {
  // Each case gets its own folder, named after the case, under one scratch folder, so one case's
  // edit never reaches another.
  const fs::path copy = fs::path(scratch.path()) / name;
  fs::copy(SourcePath(VEL_SKIN_FIXTURE), copy, fs::copy_options::recursive);
  return copy;
}

TEST(VelSkinCheck, EachFaultInAFolderHasItsMessageAndNothingIsMade) {
  ScratchDir scratch(L"velskincheck");
  for (const FaultCase& c : kFaults) {
    const fs::path skin = FixtureCopy(scratch, c.what);
    // u8path reads the name as UTF-8, not in the ANSI code page a plain char path would use on
    // Windows.
    WriteFile(skin / fs::u8path(c.file), std::string(c.text));
    VelSkinInput input;
    input.source = skin;
    const VelSkinResult result = VelBuildSkin(input);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_EQ(result.message, c.message) << c.what;
    // When a check finds a fault, the result must carry no archive at all.
    EXPECT_TRUE(result.zip.empty()) << c.what;
  }
}

TEST(VelSkinCheck, EachFaultInAReadyZipHasTheSameMessage) {
  ScratchDir scratch(L"velskincheckzip");
  VelSkinInput input;
  input.source = FixtureCopy(scratch, "good");
  const VelSkinResult good = VelBuildSkin(input);
  ASSERT_TRUE(good.ok) << good.message;
  for (const FaultCase& c : kFaults) {
    if (!c.inZip) continue;
    std::vector<VelZipInput> entries;
    // Copies every entry of the good archive and swaps in the case's text only for the entry the
    // case names, so the broken zip differs from a valid one in that file alone.
    for (auto& f : ZipFiles(good.zip))
      entries.push_back({f.first, f.first == c.file ? std::vector<uint8_t>(c.text, c.text + strlen(c.text)) : f.second});
    const VelZipResult zip = VelWriteSkinZip(entries);
    ASSERT_TRUE(zip.ok) << zip.message;
    // Every case writes to the same path, overwriting the previous case's zip.
    const fs::path path = fs::path(scratch.path()) / "broken.zip";
    WriteFile(path, zip.zip);
    input.source = path;
    const VelSkinResult result = VelBuildSkin(input);
    EXPECT_FALSE(result.ok) << c.what;
    // The message must match the folder case exactly, so the text must not depend on whether the
    // skin came from a folder or a zip.
    EXPECT_EQ(result.message, c.message) << c.what;
  }
}

TEST(VelSkinCheck, EveryFaultIsListedAndTheQrPictureNeedsNoFile) {
  const std::string layout =
      "<Window>\n<Include source=\"font.xml\"/>\n<Label font=\"3\" bkimage=\"Image/QuickMark.jpg\"/>\n"
      "<Lable/>\n<Label bkimage=\"file='Image/A.png' restype='PNG'\"/>\n</Window>";
  const std::string fonts = "<Window><Font id=\"3\" name=\"Arial\"/></Window>";
  // Checks documents held in memory, with the second argument left empty.
  const VelSkinCheckResult ok = VelCheckSkin(
      {{"Layout/Layout.xml", {layout.begin(), layout.end()}}, {"font.xml", {fonts.begin(), fonts.end()}}}, {});
  // Only the misspelt element: the QR picture is the packer's, a resource picture the module's.
  ASSERT_EQ(ok.faults.size(), 1u) << ok.message;
  EXPECT_EQ(ok.faults[0].line, 4);
  EXPECT_NE(ok.message.find("did you mean CLabel (element <Label>)?"), std::string::npos) << ok.message;

  const std::string two = "<Window><Label font=\"9\"/><Label bkimage=\"x.png\"/></Window>";
  // With no font table included, font 9 is unknown, and x.png names no picture. Each fault gets
  // its own line, joined by a newline in document order. The second <Label> starts at column 26,
  // since the 8-character <Window> and the 17-character first label fill columns 1–25.
  const VelSkinCheckResult bad = VelCheckSkin({{"a.xml", {two.begin(), two.end()}}}, {});
  EXPECT_EQ(bad.message,
            "a.xml:1:9: <Label> font=\"9\": font id 9 is defined by no <Font> of the skin\n"
            "a.xml:1:26: <Label> bkimage names the picture \"x.png\", which the skin does not have");
}

TEST(VelSkinCheck, NameDistance) {
  const struct {
    const char* a;
    const char* b;
    size_t distance;
  } cases[] = {{"CButon", "CButton", 1}, {"clabel", "CLabel", 0}, {"", "Font", 4}, {"Progres", "CProgress", 2}};
  // The cases show the distance ignores letter case ("clabel" against "CLabel" is 0) and counts
  // each missing letter once ("" against "Font" is 4; "Progres" against "CProgress" needs a C and
  // an s, so 2).
  for (const auto& c : cases) EXPECT_EQ(VelNameDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
}

}  // namespace
