// velluachunkload_test.cpp - chunks the packer's compiler writes (velluacompiletool), loaded and
// run by the product's own Lua: joined files run in order with their own _ENV and file names.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "processrun.h"
#include "velstring.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compiles the files with the packer's compiler for this build's size_t into out; the exit code.
DWORD Compile(const std::string& out, const std::vector<std::string>& files) {
  // The command line: the tool, the output path, this build's size_t width and each source file,
  // each path quoted.
  std::string line = "\"" + VelWideToUtf8(TestBinDir()) + "velluacompiletool.exe\" \"" + out + "\" " +
                     std::to_string(sizeof(size_t));
  for (const std::string& f : files) line += " \"" + f + "\"";
  const ProcessResult r = RunProcess(VelUtf8ToWide(line));
  // An exit code is only meaningful if the tool started and finished within the time limit.
  EXPECT_TRUE(r.started && !r.timedOut) << line;
  return r.exitCode;
}

// Owns the Lua state it holds, so an assertion that leaves a test early still closes the state.
struct ChunkRun {
  int status = -1;
  std::string error;
  lua_State* L = nullptr;
  ~ChunkRun() {
    if (L) lua_close(L);
  }
};

// Loads the chunk as the setup does (binary) and runs it with fail_now set as asked.
void LoadAndRun(const std::string& chunk, bool failNow, ChunkRun& run) {
  run.L = luaL_newstate();
  luaL_openlibs(run.L);
  lua_pushboolean(run.L, failNow);
  lua_setglobal(run.L, "fail_now");
  // Mode "b" accepts only binary chunks, so source text given by mistake fails to load instead of
  // being compiled here.
  run.status = luaL_loadbufferx(run.L, chunk.data(), chunk.size(), "chunk", "b");
  if (run.status == LUA_OK) run.status = lua_pcall(run.L, 0, 0, 0);
  // A failed load or run leaves its error message on top of the stack.
  if (run.status != LUA_OK) run.error = lua_tostring(run.L, -1);
}

// Evaluates an expression in the state and returns it as text. If evaluation fails, the error
// message is returned in its place, so a failed comparison shows why.
std::string Global(lua_State* L, const char* expression) {
  const std::string code = std::string("return tostring(") + expression + ")";
  if (luaL_dostring(L, code.c_str()) != LUA_OK) return lua_tostring(L, -1);
  std::string value = lua_tostring(L, -1);
  lua_pop(L, 1);
  return value;
}

TEST(VelLuaChunkLoad, JoinedFilesRunInOrderLikeLuacsJoin) {
  const std::string fixtures = VEL_LUA_FIXTURES;
  const std::string ours = std::string(VEL_OUT_DIR) + "/joined.packer.luac";
  ASSERT_EQ(Compile(ours, {fixtures + "/first.lua", fixtures + "/second.lua"}), 0u);
  // The packer's chunk and luac's chunk of the same two files must behave alike.
  const std::string chunks[] = {ReadBytes(ours), ReadBytes(std::string(VEL_LUAC_DIR) + "/joined.luac")};
  for (const std::string& chunk : chunks) {
    ChunkRun ok;
    LoadAndRun(chunk, false, ok);
    ASSERT_EQ(ok.status, LUA_OK) << ok.error;
    EXPECT_EQ(Global(ok.L, "shared.count"), "2");  // the second file read what the first set
    EXPECT_EQ(Global(ok.L, "first_env"), "true");
    EXPECT_EQ(Global(ok.L, "second_env"), "true");
    ChunkRun failing;
    LoadAndRun(chunk, true, failing);
    EXPECT_EQ(failing.status, LUA_ERRRUN);
    // The run error names second.lua and its line, so each joined file keeps its own chunk name
    // for error positions.
    EXPECT_EQ(failing.error, "second.lua:4: stopped here");
  }
}

TEST(VelLuaChunkLoad, ProductScriptsLoadAndTheConfigurationRuns) {
  const std::string scripts = VEL_SCRIPTS_DIR;
  const std::string config = std::string(VEL_OUT_DIR) + "/global_var.packer.luac";
  const std::string install = std::string(VEL_OUT_DIR) + "/instscript.packer.luac";
  ASSERT_EQ(Compile(config, {scripts + "/global_var.lua"}), 0u);
  ASSERT_EQ(Compile(install, {scripts + "/common.lua", scripts + "/instscript.lua"}), 0u);
  ChunkRun run;
  LoadAndRun(ReadBytes(config), false, run);
  ASSERT_EQ(run.status, LUA_OK) << run.error;
  EXPECT_EQ(Global(run.L, "global_product_name"), "Tessaly");
  // The install chunk is only loaded, never run, in a state without libraries; loading is enough
  // to check that its bytes are accepted.
  lua_State* L = luaL_newstate();
  const std::string chunk = ReadBytes(install);
  EXPECT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "install", "b"), LUA_OK);
  lua_close(L);
}

TEST(VelLuaChunkLoad, SyntaxErrorWritesNothing) {
  const std::string out = std::string(VEL_OUT_DIR) + "/bad.packer.luac";
  // An output left by an earlier run is removed first, so it cannot satisfy the final check.
  std::remove(out.c_str());
  const std::string bad = std::string(VEL_OUT_DIR) + "/bad.lua";
  std::ofstream(bad) << "x = = 1\n";
  // Exit code 1 is the tool's code for a compile error.
  EXPECT_EQ(Compile(out, {bad}), 1u);
  EXPECT_FALSE(std::ifstream(out).good());
}

}  // namespace
