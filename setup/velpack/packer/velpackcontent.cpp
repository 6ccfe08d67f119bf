// velpackcontent.cpp - makes each part of a setup program from the project's files.
#include "velpackcontent.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "velicon.h"
#include "velpackconfigcheck.h"
#include "velpackfiles.h"
#include "velpayloadscan.h"
#include "velqrcode.h"
#include "velscriptcontract.h"
#include "velskinbuild.h"
#include "velsvgicon.h"
#include "velversioninfo.h"

namespace {

// A Lua string literal holding text exactly.
std::string LuaQuoted(const std::string& text) {
  // Each byte is copied, escaped or turned into a decimal escape, so the literal reads back as the
  // same bytes. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text as it is.
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      // Always three digits, because a Lua decimal escape takes up to three: "a\n1" becomes
      // "a\0101", while an unpadded "\101" would read as one byte 101. The buffer of 8 holds the
      // backslash, three digits and the terminator.
      std::snprintf(escape, sizeof(escape), "\\%03u", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

// A case-blind test on the last four characters: "icon.SVG" passes, and a path shorter than four
// characters never does.
bool EndsWithSvg(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".svg";
}

std::string VersionText(const VelProjectVersion& v) {
  return std::to_string(v.parts[0]) + "." + std::to_string(v.parts[1]) + "." + std::to_string(v.parts[2]) + "." +
         std::to_string(v.parts[3]);
}

// Passes the archive writer's progress on to the console, adding the total fixed at construction
// (the byte count from ScanPayload). It keeps a reference, so it must not outlive the console.
class CProgress : public IVelPackProgress {
 public:
  CProgress(CVelPackConsole& console, uint64_t total) : console_(console), total_(total) {}
  void Advance(uint64_t bytesRead, const std::string& currentName) override {
    console_.Progress(bytesRead, total_, currentName);
  }

 private:
  CVelPackConsole& console_;
  uint64_t total_;
};

}  // namespace

std::string VelPackLinksSource(const VelProject& project) {
  std::string source = "-- from the project's [links]\n";
  // The parentheses make the right side a std::string first, since adding two character pointers
  // would not compile. The value goes through LuaQuoted, so any link text compiles as a single
  // string literal.
  if (!project.licenceUrl.empty()) source += kVelGlobalLicenceUrl + (" = " + LuaQuoted(project.licenceUrl)) + "\n";
  // The std::string is needed for the same reason; an empty host becomes Lua nil rather than an
  // empty string.
  source += kVelGlobalStatisticsHost + std::string(" = ") +
            (project.statisticsHost.empty() ? std::string("nil") : LuaQuoted(project.statisticsHost)) + "\n";
  return source;
}

// Errors name a script by its file name, as the setup's own messages do later.
bool CVelPackContent::Read(const std::string& path, std::vector<VelLuaSource>& into) {
  VelLuaSource source;
  source.name = VelPackFileName(path);
  std::string message;
  // On a failed read nothing is appended, so into only ever holds files that were read; the fault
  // is already on the console.
  if (!VelPackReadText(path, source.text, message)) return Fail(message);
  into.push_back(std::move(source));
  return true;
}

bool CVelPackContent::ReadScripts() {
  // The project's links first: a configuration script may still set them its own way.
  configuration_.push_back({"(project links)", VelPackLinksSource(project_)});
  bool ok = true;
  // Read comes before && so that every script is still read after a failure and each fault is
  // reported, not just the first.
  for (const std::string& path : project_.configurationScripts) ok = Read(path, configuration_) && ok;
  for (const std::string& path : project_.commonScripts) {
    // Each common script is read twice, once into each list, so both the install and the uninstall
    // chunk carry it ahead of their own scripts.
    ok = Read(path, install_) && ok;
    ok = Read(path, uninstall_) && ok;
  }
  for (const std::string& path : project_.installScripts) ok = Read(path, install_) && ok;
  for (const std::string& path : project_.uninstallScripts) ok = Read(path, uninstall_) && ok;
  return ok;
}

bool CVelPackContent::CheckConfiguration() {
  // The globals that the configuration sources, links chunk included, leave set, each with its
  // name, type and text; a failure here stops the check before any value is judged.
  const VelLuaGlobalsResult run = VelConfigurationGlobalsOf(configuration_);
  if (!run.ok) return Fail(run.message);
  std::vector<VelConfigValue> values;
  for (const VelLuaGlobal& global : run.globals) values.push_back({global.name, global.type});
  // Named by the project's scripts (the links chunk ahead of them is the packer's own).
  std::string names;
  // Starts at 1 to skip the links chunk that ReadScripts pushes first, so ReadScripts must run
  // before this. Two scripts a.lua and b.lua give "a.lua, b.lua".
  for (size_t i = 1; i < configuration_.size(); ++i) names += (i > 1 ? ", " : "") + configuration_[i].name;
  const VelConfigCheckResult check = VelCheckConfiguration(values, names);
  if (!check.ok) return Fail(check.message);
  // Only the install scope is mapped here: a known value sets the parts' execution level, and any
  // other text fails with the allowed values listed. Without that global the level stays as
  // VelPackParts starts it.
  for (const VelLuaGlobal& global : run.globals)
    if (global.name == kVelGlobalInstallScope && !VelExecutionLevelOfScope(global.text, &parts_.executionLevel))
      return Fail(names + ": " + kVelGlobalInstallScope + " must be \"" + kVelScopeMachine + "\", \"" + kVelScopeUser +
                  "\" or \"" + kVelScopeEither + "\", not \"" + global.text + "\"");
  return true;
}

bool VelExecutionLevelOfScope(const std::string& scope, VelExecutionLevel* level) {
  // Exact, case-sensitive comparison; on false *level is left untouched.
  if (scope == kVelScopeMachine) {
    *level = VelExecutionLevel::kRequireAdministrator;
  } else if (scope == kVelScopeUser) {
    *level = VelExecutionLevel::kAsInvoker;
  } else if (scope == kVelScopeEither) {
    *level = VelExecutionLevel::kHighestAvailable;
  } else {
    return false;
  }
  return true;
}

// Called once per build, with sizeT as the target's size_t width (4 for i686, 8 for x86_64), so
// the chunks suit that build.
bool CVelPackContent::CompileFor(unsigned sizeT, VelPackChunks& out) {
  struct Item {
    const std::vector<VelLuaSource>* files;
    std::vector<uint8_t>* chunk;
  };
  // Pairs each source list with the chunk it becomes, so all three take the same path through the
  // loop.
  const Item items[] = {{&configuration_, &out.configuration}, {&install_, &out.install}, {&uninstall_, &out.uninstall}};
  bool ok = true;
  for (const Item& item : items) {
    VelLuaResult result = VelCompileLua(*item.files, sizeT);
    if (!result.ok) {
      // A failed list leaves its chunk unchanged, and the loop still compiles the others so every
      // fault is reported.
      ok = Fail(result.message);
      continue;
    }
    *item.chunk = std::move(result.chunk);
  }
  return ok;
}

bool CVelPackContent::MakeSkin() {
  // Declared outside the if because input keeps only a pointer to it, and it must live until
  // VelBuildSkin returns.
  std::vector<std::vector<bool>> matrix;
  VelSkinInput input;
  input.source = VelPackPath(project_.skin);
  if (!project_.qrCodeUrl.empty()) {
    const CVelQrCode code = VelQrEncode(project_.qrCodeUrl, VelQrLevel::M);
    if (!code) return Fail("[links] qrcode: the link is too long for a QR code");
    matrix.assign(code.side, std::vector<bool>(code.side));
    // Rows are indexed by y and columns by x, so matrix[y][x] is the module at column x of row y.
    for (int y = 0; y < code.side; ++y)
      for (int x = 0; x < code.side; ++x) matrix[y][x] = code.Dark(x, y);
    input.qrMatrix = &matrix;
  }
  VelSkinResult skin = VelBuildSkin(input);
  if (!skin.ok) return Fail(skin.message);
  parts_.skin = std::move(skin.zip);
  return true;
}

bool CVelPackContent::MakeIcon() {
  // The icon is optional: with none given parts_.icon is left as it is.
  if (project_.iconFile.empty()) return true;
  std::string message;
  std::vector<uint8_t> bytes;
  if (!VelPackReadFile(project_.iconFile, bytes, message)) return Fail(message);
  // An SVG icon is converted to ICO bytes first, so both kinds go through the same check below.
  if (EndsWithSvg(project_.iconFile)) {
    CVelSvgIconResult made = VelIconFromSvg(std::string(bytes.begin(), bytes.end()));
    if (!made.ok) return Fail(project_.iconFile + ": " + made.message);
    bytes = std::move(made.ico);
  }
  CVelResTree scratch;
  // Added to a throwaway tree only to prove that the bytes parse as an icon; the bytes themselves
  // become the part.
  const CVelIconResult read = VelAddIconResources(bytes.data(), bytes.size(), 128, 0, scratch);
  if (!read)
    return Fail(project_.iconFile + ": not an icon: " + VelIconStatusText(read.status) + " (at byte " +
                std::to_string(read.offset) + ")");
  parts_.icon = std::move(bytes);
  return true;
}

bool CVelPackContent::MakeVersion(const std::string& outputName, std::vector<uint8_t>& out) {
  CVelVersionFields fields;
  fields.version = VersionText(project_.version);
  fields.productVersion = fields.version;
  fields.companyName = project_.company;
  fields.fileDescription = project_.description;
  fields.legalCopyright = project_.copyright;
  // The build's own output name, which is why the job calls this once per build and keeps each
  // result with that build.
  fields.originalFilename = outputName;
  fields.productName = project_.name;
  CVelVersionResult made = VelVersionInfo(fields);
  if (!made.ok) return Fail("version information: " + made.message);
  out = std::move(made.bytes);
  return true;
}

bool CVelPackContent::ScanPayload() {
  const VelScanResult scan = VelScanPayload(VelPackPath(project_.payloadFolder), &entries_);
  if (!scan.ok) return Fail(project_.payloadFolder + ": the payload cannot be packed:\n" + scan.message);
  // Reset before summing, so a repeated scan does not add to an old total; the sum sizes the
  // progress bar and the packing step's message.
  payload_bytes_ = 0;
  for (const VelPackEntry& entry : entries_) payload_bytes_ += entry.size;
  return true;
}

bool CVelPackContent::PackPayload() {
  VelPackOptions options;
  // hardware_concurrency may return 0 when it cannot tell, so the count is kept within 1 to 8: 0
  // gives 1, 4 gives 4 and 16 gives 8.
  options.threads = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  CVelPackMemorySink sink;
  CProgress progress(console_, payload_bytes_);
  const VelPackResult result = VelWritePackArchive(entries_, options, sink, &progress);
  // Ends the progress line whether or not the pack worked, so an error message starts on a fresh
  // line.
  console_.Done();
  if (!result.ok) return Fail(project_.payloadFolder + ": " + result.message);
  // The whole archive is built in memory by the sink and then moved into the parts.
  parts_.payload = std::move(sink.bytes);
  return true;
}
