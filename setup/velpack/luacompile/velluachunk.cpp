// velluachunk.cpp - reads, writes and joins Lua 5.2 binary chunks (the layout lundump.c reads).
#include "velluachunk.h"

#include <cstring>

namespace {

// Offsets 0 to 5 are compared byte for byte; any difference is NotAChunk.
const uint8_t kSignature[] = {0x1b, 'L', 'u', 'a', 0x52, 0x00};
// The tail occupies offsets 12 to 17, after the six signature and six layout bytes.
const uint8_t kTail[] = {0x19, 0x93, '\r', '\n', 0x1a, '\n'};
// Offset 8 is the third layout byte (6 signature bytes + 2), which is checked on its own because
// both 4 and 8 are accepted there.
constexpr size_t kSizeTAt = 8;

// Instruction fields: opcode 6 bits, A 8 bits, C 9 bits, B 9 bits (Bx = C and B together).
constexpr uint32_t kOpCall = 29;
// RETURN with B = 1 returns no values.
constexpr uint32_t kOpReturn = 31;
// CLOSURE builds, in register A, a closure of the Bx-th nested function.
constexpr uint32_t kOpClosure = 37;

// For example, make_abc(kOpCall, 0, 1, 1) is 29 | 1 << 14 | 1 << 23 = 8,405,021.
uint32_t make_abc(uint32_t op, uint32_t a, uint32_t b, uint32_t c) {
  return op | (a << 6) | (c << 14) | (b << 23);
}

// Bx fills the 18 bits above A, so make_abx(kOpClosure, 0, 2) is 37 + (2 << 14) = 32,805.
uint32_t make_abx(uint32_t op, uint32_t a, uint32_t bx) { return op | (a << 6) | (bx << 14); }

// Reads one function and all its nested ones recursively from pos_, starting just past the header.
// The first fault stores status, offset and message in result_, and each caller then returns false
// at once, so Result() describes the first fault only.
class ChunkReader {
 public:
  ChunkReader(const uint8_t* data, size_t size, unsigned sizeT)
      : data_(data), size_(size), sizeT_(sizeT), pos_(kVelLuaChunkHeaderSize) {}

  // depth is 0 for the main function and rises by one per nesting level; a function deeper than
  // kVelLuaChunkMaxDepth is refused before any of its bytes are read.
  bool Function(VelLuaFunction& f, int depth) {
    if (depth > kVelLuaChunkMaxDepth) return Fail(VelLuaChunkStatus::TooDeep, "functions nested too deep");
    // The head is two little-endian int32 line numbers followed by three single bytes: parameter
    // count, vararg flag and maximum stack size.
    uint8_t head[11] = {};
    if (!Bytes(head, sizeof head)) return false;
    f.lineDefined = Int32At(head);
    f.lastLineDefined = Int32At(head + 4);
    f.numParams = head[8];
    f.isVararg = head[9];
    f.maxStackSize = head[10];
    // The order of the parts follows the chunk layout; && stops at the first part that fails.
    return Code(f) && Constants(f) && Functions(f, depth) && Upvalues(f) && Debug(f);
  }

  size_t Position() const { return pos_; }
  const VelLuaChunkReadResult& Result() const { return result_; }

 private:
  // The offset is pos_ at the moment of failure, so callers that want to point at the start of a
  // bad field rewind first.
  bool Fail(VelLuaChunkStatus status, const char* what) {
    result_.status = status;
    result_.offset = pos_;
    result_.message = std::string(what) + " at byte " + std::to_string(pos_);
    return false;
  }

  bool Bytes(void* out, size_t n) {
    // Comparing n with the bytes that are left, instead of pos_ + n with size_, cannot overflow.
    if (n > size_ - pos_) return Fail(VelLuaChunkStatus::Truncated, "chunk ends early");
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }

  static int32_t Int32At(const uint8_t* p) {
    // Little-endian: bytes 01 00 00 80 give 0x80000001, which is -2,147,483,647 as int32_t.
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
  }

  bool Int(int32_t& v) {
    uint8_t b[4] = {};
    if (!Bytes(b, 4)) return false;
    v = Int32At(b);
    return true;
  }

