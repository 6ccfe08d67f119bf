// cmdline_fuzz.cpp - the host's command-line reading ("/Key value" pairs) on any text, and the
// number of the listener key.
#include <cstddef>
#include <cstdint>

#include "commandline.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const VelString line = Utf16FromBytes<VelChar>(in.Rest());
  const CommandLineArgs args = ParseCommandLineArgs(line);
  CommandLineNumber(args, VEL_TEXT("InstallListenWnd"));
  for (const auto& pair : args) CommandLineNumber(args, pair.first);
  return 0;
}
