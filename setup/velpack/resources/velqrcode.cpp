// velqrcode.cpp - the QR encoder: data bits, Reed-Solomon blocks, function patterns, masking.
#include "velqrcode.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Per level (L, M, Q, H) and version (index 1..40): error correction codewords per block, blocks.
const int8_t kEccPerBlock[4][41] = {
    {0, 7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28, 28, 28, 30, 30, 26, 28, 30,
     30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {0, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26, 26, 28, 28, 28, 28, 28, 28,
     28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {0, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30, 28, 30, 30, 30, 30, 28, 30,
     30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {0, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28, 30, 24, 30, 30, 30, 30, 30,
     30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
const int8_t kBlocks[4][41] = {
    {0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8, 8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18,
     19, 19, 20, 21, 22, 24, 25},
    {0, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16, 17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31,
     33, 35, 37, 38, 40, 43, 45, 47, 49},
    {0, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20, 23, 23, 25, 27, 29, 34, 34, 35, 38, 40,
     43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {0, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25, 25, 34, 30, 32, 35, 37, 40, 42, 45, 48,
     51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};
// The two format bits of each level, in the order of VelQrLevel.
const int kLevelBits[4] = {1, 0, 3, 2};

// Version 1 is 21 modules a side and version 40 is 177.
int Side(int version) { return version * 4 + 17; }

// Modules left for data and error correction once the function patterns are placed.
int RawDataModules(int version) {
  // For version 1 this gives (16 + 128) * 1 + 64 = 208 of the 441 modules. From version 2 the
  // alignment patterns are taken off too, and from version 7 the two 18-module version blocks.
  int n = (16 * version + 128) * version + 64;
  if (version >= 2) {
    int align = version / 7 + 2;
    n -= (25 * align - 10) * align - 55;
    if (version >= 7) n -= 36;
  }
  return n;
}

int DataCodewords(int version, int level) {
  // Total codewords minus the error correction of all blocks. VelQrEncode uses this as the
  // capacity when it picks a version.
  return RawDataModules(version) / 8 - kEccPerBlock[level][version] * kBlocks[level][version];
}

// Centre coordinates of the alignment patterns: 6, then evenly spaced (even steps) up to side - 7.
std::vector<int> AlignmentCentres(int version) {
  if (version == 1) return {};
  // For version 7, count is 3, last is 38 and step is (38 - 6 + 1) / 2 = 16, giving centres 6, 22
  // and 38. An odd step is raised by one, and version 32 takes a step of 26 instead of the
  // formula.
  int count = version / 7 + 2;
  int last = Side(version) - 7;
  int step = version == 32 ? 26 : (last - 6 + count - 2) / (count - 1);
  if (step % 2) ++step;
  std::vector<int> centres(static_cast<size_t>(count));
  centres[0] = 6;
  for (int i = count - 1, at = last; i >= 1; --i, at -= step) centres[size_t(i)] = at;
  return centres;
}

// GF(256) with the polynomial x^8 + x^4 + x^3 + x^2 + 1.
uint8_t GfMultiply(uint8_t a, uint8_t b) {
  // Shift-and-add from the high bit of b. Whenever bit 7 of r is set before a shift, XOR with
  // 0x11D brings r back below 256.
  unsigned r = 0;
  for (int i = 7; i >= 0; --i) {
    r = (r << 1) ^ ((r >> 7) * 0x11D);
    r ^= ((b >> i) & 1u) * a;
  }
  return uint8_t(r);
}

// The generator polynomial of the given degree (leading 1 left out), highest power first.
std::vector<uint8_t> RsGenerator(int degree) {
  // Starts from the polynomial 1 and multiplies it by (x - root) for root = 1, 2, 4, ..., degree
  // times. g holds the coefficients below the leading one.
  std::vector<uint8_t> g(size_t(degree), 0);
  g[size_t(degree) - 1] = 1;
  uint8_t root = 1;
  for (int i = 0; i < degree; ++i) {
    for (size_t j = 0; j < g.size(); ++j) {
      g[j] = GfMultiply(g[j], root);
      if (j + 1 < g.size()) g[j] ^= g[j + 1];
    }
    root = GfMultiply(root, 2);
  }
  return g;
}

std::vector<uint8_t> RsRemainder(const std::vector<uint8_t>& data, const std::vector<uint8_t>& generator) {
  // Polynomial division run as a shift register. Each data byte XOR the leading remainder
  // coefficient gives the factor; the remainder then shifts one place and gets factor times the
  // generator XORed in. The result has generator.size() bytes, the block's error correction.
  std::vector<uint8_t> r(generator.size(), 0);
  for (uint8_t b : data) {
    uint8_t factor = uint8_t(b ^ r[0]);
    r.erase(r.begin());
    r.push_back(0);
    for (size_t i = 0; i < r.size(); ++i) r[i] ^= GfMultiply(generator[i], factor);
  }
  return r;
}

class CBitBuffer {
 public:
  void Append(uint32_t value, int count) {
    // Bits go in most significant first, so Append(4, 4) adds 0, 1, 0, 0.
    for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1u) != 0);
  }
  size_t Size() const { return bits_.size(); }
  std::vector<uint8_t> Bytes() const {
    // Bits past the last whole byte are dropped. DataCodewordsOf pads to a byte boundary first, so
    // it loses none.
    std::vector<uint8_t> out(bits_.size() / 8, 0);
    for (size_t i = 0; i < out.size() * 8; ++i) out[i / 8] |= uint8_t(bits_[i] << (7 - i % 8));
    return out;
  }

 private:
  std::vector<bool> bits_;
};

// Mode, count, bytes, terminator and padding: exactly the version's data codewords.
std::vector<uint8_t> DataCodewordsOf(const std::string& text, int version, int level) {
  // Capacity in bits. VelQrEncode chose the version so that mode, count and data fit, so capacity
  // - bits.Size() below is never negative.
  size_t capacity = size_t(DataCodewords(version, level)) * 8;
  CBitBuffer bits;
  // Mode indicator 4 selects byte mode. The count field is 8 bits up to version 9 and 16 bits
  // above.
  bits.Append(4, 4);
  bits.Append(uint32_t(text.size()), version <= 9 ? 8 : 16);
  for (unsigned char c : text) bits.Append(c, 8);
  // Up to four zero terminator bits, fewer when the data nearly fills the capacity. Zeros then
  // follow up to the next byte.
  bits.Append(0, int(std::min<size_t>(4, capacity - bits.Size())));
  bits.Append(0, int((8 - bits.Size() % 8) % 8));
  // Pad bytes alternate 0xEC, 0x11, 0xEC, ..., because XOR with both values swaps one for the
  // other.
  for (uint32_t pad = 0xEC; bits.Size() < capacity; pad ^= 0xEC ^ 0x11) bits.Append(pad, 8);
  return bits.Bytes();
}

// Data split into blocks (the short ones first), each given its error correction, interleaved.
std::vector<uint8_t> Interleaved(const std::vector<uint8_t>& data, int version, int level) {
  int blocks = kBlocks[level][version];
  int ecc = kEccPerBlock[level][version];
  int total = RawDataModules(version) / 8;
  // For example, 134 codewords in 4 blocks with 18 error correction codewords each: 134 % 4 = 2,
  // so 2 short blocks of 134 / 4 - 18 = 15 data bytes come first, then 2 of 16, 62 in all.
  int shortBlocks = blocks - total % blocks;
  int shortData = total / blocks - ecc;
  std::vector<uint8_t> generator = RsGenerator(ecc);
  std::vector<std::vector<uint8_t>> dataBlocks, eccBlocks;
  size_t at = 0;
  for (int i = 0; i < blocks; ++i) {
    size_t length = size_t(shortData + (i < shortBlocks ? 0 : 1));
    dataBlocks.emplace_back(data.begin() + long(at), data.begin() + long(at + length));
    at += length;
    eccBlocks.push_back(RsRemainder(dataBlocks.back(), generator));
  }
  std::vector<uint8_t> out;
  // Data bytes are taken column by column across the blocks. The long blocks' extra byte appears
  // only at i == shortData, where the short blocks are skipped. Error correction follows,
  // interleaved the same way.
  for (int i = 0; i <= shortData; ++i)
    for (const std::vector<uint8_t>& b : dataBlocks)
      if (size_t(i) < b.size()) out.push_back(b[size_t(i)]);
  for (int i = 0; i < ecc; ++i)
    for (const std::vector<uint8_t>& b : eccBlocks) out.push_back(b[size_t(i)]);
  return out;
}

// The remainder of value * 2^degree(generator) divided by the generator (BCH codes).
uint32_t BchCode(uint32_t value, uint32_t generator, int genDegree) {
  // Long division over GF(2) by the generator's bit pattern. The result is value followed by the
  // genDegree-bit remainder, so 5 format bits become 15.
  uint32_t r = value << genDegree;
  for (int i = 31; i >= genDegree; --i)
    if ((r >> i) & 1u) r ^= generator << (i - genDegree);
  return (value << genDegree) | r;
}

// A symbol under construction. dark_ holds the module colours, and function_ marks the modules
// that PlaceCodewords and ApplyMask must leave alone. DrawFunctionPatterns must run before
// PlaceCodewords, and the format is drawn again after each mask.
class CSymbol {
 public:
  explicit CSymbol(int version) : version_(version), side_(Side(version)),
      dark_(size_t(side_) * size_t(side_), false), function_(dark_.size(), false) {}

  void DrawFunctionPatterns() {
    // Timing patterns along row 6 and column 6 come first. The finders drawn afterwards overwrite
    // the parts near the corners.
    for (int i = 0; i < side_; ++i) {
      SetFunction(6, i, i % 2 == 0);
      SetFunction(i, 6, i % 2 == 0);
    }
    // Finders are centred three modules in from three corners. Their light border would reach
    // outside the symbol and is clipped by DrawFinder's bounds check.
    DrawFinder(3, 3);
    DrawFinder(side_ - 4, 3);
    DrawFinder(3, side_ - 4);
    std::vector<int> centres = AlignmentCentres(version_);
    for (size_t i = 0; i < centres.size(); ++i)
      for (size_t j = 0; j < centres.size(); ++j) {
        // Alignment positions at the top-left, top-right and bottom-left corners would overlap a
        // finder, so they are left out.
        bool nearFinder = (i == 0 && j == 0) || (i == 0 && j + 1 == centres.size()) ||
                          (i + 1 == centres.size() && j == 0);
        if (!nearFinder) DrawAlignment(centres[i], centres[j]);
      }
    DrawFormat(0, 0);  // reserves the area; drawn again once the mask is known
    DrawVersion();
  }

  // The codewords in the two-column zigzag from the bottom right, skipping the timing column.
  void PlaceCodewords(const std::vector<uint8_t>& codewords) {
    size_t bit = 0;
    for (int right = side_ - 1; right >= 1; right -= 2) {
      // Column 6 holds the vertical timing pattern, so this pair becomes columns 5 and 4, and the
      // later pairs become 3, 2 and 1, 0.
      if (right == 6) right = 5;
      // Direction alternates from pair to pair. On a side of 21, the first pair (right 20) goes
      // upward and the next (right 18) downward.
      bool upward = ((right + 1) & 2) == 0;
      for (int v = 0; v < side_; ++v) {
        int y = upward ? side_ - 1 - v : v;
        for (int dx = 0; dx < 2; ++dx) {
          int x = right - dx;
          if (function_[Index(x, y)]) continue;
          // Modules left after the last codeword bit stay light.
          if (bit < codewords.size() * 8) dark_[Index(x, y)] = ((codewords[bit / 8] >> (7 - bit % 8)) & 1) != 0;
          ++bit;
        }
      }
    }
  }

  void ApplyMask(int mask) {
    for (int y = 0; y < side_; ++y)
      for (int x = 0; x < side_; ++x)
        if (!function_[Index(x, y)] && MaskBit(mask, x, y)) dark_[Index(x, y)] = !dark_[Index(x, y)];
  }

  // Level bits and mask, BCH(15,5) with its fixed pattern, in both copies; the dark module.
  void DrawFormat(int levelBits, int mask) {
    // Two level bits and three mask bits get a ten-bit BCH remainder, and all 15 bits are then
    // XORed with a fixed pattern.
    uint32_t bits = BchCode(uint32_t(levelBits << 3 | mask), 0x537, 10) ^ 0x5412;
    auto bit = [bits](int i) { return ((bits >> i) & 1u) != 0; };
    // The first copy sits around the top-left finder and skips the timing modules in row and
    // column 6; bit 0 is at the top.
    for (int i = 0; i <= 5; ++i) SetFunction(8, i, bit(i));
    SetFunction(8, 7, bit(6));
    SetFunction(8, 8, bit(7));
    SetFunction(7, 8, bit(8));
    for (int i = 9; i < 15; ++i) SetFunction(14 - i, 8, bit(i));
    // The second copy puts bits 0..7 along row 8 from the right edge and bits 8..14 down column 8
    // at the bottom left.
    for (int i = 0; i < 8; ++i) SetFunction(side_ - 1 - i, 8, bit(i));
    for (int i = 8; i < 15; ++i) SetFunction(8, side_ - 15 + i, bit(i));
    // This module is dark in every symbol, whatever the level and mask.
    SetFunction(8, side_ - 8, true);
  }

  // The standard's four penalty rules; the area around the symbol counts as light.
  long Penalty() const {
    long score = 0;
    for (int line = 0; line < side_; ++line) {
      score += LinePenalty(line, true);
      score += LinePenalty(line, false);
    }
    long dark = 0;
    for (int y = 0; y < side_; ++y)
      for (int x = 0; x < side_; ++x) {
        dark += Dark(x, y);
        if (x + 1 < side_ && y + 1 < side_) {
          bool c = Dark(x, y);
          // Rule 2: each 2x2 block of one colour adds 3, with overlapping blocks counted
          // separately.
          if (c == Dark(x + 1, y) && c == Dark(x, y + 1) && c == Dark(x + 1, y + 1)) score += 3;
        }
      }
    long total = long(side_) * side_;
    // Rule 4 adds 10 points for each full 5 percent away from half dark, using integer division.
    // For example, 250 dark modules of 441 give 56 percent, and (56 - 50) / 5 * 10 = 10.
    score += std::labs(dark * 100 / total - 50) / 5 * 10;
    return score;
  }

  bool Dark(int x, int y) const { return dark_[Index(x, y)]; }
  const std::vector<bool>& Modules() const { return dark_; }

 private:
  size_t Index(int x, int y) const { return size_t(y) * size_t(side_) + size_t(x); }
  void SetFunction(int x, int y, bool dark) {
    dark_[Index(x, y)] = dark;
    function_[Index(x, y)] = true;
  }

  void DrawFinder(int cx, int cy) {
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        int x = cx + dx, y = cy + dy;
        if (x < 0 || y < 0 || x >= side_ || y >= side_) continue;
        // Rings are measured by the larger of |dx| and |dy|. Rings 0, 1 and 3 are dark and rings 2
        // and 4 are light, giving the 7x7 finder inside a light border.
        int ring = std::max(std::abs(dx), std::abs(dy));
        SetFunction(x, y, ring != 2 && ring != 4);
      }
  }

  void DrawAlignment(int cx, int cy) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) SetFunction(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
  }

  // Versions 7 and up: six version bits and their BCH(18,6) code, in both corners.
  void DrawVersion() {
    if (version_ < 7) return;
    // Six version bits plus their 12-bit BCH remainder make 18 bits. They are laid out 3 wide and
    // 6 tall near the top right, and mirrored 6 wide and 3 tall near the bottom left.
    uint32_t bits = BchCode(uint32_t(version_), 0x1F25, 12);
    for (int i = 0; i < 18; ++i) {
      bool dark = ((bits >> i) & 1u) != 0;
      int a = side_ - 11 + i % 3, b = i / 3;
      SetFunction(a, b, dark);
      SetFunction(b, a, dark);
    }
  }

  static bool MaskBit(int mask, int x, int y) {
    switch (mask) {
      // A set mask bit flips the module; the mask number is what DrawFormat encodes.
      case 0: return (x + y) % 2 == 0;
      case 1: return y % 2 == 0;
      case 2: return x % 3 == 0;
      case 3: return (x + y) % 3 == 0;
      case 4: return (x / 3 + y / 2) % 2 == 0;
      case 5: return x * y % 2 + x * y % 3 == 0;
      case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
      default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }
  }

  // Rule 1 (runs of five or more) and rule 3 (dark 1:1:3:1:1 with four light on one side) for a
  // row (horizontal) or a column.
  long LinePenalty(int line, bool horizontal) const {
    std::vector<int> runs;  // alternating lengths, starting with a light run (maybe empty)
    bool colour = false;
    int length = 0;
    for (int i = 0; i < side_; ++i) {
      bool d = horizontal ? Dark(i, line) : Dark(line, i);
      if (d == colour) {
        ++length;
      } else {
        runs.push_back(length);
        colour = d;
        length = 1;
      }
    }
    runs.push_back(length);
    // Ending on dark adds an empty light run, so runs always has odd length, with light runs at
    // even indexes.
    if (colour) runs.push_back(0);
    long score = 0;
    // Rule 1: a run of five adds 3, and each module beyond five adds 1 more, for light and dark
    // runs alike.
    for (int r : runs)
      if (r >= 5) score += 3 + (r - 5);
    // Light runs sit at even indexes; the outer light runs stretch into the quiet zone.
    const int outside = 1 << 20;
    for (size_t i = 1; i + 4 < runs.size(); i += 2) {
      int n = runs[i];
      // Looks for a dark run n, light n, dark 3n, light n, dark n, a 1:1:3:1:1 pattern starting at
      // odd index i.
      if (runs[i + 1] != n || runs[i + 2] != 3 * n || runs[i + 3] != n || runs[i + 4] != n) continue;
      int before = i == 1 ? runs[0] + outside : runs[i - 1];
      int after = i + 5 == runs.size() - 1 ? runs[i + 5] + outside : runs[i + 5];
      // Scores 40 when the light run on either side is at least 4n. The edge runs get outside
      // added, so the quiet zone always counts as long enough.
      if (before >= 4 * n || after >= 4 * n) score += 40;
    }
    return score;
  }

  int version_;
  int side_;
  std::vector<bool> dark_;
  std::vector<bool> function_;
};

}  // namespace

CVelQrCode VelQrEncode(const std::string& bytes, VelQrLevel level) {
  CVelQrCode result;
  int l = int(level);
  int version = 1;
  // The first version whose data codewords hold the 4-bit mode, the count field and the bytes.
  // Terminator and padding only fill what remains.
  for (; version <= 40; ++version) {
    size_t needed = 4 + (version <= 9 ? 8 : 16) + bytes.size() * 8;
    if (needed <= size_t(DataCodewords(version, l)) * 8) break;
  }
  if (version > 40) {
    result.status = VelQrStatus::TooLong;
    return result;
  }
  CSymbol base(version);
  base.DrawFunctionPatterns();
  base.PlaceCodewords(Interleaved(DataCodewordsOf(bytes, version, l), version, l));
  long best = -1;
  for (int mask = 0; mask < 8; ++mask) {
    // Each mask starts from a copy of the unmasked symbol. The strict comparison keeps the lowest
    // mask number when penalties are equal.
    CSymbol candidate = base;
    candidate.ApplyMask(mask);
    candidate.DrawFormat(kLevelBits[l], mask);
    long penalty = candidate.Penalty();
    if (best < 0 || penalty < best) {
      best = penalty;
      result.mask = mask;
      result.modules = candidate.Modules();
    }
  }
  result.version = version;
  result.side = Side(version);
  return result;
}
