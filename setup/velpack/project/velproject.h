// velproject.h - the packer's project file (velpack.ini): what it holds, and its pure reader.
// Pure code (no Win32, no file access): the caller hands over the file's bytes and the folder the
// file is in; paths come back resolved against that folder. Text is UTF-8 throughout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class VelProjectBuilds { kI686, kX86_64, kBoth };

struct VelProjectVersion {
  uint16_t parts[4] = {0, 0, 0, 0};
  bool operator==(const VelProjectVersion& o) const {
    return parts[0] == o.parts[0] && parts[1] == o.parts[1] && parts[2] == o.parts[2] && parts[3] == o.parts[3];
  }
};

// Every path is as the file wrote it when absolute, else joined to the project folder.
struct VelProject {
  // [product]
  std::string name;
  VelProjectVersion version;
  std::string company;
  std::string copyright;
  std::string description;  // default: the name
  // [payload]
  std::string payloadFolder;
  // [scripts]
  std::vector<std::string> configurationScripts;  // run in this order, before anything else
  std::vector<std::string> installScripts;
  std::vector<std::string> uninstallScripts;
  std::vector<std::string> commonScripts;  // run ahead of both the install and the uninstall scripts
  // [skin]
  std::string skin;
  bool skinIsZip = false;  // the path ends in ".zip": a ready skin archive, else a skin folder
  // [icon]
  std::string iconFile;  // empty: the stub's own icon
  // [output]
  VelProjectBuilds builds = VelProjectBuilds::kBoth;
  std::string nameI686;
  std::string nameX86_64;
  std::string outputFolder;
  // [links]; empty means none
  std::string licenceUrl;
  std::string qrCodeUrl;
  std::string statisticsHost;  // host or host:port; empty: statistics off
  // [sign]
  std::string signCommand;  // empty: not signed; else holds "{file}", the output's path
};

enum class VelProjectStatus {
  kOk,
  kMalformedLine,
  kUnknownSection,
  kUnknownKey,
  kDuplicateKey,
  kWrongType,
  kMissingKey,
};

// A parse result: the status and, on failure, where (1-based line and column in characters; both 0
// for a key that is missing from the whole file) and a message naming what is wrong.
struct VelProjectResult {
  VelProjectStatus status = VelProjectStatus::kOk;
  size_t line = 0;
  size_t column = 0;
  std::string message;
  explicit operator bool() const { return status == VelProjectStatus::kOk; }
};

extern const char kVelProjectFile[];          // "velpack.ini"
extern const char kVelProjectSignPlaceholder[];  // "{file}"

// Reads a project file. projectFolder may use '/' or '\\' and may be empty (paths stay relative).
// On failure out is left as it was.
VelProjectResult VelParseProject(const char* data, size_t size, const std::string& projectFolder, VelProject& out);

// A key set from outside the file (the packer's -D section.key=value): it takes the place of the
// file's value, is checked like it, and a relative path in it is joined to overrideFolder.
struct VelProjectOverride {
  std::string section;
  std::string key;
  std::string value;
};

// As above, with the overrides applied after the file is read. An error in an override has no
// line (0) and its message names it ("-D section.key: ...").
VelProjectResult VelParseProject(const char* data, size_t size, const std::string& projectFolder,
                                 const std::vector<VelProjectOverride>& overrides, const std::string& overrideFolder,
                                 VelProject& out);

// Insertions, deletions and substitutions between two names.
size_t VelProjectEditDistance(const std::string& a, const std::string& b);
// The known name nearest to name, or nullptr when none is near enough to be a likely typo (the
// packer's other checks name their nearest known names the same way).
const char* VelProjectNearestName(const std::string& name, const std::vector<const char*>& known);

// "file:line:column: message" (or "file: message" for a missing key), as compilers print it.
std::string VelProjectErrorText(const VelProjectResult& result, const std::string& fileName);
