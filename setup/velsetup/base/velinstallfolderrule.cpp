// velinstallfolderrule.cpp - the install folder rule: shape, system folders, parent, normal form.
#include "velinstallfolderrule.h"

namespace {

bool is_separator(VelChar c) { return c == '\\' || c == '/'; }

bool is_letter(VelChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// File names compare without regard to case; only ASCII letters are folded, which covers the
// system folders' names.
VelChar fold(VelChar c) { return c >= 'a' && c <= 'z' ? static_cast<VelChar>(c - 'a' + 'A') : c; }

bool same_name(VelStringView a, VelStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// "X:\" or "X:/" at the start.
bool has_drive_root(VelStringView path) {
  return path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && is_separator(path[2]);
}

// The steps after "X:\", "." dropped and ".." taking one back, empty steps skipped.
std::vector<VelString> steps_of(VelStringView path) {
  std::vector<VelString> steps;
  size_t at = 3;
  while (at <= path.size()) {
    size_t end = at;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const VelStringView step = path.substr(at, end - at);
    if (step == VEL_TEXT("..")) {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != VEL_TEXT(".")) {
      steps.emplace_back(step);
    }
    at = end + 1;
  }
  return steps;
}

VelString join(VelChar drive, const std::vector<VelString>& steps) {
  VelString out;
  out += fold(drive);
  out += ':';
  for (const VelString& step : steps) {
    out += '\\';
    out += step;
  }
  if (steps.empty()) out += '\\';
  return out;
}

// A system folder in the same normal form; empty when it is not a drive path.
VelString normal_form(VelStringView path) {
  if (!has_drive_root(path)) return VelString();
  return join(path[0], steps_of(path));
}

bool is_reserved_device(VelStringView step) {
  // The device names apply with any extension ("NUL.txt") and trailing spaces before it.
  VelStringView stem = step.substr(0, step.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static const VelChar* const kDevices[] = {VEL_TEXT("CON"), VEL_TEXT("PRN"), VEL_TEXT("AUX"), VEL_TEXT("NUL"),
                                            VEL_TEXT("CONIN$"), VEL_TEXT("CONOUT$")};
  for (const VelChar* device : kDevices)
    if (same_name(stem, device)) return true;
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
    return same_name(stem.substr(0, 3), VEL_TEXT("COM")) || same_name(stem.substr(0, 3), VEL_TEXT("LPT"));
  return false;
}

// A name Windows would refuse or silently change (a trailing dot or space is trimmed).
bool is_bad_step(VelStringView step) {
  for (const VelChar c : step) {
    if (c < 0x20) return true;
    for (const VelChar bad : VelStringView(VEL_TEXT("<>:\"|?*")))
      if (c == bad) return true;
  }
  if (step.back() == '.' || step.back() == ' ') return true;
  return is_reserved_device(step);
}

// The folder itself or anything below it.
bool is_within(VelStringView path, VelStringView folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (!same_name(path.substr(0, folder.size()), folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '\\' || folder.back() == '\\';
}

bool is_system_folder(const VelString& path, const VelInstallFolderFacts& facts) {
  if (is_within(path, normal_form(facts.windowsFolder))) return true;
  for (const VelString& folder : facts.refusedFolders) {
    const VelString normal = normal_form(folder);
    if (!normal.empty() && same_name(path, normal)) return true;
  }
  return false;
}

VelInstallFolderVerdict refuse(VelFolderRefusal why) {
  VelInstallFolderVerdict verdict;
  verdict.refusal = why;
  return verdict;
}

// The text itself, before the system read it: what the user meant.
VelFolderRefusal check_typed(VelStringView expanded) {
  if (expanded.empty()) return VelFolderRefusal::kEmpty;
  if (expanded.find('%') != VelStringView::npos) return VelFolderRefusal::kUnknownVariable;
  if (expanded.size() >= 2 && is_separator(expanded[0]) && is_separator(expanded[1]))
    return VelFolderRefusal::kNetworkPath;
  if (!has_drive_root(expanded)) return VelFolderRefusal::kNotDrivePath;
  return VelFolderRefusal::kNone;
}

}  // namespace

VelInstallFolderVerdict VelDecideInstallFolder(const VelInstallFolderFacts& facts) {
  const VelFolderRefusal typed = check_typed(facts.expanded);
  if (typed != VelFolderRefusal::kNone) return refuse(typed);
  // The system's reading decides: a device name turns into "\\.\NUL", ".." steps are resolved.
  const VelStringView full = facts.full;
  if (full.size() >= 2 && is_separator(full[0]) && is_separator(full[1])) return refuse(VelFolderRefusal::kNetworkPath);
  if (!has_drive_root(full) || fold(full[0]) != fold(facts.expanded[0])) return refuse(VelFolderRefusal::kNotDrivePath);
  if (facts.drive != VelDriveKind::kLocal) return refuse(VelFolderRefusal::kDriveNotLocal);
  std::vector<VelString> steps = steps_of(full);
  if (steps.empty()) return refuse(VelFolderRefusal::kDriveRoot);
  for (const VelString& step : steps)
    if (is_bad_step(step)) return refuse(VelFolderRefusal::kBadName);
  VelString folder = join(full[0], steps);
  if (is_system_folder(folder, facts)) return refuse(VelFolderRefusal::kSystemFolder);
  if (facts.state == VelFolderState::kFile) return refuse(VelFolderRefusal::kNotAFolder);
  const VelString& base = facts.baseName;
  if (facts.state == VelFolderState::kFolderWithContent && !base.empty() && !same_name(steps.back(), base)) {
    if (base.find_first_of(VEL_TEXT("\\/")) != VelString::npos || is_bad_step(base))
      return refuse(VelFolderRefusal::kBadName);
    folder += '\\';
    folder += base;
  }
  if (folder.size() > kVelInstallFolderMaxLength) return refuse(VelFolderRefusal::kTooLong);
  VelInstallFolderVerdict verdict;
  verdict.folder = folder;
  return verdict;
}

const char* VelFolderRefusalText(VelFolderRefusal refusal) {
  switch (refusal) {
    case VelFolderRefusal::kNone: return "accepted";
    case VelFolderRefusal::kEmpty: return "no folder given";
    case VelFolderRefusal::kUnknownVariable: return "an environment variable that does not exist";
    case VelFolderRefusal::kNotDrivePath: return "not an absolute path on a drive (X:\\...)";
    case VelFolderRefusal::kNetworkPath: return "a network or device path";
    case VelFolderRefusal::kDriveNotLocal: return "not a local drive";
    case VelFolderRefusal::kBadName: return "a character or a name Windows reserves";
    case VelFolderRefusal::kDriveRoot: return "the root of a drive";
    case VelFolderRefusal::kSystemFolder: return "a system folder";
    case VelFolderRefusal::kNotAFolder: return "a file of that name exists";
    case VelFolderRefusal::kTooLong: return "longer than 200 characters";
  }
  return "refused";
}
