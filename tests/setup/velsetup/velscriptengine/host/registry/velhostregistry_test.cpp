// velhostregistry_test.cpp - the registry host functions, driven through script code.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "velstring.h"
#include "velhandle.h"
#include "scriptcall.h"

using V = ScriptValues;

// A key of its own per process under the given root, deleted at the end.
class HostRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the key name keeps concurrent test processes apart. The Lua global key
    // then names this key in every later script call of the test.
    key_ = "Software\\VelsetupTest_" + std::to_string(GetCurrentProcessId());
    ScriptCall("key = [[" + key_ + "]]");
  }
  void TearDown() override {
    // Tests write under both HKCU and HKLM, so both trees are removed. An error from a missing key
    // is ignored.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeW(root, wkey().c_str());
  }
  std::wstring wkey() const { return VelUtf8ToWide(key_); }

  std::string key_;
};

// Reads the stored bytes with any type allowed and without expanding REG_EXPAND_SZ. It returns an
// empty vector on failure, which includes data larger than 4096 bytes.
static std::vector<BYTE> raw_value(HKEY root, const std::wstring& key, const wchar_t* name, DWORD* type) {
  std::vector<BYTE> data(4096);
  DWORD size = (DWORD)data.size();
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, type, data.data(), &size) != ERROR_SUCCESS)
    return {};
  // size comes back as the stored byte count, so for a REG_DWORD exactly 4 bytes remain.
  data.resize(size);
  return data;
}

TEST_F(HostRegistry, EveryValueTypeRoundTripsUnderUserAndMachine) {
  // The REG_SZ case reads this variable back expanded, while the REG_EXPAND_SZ case reads back the
  // text exactly as written.
  SetEnvironmentVariableW(L"VELTEST_REG", L"C:\\Expanded");
  const std::string longText(300, 'L');
  // Each case gives the type, the Lua data text, the Lua_RegQuery result and the stored type.
  // Numbers and nil become text under REG_SZ. A REG_DWORD takes 4294967295, wraps -1 to the same
  // value, rounds 2.6 to 3 and parses '12'. REG_BINARY reads back as nil.
  const struct {
    const char* type;
    std::string data;
    V query;
    DWORD storedType;
  } cases[] = {
      {"REG_SZ", "'plain'", {"\"plain\""}, REG_SZ},
      {"REG_SZ", u8"'安装目录'", {u8"\"安装目录\""}, REG_SZ},
      {"REG_SZ", "[[%VELTEST_REG%\\bin]]", {"\"C:\\Expanded\\bin\""}, REG_SZ},
      {"REG_SZ", "'" + longText + "'", {"\"" + longText + "\""}, REG_SZ},
      {"REG_SZ", "42", {"\"42\""}, REG_SZ},
      {"REG_SZ", "nil", {"\"\""}, REG_SZ},
      {"REG_EXPAND_SZ", "[[%VELTEST_REG%\\bin]]", {"\"%VELTEST_REG%\\bin\""}, REG_EXPAND_SZ},
      {"REG_DWORD", "4294967295", {"4294967295"}, REG_DWORD},
      {"REG_DWORD", "-1", {"4294967295"}, REG_DWORD},
      {"REG_DWORD", "2.6", {"3"}, REG_DWORD},
      {"REG_DWORD", "'12'", {"12"}, REG_DWORD},
      {"REG_DWORD", "0", {"0"}, REG_DWORD},
      {"REG_BINARY", "'0A0B0'", {"nil"}, REG_BINARY},  // other types read back as nil
  };
  for (const char* root : {"HKCU", "HKLM"}) {
    int n = 0;
    for (const auto& c : cases) {
      // Each case writes its own value (v0, v1, ...) so no case reads another's data. n restarts
      // for each root.
      const std::string name = "'v" + std::to_string(n++) + "'";
      const std::string where = std::string("'") + root + "', key, " + name;
      EXPECT_EQ(ScriptCall("Lua_RegAdd(" + where + ", '" + c.type + "', " + c.data + ")"), V{"true"})
          << root << " " << c.type << " " << c.data;
      EXPECT_EQ(ScriptCall("Lua_RegQuery(" + where + ")"), c.query) << root << " " << c.type << " " << c.data;
      DWORD type = 0;
      // Strips the quotes from name to get the value name; for example, "'v3'" gives L"v3".
      raw_value(std::string(root) == "HKCU" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, wkey(),
                VelUtf8ToWide(name.substr(1, name.size() - 2)).c_str(), &type);
      EXPECT_EQ(type, c.storedType) << root << " " << c.type << " " << c.data;
    }
  }
}

