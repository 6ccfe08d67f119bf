// velhostregistry.cpp - host functions that read, write and delete registry values and keys.
#include <windows.h>

#include <lua.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "debugtrace.h"
#include "velhandle.h"
#include "velhostregistry.h"
#include "velluaarg.h"
#include "velregtext.h"
#include "veltransaction.h"

// Read and write access, as the writers and the deleters open keys.
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;
constexpr DWORD kMaxKeyNameChars = 256;
// The view every key here is opened in: the process's own (journaled as such).
constexpr REGSAM kOwnView = 0;

static void trace_not_journaled(const wchar_t* function, const std::wstring& subKey, const std::wstring& name) {
  DebugTrace(L"%s: %s [%s] cannot be journaled (%u), left unchanged\r\n", function, subKey.c_str(), name.c_str(),
             (unsigned)GetLastError());
}

// The predefined key a root name stands for (exact, case-sensitive); nullptr for any other name.
static HKEY root_key(const std::wstring& name) {
  static const struct {
    const wchar_t* name;
    HKEY key;
  } kRoots[] = {
      {L"HKCR", HKEY_CLASSES_ROOT}, {L"HKCU", HKEY_CURRENT_USER}, {L"HKLM", HKEY_LOCAL_MACHINE},
      {L"HKU", HKEY_USERS},         {L"HKCC", HKEY_CURRENT_CONFIG},
  };
  for (const auto& root : kRoots)
    if (name == root.name) return root.key;
  return nullptr;
}

static LONG open_key(const std::wstring& root, const std::wstring& subKey, REGSAM access, UniqueRegKey& key) {
  HKEY base = root_key(root);
  if (!base) return ERROR_INVALID_HANDLE;
  return RegOpenKeyExW(base, subKey.c_str(), 0, access, key.put());
}

// A string value's text up to its first zero unit; the size is asked again if it grows meanwhile.
static bool read_text(HKEY key, const std::wstring& name, DWORD size, std::wstring& text) {
  for (int tries = 0; tries < 4; ++tries) {
    // Room for an odd byte count, plus one zero unit that is never written.
    std::vector<wchar_t> buffer((size + 1) / sizeof(wchar_t) + 1, L'\0');
    DWORD got = (DWORD)((buffer.size() - 1) * sizeof(wchar_t));
    DWORD type = 0;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
    if (rc == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    text = VelRegTextFromBytes(reinterpret_cast<const BYTE*>(buffer.data()), got);
    return true;
  }
  return false;
}

int Lua_RegQuery(lua_State* L) {
  const std::wstring root = VelArgWide(L, 1);
  const std::wstring subKey = VelArgWide(L, 2);
  const std::wstring name = VelArgWide(L, 3);
  UniqueRegKey key;
  // Reading needs no write access: this works for machine-wide keys without administrator rights.
  if (open_key(root, subKey, KEY_READ, key) != ERROR_SUCCESS) {
    lua_pushnil(L);
    return 1;
  }
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) type = 0;
  std::wstring text;
  DWORD number = 0;
  DWORD numberSize = sizeof number;
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && read_text(key.get(), name, size, text)) {
    VelPushWide(L, text);
  } else if (type == REG_DWORD &&
             RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&number),
                              &numberSize) == ERROR_SUCCESS) {
    lua_pushnumber(L, (lua_Number)number);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

struct RegData {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

static void set_text(RegData& data, DWORD type, const std::wstring& text) {
  data.type = type;
  const BYTE* raw = reinterpret_cast<const BYTE*>(text.c_str());
  data.bytes.assign(raw, raw + (text.size() + 1) * sizeof(wchar_t));
}

// The stored form of argument 5 for a type name; false for a type name we do not write.
static bool make_data(lua_State* L, const std::wstring& typeName, RegData& data) {
  if (typeName == L"REG_SZ") {
    set_text(data, REG_SZ, VelExpandEnv(VelArgWide(L, 5)));
  } else if (typeName == L"REG_EXPAND_SZ") {
    set_text(data, REG_EXPAND_SZ, VelArgWide(L, 5));
  } else if (typeName == L"REG_DWORD") {
    // Lua's own conversion: rounded to the nearest integer, negative numbers wrap (-1 = 0xFFFFFFFF).
    const DWORD number = (DWORD)lua_tounsignedx(L, 5, nullptr);
    data.type = REG_DWORD;
    data.bytes.resize(sizeof number);
    std::memcpy(data.bytes.data(), &number, sizeof number);
  } else if (typeName == L"REG_BINARY") {
    data.type = REG_BINARY;
    data.bytes = VelRegBinaryFromText(VelArgWide(L, 5));
  } else {
    return false;
  }
  return true;
}

int Lua_RegAdd(lua_State* L) {
  const std::wstring root = VelArgWide(L, 1);
  const std::wstring subKey = VelArgWide(L, 2);
  const std::wstring name = VelArgWide(L, 3);
  const std::wstring typeName = VelArgWide(L, 4);
  const bool overwrite = lua_toboolean(L, 6) != 0;
  RegData data;
  const bool known = make_data(L, typeName, data);
  UniqueRegKey key;
  HKEY base = root_key(root);
  if (base && !VelJournalBeforeRegKeyCreate(base, kOwnView, subKey)) {
    trace_not_journaled(L"Lua_RegAdd", subKey, L"");
    lua_pushboolean(L, 0);
    return 1;
  }
  if (!base || RegCreateKeyExW(base, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, key.put(),
                               nullptr) != ERROR_SUCCESS) {
    DebugTrace(L"Lua_RegAdd: cannot create %s\\%s\r\n", root.c_str(), subKey.c_str());
    lua_pushboolean(L, 0);
    return 1;
  }
  if (!overwrite) {
    const LONG probe = RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (probe != ERROR_FILE_NOT_FOUND) {
      // The value is there already and stays as it is.
      lua_pushboolean(L, probe == ERROR_SUCCESS);
      return 1;
    }
  }
  if (!known) {
    DebugTrace(L"Lua_RegAdd: unknown value type %s\r\n", typeName.c_str());
    lua_pushboolean(L, 0);
    return 1;
  }
  if (!VelJournalBeforeRegValue(base, kOwnView, subKey, name)) {
    trace_not_journaled(L"Lua_RegAdd", subKey, name);
    lua_pushboolean(L, 0);
    return 1;
  }
  const LONG rc = RegSetValueExW(key.get(), name.c_str(), 0, data.type, data.bytes.data(), (DWORD)data.bytes.size());
  if (rc != ERROR_SUCCESS) DebugTrace(L"Lua_RegAdd: RegSetValueExW %s failed, errcode: %ld\r\n", name.c_str(), rc);
  lua_pushboolean(L, rc == ERROR_SUCCESS);
  return 1;
}

typedef LONG(WINAPI* RegDeleteKeyExFn)(HKEY, LPCWSTR, REGSAM, DWORD);

// RegDeleteKeyExW is missing on old systems: looked up once, RegDeleteKeyW otherwise.
static LONG delete_single_key(HKEY parent, const wchar_t* name) {
  static const RegDeleteKeyExFn deleteKeyEx = reinterpret_cast<RegDeleteKeyExFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"Advapi32.dll"), "RegDeleteKeyExW")));
  if (deleteKeyEx) return deleteKeyEx(parent, name, 0, 0);
  return RegDeleteKeyW(parent, name);
}

