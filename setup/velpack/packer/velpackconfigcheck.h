// velpackconfigcheck.h - a project's configuration globals against the globals the setup declares.
// Pure code.
#pragma once
#include <string>
#include <vector>

// A global the configuration script left, with its Lua type name ("string", "number", ...).
struct VelConfigValue {
  std::string name;
  std::string type;
};

struct VelConfigCheckResult {
  bool ok = true;
  std::string message;  // one line per fault, each "script: ..."
};

// A global the setup reads must have the type it reads; a name that is no declared global but
// lies one or two edits from one is taken for a typo. Other names are the product scripts' own
// and pass.
VelConfigCheckResult VelCheckConfiguration(const std::vector<VelConfigValue>& values, const std::string& scriptName);