TEST_F(HostRegistry, BinaryFromHexText) {
  const struct {
    const char* text;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"0A0B0", {0x0A, 0x0B, 0x00}},     // a lone last digit is a byte of its own
      {"ff10", {0xFF, 0x10}},            // lower case digits
      {"1Gx", {0x01, 0x01}},             // no digit at a pair: the byte before repeats
      {"zz01", {0x00, 0x01}},            // ... and 0 at the start
      {"", {}},
      {"DEADBEEF", {0xDE, 0xAD, 0xBE, 0xEF}},
  };
  for (const auto& c : cases) {
    // The trailing true is the overwrite flag, so each case replaces the previous "bin". For
    // example, "0A0B0" is read as pairs 0A and 0B, then a lone 0, giving three bytes.
    EXPECT_EQ(ScriptCall(std::string("Lua_RegAdd('HKCU', key, 'bin', 'REG_BINARY', '") + c.text + "', true)"),
              V{"true"})
        << c.text;
    DWORD type = 0;
    EXPECT_EQ(raw_value(HKEY_CURRENT_USER, wkey(), L"bin", &type), c.bytes) << c.text;
    EXPECT_EQ(type, (DWORD)REG_BINARY);
  }
}

TEST_F(HostRegistry, OverwriteFlag) {
  const struct {
    const char* flag;
    const char* after;
  } cases[] = {
      {"", "\"old\""}, {", nil", "\"old\""}, {", false", "\"old\""}, {", true", "\"new\""}, {", 0", "\"new\""},
  };
  for (const auto& c : cases) {
    // Deleting first means every case begins with no value, so 'old' is always newly written.
    ScriptCall("Lua_RegDel('HKCU', key, 'name')");
    EXPECT_EQ(ScriptCall("Lua_RegAdd('HKCU', key, 'name', 'REG_SZ', 'old')"), V{"true"});
    // The call returns true even when the old value is kept, so the result does not show whether a
    // write happened.
    EXPECT_EQ(ScriptCall(std::string("Lua_RegAdd('HKCU', key, 'name', 'REG_SZ', 'new'") + c.flag + ")"), V{"true"})
        << c.flag;
    EXPECT_EQ(ScriptCall("Lua_RegQuery('HKCU', key, 'name')"), V{c.after}) << c.flag;
  }
}

TEST_F(HostRegistry, FailuresAreReported) {
  const struct {
    std::string call;
    V result;
  } cases[] = {
      {"Lua_RegAdd('hklm', key, 'v', 'REG_SZ', 'x')", {"false"}},  // root names are case-sensitive
      {"Lua_RegQuery('hklm', key, 'v')", {"nil"}},
      {"Lua_RegAdd('HKCU', key, 'v', 'REG_QWORD', '1')", {"false"}},
      {"Lua_RegQuery('HKCU', key, 'v')", {"nil"}},
      {"Lua_RegQuery('HKCU', key .. [[\\none]], 'v')", {"nil"}},
      {"Lua_RegDel('HKXX', key)", {"false"}},
      {"Lua_RegDel('HKXX', key, 'v')", {"false"}},
      // The empty sub-key would be the whole root.
      {"Lua_RegDel('HKCU', '')", {"false"}},
      {"Lua_RegDel('HKCU', [[\\]])", {"false"}},
      // Deleting what is not there leaves the registry as asked.
      {"Lua_RegDel('HKCU', key .. [[\\none]])", {"true"}},
      {"Lua_RegDel('HKCU', key .. [[\\none]], 'v')", {"true"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptCall(c.call), c.result) << c.call;
  // After the refused deletes of '' and '\', HKCU\Software must still open, which shows the root
  // was left alone.
  UniqueRegKey software;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, software.put()), ERROR_SUCCESS);
}