// Deletes a key with everything under it, depth first; stops at the first failure.
static LONG delete_key_tree(HKEY parent, const std::wstring& name) {
  UniqueRegKey key;
  LONG rc = RegOpenKeyExW(parent, name.c_str(), 0, kReadWrite, key.put());
  if (rc != ERROR_SUCCESS) return rc;
  for (;;) {
    wchar_t child[kMaxKeyNameChars];
    DWORD length = kMaxKeyNameChars;
    rc = RegEnumKeyExW(key.get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    rc = delete_key_tree(key.get(), child);
    if (rc != ERROR_SUCCESS) return rc;
  }
  key.reset();
  return delete_single_key(parent, name.c_str());
}

static bool names_a_sub_key(const std::wstring& subKey) {
  return subKey.find_first_not_of(L"\\") != std::wstring::npos;
}

static bool delete_value(const std::wstring& root, const std::wstring& subKey, const std::wstring& name) {
  UniqueRegKey key;
  LONG rc = open_key(root, subKey, KEY_READ | KEY_SET_VALUE, key);
  if (rc == ERROR_SUCCESS) {
    rc = RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (!VelJournalBeforeRegValue(root_key(root), kOwnView, subKey, name)) {
      trace_not_journaled(L"Lua_RegDel", subKey, name);
      return false;
    }
    rc = RegDeleteValueW(key.get(), name.c_str());
    DebugTrace(L"Delete Value %s, %s, %s", root.c_str(), subKey.c_str(), name.c_str());
  }
  // A value (or key) that is not there is what the caller asked for.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

static bool delete_key(const std::wstring& root, const std::wstring& subKey) {
  // An empty sub-key would name the root itself and wipe the whole hive.
  if (!names_a_sub_key(subKey)) {
    DebugTrace(L"Lua_RegDel: refusing to delete the root %s itself\r\n", root.c_str());
    return false;
  }
  UniqueRegKey base;
  LONG rc = open_key(root, std::wstring(), kReadWrite, base);
  if (rc != ERROR_SUCCESS) {
    DebugTrace(L"OpenKey %s failed, errcode: %ld\r\n", root.c_str(), rc);
    return false;
  }
  {
    UniqueRegKey probe;
    if (RegOpenKeyExW(base.get(), subKey.c_str(), 0, KEY_READ, probe.put()) == ERROR_FILE_NOT_FOUND) return true;
  }
  if (!VelJournalBeforeRegKeyDelete(root_key(root), kOwnView, subKey)) {
    trace_not_journaled(L"Lua_RegDel", subKey, L"");
    return false;
  }
  rc = delete_key_tree(base.get(), subKey);
  if (rc != ERROR_SUCCESS) DebugTrace(L"DeleteSubKey %s failed, errcode: %ld", subKey.c_str(), rc);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

int Lua_RegDel(lua_State* L) {
  const std::wstring root = VelArgWide(L, 1);
  const std::wstring subKey = VelArgWide(L, 2);
  const bool ok = lua_gettop(L) >= 3 ? delete_value(root, subKey, VelArgWide(L, 3)) : delete_key(root, subKey);
  lua_pushboolean(L, ok);
  return 1;
}
