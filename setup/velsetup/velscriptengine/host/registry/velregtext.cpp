// velregtext.cpp - hexadecimal text to REG_BINARY bytes, stored string bytes to text.
#include "velregtext.h"

// Returns the value 0 to 15 of one hexadecimal unit, or -1 for any other unit.
static int hex_digit(VelChar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<unsigned char> VelRegBinaryFromText(VelStringView text) {
  // One byte per two units, rounded up: "abc" gives 2 bytes, 0xAB and a lone 0x0C.
  std::vector<unsigned char> bytes((text.size() + 1) / 2);
  unsigned char previous = 0;
  for (size_t k = 0; k < bytes.size(); ++k) {
    const size_t at = 2 * k;
    int value = hex_digit(text[at]);
    if (value < 0) {
      // A non-digit at an even position repeats the byte before it, so "zz" gives 0 and "12zz"
      // gives 0x12 0x12; the unit after it is never read.
      value = previous;
    } else if (at + 1 < text.size() && hex_digit(text[at + 1]) >= 0) {
      value = value * 16 + hex_digit(text[at + 1]);
    }
    bytes[k] = previous = static_cast<unsigned char>(value);
  }
  return bytes;
}

VelString VelRegTextFromBytes(const unsigned char* bytes, size_t size) {
  VelString text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    // Two bytes make one UTF-16 unit, low byte first.
    const VelChar unit = static_cast<VelChar>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}
