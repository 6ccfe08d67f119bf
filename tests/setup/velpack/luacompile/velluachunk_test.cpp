// velluachunk_test.cpp - the chunk reader and writer: luac's chunks round trip for both size_t
// widths, and damaged chunks are refused with the failing offset.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "velluachunk.h"
#include "velluacompile.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(VelLuaChunk, LuacChunksRoundTripForBothWidths) {
  // The two luac outputs of the same script, one for this build's size_t width and one for the
  // other width.
  const std::vector<uint8_t> mine = ReadBytes(std::string(VEL_LUAC_DIR) + "/global_var.luac");
  const std::vector<uint8_t> other = ReadBytes(std::string(VEL_LUAC_DIR) + "/global_var.other.luac");
  const struct {
    const std::vector<uint8_t>& from;
    const std::vector<uint8_t>& to;
  } cases[] = {{mine, mine}, {mine, other}, {other, mine}, {other, other}};
  for (const auto& c : cases) {
    VelLuaChunk chunk;
    const VelLuaChunkReadResult read = VelReadLuaChunk(c.from.data(), c.from.size(), chunk);
    ASSERT_TRUE(read.ok()) << read.message;
    // Header byte 8 holds the size_t width, as the "size_t 2" case below and the compiler test
    // also use it.
    EXPECT_EQ(chunk.sizeT, c.from[8]);
    const VelLuaChunkWriteResult written = VelWriteLuaChunk(chunk.main, c.to[8]);
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_TRUE(written.bytes == c.to);
  }
}

// A small chunk with a string constant first and a nested function.
std::vector<uint8_t> SmallChunk() {
  const VelLuaResult r = VelCompileLua({{"s.lua", "local s = 'ab'\nreturn function() return s end\n"}}, 8);
  EXPECT_TRUE(r.ok) << r.message;
  return r.chunk;
}

TEST(VelLuaChunk, EveryTruncationIsRefusedWithinTheChunk) {
  const std::vector<uint8_t> whole = SmallChunk();
  // Every proper prefix, from 0 bytes up to one short of the whole, must be reported as Truncated.
  // The reported offset must lie inside the bytes given, and the message must cite that offset.
  for (size_t size = 0; size < whole.size(); ++size) {
    VelLuaChunk chunk;
    const VelLuaChunkReadResult r = VelReadLuaChunk(whole.data(), size, chunk);
    EXPECT_EQ(r.status, VelLuaChunkStatus::Truncated) << size;
    EXPECT_LE(r.offset, size);
    EXPECT_NE(r.message.find("at byte " + std::to_string(r.offset)), std::string::npos) << r.message;
  }
}

TEST(VelLuaChunk, CorruptFieldsGiveStatusAndOffset) {
  const std::vector<uint8_t> whole = SmallChunk();
  VelLuaChunk parsed;
  ASSERT_TRUE(VelReadLuaChunk(whole.data(), whole.size(), parsed).ok());
  // The offset of the main function's instruction count: 18 bytes of chunk header followed by 11
  // bytes of the function's fixed fields.
  const size_t codeCount = 18 + 11;
  // The constant count follows the 4-byte instruction count and 4 bytes per instruction. For
  // example, 5 instructions put it at 29 + 4 + 20 = 53, and the first constant at 57.
  const size_t constantCount = codeCount + 4 + 4 * parsed.main.code.size();
  const size_t firstConstant = constantCount + 4;
  ASSERT_EQ(parsed.main.constants.at(0).type, 4);  // 'ab'
  // Each case overwrites bytes at an offset of an otherwise valid chunk and names the status and
  // offset the reader must report.
  const struct {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    VelLuaChunkStatus status;
    size_t offset;
  } cases[] = {
      {"signature", 1, {'l'}, VelLuaChunkStatus::NotAChunk, 1},
      {"version 5.1", 4, {0x51}, VelLuaChunkStatus::NotAChunk, 4},
      {"big-endian", 6, {0}, VelLuaChunkStatus::UnsupportedLayout, 6},
      {"size_t 2", 8, {2}, VelLuaChunkStatus::UnsupportedLayout, 8},
      {"float numbers of 4 bytes", 10, {4}, VelLuaChunkStatus::UnsupportedLayout, 10},
      {"integral numbers", 11, {1}, VelLuaChunkStatus::UnsupportedLayout, 11},
      {"tail", 15, {'x'}, VelLuaChunkStatus::NotAChunk, 15},
      {"negative code count", codeCount, {0xff, 0xff, 0xff, 0xff}, VelLuaChunkStatus::BadCount, codeCount},
      {"code count past the end", codeCount, {0xff, 0xff, 0xff, 0x7f}, VelLuaChunkStatus::Truncated, codeCount + 4},
      {"constant count past the end", constantCount, {0, 0, 0, 0x10}, VelLuaChunkStatus::Truncated, constantCount + 4},
      {"constant type 9", firstConstant, {9}, VelLuaChunkStatus::BadConstant, firstConstant},
      {"string past the end", firstConstant + 1, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
       VelLuaChunkStatus::Truncated, firstConstant + 9},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = whole;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<ptrdiff_t>(c.at));
    VelLuaChunk chunk;
    const VelLuaChunkReadResult r = VelReadLuaChunk(bad.data(), bad.size(), chunk);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.offset, c.offset) << c.what;
  }
  // One extra byte after a complete chunk is refused as TrailingBytes at the offset where the
  // chunk ended.
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  VelLuaChunk chunk;
  const VelLuaChunkReadResult r = VelReadLuaChunk(longer.data(), longer.size(), chunk);
  EXPECT_EQ(r.status, VelLuaChunkStatus::TrailingBytes);
  EXPECT_EQ(r.offset, whole.size());
}

TEST(VelLuaChunk, NestingDeeperThanTheLimitIsRefused) {
  // A chain of functions nested exactly to the limit, and one level more. The writer must accept
  // both; only the reader refuses the deeper one.
  for (int depth : {kVelLuaChunkMaxDepth, kVelLuaChunkMaxDepth + 1}) {
    VelLuaFunction main;
    VelLuaFunction* f = &main;
    for (int i = 0; i < depth; ++i) {
      f->functions.emplace_back();
      // f moves down to the newly added child, so each pass nests one level deeper.
      f = &f->functions.back();
    }
    const VelLuaChunkWriteResult written = VelWriteLuaChunk(main, 4);
    ASSERT_TRUE(written.ok);
    VelLuaChunk chunk;
    const VelLuaChunkReadResult r = VelReadLuaChunk(written.bytes.data(), written.bytes.size(), chunk);
    EXPECT_EQ(r.status, depth > kVelLuaChunkMaxDepth ? VelLuaChunkStatus::TooDeep : VelLuaChunkStatus::Ok) << depth;
  }
}

}  // namespace
