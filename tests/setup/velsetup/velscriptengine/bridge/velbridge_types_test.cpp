// velbridge_types_test.cpp - RawBuffer accessors and the AString/WString objects.
#include <gtest/gtest.h>

#include "velstring.h"
#include "velbridge_test_support.h"

namespace {

// Each case refills an 8-byte buffer with a fixed pattern, writes through one setter and reads
// back through another, then checks that only the setter's own bytes changed. The width comes from
// the digits in the setter's name: 'Int16' gives 16 / 8 = 2 bytes, so a write at offset 2 must
// leave bytes 0, 1 and 4 to 7 as they were. For example, -2 written as Int32 reads as UInt32 2^32
// - 2 = 4294967294, and 40000 written as Int16 reads back as 40000 - 65536 = -25536.
TEST(RawBuffer, EveryWidthAndSign) {
  // An empty result means the script ran to its end; a failed eq or a raised error comes back as
  // its text, which the other tests search.
  EXPECT_EQ(RunBridgeScript(R"(
    eq(RawBuffer.New(0), nil, 'New(0)')
    eq(RawBuffer.New(), nil, 'New()')
    local b = RawBuffer.New(8)
    for i = 0, 7 do eq(b:OffsetGetAsUInt8(i), 0, 'zero-filled byte ' .. i) end

    -- setter, getter, offset, value written, value read back
    local cases = {
      {'Int32', 'Int32', 0, -2, -2},                 {'Int32', 'UInt32', 0, -2, 4294967294},
      {'UInt32', 'Int32', 0, 4294967295, -1},        {'UInt32', 'UInt32', 0, 4294967295, 4294967295},
      {'Int32', 'UInt32', 0, 4294967295, 4294967295}, {'Int32', 'Int32', 0, 0x80000000, -2147483648},
      {'UInt32', 'UInt32', 0, 2^32 + 5, 5},          {'UInt32', 'Int32', 0, -1, -1},
      {'Int32', 'Int32', 0, '12', 12},               {'Int32', 'Int32', 0, 'text', 0},
      {'Int32', 'Int32', 0, 2.5, 2},
      {'Int16', 'Int16', 2, -2, -2},                 {'Int16', 'UInt16', 2, -2, 65534},
      {'UInt16', 'Int16', 2, 65535, -1},             {'Int16', 'Int16', 2, 40000, -25536},
      {'UInt16', 'UInt16', 2, 65536 + 7, 7},
      {'Int8', 'Int8', 3, -128, -128},               {'Int8', 'UInt8', 3, -1, 255},
      {'UInt8', 'Int8', 3, 200, -56},                {'UInt8', 'UInt8', 3, 256 + 9, 9},
      {'Int32', 'Int32', 4, 7, 7},                   {'Int8', 'Int8', 7, 127, 127},
    }
    for i, c in ipairs(cases) do
      local setter, getter, off, value, want = c[1], c[2], c[3], c[4], c[5]
      local buf = RawBuffer.New(8)
      buf:OffsetSetAsUInt32(0, 0x11223344) buf:OffsetSetAsUInt32(4, 0x55667788)
      local before = {}
      for j = 0, 7 do before[j] = buf:OffsetGetAsUInt8(j) end
      buf['OffsetSetAs' .. setter](buf, off, value)
      eq(buf['OffsetGetAs' .. getter](buf, off), want, 'case ' .. i .. ' ' .. setter .. '/' .. getter)
      local width = tonumber(setter:match('%d+')) / 8
      for j = 0, 7 do
        if j < off or j >= off + width then
          eq(buf:OffsetGetAsUInt8(j), before[j], 'case ' .. i .. ' leaves byte ' .. j)
        end
      end
    end

    local le = RawBuffer.New(4)
    le:OffsetSetAsUInt32(0, 0x11223344)
    eq(le:OffsetGetAsUInt8(0), 0x44, 'little-endian byte') eq(le:OffsetGetAsUInt16(2), 0x1122, 'high half')
    eq(le:OffsetGetAsUInt16('2'), 0x1122, 'numeric-string offset')

    le:OffsetSetAsBoolean(0, 0)  -- 0 is true in Lua
    eq(le:OffsetGetAsUInt32(0), 1, 'boolean true') eq(le:OffsetGetAsBoolean(0), true, 'read true')
    le:OffsetSetAsBoolean(0, nil)
    eq(le:OffsetGetAsUInt32(0), 0, 'boolean false') eq(le:OffsetGetAsBoolean(0), false, 'read false')
    le:OffsetSetAsUInt32(0, 0x100)
    eq(le:OffsetGetAsBoolean(0), true, 'any non-zero word')
  )"), "");
}

// The address buffer is first filled with 0xAA, so a pointer slot that is only partly written
// would show. A block stores its own address, the light userdata for offset 8 stores that address
// plus 8, and the number 5 must zero the whole slot. Offset 16 of a 16-byte block still yields a
// pointer, one past the last byte.
TEST(RawBuffer, PointersAndReceivers) {
  // The metatable's methods also take a light userdata or nil as the receiver. With nil, the
  // offset is an absolute address, which is why reading at base gives back the -77 written at buf
  // offset 0.
  EXPECT_EQ(RunBridgeScript(R"(
    local buf = RawBuffer.New(16)
    local mt = getmetatable(buf)
    local addr = RawBuffer.New(3 * PTR)
    for i = 0, 3 * PTR - 1 do addr:OffsetSetAsUInt8(i, 0xAA) end
    addr:OffsetSetAsPointer(0, buf)
    addr:OffsetSetAsPointer(PTR, buf:OffsetGetAsPointer(8))
    addr:OffsetSetAsPointer(2 * PTR, 5)  -- not a pointer
    local base = readptr(addr, 0)
    assert(base ~= 0, 'block address')
    eq(readptr(addr, PTR) - base, 8, 'OffsetGetAsPointer(8) is 8 bytes above')
    eq(readptr(addr, 2 * PTR), 0, 'a number is no pointer: the whole slot is cleared')
    eq(buf:OffsetGetAsPointer(0), buf:OffsetGetAsPointer(0), 'same light userdata')
    eq(type(buf:OffsetGetAsPointer(16)), 'userdata', 'the end of the block is a valid address')

    -- Light userdata and absolute addresses are taken as they are (that is what they are for).
    buf:OffsetSetAsInt32(0, -77)
    local p8 = buf:OffsetGetAsPointer(8)
    eq(mt.OffsetGetAsInt32(p8, -8), -77, 'light userdata with a negative offset')
    mt.OffsetSetAsInt16(p8, 2, 300)
    eq(buf:OffsetGetAsInt16(10), 300, 'write through a light userdata')
    eq(mt.OffsetGetAsInt32(nil, base), -77, 'absolute address')
    eq(mt.OffsetGetAsPointer(nil, base), buf:OffsetGetAsPointer(0), 'absolute address as pointer')
    eq(mt.OffsetGetAsWString(nil, 0), '', 'address 0 reads as empty text')
    eq(mt.OffsetGetAsAString(nil, 0), '', 'address 0 reads as empty 8-bit text')
  )"), "");
}

// '安装✓' is 3 UTF-16 units, or 6 bytes, so copied at offset 2 its terminator lands at 2 + 6 = 8.
// WString.New(8, 'ab') has a 16-byte block, so bytes 0 to 15 are copied and byte 16 keeps 0xAA.
// Into the 6-byte buffer only 3 units of 'abcdef' fit, and the read stops at the block's end. At
// offset 4 only 2 bytes of 'xyz' fit. Offset 6 leaves no room, and a plain string or a light
// userdata is not a string object, so those three calls must leave the bytes unchanged.
TEST(RawBuffer, StringCopiesFitTheTarget) {
  EXPECT_EQ(RunBridgeScript(R"(
    local buf = RawBuffer.New(40)
    buf:OffsetSetAsWString(2, WString.New(nil, '安装✓'))
    eq(buf:OffsetGetAsWString(2), '安装✓', 'WString copied')
    eq(buf:OffsetGetAsUInt16(8), 0, 'with its terminator')
    buf:OffsetSetAsAString(20, AString.New(nil, 'ansi'))
    eq(buf:OffsetGetAsAString(20), 'ansi', 'AString copied')

    -- The value's whole block (spare room too) goes, but never past the target's end.
    local full = RawBuffer.New(20)
    for i = 0, 19 do full:OffsetSetAsUInt8(i, 0xAA) end
    full:OffsetSetAsWString(0, WString.New(8, 'ab'))
    eq(full:OffsetGetAsUInt8(15), 0, 'spare room copied') eq(full:OffsetGetAsUInt8(16), 0xAA, 'no further')

    local small = RawBuffer.New(6)
    small:OffsetSetAsWString(0, WString.New(nil, 'abcdef'))
    eq(small:OffsetGetAsWString(0), 'abc', 'cut to the block, read within it')
    small:OffsetSetAsAString(4, AString.New(nil, 'xyz'))
    eq(small:OffsetGetAsAString(4), 'xy', 'cut at offset 4')
    local function bytes() return small:OffsetGetAsUInt32(0) .. ':' .. small:OffsetGetAsUInt16(4) end
    local before = bytes()
    small:OffsetSetAsWString(6, WString.New(nil, 'q'))  -- nothing fits: nothing copied
    small:OffsetSetAsWString(0, 'plain string')         -- not a userdata: nothing copied
    small:OffsetSetAsAString(0, small:OffsetGetAsPointer(0))
    eq(bytes(), before, 'unchanged')
  )"), "");
}

// Each case either starts outside the receiver's block or runs past its end. Int32 at 1 needs
// bytes 1 to 4 of a 4-byte block, and Pointer at 5 starts past the end. The offset 4294967296 must
// raise rather than wrap to 0.
TEST(RawBuffer, OutOfRangeOffsetsRaise) {
  const char* cases[] = {
      "RawBuffer.New(4):OffsetGetAsInt32(1)",
      "RawBuffer.New(4):OffsetGetAsInt32(-1)",
      "RawBuffer.New(4):OffsetGetAsUInt32(4)",
      "RawBuffer.New(4):OffsetGetAsInt16(3)",
      "RawBuffer.New(4):OffsetGetAsUInt8(4)",
      "RawBuffer.New(4):OffsetGetAsBoolean(2)",
      "RawBuffer.New(4):OffsetGetAsPointer(5)",
      "RawBuffer.New(4):OffsetGetAsWString(5)",
      "RawBuffer.New(4):OffsetGetAsAString(-1)",
      "RawBuffer.New(4):OffsetSetAsInt32(2, 1)",
      "RawBuffer.New(4):OffsetSetAsUInt16(3, 1)",
      "RawBuffer.New(4):OffsetSetAsInt8(4, 1)",
      "RawBuffer.New(4):OffsetSetAsBoolean(1, true)",
      "RawBuffer.New(4):OffsetSetAsPointer(4, nil)",
      "RawBuffer.New(4):OffsetSetAsWString(5, WString.New(nil, 'a'))",
      "RawBuffer.New(4):OffsetGetAsInt32(4294967296)",
      // String objects are blocks of their own size: "ab" is 3 bytes, L"ab" 6.
      "getmetatable(RawBuffer.New(1)).OffsetGetAsInt32(AString.New(nil, 'ab'), 0)",
      "getmetatable(RawBuffer.New(1)).OffsetGetAsUInt16(WString.New(nil, 'ab'), 6)",
      "getmetatable(RawBuffer.New(1)).OffsetSetAsUInt8(AString.New(nil, 'ab'), 3, 1)",
  };
  // Each message must name the range ('outside the ...'); on failure the code and the full error
  // are printed.
  for (const char* code : cases) {
    const std::string error = RunBridgeScript(code);
    EXPECT_NE(error.find("outside the"), std::string::npos) << code << "\n" << error;
  }
  // The Int32 setter given 2^32 must name the 32-bit range in its message.
  EXPECT_NE(RunBridgeScript("RawBuffer.New(4):OffsetSetAsInt32(0, 2^32)").find("outside the 32-bit range"),
            std::string::npos);
  // The same string receivers accept offsets that stay inside their blocks: the WString 'ab' keeps
  // its zero terminator at bytes 4 to 5.
  EXPECT_EQ(RunBridgeScript(R"(
    local mt = getmetatable(RawBuffer.New(1))
    eq(mt.OffsetGetAsUInt16(WString.New(nil, 'ab'), 4), 0, 'terminator inside a WString block')
    eq(mt.OffsetGetAsUInt8(AString.New(nil, 'ab'), 1), string.byte('b'), 'byte of an AString')
  )"), "");
}

TEST(StringObjects, NewSizesAndIndexing) {
  // units counts indexes until the first nil, so the terminator is counted and the result is the
  // block's size in units.
  EXPECT_EQ(RunBridgeScript(R"(
    -- The last index that reads a unit tells the block's size.
    local function units(s) local n = 0 while s[n] ~= nil do n = n + 1 end return n end
    local cases = {
      -- constructor result, length, block units
      {AString.New(nil, 'abc'), 3, 4},   {AString.New(10, 'abc'), 3, 10},  {AString.New(0, nil), 0, 1},
      {AString.New(2, 'abcd'), 4, 5},    {AString.New(-5, 'ab'), 2, 3},    {AString.New(5), 0, 5},
      {WString.New(nil, 'abc'), 3, 4},   {WString.New(260), 0, 260},       {WString.New(nil, 12.5), 4, 5},
      {WString.New(nil, {}), 0, 1},      {WString.New(nil, '𝄞'), 2, 3},   {AString.New(nil, true), 0, 1},
    }
    for i, c in ipairs(cases) do
      eq(#c[1], c[2], 'length of case ' .. i) eq(units(c[1]), c[3], 'block of case ' .. i)
    end
    eq(AString.New(0), nil, 'AString.New(0)') eq(WString.New(), nil, 'WString.New()')
    eq(WString.New(-1), nil, 'WString.New(-1)')
    eq(tostring(WString.New(nil, '𝄞')), '𝄞', 'surrogate pair round trip')

    local w = WString.New(nil, 'abc')
    eq(w[0], 'a', 'w[0]') eq(w[2], 'c', 'w[2]') eq(w[3], '', 'terminator') eq(w[-1], nil, 'w[-1]')
    eq(w[4], nil, 'beyond the block') eq(w.x, 'a', 'non-numeric key reads index 0')
    w[0] = 'x' eq(tostring(w), 'xbc', 'index 0 writes the first unit')
    w[1] = 'yz' eq(tostring(w), 'xyc', 'first unit of the text')
    w[3] = 'q' w[-1] = 'q' w[9] = 'q' eq(tostring(w), 'xyc', 'writes outside the text change nothing')
    w[1] = '' eq(tostring(w), 'xyc', 'empty text changes nothing')
    w[2] = 5 eq(tostring(w), 'xy5', 'number text')
    w[1] = AString.New(nil, 'Q') eq(tostring(w), 'xQ5', 'text of an AString')
  )"), "");
}

// The sample's text and its facts come from the host side, so the script can check AString against
// the system's 8-bit code page. A negative HIGH_INDEX skips the high-byte checks.
TEST(StringObjects, MetamethodsWithNonAsciiText) {
  const AnsiSample& sample = TheAnsiSample();
  // Without sample text the script below would compare empty strings and prove nothing.
  ASSERT_FALSE(sample.text.empty());
  // SAMPLE is handed over as UTF-8, while SAMPLE_BYTES is the length of the same text as 8-bit
  // bytes, which is what #a must equal.
  SetScriptGlobal("SAMPLE", VelWideToUtf8(sample.text));
  SetScriptGlobal("SAMPLE_BYTES", static_cast<double>(sample.bytes));
  SetScriptGlobal("HIGH_INDEX", sample.highIndex);
  SetScriptGlobal("HIGH_CHAR", sample.highChar);
  // The checks show that a concatenation's result takes the type of its string-object operand (the
  // left one when both are). Equality compares the text alone, so a different block size still
  // compares equal, while a WString never equals an AString.
  EXPECT_EQ(RunBridgeScript(R"(
    local W, A = getmetatable(WString.New(1)), getmetatable(AString.New(1))
    local w = WString.New(nil, '安装-é✓')
    eq(#w, 5, '#w') eq(tostring(w), '安装-é✓', 'tostring(w)') eq(w[0], '安', 'w[0]') eq(w[4], '✓', 'w[4]')
    w[1] = '程' eq(tostring(w), '安程-é✓', 'write a non-ASCII unit')
    local joined = w .. '✓'
    eq(getmetatable(joined), W, 'w .. string is a WString')
    eq(tostring(joined), '安程-é✓✓', 'w .. string') eq(#joined, 6, '#joined')
    eq(tostring('前' .. w), '前安程-é✓', 'string .. w')
    eq(tostring(w .. 5), '安程-é✓5', 'w .. number')
    eq(WString.New(nil, '安装') == WString.New(9, '安装'), true, 'equal texts, different blocks')
    eq(WString.New(nil, '安装') == WString.New(nil, '安'), false, 'different texts')
    eq(WString.New(nil, 'abc') == AString.New(nil, 'abc'), false, 'WString vs AString')

    local a = AString.New(nil, SAMPLE)
    eq(#a, SAMPLE_BYTES, '#a counts bytes') eq(tostring(a), SAMPLE, 'tostring(a)')
    if HIGH_INDEX >= 0 then
      eq(a[HIGH_INDEX], HIGH_CHAR, 'a byte >= 0x80 reads as its ANSI character')
      local b = AString.New(nil, 'abc')
      b[0] = HIGH_CHAR
      eq(b[0], HIGH_CHAR, 'written and read at index 0') eq(tostring(b), HIGH_CHAR .. 'bc', 'tostring(b)')
    end
    eq(tostring(WString.New(nil, a)), SAMPLE, 'WString from an AString')
    eq(tostring(AString.New(nil, WString.New(nil, SAMPLE))), SAMPLE, 'AString from a WString')
    local aw = a .. WString.New(nil, '!')
    eq(getmetatable(aw), A, 'AString .. WString is an AString') eq(tostring(aw), SAMPLE .. '!', 'aw')
    local wa = WString.New(nil, '安') .. a
    eq(getmetatable(wa), W, 'WString .. AString is a WString') eq(tostring(wa), '安' .. SAMPLE, 'wa')
    eq(AString.New(nil, SAMPLE) == AString.New(40, SAMPLE), true, 'AString equality')
    eq(AString.New(nil, SAMPLE) == AString.New(nil, 'x'), false, 'AString inequality')
  )"), "");
}

// An AString metamethod called with a WString must raise and name AString. A size of 2^31 must
// raise 'length too large'.
TEST(StringObjects, WrongReceiverRaises) {
  EXPECT_NE(RunBridgeScript("getmetatable(AString.New(1)).__len(WString.New(1))").find("AString"),
            std::string::npos);
  EXPECT_NE(RunBridgeScript("AString.New(2^31)").find("length too large"), std::string::npos);
}

// NaN and infinities never become sizes or indexes: each raises the range error.
TEST(StringObjects, NaNAndInfinityRaise) {
  // Each type is tried with NaN, +inf and -inf in three places: as a constructor size with text,
  // as a read index and as a write index.
  for (const char* type : {"AString", "WString"}) {
    for (const char* number : {"0/0", "1/0", "-1/0"}) {
      const std::string t = type, n = number;
      for (const std::string& code : {t + ".New(" + n + ", 'abc')", "local s = " + t + ".New(nil, 'abc') return s[" + n + "]",
                                      "local s = " + t + ".New(nil, 'abc') s[" + n + "] = 'x'"}) {
        EXPECT_NE(RunBridgeScript(code).find("number outside the"), std::string::npos) << code;
      }
    }
    // The size alone, with no text, must raise too, rather than fall into the nil result that
    // New(0) gives.
    const std::string lone = std::string(type) + ".New(0/0)";
    EXPECT_NE(RunBridgeScript(lone).find("number outside the"), std::string::npos) << lone;
  }
}

// A library named without a path is a system library: one of the same name beside the
// program (here the test DLL in the build's bin folder) never loads.
TEST(NativeLibraries, BareNamesLoadOnlyFromTheSystemFolder) {
  // kernel32 and Shlwapi.dll resolve by bare name, while veltestbridge stays nil through GLibTab,
  // with or without its extension, and through DllManager.Load.
  EXPECT_EQ(RunBridgeScript(R"(
    assert(GLibTab.kernel32 and GLibTab['Shlwapi.dll'], 'system libraries by name')
    eq(GLibTab.veltestbridge, nil, 'the DLL beside the program')
    eq(GLibTab['veltestbridge.dll'], nil, 'the DLL beside the program, with its extension')
    eq(DllManager.Load('veltestbridge'), nil, 'DllManager.Load by name')
  )"), "");
}

}  // namespace
