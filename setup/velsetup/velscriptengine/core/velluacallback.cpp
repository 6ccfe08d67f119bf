// velluacallback.cpp - protected calls with the engine's error report, registry-held callbacks.
#include "velluacallback.h"

#include <lua.hpp>

#include "debugtrace.h"
#include "velstring.h"
#include "velscriptengine.h"

int VelProtectedCall(lua_State* L, int nargs, int nresults) {
  // base is the called function's slot; the handler is put there, so after the call the results
  // start just above it and removing it moves them down.
  const int base = lua_gettop(L) - nargs;
  lua_pushcfunction(L, CVelScriptEngine::ScriptErrorReport);
  lua_insert(L, base);
  const int status = lua_pcall(L, nargs, nresults, base);
  lua_remove(L, base);
  return status;
}

VelLuaCallback::VelLuaCallback(lua_State* L, int idx) : L_(L), ref_(LUA_NOREF) {
  // A non-function leaves ref_ as LUA_NOREF, which makes the holder false and Call a no-op.
  if (lua_type(L, idx) != LUA_TFUNCTION) return;
  lua_pushvalue(L, idx);
  // luaL_ref pops the pushed copy, leaving the stack as it was.
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

VelLuaCallback::~VelLuaCallback() {
  if (ref_ != LUA_NOREF) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
}

VelLuaCallback::operator bool() const { return ref_ != LUA_NOREF; }

bool VelLuaCallback::Call(int nargs, int nresults) const {
  if (ref_ == LUA_NOREF) {
    // The arguments are popped here too, so the stack ends the same as after a failed call.
    lua_pop(L_, nargs);
    return false;
  }
  lua_rawgeti(L_, LUA_REGISTRYINDEX, ref_);
  lua_insert(L_, -(nargs + 1));
  if (VelProtectedCall(L_, nargs, nresults) == LUA_OK) return true;
  const char* message = lua_tostring(L_, -1);
  DebugTrace(L"%s\r\n", VelUtf8ToWide(message ? message : "").c_str());
  lua_pop(L_, 1);
  return false;
}