  // A count of elements of elementSize bytes each, which must fit in what is left.
  bool Count(size_t& n, size_t elementSize) {
    // Remembered so that a negative count is reported at its own first byte.
    const size_t at = pos_;
    int32_t v = 0;
    if (!Int(v)) return false;
    if (v < 0) {
      pos_ = at;
      return Fail(VelLuaChunkStatus::BadCount, "negative count");
    }
    n = static_cast<size_t>(v);
    // The count must fit what is left: with 10 bytes left and 4-byte elements, at most 2 are
    // allowed, so a huge count fails here before any resize.
    if (n > (size_ - pos_) / elementSize) return Fail(VelLuaChunkStatus::Truncated, "chunk ends early");
    return true;
  }

  bool String(VelLuaChunkString& s) {
    uint8_t b[8] = {};
    // The length field is sizeT_ bytes wide (4 or 8), little-endian; the 8-byte buffer holds
    // either width.
    if (!Bytes(b, sizeT_)) return false;
    uint64_t n = 0;
    for (unsigned i = 0; i < sizeT_; ++i) n |= uint64_t(b[i]) << (8 * i);
    // The length is compared as 64 bits with what is left, so even a length above the size_t range
    // fails here.
    if (n > size_ - pos_) return Fail(VelLuaChunkStatus::Truncated, "string runs past the end");
    s.assign(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return true;
  }

  bool Code(VelLuaFunction& f) {
    size_t n = 0;
    // Count has already proved that n * 4 bytes remain, so the unchecked Bytes calls in the loop
    // cannot run short.
    if (!Count(n, 4)) return false;
    f.code.resize(n);
    for (auto& i : f.code) {
      uint8_t b[4] = {};
      Bytes(b, 4);
      i = static_cast<uint32_t>(Int32At(b));
    }
    return true;
  }

  bool Constants(VelLuaFunction& f) {
    size_t n = 0;
    // Each constant takes at least its type byte, hence element size 1.
    if (!Count(n, 1)) return false;
    f.constants.resize(n);
    for (auto& k : f.constants) {
      if (!Bytes(&k.type, 1)) return false;
      bool ok = true;
      // These are the Lua type tags: 0 nil with no payload, 1 boolean with one byte, 3 number with
      // eight raw bytes, 4 string.
      switch (k.type) {
        case 0: break;
        case 1: ok = Bytes(&k.boolean, 1); break;
        case 3: ok = Bytes(k.number, 8); break;
        case 4: ok = String(k.text); break;
        default:
          // Steps back over the type byte so that the fault's offset points at it.
          --pos_;
          return Fail(VelLuaChunkStatus::BadConstant, "unknown constant type");
      }
      if (!ok) return false;
    }
    return true;
  }

  bool Functions(VelLuaFunction& f, int depth) {
    size_t n = 0;
    // The smallest function takes 11 bytes, seven counts and the source string's length.
    if (!Count(n, 11 + 7 * 4 + sizeT_)) return false;
    f.functions.resize(n);
    for (auto& sub : f.functions)
      if (!Function(sub, depth + 1)) return false;
    return true;
  }

  bool Upvalues(VelLuaFunction& f) {
    size_t n = 0;
    // Each upvalue is two bytes, instack and index, so the reads in the loop are covered by this
    // count.
    if (!Count(n, 2)) return false;
    f.upvalues.resize(n);
    for (auto& u : f.upvalues) {
      Bytes(&u.instack, 1);
      Bytes(&u.index, 1);
    }
    return true;
  }

  bool Debug(VelLuaFunction& f) {
    // The debug part is source, line info, locals, then upvalue names, the order in which
    // ChunkWriter::Debug writes them.
    if (!String(f.source)) return false;
    size_t n = 0;
    if (!Count(n, 4)) return false;
    f.lineInfo.resize(n);
    for (auto& line : f.lineInfo) Int(line);
    // A local needs at least its name length plus two int32 pc values.
    if (!Count(n, sizeT_ + 8)) return false;
    f.locals.resize(n);
    for (auto& local : f.locals)
      if (!String(local.name) || !Int(local.startpc) || !Int(local.endpc)) return false;
    if (!Count(n, sizeT_)) return false;
    f.upvalueNames.resize(n);
    for (auto& name : f.upvalueNames)
      if (!String(name)) return false;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  unsigned sizeT_;
  size_t pos_;
  VelLuaChunkReadResult result_;
};

// Builds a failed result for faults found outside ChunkReader: header faults and trailing bytes.
VelLuaChunkReadResult header_fault(VelLuaChunkStatus status, size_t offset, const char* what) {
  VelLuaChunkReadResult r;
  r.status = status;
  r.offset = offset;
  r.message = std::string(what) + " at byte " + std::to_string(offset);
  return r;
}

// The header's first byte that differs from a little-endian 4-byte-int, 8-byte-double layout.
VelLuaChunkReadResult check_header(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < sizeof kSignature; ++i) {
    if (i >= size) return header_fault(VelLuaChunkStatus::Truncated, i, "chunk ends early");
    if (data[i] != kSignature[i]) return header_fault(VelLuaChunkStatus::NotAChunk, i, "not a Lua 5.2 chunk");
  }
  const uint8_t layout[] = {1, 4, 0, 4, 8, 0};  // byte order, int, size_t (checked apart), ...
  for (size_t i = 0; i < sizeof layout; ++i) {
    const size_t at = sizeof kSignature + i;
    if (at >= size) return header_fault(VelLuaChunkStatus::Truncated, at, "chunk ends early");
    // Offset 8 takes 4 or 8; every other layout byte must equal its entry in layout.
    const bool good = at == kSizeTAt ? (data[at] == 4 || data[at] == 8) : data[at] == layout[i];
    if (!good) return header_fault(VelLuaChunkStatus::UnsupportedLayout, at, "unsupported chunk layout");
  }
  for (size_t i = 0; i < sizeof kTail; ++i) {
    const size_t at = 12 + i;
    if (at >= size) return header_fault(VelLuaChunkStatus::Truncated, at, "chunk ends early");
    if (data[at] != kTail[i]) return header_fault(VelLuaChunkStatus::NotAChunk, at, "not a Lua 5.2 chunk");
  }
  return {};
}

// Writes a function tree in the same order ChunkReader reads it. String is the only step that can
// fail; it then sets fault and returns false.
class ChunkWriter {
 public:
  explicit ChunkWriter(unsigned sizeT) : sizeT_(sizeT) {}

