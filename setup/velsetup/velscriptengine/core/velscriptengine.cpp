// velscriptengine.cpp - creation of the Lua state, chunk loading, typed globals, protected calls.
#include "velscriptengine.h"

#include <lua.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "debugtrace.h"
#include "krbaselog.h"
#include "velprocess.h"
#include "velstring.h"
#include "velhostlib.h"
#include "velluacallback.h"
#include "velmoduleresource.h"

// A function-local static, built on the first call (thread-safe since C++11) and destroyed at
// static destruction, which closes the state; if the constructor throws, the next call tries to
// build it again.
CVelScriptEngine* CVelScriptEngine::Instance() {
  static CVelScriptEngine engine;
  return &engine;
}

CVelScriptEngine::CVelScriptEngine() {
  L_ = luaL_newstate();
  if (!L_) throw std::runtime_error("luaL_newstate failed (0x80004005)");
  RegisterHostLibrary();
}

CVelScriptEngine::~CVelScriptEngine() {
  if (L_) lua_close(L_);
}

// require may not load code from disk: a module beside the setup program (the download folder)
// would run inside it. Only modules already in package.preload or package.loaded remain.
static void close_package_loading(lua_State* L) {
  lua_getglobal(L, "package");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  // Only searchers[1] survives, which is the preload searcher in Lua 5.2 and later. Clearing runs
  // from the end downward so the table stays a sequence at each step: with four searchers, 4, 3
  // and 2 are cleared in that order.
  lua_getfield(L, -1, "searchers");
  for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= 2; --i) {
    lua_pushnil(L);
    lua_rawseti(L, -2, static_cast<int>(i));
  }
  // Pops the searchers table and package.
  lua_pop(L, 2);
}

// os.exit([code [, close]]) with the standard library's codes (true, false, a number; none is
// success). From any thread, the install worker's included, it ends through the process-end
// path: the listener told once, the log flushed, the code kept, no static destructor running
// while the UI thread still paints. The state is never closed under another thread's feet.
static int end_process(lua_State* L) {
  // For example, os.exit() and os.exit(true) give EXIT_SUCCESS, os.exit(false) gives EXIT_FAILURE
  // and os.exit(3) gives 3; a non-numeric argument raises a Lua argument error.
  int code = EXIT_SUCCESS;
  if (lua_isboolean(L, 1))
    code = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  else
    code = luaL_optint(L, 1, EXIT_SUCCESS);
  DebugTrace(L"os.exit(%d)\r\n", code);
  // A negative code wraps in the UINT cast, so -1 becomes 0xFFFFFFFF.
  VelEndProcess(static_cast<UINT>(code));
}

static void replace_os_exit(lua_State* L) {
  lua_getglobal(L, "os");
  lua_pushcfunction(L, end_process);
  lua_setfield(L, -2, "exit");
  lua_pop(L, 1);
}

void CVelScriptEngine::RegisterHostLibrary() {
  // The standard libraries must exist before package and os are altered, and the host libraries
  // come after, so nothing they register is touched by those changes.
  luaL_openlibs(L_);
  close_package_loading(L_);
  replace_os_exit(L_);
  VelOpenHostLibraries(L_);
}

void CVelScriptEngine::Lock() {
  stateMutex_.lock();
  // depth_ is written only by the holder of stateMutex_, so it counts that one thread's nesting.
  ++depth_;
}

void CVelScriptEngine::Unlock() {
  // An inner exit unwinds one level only; pending writes wait for the outermost exit.
  if (depth_ > 1) {
    --depth_;
    stateMutex_.unlock();
    return;
  }
  // Writes held back while the state was busy land before anyone else can enter.
  std::lock_guard<std::mutex> pending(pendingMutex_);
  for (const auto& item : pending_) WriteGlobal(item.first, item.second);
  pending_.clear();
  depth_ = 0;
  stateMutex_.unlock();
}

bool CVelScriptEngine::DoBuffer(const char* data, size_t size, const char* chunkName) {
  // The guard spans both load and run; ProtectedCall locks again, raising the depth to 2 rather
  // than blocking.
  Guard guard(this);
  if (luaL_loadbuffer(L_, data, size, chunkName) != LUA_OK) {
    // The error object may not be a string, in which case an empty message is traced.
    std::wstring message = VelUtf8ToWide(lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "");
    lua_pop(L_, 1);
    DebugTrace(L"%s\r\n", message.c_str());
    DebugTrace(L"luaL_loadbuffer failed!\r\n");
    return false;
  }
  return ProtectedCall(0, 0) == LUA_OK;
}

bool CVelScriptEngine::DoResLua(const wchar_t* type, const wchar_t* name) {
  VelModuleResource res;
  if (!res.Load(type, name)) {
    DebugTrace(L"LoadResource failed. Type : %s ID : %s\r\n", type, name);
    DebugTraceFailure(L"");
    return false;
  }
  if (res.size() == 0) {
    DebugTrace(L"ResSize == 0\r\n");
    return false;
  }
  // The resource name, converted to ANSI, becomes the chunk name that appears in error messages
  // and the call stack.
  return DoBuffer(reinterpret_cast<const char*>(res.data()), res.size(), VelWideToAnsi(name).c_str());
}

std::wstring CVelScriptEngine::GetGlobalString(const char* name) {
  Guard guard(this);
  lua_getglobal(L_, name);
  std::wstring value;
  int type = lua_type(L_, -1);
  // Nil, booleans, tables and functions give an empty string; a number is turned into text by
  // lua_tolstring on the stack copy only, so the global stays a number.
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    size_t len = 0;
    const char* text = lua_tolstring(L_, -1, &len);
    value = VelUtf8ToWide(std::string_view(text, len));
  }
  lua_pop(L_, 1);
  return value;
}