TEST_F(HostRegistry, OtherTypesReadAsNil) {
  UniqueRegKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wkey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                            nullptr),
            ERROR_SUCCESS);
  // The literal holds a, NUL, b, NUL plus its implicit terminator: a well-formed REG_MULTI_SZ of
  // 10 bytes.
  const wchar_t multi[] = L"a\0b\0";
  RegSetValueExW(key.get(), L"multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi);
  // Only the first byte is 1; the other seven are 0.
  const BYTE qword[8] = {1};
  RegSetValueExW(key.get(), L"qword", 0, REG_QWORD, qword, sizeof qword);
  // Two wide characters with no terminating zero, 4 bytes in all.
  const wchar_t unterminated[] = {L'a', L'b'};
  RegSetValueExW(key.get(), L"raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), sizeof unterminated);
  EXPECT_EQ(ScriptCall("Lua_RegQuery('HKCU', key, 'multi')"), V{"nil"});
  EXPECT_EQ(ScriptCall("Lua_RegQuery('HKCU', key, 'qword')"), V{"nil"});
  // Five bytes: the UTF-16 units 'o' and 'k', plus one extra byte.
  const BYTE odd[] = {'o', 0, 'k', 0, 'x'};
  RegSetValueExW(key.get(), L"odd", 0, REG_EXPAND_SZ, odd, sizeof odd);
  EXPECT_EQ(ScriptCall("Lua_RegQuery('HKCU', key, 'raw')"), V{"\"ab\""});  // no zero stored: no overrun
  EXPECT_EQ(ScriptCall("Lua_RegQuery('HKCU', key, 'odd')"), V{"\"ok\""});  // a stray last byte is dropped
}

TEST_F(HostRegistry, DeleteValueOrWholeTree) {
  // Builds key\a holding the values keep, the default (empty name) and gone, with subkeys b\c and
  // b2. RegAdd creates any missing keys along the path.
  ScriptCall("Lua_RegAdd('HKLM', key .. [[\\a\\b\\c]], 'deep', 'REG_DWORD', 1)");
  ScriptCall("Lua_RegAdd('HKLM', key .. [[\\a\\b2]], 'side', 'REG_SZ', 'x')");
  ScriptCall("Lua_RegAdd('HKLM', key .. [[\\a]], 'keep', 'REG_SZ', 'x')");
  ScriptCall("Lua_RegAdd('HKLM', key .. [[\\a]], '', 'REG_SZ', 'default')");
  ScriptCall("Lua_RegAdd('HKLM', key .. [[\\a]], 'gone', 'REG_SZ', 'x')");

  EXPECT_EQ(ScriptCall("Lua_RegDel('HKLM', key .. [[\\a]], 'gone')"), V{"true"});
  EXPECT_EQ(ScriptCall("Lua_RegQuery('HKLM', key .. [[\\a]], 'gone')"), V{"nil"});
  EXPECT_EQ(ScriptCall("Lua_RegQuery('HKLM', key .. [[\\a]], 'keep')"), V{"\"x\""});
  // A third argument that is nil still names a value: the default one.
  EXPECT_EQ(ScriptCall("Lua_RegDel('HKLM', key .. [[\\a]], nil)"), V{"true"});
  EXPECT_EQ(ScriptCall("Lua_RegQuery('HKLM', key .. [[\\a]], '')"), V{"nil"});
  // Deleting values from a leaves its subkeys and their values in place.
  EXPECT_EQ(ScriptCall("Lua_RegQuery('HKLM', key .. [[\\a\\b\\c]], 'deep')"), V{"1"});

  // Called with only a root and a key, it removes all of a, including b, b\c and b2, while key
  // itself remains.
  EXPECT_EQ(ScriptCall("Lua_RegDel('HKLM', key .. [[\\a]])"), V{"true"});
  UniqueRegKey probe;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (wkey() + L"\\a").c_str(), 0, KEY_READ, probe.put()),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, wkey().c_str(), 0, KEY_READ, probe.put()), ERROR_SUCCESS);
}

