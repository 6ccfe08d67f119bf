// fuzzinput.h - a fuzzer's bytes as the parsers' inputs: choices, pieces and UTF-16 text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Bytes read front to back; past the end every read gives zero or nothing.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Left() const { return size_ - at_; }
  const uint8_t* Here() const { return data_ + at_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Up to the next separator byte (which is stepped over), or the rest.
  std::string Piece(uint8_t separator) {
    size_t end = at_;
    while (end < size_ && data_[end] != separator) ++end;
    std::string piece(reinterpret_cast<const char*>(data_ + at_), end - at_);
    at_ = end < size_ ? end + 1 : end;
    return piece;
  }
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
    at_ = size_;
    return rest;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Bytes as UTF-16 units, leniently: UTF-8 sequences give their units (three-byte ones any unit,
// surrogates and NUL included; four-byte ones a surrogate pair), every other byte the unit of the
// same value. ASCII dictionaries work, and every unit can still be reached.
template <class Char>
std::basic_string<Char> Utf16FromBytes(const std::string& bytes) {
  std::basic_string<Char> text;
  const size_t n = bytes.size();
  auto cont = [&](size_t i) { return i < n && (static_cast<uint8_t>(bytes[i]) & 0xC0) == 0x80; };
  auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
  for (size_t i = 0; i < n;) {
    const uint32_t b = at(i);
    if (b >= 0xC0 && b < 0xE0 && cont(i + 1)) {
      text.push_back(static_cast<Char>((b & 0x1F) << 6 | (at(i + 1) & 0x3F)));
      i += 2;
    } else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
      text.push_back(static_cast<Char>((b & 0x0F) << 12 | (at(i + 1) & 0x3F) << 6 | (at(i + 2) & 0x3F)));
      i += 3;
    } else if (b >= 0xF0 && b < 0xF8 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      const uint32_t cp = ((b & 0x07) << 18 | (at(i + 1) & 0x3F) << 12 | (at(i + 2) & 0x3F) << 6 | (at(i + 3) & 0x3F)) %
                              0x100000 + 0x10000;
      text.push_back(static_cast<Char>(0xD800 + ((cp - 0x10000) >> 10)));
      text.push_back(static_cast<Char>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      i += 4;
    } else {
      text.push_back(static_cast<Char>(b));
      ++i;
    }
  }
  return text;
}
