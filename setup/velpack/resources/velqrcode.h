// velqrcode.h - a QR code encoder (byte mode, versions 1..40): text -> the module matrix.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class VelQrLevel { L, M, Q, H };

enum class VelQrStatus {
  Ok,
  TooLong,  // the bytes do not fit version 40 at the level asked
};

// The symbol without its quiet zone: side x side modules, row by row, true = dark.
struct CVelQrCode {
  VelQrStatus status = VelQrStatus::Ok;
  int version = 0;
  int mask = 0;
  int side = 0;
  std::vector<bool> modules;
  bool Dark(int x, int y) const { return modules[size_t(y) * size_t(side) + size_t(x)]; }
  explicit operator bool() const { return status == VelQrStatus::Ok; }
};

// The smallest version that holds the bytes in byte mode, with the mask of the lowest penalty.
CVelQrCode VelQrEncode(const std::string& bytes, VelQrLevel level = VelQrLevel::M);
