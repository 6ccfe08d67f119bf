// commandline.h - the one reader of the setup program's command line: the parent's "/Key value"
// pairs and the switches the scripts act on, handed to them as declared globals. Pure code.
#pragma once
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "velchar.h"

using CommandLineArgs = std::map<VelString, VelString>;

CommandLineArgs ParseCommandLineArgs(const VelString& commandLine);
// Unsigned decimal value of a key; 0 when absent or not a number.
unsigned long CommandLineNumber(const CommandLineArgs& args, const VelString& key);
// The parent asked for a silent install ("/InstallSlience true", exactly).
bool CommandLineAsksSilence(const CommandLineArgs& args);

// Which scope switch came last: "/ALLUSERS" or "/CURRENTUSER".
enum class ScopeSwitch { kNone, kAllUsers, kCurrentUser };

// The switches among the program's arguments (each compared case-sensitively but the scope and
// downgrade switches, which take any letter case; a later one overrides an earlier one).
struct CommandLineSwitches {
  bool silent = false;        // "/s" or "-s"
  bool silentUpdate = false;  // "/sUpdate" or "-sUpdate"
  bool normalUpdate = false;  // "/NormalUpdate"
  bool forceUpdate = false;   // "/ForceUpdate"
  std::optional<double> unionId;       // "-uid=", "-uid:", "/uid:" with a number
  std::optional<VelString> installPath;  // "-path=", "-path:", "/path:" with any text
  bool startupGiven = false;           // "/startup:"
  std::optional<double> startup;       // its number; none when the last one was not a number
  ScopeSwitch scope = ScopeSwitch::kNone;  // "/ALLUSERS", "/CURRENTUSER"
  bool allowDowngrade = false;         // "/ALLOWDOWNGRADE"
  std::vector<VelString> notes;        // log lines about switches that were ignored
};

// Reads the switches from the arguments as the system splits them (the program path first).
CommandLineSwitches ReadCommandLineSwitches(const std::vector<VelString>& arguments);

// A script global the switches give, by its contract name.
struct SwitchGlobal {
  const char* name;
  std::variant<bool, double, VelString> value;
};
// The globals the host writes before the scripts' first event; a switch not given gives none.
std::vector<SwitchGlobal> SwitchGlobals(const CommandLineSwitches& switches);

// The number Lua's tonumber makes of this text (decimal or hexadecimal, spaces around allowed,
// no "inf" or "nan"); none when it is not a number.
std::optional<double> LuaTextNumber(const VelString& text);