TEST_F(HostRegistry, TheFiveRootNames) {
  const std::string own = "VelsetupTest_" + std::to_string(GetCurrentProcessId());
  // Pairs each root name with the handle used to check the write directly and with a subkey under
  // that root.
  const struct {
    const char* root;
    HKEY key;
    std::string sub;
  } cases[] = {
      {"HKCR", HKEY_CLASSES_ROOT, own},
      {"HKCU", HKEY_CURRENT_USER, "Software\\" + own},
      {"HKLM", HKEY_LOCAL_MACHINE, "Software\\" + own},
      {"HKU", HKEY_USERS, ".DEFAULT\\Software\\" + own},
      {"HKCC", HKEY_CURRENT_CONFIG, "Software\\" + own},
  };
  for (const auto& c : cases) {
    const std::string where = std::string("'") + c.root + "', [[" + c.sub + "]]";
    EXPECT_EQ(ScriptCall("Lua_RegAdd(" + where + ", 'n', 'REG_DWORD', 7)"), V{"true"}) << c.root;
    DWORD type = 0;
    // The REG_DWORD 7 is stored little-endian as 07 00 00 00.
    EXPECT_EQ(raw_value(c.key, VelUtf8ToWide(c.sub), L"n", &type), (std::vector<BYTE>{7, 0, 0, 0})) << c.root;
    EXPECT_EQ(ScriptCall("Lua_RegQuery(" + where + ", 'n')"), V{"7"}) << c.root;
    // Deleting the key under every root here also clears the roots that TearDown does not cover.
    EXPECT_EQ(ScriptCall("Lua_RegDel(" + where + ")"), V{"true"}) << c.root;
    EXPECT_EQ(ScriptCall("Lua_RegQuery(" + where + ", 'n')"), V{"nil"}) << c.root;
  }
}

// Reading must not need write access (a machine-wide key without administrator rights).
TEST_F(HostRegistry, QueryOfAKeyThatMayOnlyBeRead) {
  const std::wstring sub = wkey() + L"\\readonly";
  UniqueRegKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                            nullptr),
            ERROR_SUCCESS);
  // sizeof includes the terminating zero: 5 wide characters, 10 bytes.
  RegSetValueExW(key.get(), L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"seen"), sizeof L"seen");
  PSECURITY_DESCRIPTOR sd = nullptr;
  // Everyone may read the key and delete it; nobody may write to it.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KRSD;;;WD)", SDDL_REVISION_1, &sd,
                                                                   nullptr));
  UniqueLocal sdOwner(sd);
  ASSERT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  // Closes the all-access handle so that the next open is checked against the new DACL.
  key.reset();
  UniqueRegKey writable;
  // If write access is still granted, the permissions cannot be tested on this system and the test
  // is skipped.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_READ | KEY_WRITE, writable.put()) == ERROR_SUCCESS)
    GTEST_SKIP() << "this system does not enforce registry key permissions";
  // The query must succeed through read access alone, while a write to the same key returns false.
  EXPECT_EQ(ScriptCall("Lua_RegQuery('HKCU', key .. [[\\readonly]], 'v')"), V{"\"seen\""});
  EXPECT_EQ(ScriptCall("Lua_RegAdd('HKCU', key .. [[\\readonly]], 'w', 'REG_SZ', 'x')"), V{"false"});
}
