// screenshot_test.cpp - demo documents and the shipped skin in skinned windows at 100 % and 150 %:
// what the frames must show, and the frames written as PNG files into the build tree
// (bin/velui_screens) to be looked at.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "dpiscale.h"
#include "processrun.h"
#include "testfs.h"
#include "uiresource.h"
#include "windowtest.h"

using namespace VelUI;
using VelUITest::TestWindow;

namespace {

// The install dialog's kinds of content: a caption bar with buttons, a title, a text line, a
// button, two check boxes, a progress bar, a path box, coloured and image-filled areas. Elements
// whose classes this build lacks are skipped by the builder.
const wchar_t kDemo[] = LR"(<Window size="420,340" caption="0,0,0,36" showshadow="true" bktrans="true"
    roundcorner="8,8" gdiplustext="true" textrenderinghint="5">
  <Font id="0" name="Tahoma" size="13" default="true"/>
  <Font id="1" name="Tahoma" size="18" bold="true"/>
  <VerticalLayout bkcolor="#FFF4F6FA" bordercolor="#FF8090A0" bordersize="1">
    <HorizontalLayout height="36" bkcolor="#FF2D5C8F" bkcolor2="#FF4A86C8" gradient="hor">
      <TextProbe text="Tessaly Setup" textcolor="#FFFFFFFF" width="160" font="1"/>
      <Control/>
      <ClickProbe name="minbtn" width="36" bkimage="file='buttons.png' source='0,0,24,24' dest='6,6,30,30'"/>
      <ClickProbe name="closebtn" width="36" bkimage="file='buttons.png' source='24,0,48,24' dest='6,6,30,30'"/>
    </HorizontalLayout>
    <VerticalLayout inset="24,16,24,16" childpadding="10">
      <TextProbe text="Welcome to the demo" textcolor="#FF203040" height="28" font="1"/>
      <Label text="A label of the toolkit" height="20" textcolor="#FF506070"/>
      <HorizontalLayout height="40" childpadding="12">
        <Control width="120" bkcolor="#FF5CB85C" borderround="10,10" bordercolor="#FF3D8B3D" bordersize="1"/>
        <Control width="120" bkimage="file='panel.png' corner='8,8,8,8'"/>
        <Control bkcolor="#FFE0E6EE" bkcolor2="#FFB8C4D4"/>
      </HorizontalLayout>
      <Button text="Install now" height="40" bkcolor="#FF2D7DD2" textcolor="#FFFFFFFF"/>
      <HorizontalLayout height="20">
        <Option text="Desktop icon" width="140" textcolor="#FF333333"/>
        <Option text="Start with Windows" width="160" selected="true" textcolor="#FF333333"/>
      </HorizontalLayout>
      <Progress height="16" min="0" max="100" value="75" bkcolor="#FFDDE3EA" foreimage="fore.png"/>
      <RichEdit height="30" text="C:\Program Files\Tessaly" textcolor="#FF333333" textpadding="8,6,8,6"
       bordercolor="#FF9AA8B8" bordersize="1"/>
      <Control height="12" bkcolor="#FF2D7DD2" bkcolor2="#FF5CB85C" bkcolor3="#FFF0AD4E"/>
    </VerticalLayout>
  </VerticalLayout>
</Window>)";

// Outline text ("textdesigner") in a few colours and sizes on a light ground.
const wchar_t kOutline[] = LR"(<Window size="360,160" textdesigner="true">
  <Font id="1" name="Tahoma" size="14"/>
  <Font id="2" name="Tahoma" size="24" bold="true"/>
  <VerticalLayout bkcolor="#FFF4F6FA" inset="12,8,12,8">
    <TextProbe text="Outline text, soft glow" textcolor="#FF2D7DD2" font="2" height="48"/>
    <TextProbe text="White text stays readable on white" textcolor="#FFFFFFFF" font="1" height="32"/>
    <HorizontalLayout height="48" bkcolor="#FF2D5C8F">
      <TextProbe text="on a dark bar" textcolor="#FFFFFFFF" font="2"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// Two 24 × 24 caption glyphs side by side (a bar and a cross), a 32 × 32 framed panel and a
// progress fill, as PNGs.
void write_images(const std::wstring& folder) {
  std::vector<uint32_t> buttons(48 * 24, 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      if (y >= 15 && y <= 17 && x >= 5 && x <= 18) buttons[y * 48 + x] = 0xFFFFFFFF;
      if ((std::abs(x - y) <= 1 || std::abs(x - (23 - y)) <= 1) && x >= 5 && x <= 18)
        buttons[y * 48 + 24 + x] = 0xFFFFFFFF;
    }
  VelUITest::WritePng(folder + L"\\buttons.png", buttons.data(), 48, 24);
  std::vector<uint32_t> panel(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool frame = x < 3 || y < 3 || x > 28 || y > 28;
      panel[y * 32 + x] = frame ? 0xFFF0AD4E : 0xFFFFF4E0;
    }
  VelUITest::WritePng(folder + L"\\panel.png", panel.data(), 32, 32);
  const std::vector<uint32_t> fore(8 * 16, 0xFF2D7DD2);
  VelUITest::WritePng(folder + L"\\fore.png", fore.data(), 8, 16);
}