int CVelScriptEngine::GetGlobalNumber(const char* name) {
  Guard guard(this);
  lua_getglobal(L_, name);
  int isnum = 0;
  // For example, 3.0 and "12" convert; 3.5, nil or "abc" give 0, which cannot be told from a
  // stored 0.
  lua_Integer value = lua_tointegerx(L_, -1, &isnum);
  lua_pop(L_, 1);
  return isnum ? static_cast<int>(value) : 0;
}

bool CVelScriptEngine::GetGlobalBool(const char* name) {
  Guard guard(this);
  lua_getglobal(L_, name);
  // Lua truthiness applies: only nil and false are false, so a global holding 0 reads as true.
  bool value = lua_toboolean(L_, -1) != 0;
  lua_pop(L_, 1);
  return value;
}

void CVelScriptEngine::WriteGlobal(const std::string& name, const Value& value) {
  // The caller must hold stateMutex_; the variant's alternative chooses the Lua type that is
  // pushed.
  if (const std::string* s = std::get_if<std::string>(&value))
    lua_pushlstring(L_, s->data(), s->size());
  else if (const double* d = std::get_if<double>(&value))
    lua_pushnumber(L_, *d);
  else
    lua_pushboolean(L_, std::get<bool>(value) ? 1 : 0);
  lua_setglobal(L_, name.c_str());
}

void CVelScriptEngine::SetGlobal(const char* name, Value value) {
  {
    std::lock_guard<std::mutex> pending(pendingMutex_);
    // try_lock on the recursive mutex also succeeds on the thread already inside an event, so only
    // other threads queue; a later queued write to the same name replaces the earlier one.
    if (!stateMutex_.try_lock()) {
      pending_[name] = std::move(value);
      return;
    }
    // Mirrors Lock, so the Unlock below balances it and flushes pending writes when this was the
    // outermost entry.
    ++depth_;
  }
  WriteGlobal(name, value);
  Unlock();
}

void CVelScriptEngine::SetGlobalString(const char* name, const std::wstring& value) {
  // The value is stored as UTF-8, so GetGlobalString's conversion gives the same text back.
  SetGlobal(name, VelWideToUtf8(value));
}
void CVelScriptEngine::SetGlobalNumber(const char* name, double value) { SetGlobal(name, value); }
void CVelScriptEngine::SetGlobalBool(const char* name, bool value) { SetGlobal(name, value); }

void CVelScriptEngine::CallScriptFunction(const char* name) {
  Guard guard(this);
  lua_getglobal(L_, name);
  // A missing or non-function global is ignored silently; when it is a function, the call consumes
  // it.
  if (lua_type(L_, -1) == LUA_TFUNCTION)
    ProtectedCall(0, 0);
  else
    lua_pop(L_, 1);
}

int CVelScriptEngine::ProtectedCall(int nargs, int nresults) {
  Guard guard(this);
  // Expects the function and its nargs arguments on top of the stack.
  return VelProtectedCall(L_, nargs, nresults);
}

static void write_call_stack(lua_State* L, std::string& out) {
  lua_Debug ar;
  char line[1024];
  // Level 0 is the running function, marked with the arrow prefix; each line is cut at 1024 bytes
  // by snprintf.
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "nSlu", &ar);
    const char* prefix = "--  | ";
    if (level == 0) {
      out += "      <call stack>\n";
      prefix = "-> | ";
    }
    if (ar.name)
      snprintf(line, sizeof line, "%s%s() : line %d [%s : line %d]\n", prefix, ar.name,
               ar.currentline, ar.short_src, ar.linedefined);
    else
      snprintf(line, sizeof line, "%sunknown : line %d [%s : line %d]\n", prefix,
               ar.currentline, ar.short_src, ar.linedefined);
    out += line;
  }
}

std::string CVelScriptEngine::BuildErrorText(lua_State* L) {
  // The error object sits on top of the stack; one without a string form gives "(null)".
  const char* message = lua_tostring(L, -1);
  std::string text = message ? message : "(null)";
  text += "\n";
  write_call_stack(L, text);
  return text;
}

// Atomic because it is read from whichever thread reports an error.
static std::atomic<bool> g_unattended{false};

void CVelScriptEngine::SetUnattended(bool unattended) {
  g_unattended.store(unattended);
  // No "insert a disk" or crash box from the system either.
  const UINT quiet = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
  // Bits are only ever added: passing false later leaves the system boxes off.
  if (unattended) SetErrorMode(GetErrorMode() | quiet);
}

bool CVelScriptEngine::IsUnattended() { return g_unattended.load(); }

int CVelScriptEngine::ScriptErrorReport(lua_State* L) {
  const std::string report = BuildErrorText(L);
  // A silent run logs the report; otherwise the box blocks this thread until it is closed. Either
  // way the process then ends with kScriptErrorExitCode.
  if (g_unattended.load()) {
    LogInfo("script error: {}", report);
    DebugTrace(L"script error: %s", VelUtf8ToWide(report).c_str());
  } else {
    std::wstring text = VelUtf8ToWide(report);
    text += L"请向我们反馈以上错误信息，以便我们改善产品质量！";
    MessageBoxW(nullptr, text.c_str(), L":-( 杯具，脚本执行时发生错误", MB_ICONERROR);
  }
  VelEndProcess(kScriptErrorExitCode);
}