  bool Function(const VelLuaFunction& f) {
    Int(f.lineDefined);
    Int(f.lastLineDefined);
    out_.push_back(f.numParams);
    out_.push_back(f.isVararg);
    out_.push_back(f.maxStackSize);
    // Counts are written as int32 values, the same width the reader takes them in.
    Count(f.code.size());
    for (uint32_t i : f.code) Int(static_cast<int32_t>(i));
    Count(f.constants.size());
    for (const auto& k : f.constants) {
      out_.push_back(k.type);
      if (k.type == 1) out_.push_back(k.boolean);
      if (k.type == 3) out_.insert(out_.end(), k.number, k.number + 8);
      // A string is the only constant that can fail, so only that case is checked.
      if (k.type == 4 && !String(k.text)) return false;
    }
    Count(f.functions.size());
    for (const auto& sub : f.functions)
      if (!Function(sub)) return false;
    Count(f.upvalues.size());
    for (const auto& u : f.upvalues) {
      out_.push_back(u.instack);
      out_.push_back(u.index);
    }
    return Debug(f);
  }

  // Exposes the buffer so that VelWriteLuaChunk can put the header in before Function appends the
  // main function.
  std::vector<uint8_t>& Bytes() { return out_; }
  // Empty unless String has refused a string; VelWriteLuaChunk copies it into its result.
  std::string fault;

 private:
  bool Debug(const VelLuaFunction& f) {
    if (!String(f.source)) return false;
    Count(f.lineInfo.size());
    for (int32_t line : f.lineInfo) Int(line);
    Count(f.locals.size());
    for (const auto& local : f.locals) {
      if (!String(local.name)) return false;
      Int(local.startpc);
      Int(local.endpc);
    }
    Count(f.upvalueNames.size());
    for (const auto& name : f.upvalueNames)
      if (!String(name)) return false;
    return true;
  }

  // Four bytes, least significant first, the layout Int32At reads back.
  void Int(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }

  void Count(size_t n) { Int(static_cast<int32_t>(n)); }

