// cmdline_fuzz.cpp - the host's one command-line reader on any text: the "/Key value" pairs with
// the listener key's number, and the same text as arguments (one a line) read for the switches
// and turned into the scripts' globals.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "commandline.h"
#include "fuzzinput.h"
#include "velscriptcontract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const VelString line = Utf16FromBytes<VelChar>(in.Rest());
  const CommandLineArgs args = ParseCommandLineArgs(line);
  CommandLineNumber(args, kVelKeyListenerWindow);
  CommandLineAsksSilence(args);
  for (const auto& pair : args) CommandLineNumber(args, pair.first);

  std::vector<VelString> arguments;
  size_t start = 0;
  for (size_t end = line.find('\n'); ; end = line.find('\n', start)) {
    arguments.push_back(line.substr(start, end == VelString::npos ? VelString::npos : end - start));
    if (end == VelString::npos) break;
    start = end + 1;
  }
  SwitchGlobals(ReadCommandLineSwitches(arguments));
  return 0;
}
