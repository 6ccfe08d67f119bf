// velluacompile_test.cpp - the packer's Lua compiler: exact syntax error messages, chunks equal to
// the host luac's rewritten by luachunk.py, and the configuration script's sandboxed globals.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "velluacompile.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

VelLuaSource Script(const std::string& name) { return {name, ReadText(std::string(VEL_SCRIPTS_DIR) + "/" + name)}; }

TEST(VelCompileLua, SyntaxErrorsGiveLuasMessageAndNoChunk) {
  struct Case {
    std::vector<VelLuaSource> files;
    const char* message;
  };
  // Each message must match Lua's own text exactly, including file name and line.
  const Case cases[] = {
      {{{"a.lua", "x = = 1"}}, "a.lua:1: unexpected symbol near '='"},
      {{{"a.lua", "x = 1\n\nif x then\n"}}, "a.lua:4: 'end' expected (to close 'if' at line 3) near <eof>"},
      {{{"a.lua", "s = \"open\nt = 1"}}, "a.lua:1: unfinished string near '\"open'"},
      // The second file's fault names the second file; the first compiled fine.
      {{{"good.lua", "x = 1"}, {"bad.lua", "\nlocal function f() return end end"}},
       "bad.lua:2: <eof> expected near 'end'"},
      // Text only: a binary chunk is refused.
      {{{"b.lua", std::string("\x1bLua\x52\x00", 6)}}, "b.lua: attempt to load a binary chunk (mode is 't')"},
  };
  for (const Case& c : cases) {
    // A syntax error must not depend on the size_t width requested.
    for (unsigned sizeT : {4u, 8u}) {
      const VelLuaResult r = VelCompileLua(c.files, sizeT);
      EXPECT_FALSE(r.ok) << c.message;
      EXPECT_EQ(r.message, c.message);
      EXPECT_TRUE(r.chunk.empty()) << c.message;
    }
  }
}

TEST(VelCompileLua, SingleFileIsLuacsChunkRewrittenForEachSizeT) {
  const std::string dir = VEL_LUAC_DIR;
  const struct {
    unsigned sizeT;
    std::string expected;
  } cases[] = {{unsigned(sizeof(size_t)), dir + "/global_var.luac"},
               {VEL_SIZE_T_OTHER, dir + "/global_var.other.luac"}};
  for (const auto& c : cases) {
    const VelLuaResult r = VelCompileLua({Script("global_var.lua")}, c.sizeT);
    ASSERT_TRUE(r.ok) << r.message;
    // Header byte 8 of the chunk records the width it was written for.
    EXPECT_EQ(r.chunk[8], c.sizeT);
    EXPECT_TRUE(r.chunk == ReadBytes(c.expected)) << c.expected;
  }
}

TEST(VelCompileLua, RefusesNoFilesAndOtherSizeT) {
  // An empty file list is refused.
  EXPECT_FALSE(VelCompileLua({}, 8).ok);
  const VelLuaResult r = VelCompileLua({{"a.lua", "x = 1"}}, 2);
  EXPECT_FALSE(r.ok);
  // Widths other than 4 and 8 are refused with a message naming the accepted values.
  EXPECT_NE(r.message.find("4 or 8"), std::string::npos) << r.message;
}

TEST(VelConfigurationGlobals, SampleConfigurationListsItsGlobalsWithTypesSorted) {
  const VelLuaGlobalsResult r = VelConfigurationGlobals(Script("global_var.lua"));
  ASSERT_TRUE(r.ok) << r.message;
  const struct {
    const char* name;
    const char* type;
  } expected[] = {{"global_app_id", "number"},
                  {"global_install_basepath", "string"},
                  {"global_startup_check_visable", "boolean"}};
  for (const auto& e : expected) {
    bool found = false;
    for (const VelLuaGlobal& g : r.globals)
      if (g.name == e.name) {
        found = true;
        EXPECT_EQ(g.type, e.type) << e.name;
      }
    EXPECT_TRUE(found) << e.name;
  }
  // Every reported name starts with "global_", and each name sorts strictly after the one before
  // it, which also rules out duplicates.
  for (size_t i = 0; i < r.globals.size(); ++i) {
    EXPECT_EQ(r.globals[i].name.rfind("global_", 0), 0u) << r.globals[i].name;  // none of the base library's
    if (i) {
      EXPECT_LT(r.globals[i - 1].name, r.globals[i].name);
    }
  }
}

