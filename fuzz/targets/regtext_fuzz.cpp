// regtext_fuzz.cpp - the registry functions' text conversions: REG_BINARY hexadecimal text to
// bytes, and stored string bytes to text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzinput.h"
#include "velregtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  if (in.Byte() % 2 == 0) {
    const VelString text = Utf16FromBytes<VelChar>(in.Rest());
    // (n + 1) / 2 bytes for n units, whatever the units are.
    if (VelRegBinaryFromText(text).size() != (text.size() + 1) / 2) std::abort();
  } else {
    const std::string bytes = in.Rest();
    const VelString text = VelRegTextFromBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (text.size() > bytes.size() / 2 || text.find(VelChar(0)) != VelString::npos) std::abort();
  }
  return 0;
}
