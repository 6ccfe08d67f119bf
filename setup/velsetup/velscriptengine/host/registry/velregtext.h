// velregtext.h - the registry functions' text conversions: REG_BINARY data given as hexadecimal
// text, and a string value's stored bytes read back as text. Pure code.
#pragma once
#include <cstddef>
#include <vector>

#include "velchar.h"

// Hexadecimal pairs to bytes: byte k from units 2k and 2k+1, a lone last digit is a byte of its
// own, and a position without a digit repeats the byte before it (0 for the first).
std::vector<unsigned char> VelRegBinaryFromText(VelStringView text);

// A string value's stored bytes (UTF-16 units, low byte first) as text up to the first zero unit;
// a trailing odd byte is no unit.
VelString VelRegTextFromBytes(const unsigned char* bytes, size_t size);
