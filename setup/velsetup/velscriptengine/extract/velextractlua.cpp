// velextractlua.cpp - the script functions Lua_UnCompress7z and Lua_ExtractResource.
#include <windows.h>

#include <lua.hpp>

#include "debugtrace.h"
#include "velextract.h"
#include "velextractlua.h"
#include "velfileinstream.h"
#include "velhandle.h"
#include "velluaarg.h"
#include "velluacallback.h"
#include "velmemoryinstream.h"
#include "velmoduleresource.h"
#include "velpath.h"
#include "veltransaction.h"

namespace {

// A resource named by the script: a number or numeric string is an identifier (its low 16 bits).
class ResourceName {
 public:
  // A number, or a string Lua reads as one such as "101", becomes an identifier: its integer part
  // masked to 16 bits, so 70000 gives 70000 & 0xFFFF = 4464 and -1 gives 65535. Magnitudes of 1e15
  // or more give 0. Any other value type leaves numeric_ false and text_ empty.
  ResourceName(lua_State* L, int idx) {
    if (lua_isnumber(L, idx)) {
      const double number = lua_tonumber(L, idx);
      id_ = number > -1e15 && number < 1e15 ? static_cast<WORD>(static_cast<long long>(number) & 0xFFFF) : 0;
      numeric_ = true;
    } else if (lua_type(L, idx) == LUA_TSTRING) {
      text_ = VelCheckWide(L, idx);
    }
  }
  // The pointer is either the packed identifier or text_'s buffer, so it stays valid only while
  // this object lives.
  const wchar_t* get() const { return numeric_ ? MAKEINTRESOURCEW(id_) : text_.c_str(); }
  bool numeric() const { return numeric_; }
  const std::wstring& text() const { return text_; }

 private:
  bool numeric_ = false;
  WORD id_ = 0;
  std::wstring text_;
};

}  // namespace

// Calls a script callback with the entry's path (and the error code for onError); the first
// result as a number, 0 when it is not one; nothing after a script error.
static bool call_back(lua_State* L, const VelLuaCallback& callback, const std::wstring& path, const DWORD* error,
                      double* result) {
  // Pushes the path, then the error code for onError, and asks for exactly one result.
  // lua_tonumber turns a non-numeric result into 0, and the pop leaves the stack as it was before
  // the call.
  VelPushWide(L, path);
  if (error) lua_pushnumber(L, static_cast<lua_Number>(*error));
  if (!callback.Call(error ? 2 : 1, 1)) return false;
  *result = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return true;
}

static VelExtractCallbacks make_callbacks(lua_State* L, const VelLuaCallback& onFile,
                                          const VelLuaCallback& onError) {
  VelExtractCallbacks callbacks;
  if (onFile) {
    // Both lambdas hold the callbacks by reference, so they must not outlive the VelLuaCallback
    // objects; Lua_UnCompress7z keeps those alive until extraction returns.
    callbacks.onFile = [L, &onFile](const std::wstring& path) {
      double ignored = 0;
      call_back(L, onFile, path, nullptr, &ignored);
    };
  }
  if (onError) {
    callbacks.onError = [L, &onError](const std::wstring& path, DWORD error) {
      double answer = 0;
      if (!call_back(L, onError, path, &error, &answer)) return 2;
      // Maps to the writer's protocol: 0 retries once, 1 skips the entry, and any other answer,
      // such as 0.5, stops. A failed script call stops too.
      return answer == 0 ? 0 : answer == 1 ? 1 : 2;
    };
  }
  return callbacks;
}

static int extract_from_file(lua_State* L, const std::wstring& dest, const VelExtractCallbacks& callbacks) {
  const std::wstring source = VelExpandEnv(VelArgWide(L, 1));
  if (!VelPathExists(source)) {
    DebugTrace(L"Fun:%s, Description:%s it's not exists!\r\n", L"Lua_UnCompress7z", source.c_str());
    // A negative code makes Lua_UnCompress7z return false without the decoder-code trace.
    return -1;
  }
  DebugTrace(L"UnCompress %s to %s .\r\n", source.c_str(), dest.c_str());
  CVelFileInStream in;
  // The stream's destructor closes the file, so it stays open only for this extraction.
  if (!in.Open(source)) return SZ_ERROR_READ;
  return VelExtractArchiveToFolder(in.Stream(), dest, callbacks);
}

static int extract_from_resource(lua_State* L, const std::wstring& dest, const VelExtractCallbacks& callbacks) {
  const ResourceName name(L, 1);
  VelModuleResource resource;
  if (!resource.Load(L"_7Z", name.get())) {
    DebugTrace(L"Fun:%s ,LoadResource failed!\r\n", L"Lua_UnCompress7z");
    return -1;
  }
  if (!name.numeric()) DebugTrace(L"UnCompress %s to %s .\r\n", name.text().c_str(), dest.c_str());
  // Read in place; the stream puts the two exchanged bytes back, the mapped image stays as stored.
  CVelMemoryInStream in(resource.data(), resource.size(), true);
  return VelExtractArchiveToFolder(in.Stream(), dest, callbacks);
}

