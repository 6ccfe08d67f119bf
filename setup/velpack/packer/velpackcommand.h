// velpackcommand.h - the packer's command line: what it asks for, and its pure reader.
#pragma once
#include <string>
#include <vector>

#include "velproject.h"

enum class VelPackVerbosity { kQuiet, kNormal, kVerbose };

// The packer's exit codes.
enum VelPackExit {
  kVelPackOk = 0,
  kVelPackBadInput = 1,   // the project or something it names is wrong: nothing was written
  kVelPackUsageError = 2,   // the command line is wrong
  kVelPackWriteFailed = 3,  // an output could not be written or signed: none was left half-written
};

struct VelPackCommand {
  std::string project;                          // the project file, or a folder holding velpack.ini
  std::vector<VelProjectOverride> overrides;    // -D section.key=value, in the order given
  std::string stubs;                            // --stubs DIR; empty: beside the packer
  VelPackVerbosity verbosity = VelPackVerbosity::kNormal;
  std::string newProject;                       // --new DIR: a starter project written there
  bool checkOnly = false;                       // --check: validate everything, write nothing
  bool help = false;
  bool version = false;
};

struct VelPackCommandResult {
  bool ok = true;
  std::string message;
};

extern const char kVelPackUsage[];

// args are the arguments after the program name, UTF-8.
VelPackCommandResult VelParsePackCommand(const std::vector<std::string>& args, VelPackCommand& out);