// How many different pixel values a frame holds: a blank or one-colour frame has one.
size_t distinct_pixels(const uint32_t* bits, SIZE size) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i < static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy) && seen.size() < 1000; ++i)
    seen.insert(bits[i]);
  return seen.size();
}

}  // namespace

// Each document at each scale: the frame has the document's scaled size, shows its background
// colour where nothing else lies, and far more than one colour; the PNGs are for looking at.
TEST(Screenshots, TheDemoDocumentsAt100And150Percent) {
  ScratchDir skin(L"demo");
  write_images(skin.path());
  SetResourcePath(skin.path() + L"\\");
  const std::wstring folder = TestBinDir() + L"velui_screens";
  CreateDirectoryW(folder.c_str(), nullptr);
  const struct {
    const wchar_t* name;
    const wchar_t* document;
    SIZE size;          // at 100 %
    POINT background;   // a point of the background colour at 100 %
  } documents[] = {{L"demo", kDemo, {420, 340}, {10, 60}}, {L"outline", kOutline, {360, 160}, {5, 4}}};
  const uint32_t kBackground = 0xFFF4F6FA;
  for (const auto& doc : documents) {
    for (int dpi : {96, 144}) {
      const int percent = dpi * 100 / 96;
      SCOPED_TRACE(testing::Message() << doc.name << " at " << percent << " %");
      TestWindow window(doc.document, dpi);
      ASSERT_TRUE(window.Open(60, 60));
      VelUITest::Pump(150);
      CPaintManager& pm = window.Manager();
      const SIZE size = pm.GetOffscreenSize();
      ASSERT_EQ(size.cx, ScaleValue(doc.size.cx, percent));
      ASSERT_EQ(size.cy, ScaleValue(doc.size.cy, percent));
      EXPECT_EQ(window.Pixel(ScaleValue(doc.background.x, percent), ScaleValue(doc.background.y, percent)), kBackground);
      EXPECT_GE(distinct_pixels(pm.GetOffscreenBits(), size), 5u) << "a blank or one-colour frame";
      const std::wstring path = folder + L"\\" + doc.name + L"_" + std::to_wstring(percent) + L".png";
      EXPECT_TRUE(VelUITest::WritePng(path, pm.GetOffscreenBits(), size.cx, size.cy, !pm.IsLayered())) << path.c_str();
    }
  }
  SetResourcePath(L"");
}

// The install dialog's own skin from the build's archive (target velskin), as the installer shows it.
TEST(Screenshots, TheShippedSkinAt100And150Percent) {
  const std::string archive = ReadTextFile(TestBinDir() + L"..\\skin\\skin.zip");
  if (archive.empty()) GTEST_SKIP() << "the build has not made skin/skin.zip";
  CPaintManager::SetSkinArchive(archive.data(), archive.size(), L"");
  const std::wstring folder = TestBinDir() + L"velui_screens";
  CreateDirectoryW(folder.c_str(), nullptr);
  for (int dpi : {96, 144}) {
    TestWindow window(L"Layout/Layout.xml", dpi);
    ASSERT_TRUE(window.Open(60, 60));
    VelUITest::Pump(200);
    CPaintManager& pm = window.Manager();
    const SIZE size = pm.GetOffscreenSize();
    EXPECT_EQ(size.cx, ScaleValue(600, dpi * 100 / 96));
    EXPECT_TRUE(window.Find(L"BtnInstall"));
    // The first frame drew the view's pictures from their files' rows; they are loaded after it.
    for (int i = 0; i < 100 && pm.GetImageCache().HasStreamed(); ++i) VelUITest::Pump(20);
    EXPECT_FALSE(pm.GetImageCache().HasStreamed());
    EXPECT_TRUE(pm.GetImageCache().IsLoaded(dpi == 96 ? L"Image/BkViewInit.png" : L"Image/BkViewInit@150.png"));
    if (size.cx <= 0) continue;
    const std::wstring path = folder + L"\\shipped_" + std::to_wstring(dpi * 100 / 96) + L".png";
    EXPECT_TRUE(VelUITest::WritePng(path, pm.GetOffscreenBits(), size.cx, size.cy, !pm.IsLayered())) << path.c_str();
  }
  // The archive would otherwise stay the skin location of the later tests.
  ShutdownResources();
}
