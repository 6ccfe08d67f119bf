// velpackmain.cpp - the packer's entry: arguments as UTF-8, then one run.
#include <cstdio>
#include <string>
#include <vector>

#include "velpackconsole.h"
#include "velpackjob.h"
#include "velpacknew.h"
#include "velpackcommand.h"
#include "velpackplatform.h"

#if defined(_WIN32)
#include "velstring.h"
#endif

#ifndef VEL_PACK_VERSION
// The version printed when the build defines none.
#define VEL_PACK_VERSION "0"
#endif

namespace {

int Run(const std::vector<std::string>& args) {
  // Set first, so every message below, usage included, prints UTF-8 correctly.
  VelPackUseUtf8Console();
  VelPackCommand options;
  const VelPackCommandResult parsed = VelParsePackCommand(args, options);
  if (!parsed.ok) {
    // A parse fault prints its message and then the usage text to stderr.
    std::fprintf(stderr, "velpack: %s\n\n%s", parsed.message.c_str(), kVelPackUsage);
    return kVelPackUsageError;
  }
  // Help and version are answered without touching any project, and a new project is made instead
  // of packing.
  if (options.help) {
    std::fputs(kVelPackUsage, stdout);
    return kVelPackOk;
  }
  if (options.version) {
    std::puts("velpack " VEL_PACK_VERSION);
    return kVelPackOk;
  }
  CVelPackConsole console(options.verbosity, VelPackIsTerminal(stdout));
  if (!options.newProject.empty()) return VelPackNew(options.newProject, console);
  return VelPackRun(options, console);
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // The wide arguments are turned into UTF-8 from index 1, skipping the program name as main does
  // below.
  for (int i = 1; i < argc; ++i) args.push_back(VelWideToUtf8(argv[i]));
  return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
