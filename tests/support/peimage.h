// peimage.h - a minimal PE image for payload tests: "MZ", e_lfanew, "PE\0\0", then CALL rel32
// instructions the x86 filter converts; the packer files it as a program.
#pragma once
#include <string>

inline std::string VelTestPeImage(size_t size) {
  std::string s(size, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  s[0x3C] = static_cast<char>(0x80);
  s.replace(0x80, 4, std::string("PE\0\0", 4));
  for (size_t at = 0x100; at + 5 < s.size(); at += 9) s.replace(at, 5, std::string("\xE8\x10\x00\x00\x00", 5));
  return s;
}
