// velbridge_call_test.cpp - GLibTab, DllManager and native calls into real system exports and a test DLL.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "velstring.h"
#include "processrun.h"
#include "testfs.h"
#include "velbridge_call.h"
#include "velbridge_test_support.h"

namespace {

// Shares one load of the test DLL across the suite. SetUpTestSuite publishes the DLL's path as the
// script global TESTDLL and binds testdll, which the tests' scripts then call through.
// TearDownTestSuite unloads it and clears the global. The later tests rely on script globals
// lasting between RunBridgeScript calls.
class NativeCall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetScriptGlobal("TESTDLL", VelWideToUtf8(BinFile(L"veltestbridge.dll")));
    // The script's assert makes a failed Load show up here as a non-empty error string, instead of
    // every later test failing on a nil testdll.
    ASSERT_EQ(RunBridgeScript("testdll = DllManager.Load(TESTDLL) assert(testdll, 'veltestbridge.dll')"), "");
  }
  static void TearDownTestSuite() { RunBridgeScript("testdll:UnLoad() testdll = nil"); }
};

// A full path makes GetModuleHandleW match this exact file, and the call adds no reference, so the
// check itself never keeps the module loaded.
bool ModuleLoaded(const std::wstring& path) { return GetModuleHandleW(path.c_str()) != nullptr; }

