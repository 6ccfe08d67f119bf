// velutf8.h - UTF-8 text to UTF-16, the one decoder of the packer's pure parts (names in the 7z
// header, version strings, skin documents). Pure code.
#pragma once
#include <string>

// False on a malformed or overlong sequence, a surrogate or a value past U+10FFFF.
bool VelUtf8ToUtf16(const std::string& utf8, std::u16string& out);
