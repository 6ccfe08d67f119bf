// qrdump.cpp - prints the encoder's matrix for argv[1] as qrencode's ASCII output does ("##" dark).
#include <cstdio>

#include "velqrcode.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CVelQrCode code = VelQrEncode(argv[1], VelQrLevel::M);
  if (!code) {
    std::puts("too long");
    return 1;
  }
  for (int y = 0; y < code.side; ++y) {
    for (int x = 0; x < code.side; ++x) std::fputs(code.Dark(x, y) ? "##" : "  ", stdout);
    std::putchar('\n');
  }
  return 0;
}