static int push_result(lua_State* L, int argc, bool ok) {
  // Drops whatever was left above the arguments, so the pushed boolean is the one result returned.
  lua_settop(L, argc);
  lua_pushboolean(L, ok ? 1 : 0);
  return 1;
}

int Lua_UnCompress7z(lua_State* L) {
  const int argc = lua_gettop(L);
  // Arguments: 1 source, 2 destination, 3 from-file flag, 4 onFile, 5 onError; 4 and 5 are
  // optional.
  if (argc < 2 || argc > 5) {
    DebugTrace(L"Fun:%s, Description: %d arguments, expected 2 to 5!\r\n", L"Lua_UnCompress7z", argc);
    return push_result(L, argc, false);
  }
  const VelLuaCallback onError(L, 5);
  const VelLuaCallback onFile(L, 4);
  // Only a real boolean true reads from a file; a number or string in slot 3 still reads the "_7Z"
  // resource named by argument 1.
  const bool fromFile = argc >= 3 && lua_isboolean(L, 3) && lua_toboolean(L, 3);

  const std::wstring dest = VelExpandEnv(VelArgWide(L, 2));
  if (!VelPathExists(dest)) {
    DebugTrace(L"Fun:%s, Description:%s it's not exists!\r\n", L"Lua_UnCompress7z", dest.c_str());
    return push_result(L, argc, false);
  }
  const VelExtractCallbacks callbacks = make_callbacks(L, onFile, onError);
  // Both paths expand to the same folder writer, and their nonzero result is the decoder's code or
  // kVelExtractWriteFailed.
  const int code = fromFile ? extract_from_file(L, dest, callbacks) : extract_from_resource(L, dest, callbacks);
  if (code < 0) return push_result(L, argc, false);
  if (code != 0) {
    DebugTrace(L"Fun:%s, Description: UnCompress failed.!\r\n", L"Lua_UnCompress7z");
    DebugTrace(L"Fun:%s, Description: code %d\r\n", L"VelExtractArchiveToFolder", code);
    return push_result(L, argc, false);
  }
  DebugTrace(L"UnCompress successful.\r\n");
  return push_result(L, argc, true);
}

static bool write_all(HANDLE file, const Byte* data, DWORD size) {
  DWORD written = 0;
  // A zero size succeeds without calling WriteFile; otherwise a single call must write every byte.
  return size == 0 || (WriteFile(file, data, size, &written, nullptr) && written == size);
}

int Lua_ExtractResource(lua_State* L) {
  // Arguments: 1 resource type, 2 name or identifier, 3 target path with environment variables
  // expanded.
  const std::wstring target = VelExpandEnv(VelArgWide(L, 3));
  const std::wstring type = VelArgWide(L, 1);
  const ResourceName name(L, 2);
  VelModuleResource resource;
  if (!resource.Load(type.c_str(), name.get())) {
    DebugTrace(L"Fun:%s ,LoadResource failed!\r\n", L"Lua_ExtractResource");
    lua_pushboolean(L, 0);
    return 1;
  }
  // The target is recorded before CREATE_ALWAYS truncates it; when recording fails, the existing
  // file is never opened.
  if (!VelJournalBeforeWriteFile(target)) {
    DebugTrace(L"Fun:%s ,%s cannot be journaled!\r\n", L"Lua_ExtractResource", target.c_str());
    lua_pushboolean(L, 0);
    return 1;
  }
  UniqueFileHandle file(CreateFileW(VelLongPath(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    DebugTrace(L"Fun:%s ,CreateFileW %s failed!\r\n", L"Lua_ExtractResource", target.c_str());
    lua_pushboolean(L, 0);
    return 1;
  }
  // A payload is written as a regular 7z archive: the stored pair goes out exchanged back,
  // without touching the mapped image.
  const Byte* data = resource.data();
  const DWORD size = resource.size();
  bool ok;
  // For stored bytes B0 B1 B2…, the file gets B1 B0 then B2… on. A "_7Z" resource shorter than two
  // bytes, and every other type, is copied as stored.
  if (type == L"_7Z" && size >= 2) {
    const Byte head[2] = {data[1], data[0]};
    ok = write_all(file.get(), head, 2) && write_all(file.get(), data + 2, size - 2);
  } else {
    ok = write_all(file.get(), data, size);
  }
  if (!ok) DebugTrace(L"Fun:%s ,WriteFile %s failed!\r\n", L"Lua_ExtractResource", target.c_str());
  lua_pushboolean(L, ok ? 1 : 0);
  return 1;
}
