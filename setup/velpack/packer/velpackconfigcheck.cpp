// velpackconfigcheck.cpp - checks configuration globals against the declared contract.
#include "velpackconfigcheck.h"

#include "velproject.h"
#include "velscriptcontract.h"

namespace {

const VelScriptGlobal* Declared(const std::string& name) {
  // This is a linear scan of the declared globals; a name that is not declared gives nullptr.
  for (const VelScriptGlobal& global : kVelScriptGlobals)
    if (name == global.name) return &global;
  return nullptr;
}

// The type is Lua's type name for the value, so only the kind of value is checked here, not the
// value itself.
bool TypeFits(VelLuaType want, const std::string& type) {
  switch (want) {
    case VelLuaType::kString: return type == "string";
    case VelLuaType::kNumber: return type == "number";
    case VelLuaType::kBoolean: return type == "boolean";
    case VelLuaType::kNumberOrString: return type == "number" || type == "string";
    case VelLuaType::kNumberOrFalse: return type == "number" || type == "boolean";
  }
  // This is reached only for a value outside the enum, which fits no type.
  return false;
}

const char* TypeText(VelLuaType type) {
  switch (type) {
    case VelLuaType::kString: return "a string";
    case VelLuaType::kNumber: return "a number";
    case VelLuaType::kBoolean: return "a boolean";
    case VelLuaType::kNumberOrString: return "a number or a string";
    case VelLuaType::kNumberOrFalse: return "a number or false";
  }
  return "?";
}

std::vector<const char*> DeclaredNames() {
  std::vector<const char*> names;
  for (const VelScriptGlobal& global : kVelScriptGlobals) names.push_back(global.name);
  return names;
}

// Product scripts name their own globals alike (global_union_id_x64 beside global_union_id_key):
// only a name one or two edits from a declared one is taken for its typo.
const char* NearTypo(const std::string& name, const std::vector<const char*>& names) {
  const char* near = VelProjectNearestName(name, names);
  // A nearest name more than two edits away gives nullptr, so the name passes as the product
  // script's own.
  return near && VelProjectEditDistance(name, near) <= 2 ? near : nullptr;
}

}  // namespace

VelConfigCheckResult VelCheckConfiguration(const std::vector<VelConfigValue>& values, const std::string& scriptName) {
  VelConfigCheckResult result;
  const std::vector<const char*> names = DeclaredNames();
  // Each fault is appended rather than returned at once, so a single run reports every bad global.
  // With no faults, ok stays true.
  auto fault = [&](const std::string& text) {
    result.ok = false;
    result.message += scriptName + ": " + text + "\n";
  };
  for (const VelConfigValue& value : values) {
    if (const VelScriptGlobal* global = Declared(value.name)) {
      if (!TypeFits(global->type, value.type))
        fault(value.name + " must be " + TypeText(global->type) + ", not a " + value.type);
    } else if (const char* near = NearTypo(value.name, names)) {
      fault("unknown setting '" + value.name + "'; did you mean '" + near + "'?");
    }
  }
  // This drops the last newline, so the message is the fault lines joined by newlines with none at
  // the end.
  if (!result.message.empty()) result.message.pop_back();
  return result;
}