// Only globals the script defines or changes are reported. A replaced base function such as print
// is reported with its new type; a local, and pairs, which is read but not changed, are not. The
// three names come back sorted.
TEST(VelConfigurationGlobals, DefinedAndChangedGlobalsOnly) {
  const VelLuaGlobalsResult r = VelConfigurationGlobals(
      {"c.lua", "t = {}\nf = function() end\nprint = 3\nlocal hidden = 1\nassert(type(pairs) == 'function')\n"});
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.globals.size(), 3u);
  EXPECT_EQ(r.globals[0].name + " " + r.globals[0].type, "f function");
  EXPECT_EQ(r.globals[1].name + " " + r.globals[1].type, "print number");
  EXPECT_EQ(r.globals[2].name + " " + r.globals[2].type, "t table");
}

TEST(VelConfigurationGlobals, SandboxStopsAndRefuses) {
  VelLuaLimits small;
  // 512 KiB, which is the 524288 bytes that the memory case expects in its message.
  small.memoryBytes = size_t(512) << 10;
  small.instructions = 100000;
  const struct {
    const char* text;
    const char* messageStart;  // the message begins with this
    const char* messageHas;
  } cases[] = {
      {"x = 1\nwhile true do end\n", "c.lua:2: ", "more than 100000 instructions"},
      {"x = 1\nos.execute('true')\n", "c.lua:2: ", "'execute' (a nil value)"},
      {"os.remove('x')\n", "c.lua:1: ", "'remove' (a nil value)"},
      {"io.open('x')\n", "c.lua:1: ", "'io' (a nil value)"},
      {"require('os')\n", "c.lua:1: ", "'require' (a nil value)"},
      {"dofile('x.lua')\n", "c.lua:1: ", "'dofile' (a nil value)"},
      {"load('x = 1')()\n", "c.lua:1: ", "'load' (a nil value)"},
      {"debug.getinfo(1)\n", "c.lua:1: ", "'debug' (a nil value)"},
      {"t = {}\nfor i = 1, 1e7 do t[i] = {} end\n", "c.lua: not enough memory", "524288 bytes"},
      {"x = \n", "c.lua:2: ", "unexpected symbol"},
      {"error('mine', 0)\n", "c.lua: ", "mine"},
  };
  for (const auto& c : cases) {
    const VelLuaGlobalsResult r = VelConfigurationGlobals({"c.lua", c.text}, small);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.message.rfind(c.messageStart, 0), 0u) << c.text << " -> " << r.message;
    EXPECT_NE(r.message.find(c.messageHas), std::string::npos) << c.text << " -> " << r.message;
    EXPECT_TRUE(r.globals.empty());
  }
}

TEST(VelConfigurationGlobals, MemoryTooSmallForTheSandboxIsAnErrorNotACrash) {
  // Too small for the state, then for the base library (both widths need more than 4 KiB).
  for (size_t bytes : {size_t(512), size_t(4096)}) {
    VelLuaLimits tiny;
    tiny.memoryBytes = bytes;
    const VelLuaGlobalsResult r = VelConfigurationGlobals({"c.lua", "x = 1\n"}, tiny);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "c.lua: not enough memory (the limit is " + std::to_string(bytes) + " bytes)");
  }
}

TEST(VelConfigurationGlobals, DefaultLimitStopsAnEndlessLoop) {
  const VelLuaGlobalsResult r = VelConfigurationGlobals({"loop.lua", "\n\nrepeat until false\n"});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "loop.lua:3: stopped: the script ran more than 10000000 instructions");
}

}  // namespace
