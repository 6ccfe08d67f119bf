// imagecache_test.cpp - images loaded by name through the skin location, DPI variants chosen and
// dropped on a scale change, and drawing by description into a DIB.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "imagecache.h"
#include "imageloader.h"
#include "processrun.h"
#include "testfs.h"
#include "uiresource.h"

using VelUI::CImageCache;
using VelUI::ImageInfo;

static std::wstring images_dir() { return TestBinDir() + L"velui_images\\"; }

// A PNG row sink that only counts.
class CountingRows : public VelUI::PngRowSink {
 public:
  bool Begin(int, int) override { return true; }
  void Row(int, const unsigned char*) override { ++rows; }
  int rows = 0;
};

// A skin folder of its own: the test images plus DPI variants of one of them.
class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* name : {L"half.png", L"mask.png", L"two.bmp", L"strip.svg", L"broken.png", L"art.png"})
      CopyFileW((images_dir() + name).c_str(), (dir_ / name).c_str(), FALSE);
    // "btn": the 2 × 2 bitmap at 100 %, the 2 × 1 PNG as its 125 % variant.
    CopyFileW((images_dir() + L"two.bmp").c_str(), (dir_ / L"btn.bmp").c_str(), FALSE);
    CopyFileW((images_dir() + L"half.png").c_str(), (dir_ / L"btn@125.bmp").c_str(), FALSE);
    VelUI::SetResourcePath(dir_.path() + L"\\");
  }
  void TearDown() override {
    VelUI::ShutdownResources();
    CImageCache::ReleaseSharedImages();
  }
  ScratchDir dir_{L"imagecache"};
};

TEST_F(ImageCacheTest, LoadsByNameIntoPremultipliedBitmaps) {
  struct Case {
    const wchar_t* name;
    int svgPercent;
    DWORD mask;
    int width, height;
    bool hasAlpha;
    uint32_t first;
  } cases[] = {
      {L"half.png", 100, 0, 2, 1, true, 0x80643219u},
      {L"mask.png", 100, 0xFFFF00FF, 2, 1, true, 0u},
      {L"two.bmp", 100, 0, 2, 2, false, 0xFFFF0000u},
      {L"two.bmp", 150, 0, 2, 2, false, 0xFFFF0000u},
      {L"strip.svg", 150, 0, 126, 21, true, 0xFFFF0000u},
      {L"strip.svg", 100, 0, 84, 14, true, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.svgPercent << " %");
    std::unique_ptr<ImageInfo> image = VelUI::LoadImage(c.name, L"", c.mask, nullptr, c.svgPercent);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->height, c.height) << c.name;
    EXPECT_EQ(image->hasAlpha, c.hasAlpha) << c.name;
    EXPECT_EQ(image->bits[0], c.first) << c.name;
  }
  for (const wchar_t* missing : {L"nothere.png", L"broken.png", L""})
    EXPECT_FALSE(VelUI::LoadImage(missing, L"", 0)) << missing;
  // An SVG at no scale is no image; a name is a file name, "@" and all.
  EXPECT_FALSE(VelUI::LoadImage(L"strip.svg", L"", 0, nullptr, 0));
  EXPECT_FALSE(VelUI::LoadImage(L"strip@150.svg", L"", 0));
  // Not in the skin: the name is tried as a path of its own.
  VelUI::SetResourcePath(L"C:\\nowhere\\");
  EXPECT_TRUE(VelUI::LoadImage(dir_ / L"two.bmp", L"", 0));
}

// With a skin archive set, a name it lacks is not found: not in the current folder (where a
// downloaded setup runs), not as a path of its own.
TEST_F(ImageCacheTest, WithASkinArchiveOnlyTheArchiveIsRead) {
  const std::string archive = ReadTextFile(images_dir() + L"halfonly.zip");
  ASSERT_FALSE(archive.empty());
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.path().c_str()));
  VelUI::SetResourcePath(L"");
  VelUI::SetSkinArchive(archive.data(), archive.size(), L"");
  EXPECT_TRUE(VelUI::LoadImage(L"half.png", L"", 0)) << "the archive's entry";
  for (const std::wstring& name : {std::wstring(L"two.bmp"), std::wstring(L"mask.png"), std::wstring(L"strip.svg"),
                                   dir_ / L"two.bmp", std::wstring(L".\\art.png")})
    EXPECT_FALSE(VelUI::LoadImage(name, L"", 0)) << name;
  CountingRows rows;
  EXPECT_FALSE(VelUI::StreamPngRows(L"art.png", rows));
  EXPECT_EQ(rows.rows, 0);
  SetCurrentDirectoryW(before);
}

TEST_F(ImageCacheTest, VariantsFollowTheScaleAndSharedImagesStay) {
  CImageCache cache;
  cache.SetScalePercent(125);
  EXPECT_EQ(cache.GetDrawInfo(L"btn.bmp", L"").imageName, L"btn@125.bmp");
  const ImageInfo* scaled = cache.GetImageEx(L"btn@125.bmp");
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->height, 1);
  const ImageInfo* shared = cache.AddImage(L"two.bmp", L"", 0, false, true);
  ASSERT_TRUE(shared);

  cache.SetScalePercent(150);  // no @150 file: the plain name, loaded again
  EXPECT_EQ(cache.GetDrawInfo(L"btn.bmp", L"").imageName, L"btn.bmp");
  EXPECT_FALSE(cache.GetDrawInfo(L"btn.bmp", L"").variant);
  EXPECT_EQ(cache.GetImageEx(L"two.bmp"), shared) << "shared images outlive a scale change";
  CImageCache other;
  EXPECT_EQ(other.GetImageEx(L"two.bmp"), shared) << "and every window sees them";
}