  bool String(const VelLuaChunkString& s) {
    const uint64_t n = s.size();
    // With a 4-byte size_t, lengths above 0xffffffff cannot be written and fail here; with 8 bytes
    // every length fits.
    if (sizeT_ == 4 && n > 0xffffffffu) {
      fault = "a string of " + std::to_string(n) + " bytes does not fit a 4-byte size_t";
      return false;
    }
    // The length is written sizeT_ bytes wide and little-endian, then the string's bytes
    // unchanged.
    for (unsigned i = 0; i < sizeT_; ++i) out_.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out_.insert(out_.end(), s.begin(), s.end());
    return true;
  }

  unsigned sizeT_;
  std::vector<uint8_t> out_;
};

}  // namespace

VelLuaChunkReadResult VelReadLuaChunk(const uint8_t* data, size_t size, VelLuaChunk& chunk) {
  VelLuaChunkReadResult header = check_header(data, size);
  if (!header.ok()) return header;
  // The size_t width is copied from the header, which check_header has limited to 4 or 8, before
  // the reader that depends on it is built.
  chunk.sizeT = data[kSizeTAt];
  // main is reset first, so a failed read leaves only what had been read before the fault.
  chunk.main = VelLuaFunction{};
  ChunkReader reader(data, size, chunk.sizeT);
  if (!reader.Function(chunk.main, 0)) return reader.Result();
  // The main function must end exactly at the end of the data; any extra bytes are a fault at the
  // position where the reading stopped.
  if (reader.Position() != size)
    return header_fault(VelLuaChunkStatus::TrailingBytes, reader.Position(), "bytes after the main function");
  return {};
}

VelLuaChunkWriteResult VelWriteLuaChunk(const VelLuaFunction& main, unsigned sizeT) {
  VelLuaChunkWriteResult result;
  // Only 4 and 8 are accepted, the same widths check_header allows, so everything this writes can
  // be read back.
  if (sizeT != 4 && sizeT != 8) {
    result.message = "size_t must be 4 or 8 bytes, not " + std::to_string(sizeT);
    return result;
  }
  ChunkWriter writer(sizeT);
  std::vector<uint8_t>& out = writer.Bytes();
  out.insert(out.end(), kSignature, kSignature + sizeof kSignature);
  // The same six layout bytes check_header expects, with the chosen size_t width in the third
  // place.
  const uint8_t layout[] = {1, 4, static_cast<uint8_t>(sizeT), 4, 8, 0};
  out.insert(out.end(), layout, layout + sizeof layout);
  out.insert(out.end(), kTail, kTail + sizeof kTail);
  if (!writer.Function(main)) {
    result.message = writer.fault;
    return result;
  }
  result.ok = true;
  result.bytes = std::move(out);
  return result;
}

// Builds a main function that runs each part in turn: for every part a CLOSURE of function i into
// register 0 and a CALL with no arguments and no results, then one RETURN. Two parts give five
// instructions.
VelLuaFunction VelJoinLuaFunctions(std::vector<VelLuaFunction> parts) {
  VelLuaFunction main;
  main.isVararg = 1;
  main.maxStackSize = 2;
  // instack = 1 with index 0 marks the upvalue as coming from outside the main function.
  main.upvalues.push_back(VelLuaUpvalue{1, 0});  // the loader sets it to the globals
  // The 5 counts a trailing zero byte, as Lua 5.2 chunks include it in a string's length;
  // "=(joined)" below is 9 characters plus that byte, hence 10.
  main.upvalueNames.push_back(std::string("_ENV", 5));
  main.source = std::string("=(joined)", 10);
  for (size_t i = 0; i < parts.size(); ++i) {
    main.code.push_back(make_abx(kOpClosure, 0, static_cast<uint32_t>(i)));
    main.code.push_back(make_abc(kOpCall, 0, 1, 1));
  }
  main.code.push_back(make_abc(kOpReturn, 0, 1, 0));
  // One line number per instruction, all 0, so the debug line info has the same length as code.
  main.lineInfo.assign(main.code.size(), 0);
  for (auto& part : parts) {
    // A chunk's own _ENV is the loader's upvalue; inside the join it is the main function's.
    if (!part.upvalues.empty()) part.upvalues[0] = VelLuaUpvalue{0, 0};
    main.functions.push_back(std::move(part));
  }
  return main;
}
