// velskinbuild_test.cpp - the skin pipeline end to end: the sample skin and a fixture skin built and
// read back with the toolkit's zip reader, PNGs that decode to the pixels given, the QR picture,
// a ready zip taken as it is, and the same bytes for the same input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <set>

#include "skintest.h"
#include "testfs.h"
#include "velskinbuild.h"
#include "velskinraster.h"

using namespace skintest;

namespace {

// Adds 0.5 and floors, so halves round up, which for the positive sizes here means away from zero:
// 46 × 1.25 = 57.5 gives 58.
int RoundHalfAway(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Builds a fixed square pattern that is true where (7x + 3y) mod 5 is 0 or 1, so about two modules
// in five are set. For example (0,0) gives 0, which is set, and (1,0) gives 2, which is clear. The
// same side always gives the same matrix.
std::vector<std::vector<bool>> TestMatrix(int side) {
  std::vector<std::vector<bool>> m(side, std::vector<bool>(side));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) m[y][x] = ((x * 7 + y * 3) % 5) < 2;
  return m;
}

// A PNG of bit depth 8 back to its pixels (any of the five row filters), or empty.
std::vector<uint8_t> DecodePng(const std::vector<uint8_t>& png, int& channels) {
  // A zero width from PngSize means no image. Returning here keeps the header bytes read below
  // from being touched.
  const Size size = PngSize(png);
  if (size.width == 0) return {};
  // Byte 25 is the IHDR colour type: 8 signature bytes, then the chunk length and type, then width
  // and height (4 bytes each) and the bit depth. Type 6 is RGBA and 2 is RGB. Any other type
  // leaves channels at 0, which the check before uncompress rejects.
  channels = png[25] == 6 ? 4 : png[25] == 2 ? 3 : 0;
  std::vector<uint8_t> idat;
  // Starts after the 8-byte signature. Each chunk is a big-endian length, a 4-byte type, the data
  // and a 4-byte CRC, hence the step of length + 12. The data of every IDAT chunk is joined
  // because one zlib stream may span several chunks, and CRCs are not checked.
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = (size_t(png[at]) << 24) | (size_t(png[at + 1]) << 16) | (size_t(png[at + 2]) << 8) | png[at + 3];
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT")
      idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    at += length + 12;
  }
  const size_t stride = size_t(size.width) * channels;
  // Each stored row starts with one filter byte, so the inflated size must be exactly (stride + 1)
  // × height. For 37 × 11 RGB the stride is 111 and the buffer 112 × 11 = 1232 bytes.
  std::vector<uint8_t> raw((stride + 1) * size.height);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  // Also rejects a stream that inflates to fewer bytes than the rows need, because rawSize is
  // compared with the buffer size.
  if (channels == 0 || uncompress(raw.data(), &rawSize, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
      rawSize != raw.size())
    return {};
  std::vector<uint8_t> out(stride * size.height);
  for (int y = 0; y < size.height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    uint8_t* row = &out[y * stride];
    for (size_t i = 0; i < stride; ++i) {
      // The left (a), up (b) and up-left (c) values come from rows already rebuilt in out, not
      // from the filtered input, as PNG filtering requires. Left means the same channel one pixel
      // back, hence the channels offset; anything outside the image counts as 0.
      const int a = i >= size_t(channels) ? row[i - channels] : 0;
      const int b = y > 0 ? row[i - stride] : 0;
      const int c = y > 0 && i >= size_t(channels) ? row[i - stride - channels] : 0;
      int predict = 0;
      if (filter == 1) predict = a;
      if (filter == 2) predict = b;
      // The average filter uses the floor of (a + b) / 2.
      if (filter == 3) predict = (a + b) / 2;
      if (filter == 4) {
        // This is the Paeth predictor: of a, b and c it takes the one closest to p = a + b − c,
        // with ties going to a and then b. With a = 10, b = 20, c = 15, p is 15, pa and pb are 5
        // and pc is 0, so c wins.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predict = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // Filter 0 leaves predict at 0, and the cast makes the sum wrap modulo 256, as PNG
      // arithmetic does.
      row[i] = static_cast<uint8_t>(in[i] + predict);
    }
  }
  return out;
}

TEST(VelSkinBuild, SampleSkinBuildsAndReadsBackAtEveryScale) {
  const fs::path skin = SourcePath(VEL_SAMPLE_SKIN);
  const auto matrix = TestMatrix(25);
  VelSkinInput input;
  input.source = skin;
  // The input holds a pointer to the local matrix, which stays alive across the VelBuildSkin call
  // below.
  input.qrMatrix = &matrix;
  const VelSkinResult result = VelBuildSkin(input);
  ASSERT_TRUE(result.ok) << result.message;
  std::printf("sample skin archive: %zu bytes\n", result.zip.size());
  const auto files = ZipFiles(result.zip);

  std::set<std::string> expected = {"Layout/Layout.xml", "font.xml", "Image/QuickMark.jpg"};
  for (const auto& e : fs::directory_iterator(skin / "Image")) expected.insert("Image/" + e.path().filename().u8string());
  std::vector<std::string> rasters;
  for (const auto& e : fs::directory_iterator(skin / "raster")) rasters.push_back(e.path().stem().u8string());
  for (const std::string& name : rasters)
    for (int percent : kVelSkinPercents)
      expected.insert("Image/" + name + (percent == 100 ? "" : "@" + std::to_string(percent)) + ".png");
  std::set<std::string> got;
  for (const auto& f : files) got.insert(f.first);
  EXPECT_EQ(got, expected);

  for (const std::string& name : rasters) {
    // Every scale is checked against the 100 % PNG rounded half up, not against the SVG's own
    // size, so all scales must agree with one base.
    const Size base = PngSize(files.at("Image/" + name + ".png"));
    ASSERT_GT(base.width, 0) << name;
    for (int percent : kVelSkinPercents) {
      const std::string entry = "Image/" + name + (percent == 100 ? "" : "@" + std::to_string(percent)) + ".png";
      const Size s = PngSize(files.at(entry));
      EXPECT_EQ(s.width, RoundHalfAway(base.width * percent / 100.0)) << entry;
      EXPECT_EQ(s.height, RoundHalfAway(base.height * percent / 100.0)) << entry;
    }
  }
  const Size button = PngSize(files.at("Image/BtnInstall@125.png"));
  EXPECT_EQ(button.width, 1300);
  // 1040 × 1.25 = 1300 and 46 × 1.25 = 57.5, which rounds to 58.
  EXPECT_EQ(button.height, 58);  // 46 px at 125 %
  const auto layout = files.at("Layout/Layout.xml");
  // The layout is copied into the archive byte for byte.
  EXPECT_EQ(std::string(layout.begin(), layout.end()), ReadFile(skin / "Layout" / "Layout.xml"));
  const auto& code = files.at("Image/QuickMark.jpg");
  ASSERT_GT(code.size(), 4u);
  // Only the JPEG start-of-image marker FF D8 is checked, not the picture itself.
  EXPECT_EQ(code[0], 0xFF);
  EXPECT_EQ(code[1], 0xD8);
}

TEST(VelSkinBuild, FixtureSkinTakesItsFilesAndTheSameInputGivesTheSameBytes) {
  ScratchDir scratch(L"velskinbuild");
  const fs::path copy = fs::path(scratch.path()) / "skin";
  // The build reads a copy in a scratch folder rather than the fixture in the source tree.
  fs::copy(SourcePath(VEL_SKIN_FIXTURE), copy, fs::copy_options::recursive);
  VelSkinInput input;
  input.source = copy;
  const VelSkinResult first = VelBuildSkin(input);
  ASSERT_TRUE(first.ok) << first.message;
  const VelSkinResult second = VelBuildSkin(input);
  // Compares the two whole archives byte for byte, so any entry order or stamp that changes
  // between runs fails here.
  EXPECT_EQ(first.zip, second.zip);

  // No link, no QR picture; the README is no part of the skin.
  const auto files = ZipFiles(first.zip);
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  // The names are compared as a sequence, so their order matters as well as the set.
  EXPECT_EQ(names, (std::vector<std::string>{"Image/Back.png", "Image/Back@125.png", "Image/Back@150.png",
                                             "Image/Back@175.png", "Image/Back@200.png", "Image/Btn.svg",
                                             "Layout/Layout.xml", "font.xml"}));
  // The base picture is 46 × 30. At 150 % that is 69 × 45; at 175 %, 80.5 and 52.5 round up to 81
  // × 53; at 125 %, 57.5 and 37.5 round up to 58 × 38.
  const struct {
    const char* entry;
    int width, height;
  } sizes[] = {{"Image/Back.png", 46, 30},     {"Image/Back@125.png", 58, 38}, {"Image/Back@150.png", 69, 45},
               {"Image/Back@175.png", 81, 53}, {"Image/Back@200.png", 92, 60}};
  for (const auto& s : sizes) {
    EXPECT_EQ(PngSize(files.at(s.entry)).width, s.width) << s.entry;
    EXPECT_EQ(PngSize(files.at(s.entry)).height, s.height) << s.entry;
  }

  // A ready zip is checked and taken byte for byte.
  const fs::path zip = fs::path(scratch.path()) / "ready.zip";
  WriteFile(zip, first.zip);
  input.source = zip;
  const VelSkinResult ready = VelBuildSkin(input);
  ASSERT_TRUE(ready.ok) << ready.message;
  // Feeding the built archive back in as a ready zip must return exactly the same bytes.
  EXPECT_EQ(ready.zip, first.zip);
}

TEST(VelSkinBuild, PngsDecodeToThePixelsGiven) {
  struct Case {
    const char* what;
    int width, height;
    bool translucent;
    int channels;
  };
  // A fully opaque image is expected as 3-channel RGB and one with any non-opaque pixel as
  // 4-channel RGBA. In the translucent case the pixel at (0,0) has alpha 0.
  const Case cases[] = {{"opaque gradient as RGB", 37, 11, false, 3},
                        {"translucent as RGBA", 16, 9, true, 4},
                        {"one pixel", 1, 1, false, 3}};
  for (const Case& c : cases) {
    std::vector<uint8_t> rgba(size_t(c.width) * c.height * 4);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        uint8_t* p = &rgba[(size_t(y) * c.width + x) * 4];
        // The uint8_t casts wrap, so the channels cycle; for example x = 37 gives 259 for the red
        // channel, stored as 3.
        p[0] = uint8_t(x * 7), p[1] = uint8_t(y * 13 + x), p[2] = uint8_t((x * y) % 5 * 40);
        p[3] = c.translucent ? uint8_t((x + y) * 9) : 0xFF;
      }
    int channels = 0;
    const std::vector<uint8_t> pixels = DecodePng(VelEncodePng(rgba, c.width, c.height), channels);
    ASSERT_EQ(channels, c.channels) << c.what;
    std::vector<uint8_t> expected;
    // Keeps the first `channels` bytes of each RGBA pixel, so alpha is dropped when the PNG is
    // RGB.
    for (size_t i = 0; i < rgba.size(); i += 4) expected.insert(expected.end(), &rgba[i], &rgba[i] + channels);
    EXPECT_EQ(pixels, expected) << c.what;
  }
  // A 3 × 1 RGBA image needs 12 bytes; given only 8, the encoder returns nothing.
  EXPECT_TRUE(VelEncodePng(std::vector<uint8_t>(8), 3, 1).empty()) << "too few bytes for the size";
}

TEST(VelSkinBuild, QrCodeIsMadeOnlyWhereEveryModuleGetsWholePixels) {
  const struct {
    int modules;
    int side;
    bool ok;
  } cases[] = {{21, 156, true}, {25, 156, true}, {177, 156, false}, {20, 156, false}};
  for (const auto& c : cases) {
    const VelRasterResult jpeg = VelRenderQrJpeg(TestMatrix(c.modules), c.side);
    EXPECT_EQ(jpeg.ok, c.ok) << c.modules << " modules: " << jpeg.message;
    if (c.ok) {
      EXPECT_EQ(jpeg.width, c.side);
    }
  }
}

TEST(VelSkinBuild, MissingSourceIsReported) {
  VelSkinInput input;
  // The adjacent string literals join, so VEL_SKIN_FIXTURE must expand to a string literal.
  input.source = SourcePath(VEL_SKIN_FIXTURE "/nothing-here");
  const VelSkinResult result = VelBuildSkin(input);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find("no skin folder or .zip file"), std::string::npos) << result.message;
  EXPECT_TRUE(result.zip.empty());
}

}  // namespace
