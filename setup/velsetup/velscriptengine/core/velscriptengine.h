// velscriptengine.h - the one Lua state of the process, its resources, globals and error report.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <variant>

struct lua_State;

// Exit code after a script error: a parent must never take it for success.
constexpr UINT kScriptErrorExitCode = 2;

class CVelScriptEngine {
 public:
  static CVelScriptEngine* Instance();
  ~CVelScriptEngine();
  CVelScriptEngine(const CVelScriptEngine&) = delete;
  CVelScriptEngine& operator=(const CVelScriptEngine&) = delete;

  // Callers touching the state directly must hold Lock (host functions run inside it already).
  lua_State* State() const { return L_; }

  // Every entry into the state takes this lock; recursive for callbacks on the same thread.
  void Lock();
  void Unlock();
  class Guard {
   public:
    explicit Guard(CVelScriptEngine* e) : e_(e) { e_->Lock(); }
    ~Guard() { e_->Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
   private:
    CVelScriptEngine* e_;
  };

  bool DoResLua(const wchar_t* type, const wchar_t* name);
  // Loads and runs a chunk held in memory (binary or source).
  bool DoBuffer(const char* data, size_t size, const char* chunkName);

  std::wstring GetGlobalString(const char* name);
  int GetGlobalNumber(const char* name);
  bool GetGlobalBool(const char* name);
  // From another thread while an event runs, a write is held back and applied when the
  // event returns (the latest value wins), so the caller never waits for the event.
  void SetGlobalString(const char* name, const std::wstring& value);
  void SetGlobalNumber(const char* name, double value);
  void SetGlobalBool(const char* name, bool value);

  void CallScriptFunction(const char* name);
  int ProtectedCall(int nargs, int nresults);
  static int ScriptErrorReport(lua_State* L);
  // In an unattended (silent) run nobody is there to answer: the error report, the script's
  // boxes and the host's questions go to the log and the debugger channel and take their default
  // answer, and the system's own error boxes are turned off for the process.
  static void SetUnattended(bool unattended);
  static bool IsUnattended();
  // The report's text (without the fixed sentence), for the error box.
  static std::string BuildErrorText(lua_State* L);

 private:
  CVelScriptEngine();
  void RegisterHostLibrary();
  using Value = std::variant<std::string, double, bool>;
  void SetGlobal(const char* name, Value value);
  void WriteGlobal(const std::string& name, const Value& value);

  lua_State* L_ = nullptr;
  std::recursive_mutex stateMutex_;
  int depth_ = 0;  // lock depth of the holding thread
  std::mutex pendingMutex_;
  std::map<std::string, Value> pending_;
};