// A 600 × 60 target DIB, cleared to black, drawn into through a memory DC.
class Target {
 public:
  Target() {
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof bi.bmiHeader, 600, -60, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    bits_ = static_cast<uint32_t*>(bits);
    old_ = SelectObject(dc_.get(), bitmap_.get());
  }
  ~Target() { SelectObject(dc_.get(), old_); }
  HDC dc() const { return dc_.get(); }
  VelUI::DibPixels Pixels() const { return {static_cast<HBITMAP>(bitmap_.get()), bits_, 600, 60}; }
  void Fill(uint32_t (*pixel)(int, int)) {
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 600; ++x) bits_[y * 600 + x] = pixel(x, y);
  }
  uint32_t At(int x, int y) const {
    GdiFlush();
    return bits_[y * 600 + x];
  }

 private:
  UniqueMemoryDC dc_{CreateCompatibleDC(nullptr)};
  UniqueGdiObject bitmap_;
  uint32_t* bits_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(ImageCacheTest, DrawsByDescriptionWithAnchoringAndClamping) {
  CImageCache cache;
  const RECT item{50, 0, 550, 40}, paint{0, 0, 600, 60};
  struct Case {
    const wchar_t* text;
    bool drawn;
    int x, y;
    uint32_t colour;  // at (x, y) afterwards
    int outsideX;     // a column left untouched
  } cases[] = {
      // The 2 × 2 bitmap stretched over the whole control: its red top-left quarter.
      {L"two.bmp", true, 60, 5, 0xFFFF0000u, 20},
      // Anchored at the right edge: x 512..549.
      {L"file='two.bmp' dest='-38,0,-1,34' source='1,0,2,1'", true, 530, 10, 0xFF00FF00u, 505},
      // Not anchored: x 12..50 lies left of the control.
      {L"file='two.bmp' dest='-38,0,0,34'", false, 30, 10, 0u, 30},
      // A source past the bitmap is clamped to it: the bottom-right pixel only.
      {L"file='two.bmp' dest='0,0,10,10' source='1,1,99,99'", true, 55, 5, 0xFFFFFFFFu, 70},
      {L"file='nothere.png'", false, 60, 5, 0u, 60},
  };
  for (const Case& c : cases) {
    Target target;
    EXPECT_EQ(VelUI::DrawImageString(target.dc(), cache, item, paint, c.text), c.drawn) << c.text;
    EXPECT_EQ(target.At(c.x, c.y), c.colour) << c.text;
    EXPECT_EQ(target.At(c.outsideX, 39), 0u) << c.text;
  }
}

// An image drawn onto the window's own bitmap before it is loaded comes straight from its rows,
// with the pixels drawing the loaded image gives; it is noted and loaded afterwards. What cannot
// be drawn that way (stretched, sliced, not a PNG) is loaded and drawn as before.
TEST_F(ImageCacheTest, ImagesNotYetLoadedAreDrawnFromTheirRows) {
  const RECT item{50, 10, 90, 40};  // the image's own 40 x 30
  struct Case {
    const wchar_t* text;
    RECT paint;
    bool ellipse;
    bool streamed;
  } cases[] = {
      {L"art.png", {0, 0, 600, 60}, false, true},
      {L"file='art.png' source='5,5,25,20' dest='3,2,23,17'", {0, 0, 600, 60}, false, true},
      {L"art.png", {60, 0, 75, 60}, false, true},
      {L"art.png", {0, 0, 600, 60}, true, true},
      {L"file='art.png' mask='#FFFF00FF'", {0, 0, 600, 60}, false, true},
      {L"file='art.png' dest='0,0,20,20'", {0, 0, 600, 60}, false, false},
      {L"file='art.png' corner='2,2,2,2'", {0, 0, 600, 60}, false, false},
      {L"strip.svg", {0, 0, 600, 60}, false, false},
  };
  const auto back = [](int x, int y) { return static_cast<uint32_t>(0x80402010u + x * 0x00010203u + y * 0x01000100u); };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << (c.ellipse ? " in an ellipse" : ""));
    Target fresh, loaded;
    fresh.Fill(back);
    loaded.Fill(back);
    CImageCache streaming, cached;
    streaming.SetPaintTarget(fresh.dc(), fresh.Pixels());
    cached.SetPaintTarget(loaded.dc(), loaded.Pixels());
    const VelUI::ImageDrawInfo& info = cached.GetDrawInfo(c.text, L"");
    const std::wstring name = info.imageName;
    ASSERT_TRUE(cached.GetImageEx(name, L"", info.mask)) << "the reference draws the loaded image";
    UniqueGdiObject region(c.ellipse ? CreateEllipticRgn(55, 12, 88, 45) : nullptr);
    for (HDC dc : {fresh.dc(), loaded.dc()})
      if (region) SelectClipRgn(dc, static_cast<HRGN>(region.get()));
    EXPECT_TRUE(VelUI::DrawImageString(fresh.dc(), streaming, item, c.paint, c.text));
    EXPECT_TRUE(VelUI::DrawImageString(loaded.dc(), cached, item, c.paint, c.text));
    int wrong = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 600; ++x)
        if (fresh.At(x, y) != loaded.At(x, y) && ++wrong <= 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << fresh.At(x, y) << " instead of " << loaded.At(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(streaming.IsLoaded(name), !c.streamed);
    EXPECT_EQ(streaming.HasStreamed(), c.streamed);
    streaming.LoadStreamed();
    EXPECT_TRUE(streaming.IsLoaded(name)) << "loaded once the window has time";
    EXPECT_FALSE(streaming.HasStreamed());
  }
}
