// velfoldercoders.h - the coders of a 7z folder as byte sources that decode a little at a time,
// over the LZMA SDK's incremental decoders. Pure code (no Win32).
#pragma once
#include <7z.h>

#include <memory>

#include "velbytesource.h"

using VelSourcePtr = std::unique_ptr<IVelByteSource>;

// Method ids of the coders a folder may use.
constexpr UInt32 kVelCopy = 0;
constexpr UInt32 kVelDelta = 3;
constexpr UInt32 kVelArm64 = 0xA;
constexpr UInt32 kVelRiscv = 0xB;
constexpr UInt32 kVelLzma2 = 0x21;
constexpr UInt32 kVelPpmd = 0x30401;
constexpr UInt32 kVelLzma = 0x30101;
constexpr UInt32 kVelBcj = 0x3030103;
constexpr UInt32 kVelBcj2 = 0x303011B;
constexpr UInt32 kVelPpc = 0x3030205;
constexpr UInt32 kVelIa64 = 0x3030401;
constexpr UInt32 kVelArm = 0x3030501;
constexpr UInt32 kVelArmt = 0x3030701;
constexpr UInt32 kVelSparc = 0x3030805;

bool VelIsMainMethod(UInt32 method);  // a coder that reads packed bytes: copy, LZMA, LZMA2, PPMd
bool VelIsFilterMethod(UInt32 method);  // a converter over another coder's output

// A main coder reading inSize packed bytes from input and giving exactly outSize bytes. Memory:
// the coder's model and at most min(dictionary, outSize) of window.
SRes VelMakeMainCoder(UInt32 method, const Byte* props, unsigned propsSize, VelSourcePtr input, UInt64 inSize,
                      UInt64 outSize, VelSourcePtr* out);
// A filter over the whole output of input.
SRes VelMakeFilter(UInt32 method, const Byte* props, unsigned propsSize, VelSourcePtr input, VelSourcePtr* out);
// BCJ2 over its four inputs (main, call, jump, range coder), giving outSize bytes.
VelSourcePtr VelMakeBcj2(VelSourcePtr main, VelSourcePtr call, VelSourcePtr jump, VelSourcePtr rc, UInt64 outSize);