// Works on a private copy of the DLL so that only this test's handles decide whether it is mapped.
// The first script checks that indexing GLibTab loads lazily, stores the object under its key, and
// returns that same object on the next lookup.
TEST_F(NativeCall, GLibTabLoadsOnceCachesAndForgets) {
  ScratchDir dir(L"bridgecache");
  const std::wstring dll = dir / L"cached.dll";
  ASSERT_TRUE(CopyFileW(BinFile(L"veltestbridge.dll").c_str(), dll.c_str(), FALSE));
  SetScriptGlobal("CACHED", VelWideToUtf8(dll));

  EXPECT_EQ(RunBridgeScript(R"(
    eq(rawget(GLibTab, CACHED), nil, 'not cached before use')
    cached = GLibTab[CACHED]
    eq(getmetatable(cached), getmetatable(GLibTab.kernel32), 'a loaded-library object')
    assert(rawequal(GLibTab[CACHED], cached), 'same object twice')
    assert(rawequal(rawget(GLibTab, CACHED), cached), 'stored under its key')
  )"), "");
  EXPECT_TRUE(ModuleLoaded(dll));
  // One UnLoad releases it: the two lookups loaded it once.
  EXPECT_EQ(RunBridgeScript("cached:UnLoad() GLibTab[CACHED] = nil"), "");
  EXPECT_FALSE(ModuleLoaded(dll));

  EXPECT_EQ(RunBridgeScript(R"(
    eq(rawget(GLibTab, CACHED), nil, 'entry removed')
    local again = GLibTab[CACHED]
    assert(again and not rawequal(again, cached), 'a new object after removal')
    again:UnLoad()
    GLibTab[CACHED] = nil
  )"), "");
  // The object built after removal held its own reference, and its UnLoad dropped the last one.
  EXPECT_FALSE(ModuleLoaded(dll));

  // A second UnLoad of one object must not release the reference another object holds.
  EXPECT_EQ(RunBridgeScript(R"(
    first, second = DllManager.Load(CACHED), DllManager.Load(CACHED)
    first:UnLoad() first:UnLoad()
    local f, err = first:Get('AddStd')
    eq(f, nil, 'Get after UnLoad') eq(err, 'hModule is nil', 'Get after UnLoad')
  )"), "");
  // Still mapped: first's repeated UnLoad released only its own reference, so second keeps the
  // module alive until its UnLoad just below.
  EXPECT_TRUE(ModuleLoaded(dll));
  EXPECT_EQ(RunBridgeScript("eq(second:Get('AddStd', 'int')(2, 3), 5, 'still callable') second:UnLoad()"), "");
  EXPECT_FALSE(ModuleLoaded(dll));
}

// Missing names give nil and are not cached. DllManager.Load and Get return the Windows error code
// as their second result: 126 is ERROR_MOD_NOT_FOUND and 127 is ERROR_PROC_NOT_FOUND. Calling Get
// through the metatable on a table or on a non-library userdata finds no module handle, so it
// returns the text 'hModule is nil' instead of raising.
TEST_F(NativeCall, LibraryLookupsAndMissingNames) {
  EXPECT_EQ(RunBridgeScript(R"(
    assert(rawequal(GLibTab.kernel32, GLibTab.kernel32), 'kernel32 cached')
    assert(not rawequal(GLibTab.kernel32, GLibTab.Kernel32), 'keys are case-sensitive')
    eq(GLibTab.no_such_library_vel, nil, 'missing library')
    eq(rawget(GLibTab, 'no_such_library_vel'), nil, 'missing library not stored')
    eq(GLibTab[12345], nil, 'number key loads its text')
    eq(GLibTab[true], nil, 'boolean key')
    local lib, code = DllManager.Load('no_such_library_vel')
    eq(lib, nil, 'Load of a missing library') eq(code, 126, 'module not found')
    local k = DllManager:Load('kernel32')  -- the name is the last argument
    assert(k and not rawequal(k, GLibTab.kernel32), 'Load is not cached')
    k:UnLoad()

    local f, code = GLibTab.kernel32:Get('Sleep')
    eq(type(f), 'function', 'Sleep') eq(code, 0, 'Get success code')
    local r, e = f(10)
    eq(r, nil, 'no rettype gives nil') eq(type(e), 'number', 'error code')
    f, code = GLibTab.kernel32:Get('NoSuchExportVel')
    eq(f, nil, 'missing export') eq(code, 127, 'procedure not found')
    local getter = getmetatable(GLibTab.kernel32).Get
    f, code = getter({}, 'Sleep')
    eq(f, nil, 'Get on a table') eq(code, 'hModule is nil', 'Get on a table')
    f, code = getter(RawBuffer.New(4), 'Sleep')
    eq(code, 'hModule is nil', 'Get on another userdata')
  )"), "");
}

// The values the script compares against are read on the C++ side first, and the 600000 ms bound
// lets ten minutes pass between the two tick readings. EchoWord hands back its argument word, so
// one word can be read through every rettype. For example, -5 read as 'uint' gives 4294967291,
// which is 2^32 - 5, its low 32 bits taken as unsigned. Unknown or differently cased rettype
// names, and a non-string one, give nil just as an absent rettype does.
TEST_F(NativeCall, ReturnTypes) {
  SetScriptGlobal("PID", GetCurrentProcessId());
  SetScriptGlobal("TICKS", GetTickCount());
  SetScriptGlobal("CMDLINE_A", VelWideToUtf8(VelAnsiToWide(GetCommandLineA())));
  SetScriptGlobal("CMDLINE_W", VelWideToUtf8(GetCommandLineW()));
  EXPECT_EQ(RunBridgeScript(R"(
    local k = GLibTab.kernel32
    eq(k:Get('GetCurrentProcessId', 'int')(), PID, 'int')
    local t = k:Get('GetTickCount', 'uint')()
    assert(t >= TICKS and t - TICKS < 600000, 'uint GetTickCount ' .. t .. ' vs ' .. TICKS)
    eq(k:Get('GetCommandLineA', 'astr')(), CMDLINE_A, 'astr')
    eq(k:Get('GetCommandLineW', 'wstr')(), CMDLINE_W, 'wstr')

    local echo = function(rettype, v) return (testdll:Get('EchoWord', rettype)(v)) end
    eq(echo('int', -5), -5, 'int negative')
    eq(echo('uint', -5), 4294967291, 'uint of a negative word')
    eq(echo('bool', 0), false, 'bool 0') eq(echo('bool', 7), true, 'bool 7')
    eq(echo('astr', 0), '', 'astr null') eq(echo('wstr', 0), '', 'wstr null')
    eq(echo('wstr', WString.New(nil, '安装✓')), '安装✓', 'wstr text')
    local buf = RawBuffer.New(8)
    eq(echo('ptr', buf), buf:OffsetGetAsPointer(0), 'ptr')
    eq(type(echo('ptr', 0)), 'userdata', 'ptr null')
    for _, other in ipairs({'void', 'INT', 'Int', 'string', 5}) do
      eq(echo(other, 1), nil, 'rettype ' .. tostring(other))
    end
    eq(testdll:Get('EchoWord')(1), nil, 'absent rettype')
    -- More than four arguments: the last two are rettype and cdecl.
    eq(testdll:Get('AddStd', 'ignored', true, 'int', false)(2, 3), 5, 'last two arguments')
  )"), "");
}

// The case table fixes how a Lua value becomes an argument word. nil and false give 0, true gives
// 1, and negative integers wrap to two's complement, so -1 reads back as 4294967295. Fractions
// round to nearest with ties to even: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2, which reads
// back as 4294967294. SumSix weights each argument by its position, so 1..6 sum to 1+4+9+16+25+36
// = 91, and a dropped or swapped word changes the result.
TEST_F(NativeCall, ArgumentWords) {
  EXPECT_EQ(RunBridgeScript(R"(
    local echo = testdll:Get('EchoWord', 'uint')
    local cases = {
      {nil, 0}, {true, 1}, {false, 0}, {0, 0}, {1, 1}, {-1, 4294967295},
      {2147483647, 2147483647}, {0x80000000, 2147483648}, {4294967295, 4294967295},
      {-2147483648, 2147483648}, {2.5, 2}, {3.5, 4}, {-2.5, 4294967294}, {0.4, 0},
    }
    for i, c in ipairs(cases) do eq(echo(c[1]), c[2], 'word of case ' .. i .. ' ' .. tostring(c[1])) end
    eq(testdll:Get('EchoWord', 'astr')('plain text'), 'plain text', 'string passes its bytes')
    local buf = RawBuffer.New(4)
    eq(testdll:Get('EchoWord', 'ptr')(buf:OffsetGetAsPointer(0)), buf:OffsetGetAsPointer(0), 'light userdata')
    -- Predefined registry roots arrive intact: HKEY_LOCAL_MACHINE = 0x80000002.
    local adv = GLibTab.advapi32
    local key = RawBuffer.New(PTR)
    eq(adv:Get('RegOpenKeyExW', 'int')(0x80000002, WString.New(nil, 'SOFTWARE'), 0, 0x20019, key), 0, 'HKLM opened')
    eq(adv:Get('RegCloseKey', 'int')(readptr(key, 0)), 0, 'key closed')
    -- Arguments beyond the register words (x64) and the stack order (x86).
    eq(testdll:Get('SumSix', 'int')(1, 2, 3, 4, 5, 6), 91, 'six arguments')
    eq(GLibTab.kernel32:Get('MulDiv', 'int')(-7, 9, 3), -21, 'three kernel32 arguments')
  )"), "");
}

// On x64 a word is 64 bits: 32-bit patterns are sign-extended (predefined keys, -1 handles
// written for x86 keep working), larger integers pass whole. On x86 they are refused.
TEST_F(NativeCall, WideArgumentWords) {
  // On x86 only values from -2^31 up to 2^32 - 1 are checked, and the rest must raise. On x64,
  // 0x80000002 is a 32-bit pattern with its top bit set, so it is sign-extended and its upper half
  // is 0xFFFFFFFF. 2^32 + 7 splits into 1 and 7, and -2^53 is 0xFFE0000000000000, with upper half
  // 0xFFE00000. 2^40 + 0.5 and 2^40 + 1.5 round to even, to 2^40 and 2^40 + 2, giving low halves 0
  // and 2.
  EXPECT_EQ(RunBridgeScript(R"(
    local high = testdll:Get('HighHalf', 'uint')
    local low = testdll:Get('EchoWord', 'uint')
    local cases = {  -- value, upper half on x64, lower half
      {0x80000002, 0xFFFFFFFF, 0x80000002}, {-1, 0xFFFFFFFF, 0xFFFFFFFF}, {4294967295, 0xFFFFFFFF, 0xFFFFFFFF},
      {2147483647, 0, 2147483647}, {-2147483648, 0xFFFFFFFF, 0x80000000},
      {2^32, 1, 0}, {2^32 + 7, 1, 7}, {-2^32, 0xFFFFFFFF, 0}, {2^53, 2^21, 0}, {-2^53, 0xFFE00000, 0},
      {2^40 + 0.5, 256, 0}, {2^40 + 1.5, 256, 2},
    }
    for i, c in ipairs(cases) do
      if PTR == 8 or (c[1] >= -2^31 and c[1] < 2^32) then
        eq(low(c[1]), c[3], 'low half of case ' .. i)
        eq(high(c[1]), PTR == 8 and c[2] or 0, 'high half of case ' .. i)
      else
        assert(not pcall(low, c[1]), 'x86 refuses case ' .. i)
      end
    end
  )"), "");
}

// The second result is the thread's last error as the call left it, returned unsigned, so
// 0xE0000001 and 4294967295 come back as given. GetLastError called through the bridge still sees
// the previous SetLastError code, so nothing between the two calls resets it. A missing
// environment variable returns 0 with 203, ERROR_ENVVAR_NOT_FOUND.
TEST_F(NativeCall, LastErrorIsTheSecondResult) {
  EXPECT_EQ(RunBridgeScript(R"(
    local set = GLibTab.kernel32:Get('SetLastError')
    for _, code in ipairs({1234, 0, 0xE0000001, 4294967295}) do
      local r, e = set(code)
      eq(r, nil, 'no rettype') eq(e, code, 'last error ' .. code)
    end
    local getLast = GLibTab.kernel32:Get('GetLastError', 'uint')
    set(4321)
    local v, e = getLast()
    eq(v, 4321, 'GetLastError sees the code SetLastError left') eq(e, 4321, 'and so does the second result')
    local get = GLibTab.kernel32:Get('GetEnvironmentVariableW', 'uint')
    local n, e = get(WString.New(nil, 'VEL_NO_SUCH_VARIABLE'), RawBuffer.New(8), 4)
    eq(n, 0, 'missing variable') eq(e, 203, 'ERROR_ENVVAR_NOT_FOUND')
  )"), "");
}

// lstrlenW counts UTF-16 units, 5 for the five characters given. lstrlenA must return the ANSI
// byte count that TheAnsiSample measured, so AString has to convert to the ANSI code page. The
// file name holds the same sample, so PathFileExistsA finds the file only if that conversion
// matches the one Windows applies.
TEST_F(NativeCall, SystemExportsWithBridgeObjects) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"VEL_BRIDGE_TEST", L"值-é-✓"));
  const AnsiSample& sample = TheAnsiSample();
  ASSERT_FALSE(sample.text.empty());
  ScratchDir dir(L"bridgepath");
  const std::wstring file = dir / (L"f " + sample.text + L".txt");
  ASSERT_TRUE(WriteTextFile(file, "x"));
  SetScriptGlobal("SAMPLE", VelWideToUtf8(sample.text));
  SetScriptGlobal("SAMPLE_BYTES", static_cast<double>(sample.bytes));
  SetScriptGlobal("FILE", VelWideToUtf8(file));
  // wow64 stays FALSE if IsWow64Process fails, and the script then expects no redirection.
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  SetScriptGlobal("WOW64", wow64 ? 1 : 0);

  EXPECT_EQ(RunBridgeScript(R"(
    local k = GLibTab.kernel32
    eq(k:Get('lstrlenW', 'int')(WString.New(nil, '安装程序✓')), 5, 'lstrlenW')
    eq(k:Get('lstrlenA', 'int')(AString.New(nil, SAMPLE)), SAMPLE_BYTES, 'lstrlenA')

    local buf = RawBuffer.New(520)
    local n = k:Get('GetEnvironmentVariableW', 'uint')(WString.New(nil, 'VEL_BRIDGE_TEST'), buf, 260)
    eq(n, 5, 'GetEnvironmentVariableW length')
    eq(buf:OffsetGetAsWString(0), '值-é-✓', 'GetEnvironmentVariableW text')

    local exists = GLibTab.Shlwapi:Get('PathFileExistsA', 'int')
    eq(exists(AString.New(nil, FILE)), 1, 'PathFileExistsA existing')
    eq(exists(AString.New(nil, FILE .. '.missing')), 0, 'PathFileExistsA missing')

    -- Only a 32-bit process on 64-bit Windows is redirected; a 64-bit one never is.
    local old = RawBuffer.New(PTR)
    local ok = k:Get('Wow64DisableWow64FsRedirection', 'bool')(old)
    eq(ok, WOW64 == 1, 'Wow64DisableWow64FsRedirection')
    if ok then
      eq(k:Get('Wow64RevertWow64FsRedirection', 'bool')(readptr(old, 0)), true, 'revert')
    end
  )"), "");
}

// In caller-cleaned calls, a wrong pop would shift the stack on each of the 200 sprintf calls.
// _snprintf with a count of 8 fills 8 bytes and returns -1 when the text does not fit. wsprintfW's
// 22 is the length of '-7|w|4294967295|abc|99'. MultiByteToWideChar with length -1 counts the
// terminating null, so 'héllo' gives 5 + 1 = 6.
TEST_F(NativeCall, CdeclExportsWithSeveralArguments) {
  EXPECT_EQ(RunBridgeScript(R"(
    local sprintf = GLibTab.msvcrt:Get('sprintf', 'int', true)
    local snprintf = GLibTab.msvcrt:Get('_snprintf', 'int', true)
    for i = 1, 200 do  -- repeated calls keep the caller's stack where it was
      local buf = RawBuffer.New(64)
      local n = sprintf(buf, '%d|%s|%u|%x|%s|%d', -5, 'abc', 4294967295, 0x80000000, AString.New(nil, 'Z'), i)
      local want = '-5|abc|4294967295|80000000|Z|' .. i
      eq(buf:OffsetGetAsAString(0), want, 'sprintf text') eq(n, #want, 'sprintf length')
    end
    local small = RawBuffer.New(16)
    eq(snprintf(small, 8, '%s%s', 'abcdef', 'ghij'), -1, '_snprintf truncation')
    eq(small:OffsetGetAsAString(0), 'abcdefgh', '_snprintf text')
    -- user32's varargs formatter and a six-argument kernel32 export: words past the fourth
    -- travel on the stack on x64.
    local wide = RawBuffer.New(128)
    local wsprintfW = GLibTab.user32:Get('wsprintfW', 'int', true)
    eq(wsprintfW(wide, WString.New(nil, '%d|%s|%u|%x|%d'), -7, WString.New(nil, 'w'), 4294967295, 0xABC, 99), 22,
       'wsprintfW length')
    eq(wide:OffsetGetAsWString(0), '-7|w|4294967295|abc|99', 'wsprintfW text')
    local units = RawBuffer.New(32)
    eq(GLibTab.kernel32:Get('MultiByteToWideChar', 'int')(65001, 0, 'héllo', -1, units, 16), 6, 'MultiByteToWideChar')
    eq(units:OffsetGetAsWString(0), 'héllo', 'MultiByteToWideChar text')
    eq(testdll:Get('AddCdecl', 'int', true)(40, 2), 42, 'our cdecl export')
    eq(testdll:Get('AddStd', 'int')(40, 2), 42, 'our stdcall export')
  )"), "");
}

// Error cases: each raises a script error and leaves the process and its stack intact.
TEST_F(NativeCall, RaisedErrors) {
  // One refused call: a script snippet and a piece of the error text it must raise.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"GLibTab.kernel32:Get('lstrlenA', 'int')({})", "unknow argument type"},
      {"GLibTab.kernel32:Get('lstrlenA', 'int')(print)", "unknow argument type"},
      {"GLibTab.kernel32:Get('lstrlenA', 'int')(coroutine.create(print))", "unknow argument type"},
      {"testdll:Get('EchoWord')(1/0)", "number outside the"},
      {"testdll:Get('EchoWord')(0/0)", "number outside the"},
      {"testdll:Get('EchoWord')(table.unpack({}, 1, 1025))", "too many arguments"},
#if defined(_WIN64)
      {"testdll:Get('EchoWord')(2^53 + 2)", "number outside the"},
      {"testdll:Get('EchoWord')(-2^53 - 2)", "number outside the"},
      {"testdll:Get('PopsTooMany', 'int')(1, 2)", "stack 16 bytes off the x64 convention"},
#else
      {"testdll:Get('EchoWord')(4294967296)", "number outside the 32-bit range"},
      {"testdll:Get('EchoWord')(-2147483649)", "number outside the 32-bit range"},
      {"testdll:Get('PopsTooMany', 'int')(1, 2)", "stack 8 bytes off its stdcall convention"},
      {"testdll:Get('PopsTooFew', 'int')(1, 2)", "stack -4 bytes off its stdcall convention"},
      {"testdll:Get('ScribblesSixParams', 'int')(1, 2)", "stack 16 bytes off its stdcall convention"},
      {"testdll:Get('AddCdecl', 'int')(1, 2)", "stack -8 bytes off its stdcall convention"},
      {"testdll:Get('AddStd', 'int', true)(1, 2)", "stack 8 bytes off its cdecl convention"},
#endif
  };
  // A known pattern in this test's own frame: if a callee's stack damage leaked past the bridge
  // into its caller, these words would change.
  volatile unsigned canary[16];
  for (unsigned i = 0; i < 16; ++i) canary[i] = 0xC0FFEE00u + i;
  // On x86 the reported offset is the bytes the callee removed minus the bytes its convention
  // removes for two words. PopsTooMany removes 16 against 8, so 8, and PopsTooFew removes 4, so
  // -4. ScribblesSixParams removes 24, so 16. AddCdecl called as stdcall removes 0 against 8, so
  // -8, and AddStd called as cdecl removes 8 against 0, so 8. Each case runs as its own chunk, so
  // one raise does not stop the next.
  for (const Case& c : cases) {
    const std::string error = RunBridgeScript(c.code);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.code << "\n" << error;
  }
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(canary[i], 0xC0FFEE00u + i);
  // A refused argument stops the call before the function runs.
  EXPECT_EQ(RunBridgeScript(R"(
    local count = testdll:Get('CountCalls', 'int')
    local before = count()
    assert(not pcall(count, {}))
    eq(count(), before + 1, 'refused call did not reach the function')
    eq(testdll:Get('AddStd', 'int')(2, 3), 5, 'calls work after a stack error')
  )"), "");
#if defined(_WIN64)
  // One convention: the flag changes nothing, and a callee that writes its whole argument
  // area (shadow space and two stack words it was not given) stays inside the thunk's room.
  EXPECT_EQ(RunBridgeScript(R"(
    eq(testdll:Get('AddCdecl', 'int')(1, 2), 3, 'cdecl export without the flag')
    eq(testdll:Get('AddStd', 'int', true)(1, 2), 3, 'stdcall export with the flag')
    eq(testdll:Get('ScribblesSixParams', 'uint')(1, 2), 0xDEADBEEF, 'scribbler returns')
  )"), "");
  // The scribbler's writes must have stayed inside the thunk's argument area, leaving this frame's
  // pattern unchanged.
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(canary[i], 0xC0FFEE00u + i);
#endif
}

#if defined(_WIN64)
// Called with argument words it ignores; the C++ exception it throws must unwind out through the
// thunk's frame to reach the test's catch.
extern "C" [[noreturn]] void ThrowThroughThunk() { throw std::runtime_error("from the callee"); }

// The x64 thunk carries unwind information: an exception raised in a callee unwinds through it
// to a handler above (without it the unwinder cannot step over the thunk's frame).
TEST(NativeCallThunk, ExceptionsUnwindThroughIt) {
  // Argument words that are no addresses fill the thunk's outgoing area, so an unwinder that
  // guessed the thunk's frame would read one of them as a return address.
  const VelWord words[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  std::string caught;
  try {
    VelCallNative(reinterpret_cast<const void*>(&ThrowThroughThunk), words, 8, false);
  } catch (const std::runtime_error& e) {
    caught = e.what();
  }
  EXPECT_EQ(caught, "from the callee");
}

// The unwinder's own walk, two frames up from a callee: through the callee, then through the
// thunk by its unwind codes, must land in the function that called the thunk.
static DWORD64 g_walkedTo = 0;
// noinline keeps a real frame with its own unwind entry. The first step unwinds out of this
// function into the thunk, and the second out of the thunk into its caller. If a frame has no
// function table entry, the walk stops and g_walkedTo stays 0, which fails the range check below.
extern "C" __attribute__((noinline)) void WalkTwoFramesUp() {
  CONTEXT context;
  RtlCaptureContext(&context);
  for (int frame = 0; frame < 2; ++frame) {
    DWORD64 base = 0;
    PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
    if (!entry) return;
    void* handlerData = nullptr;
    DWORD64 establisher = 0;
    // UNW_FLAG_NHANDLER only restores the caller's registers into context; no handler runs.
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, entry, &context, &handlerData, &establisher, nullptr);
  }
  g_walkedTo = context.Rip;
}

TEST(NativeCallThunk, UnwindCodesLeadBackToItsCaller) {
  const VelWord words[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  VelCallNative(reinterpret_cast<const void*>(&WalkTwoFramesUp), words, 8, false);
  DWORD64 base = 0;
  // VelCallNative's function table entry gives its start and end as offsets from base, and the
  // address the walk reached must lie between them.
  PRUNTIME_FUNCTION caller = RtlLookupFunctionEntry(reinterpret_cast<DWORD64>(&VelCallNative), &base, nullptr);
  ASSERT_NE(caller, nullptr);
  EXPECT_GE(g_walkedTo, base + caller->BeginAddress);
  EXPECT_LT(g_walkedTo, base + caller->EndAddress);
}
#endif

// Bridge memory comes from the heap like any other; in the x64 test run that is above 4 GiB
// (tests/support/testmain.cpp), so a pointer cut to 32 bits anywhere fails here.
TEST_F(NativeCall, AddressesAboveFourGiBSurvive) {
  // holder stores buf's address, so readptr returns it as a number, which on x64 must be at least
  // 2^32. The last line calls the metatable's OffsetGetAsWString with a nil self and that number,
  // reading back from the absolute address the text lstrcpyW wrote.
  EXPECT_EQ(RunBridgeScript(R"(
    local buf = RawBuffer.New(64)
    local at = readptr  -- the slot reader
    local holder = RawBuffer.New(PTR)
    holder:OffsetSetAsPointer(0, buf)
    if PTR == 8 then assert(at(holder, 0) >= 2^32, 'heap block below 4 GiB: ' .. at(holder, 0)) end
    eq(testdll:Get('EchoWord', 'ptr')(buf), buf:OffsetGetAsPointer(0), 'pointer argument and result')
    local lstrcpyW = GLibTab.kernel32:Get('lstrcpyW', 'ptr')
    eq(lstrcpyW(buf, WString.New(nil, 'high')), buf:OffsetGetAsPointer(0), 'lstrcpyW returns its target')
    eq(buf:OffsetGetAsWString(0), 'high', 'written through the pointer')
    eq(getmetatable(buf).OffsetGetAsWString(nil, at(holder, 0)), 'high', 'absolute address read back')
  )"), "");
}

}  // namespace
