// velpackcommand.cpp - reads the packer's command line.
#include "velpackcommand.h"

// The exit codes listed here are the values of VelPackExit in velpackcommand.h, so the two must
// change together.
const char kVelPackUsage[] =
    "usage: velpack [options] PROJECT\n"
    "\n"
    "Makes setup programs from a project: PROJECT is its velpack.ini, or the folder holding it.\n"
    "\n"
    "options:\n"
    "  -D section.key=value  set a key of the project file (replaces the file's value;\n"
    "                        a relative path is taken from the current folder)\n"
    "  --stubs DIR           the folder holding velstub-i686.exe and velstub-x86_64.exe\n"
    "                        (default: the packer's own folder, then its stubs/ subfolder)\n"
    "  --check               check the project and everything it names; write nothing\n"
    "  --new DIR             write a new project into DIR: velpack.ini, starter scripts, a skin\n"
    "                        and an empty payload folder, the product named after DIR\n"
    "  --quiet, -q           print errors only\n"
    "  --verbose, -v         print each step\n"
    "  --version             print the packer's version\n"
    "  --help, -h            print this text\n"
    "\n"
    "exit codes: 0 written; 1 the project or an input is wrong (nothing written);\n"
    "            2 wrong command line; 3 an output could not be written or signed\n"
    "environment: SOURCE_DATE_EPOCH sets the setup programs' time stamp\n";

namespace {

// A result built with {} keeps ok true and an empty message; only this helper yields a failure.
VelPackCommandResult Fail(const std::string& message) { return {false, message}; }

// "section.key=value"
bool ReadOverride(const std::string& text, VelProjectOverride& out) {
  // Only the first '=' splits, so "-D a.b=x=y" gives the value "x=y". The name splits at its first
  // dot, so "a.b.c" gives section "a" and key "b.c". An empty section or key is refused, but an
  // empty value ("a.b=") is accepted.
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  const std::string name = text.substr(0, equals);
  const size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
  out.section = name.substr(0, dot);
  out.key = name.substr(dot + 1);
  out.value = text.substr(equals + 1);
  return true;
}

}  // namespace

VelPackCommandResult VelParsePackCommand(const std::vector<std::string>& args, VelPackCommand& out) {
  // Parsing fills a local copy, and out is assigned only at the end, so a failed parse leaves the
  // caller's command untouched.
  VelPackCommand options;
  bool only_operands = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument, a lone "-", anything not starting with '-', and everything after "--" is
    // taken as the project. A second one of these is an error.
    if (only_operands || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!options.project.empty()) return Fail("more than one project given: '" + options.project + "' and '" + arg + "'");
      options.project = arg;
    } else if (arg == "--") {
      only_operands = true;
    } else if (arg == "-D" || arg.compare(0, 2, "-D") == 0) {
      std::string text = arg.size() > 2 ? arg.substr(2) : std::string();
      if (arg.size() == 2) {
        // The index moves past the consumed value, so the loop does not read it again as an
        // option.
        if (++i == args.size()) return Fail("-D needs section.key=value");
        text = args[i];
      }
      VelProjectOverride given;
      if (!ReadOverride(text, given)) return Fail("-D needs section.key=value, not '" + text + "'");
      options.overrides.push_back(given);
    } else if (arg == "--stubs") {
      if (++i == args.size()) return Fail("--stubs needs a folder");
      options.stubs = args[i];
    } else if (arg == "--new") {
      if (++i == args.size()) return Fail("--new needs a folder");
      options.newProject = args[i];
    } else if (arg == "--check") {
      options.checkOnly = true;
    } else if (arg == "--quiet" || arg == "-q") {
      // Verbosity is taken from whichever of -q or -v comes last.
      options.verbosity = VelPackVerbosity::kQuiet;
    } else if (arg == "--verbose" || arg == "-v") {
      options.verbosity = VelPackVerbosity::kVerbose;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      return Fail("unknown option '" + arg + "'");
    }
  }
  // --help or --version alone is enough; otherwise a project or a --new folder is required.
  if (options.project.empty() && options.newProject.empty() && !options.help && !options.version)
    return Fail("no project given");
  // --new writes a fresh project, so naming an existing project beside it is refused.
  if (!options.project.empty() && !options.newProject.empty()) return Fail("--new takes no project");
  out = std::move(options);
  return {};
}
