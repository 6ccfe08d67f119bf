// velluacallback.h - the protected call of every host-side call into scripts, and script callbacks held in the registry.
#pragma once

struct lua_State;

// lua_pcall of the function below nargs arguments with the engine's error report as message
// handler (the report ends the process, so in practice only an out-of-memory error comes back).
// Like lua_pcall, leaves nresults results or the error object; the handler is removed again.
int VelProtectedCall(lua_State* L, int nargs, int nresults);

// A script function kept in the Lua registry while a host function runs, released with the holder.
// Holds nothing when the value at idx is not a function.
class VelLuaCallback {
 public:
  VelLuaCallback(lua_State* L, int idx);
  ~VelLuaCallback();
  VelLuaCallback(const VelLuaCallback&) = delete;
  VelLuaCallback& operator=(const VelLuaCallback&) = delete;
  explicit operator bool() const;

  // Calls it with the nargs values on top of the stack through VelProtectedCall. True with
  // nresults results on the stack; false after an error, whose message is traced and popped.
  bool Call(int nargs, int nresults) const;

 private:
  lua_State* L_;
  int ref_;
};
