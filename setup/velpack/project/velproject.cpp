// velproject.cpp - the project file's reader: lines, sections and keys into a VelProject.
#include "velproject.h"

#include <cctype>
#include <cstring>

#include "velprojectvalues.h"

// The project file's name as a plain string; nothing in this reader uses it.
const char kVelProjectFile[] = "velpack.ini";
// Store rejects a non-empty sign command unless this text appears somewhere in it.
const char kVelProjectSignPlaceholder[] = "{file}";

namespace {

// Picks the check and conversion Store applies. kVersion and kBuilds write straight into the
// project; kPath and kSkin resolve one path; kPathList resolves each entry; the others are stored
// as written once checked.
enum class Type { kText, kVersion, kBuilds, kPath, kPathList, kSkin, kFileName, kUrl, kHost, kSignCommand };

// Indexes key_line_ and key_column_, so kKeyCount must stay last: it sizes those arrays.
enum Key {
  kName, kVersion, kCompany, kCopyright, kDescription, kPayloadFolder, kConfiguration, kInstall, kUninstall,
  kCommon, kSkinSource, kIconFile, kBuilds, kNameI686, kNameX86_64, kOutputFolder, kLicence, kQrCode,
  kStatistics, kSignCommand, kKeyCount
};

// One known key. section and name are compared byte for byte, so case matters.
struct KeyDef {
  Key key;
  const char* section;
  const char* name;
  Type type;
  bool required;
};

// The one table of keys, in the order a missing one is reported.
const KeyDef kKeys[] = {
    {kName, "product", "name", Type::kText, true},
    {kVersion, "product", "version", Type::kVersion, true},
    {kCompany, "product", "company", Type::kText, false},
    {kCopyright, "product", "copyright", Type::kText, false},
    {kDescription, "product", "description", Type::kText, false},
    {kPayloadFolder, "payload", "folder", Type::kPath, true},
    {kConfiguration, "scripts", "configuration", Type::kPathList, true},
    {kInstall, "scripts", "install", Type::kPathList, true},
    {kUninstall, "scripts", "uninstall", Type::kPathList, true},
    {kCommon, "scripts", "common", Type::kPathList, false},
    {kSkinSource, "skin", "source", Type::kSkin, true},
    {kIconFile, "icon", "file", Type::kPath, false},
    {kBuilds, "output", "builds", Type::kBuilds, false},
    {kNameI686, "output", "name_i686", Type::kFileName, false},
    {kNameX86_64, "output", "name_x86_64", Type::kFileName, false},
    {kOutputFolder, "output", "folder", Type::kPath, false},
    {kLicence, "links", "licence", Type::kUrl, false},
    {kQrCode, "links", "qrcode", Type::kUrl, false},
    {kStatistics, "links", "statistics", Type::kHost, false},
    {kSignCommand, "sign", "command", Type::kSignCommand, false},
};

// The order here sets the index into sections_seen_ and the order in which an "the sections are"
// message lists them.
const char* const kSections[] = {"product", "payload", "scripts", "skin", "icon", "output", "links", "sign"};

// Filled in by ApplyDefaults only when neither the file nor an override gave a non-empty value.
const char kDefaultNameI686[] = "setup-i686.exe";
const char kDefaultNameX86_64[] = "setup-x86_64.exe";
// A relative folder name, joined to the project folder when applied.
const char kDefaultOutputFolder[] = "output";

// Only space and tab count; other control characters never reach these helpers because ReadLine
// rejects them first.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

size_t skip_blanks(const std::string& text, size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// Trims blanks on both sides of [begin, end); an all-blank range gives an empty string.
std::string trimmed(const std::string& text, size_t begin, size_t end) {
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The offset of the first byte that is not well-formed UTF-8, or npos.
size_t first_bad_utf8(const std::string& text) {
  const size_t n = text.size();
  auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < n;) {
    const unsigned char b = at(i);
    size_t length = 0;
    // Bounds for the second byte only. E0 raises the low bound and F0 too, which rejects overlong
    // forms. ED caps the high bound to exclude surrogates, and F4 caps it so nothing exceeds
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    // The length test comes first so a sequence cut short by the end is reported without reading
    // past it. For example, "\xE2\x82" at the end of the text fails because i + 3 > n.
    if (i + length > n || at(i + 1) < low || at(i + 1) > high) return i;
    // The third and fourth bytes need only the 10xxxxxx form; the range limits were already
    // applied to the second.
    for (size_t k = 2; k < length; ++k)
      if ((at(i + k) & 0xC0) != 0x80) return i;
    i += length;
  }
  return std::string::npos;
}

// Copied into a vector because VelProjectNearestName and joined take vectors.
std::vector<const char*> section_names() { return std::vector<const char*>(std::begin(kSections), std::end(kSections)); }

std::vector<const char*> key_names(const std::string& section) {
  std::vector<const char*> names;
  for (const KeyDef& def : kKeys)
    if (section == def.section) names.push_back(def.name);
  return names;
}

// Example: {"a", "b"} with "[" and "]" gives "[a], [b]".
std::string joined(const std::vector<const char*>& names, const char* before, const char* after) {
  std::string text;
  for (const char* name : names) text += (text.empty() ? "" : ", ") + std::string(before) + name + after;
  return text;
}

// A linear scan of kKeys; nullptr means no such key in that section.
const KeyDef* find_key(const std::string& section, const std::string& name) {
  for (const KeyDef& def : kKeys)
    if (section == def.section && name == def.name) return &def;
  return nullptr;
}

bool is_section(const std::string& name) {
  for (const char* section : kSections)
    if (name == section) return true;
  return false;
}

// Reads one project in a single Read call and accumulates state line by line. It keeps pointers to
// the folder strings and overrides, so those must outlive it; VelParseProject keeps them alive for
// the call.
class Reader {
 public:
  explicit Reader(const std::string& folder) : folder_(&folder) {}

  VelProjectResult Read(const char* data, size_t size, VelProject& out);
  // Must come before Read. Only pointers are kept; without this call overrides_ stays null and no
  // overrides apply.
  void SetOverrides(const std::vector<VelProjectOverride>& overrides, const std::string& folder) {
    overrides_ = &overrides;
    override_folder_ = &folder;
  }

 private:
  bool ReadLine();
  bool ApplyOverrides();
  bool ApplyOverride(const VelProjectOverride& given);
  bool IsOverridden(const KeyDef& def) const;
  bool ReadSection(size_t open);
  bool ReadKey(size_t start);
  bool ReadValue(size_t at, std::string& value, size_t& value_at);
  bool Store(const KeyDef& def, const std::string& value, size_t value_at);
  bool CheckComplete();
  void ApplyDefaults();
  bool CheckOutputNames();
  bool Fail(VelProjectStatus status, size_t offset, const std::string& message);
  bool WrongType(const KeyDef& def, size_t offset, const std::string& must, const std::string& value);
  size_t Column(size_t offset) const;

  // Relative paths in Store are joined to this. ApplyOverrides points it at the override folder
  // while overrides are stored.
  const std::string* folder_;
  const std::vector<VelProjectOverride>* overrides_ = nullptr;
  const std::string* override_folder_ = nullptr;
  VelProject project_;
  VelProjectResult result_;
  std::string line_;
  size_t line_number_ = 0;
  std::string section_;
  bool in_section_ = false;
  // Parallel to kSections. It is used only to word the missing-key message.
  bool sections_seen_[sizeof(kSections) / sizeof(kSections[0])] = {};
  // A line number of the file, or SIZE_MAX for a key given only by an override.
  size_t key_line_[kKeyCount] = {};   // 0: not given
  size_t key_column_[kKeyCount] = {};
};

VelProjectResult Reader::Read(const char* data, size_t size, VelProject& out) {
  size_t at = 0;
  // A leading UTF-8 byte order mark is skipped so it does not become part of the first line.
  if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) at = 3;
  // The line_number_ == 0 test makes empty input still pass one empty line through ReadLine.
  while (at < size || line_number_ == 0) {
    // memchr is bounded to the bytes left. The last line without a newline runs to size.
    const char* end = at < size ? static_cast<const char*>(std::memchr(data + at, '\n', size - at)) : nullptr;
    const size_t line_end = end ? static_cast<size_t>(end - data) : size;
    line_.assign(data + at, line_end - at);
    // Drops one trailing CR so CRLF files read like LF files. A CR elsewhere in the line is a
    // control character and is rejected.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    ++line_number_;
    // The failing step has already filled result_.
    if (!ReadLine()) return result_;
    at = line_end + 1;
  }
  // Overrides come after every line so they replace file values. The completeness check then sees
  // keys from both. Defaults follow so they fill only what is still empty, and the name clash is
  // checked last because default names may be involved. out is written only on full success.
  if (!ApplyOverrides() || !CheckComplete()) return result_;
  ApplyDefaults();
  if (!CheckOutputNames()) return result_;
  out = std::move(project_);
  return result_;
}

bool Reader::ReadLine() {
  // UTF-8 is checked first so that Column, which counts lead bytes, gives character columns for
  // every later error.
  const size_t bad = first_bad_utf8(line_);
  if (bad != std::string::npos) return Fail(VelProjectStatus::kMalformedLine, bad, "the text is not UTF-8");
  for (size_t i = 0; i < line_.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line_[i]);
    // Tab is the only C0 character allowed; DEL is rejected too.
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      return Fail(VelProjectStatus::kMalformedLine, i, "control character in the line");
  }
  const size_t start = skip_blanks(line_, 0);
  // A comment must start the line after blanks. A ';' or '#' after a value is part of the value.
  if (start == line_.size() || line_[start] == ';' || line_[start] == '#') return true;
  if (line_[start] == '[') return ReadSection(start);
  return ReadKey(start);
}

bool Reader::ReadSection(size_t open) {
  // The first ']' closes the name, so "[a]b]" fails with text after the ']'.
  const size_t close = line_.find(']', open);
  if (close == std::string::npos) return Fail(VelProjectStatus::kMalformedLine, open, "missing ']' after the section name");
  const size_t after = skip_blanks(line_, close + 1);
  if (after != line_.size()) return Fail(VelProjectStatus::kMalformedLine, after, "text after the section's ']'");
  // The column of an unknown section points at its first non-blank character, not at '['.
  const size_t name_at = skip_blanks(line_, open + 1);
  const std::string name = trimmed(line_, open + 1, close);
  if (name.empty()) return Fail(VelProjectStatus::kMalformedLine, open, "empty section name");
  if (!is_section(name)) {
    std::string message = "unknown section [" + VelProjectQuoted(name) + "]";
    if (const char* near = VelProjectNearestName(name, section_names()))
      message += std::string("; did you mean [") + near + "]?";
    else
      message += "; the sections are " + joined(section_names(), "[", "]");
    return Fail(VelProjectStatus::kUnknownSection, name_at, message);
  }
  // A section may be opened again later. Duplicate keys are still caught, because key_line_ is per
  // key and not per section block.
  section_ = name;
  in_section_ = true;
  for (size_t i = 0; i < sizeof(kSections) / sizeof(kSections[0]); ++i)
    if (name == kSections[i]) sections_seen_[i] = true;
  return true;
}

bool Reader::ReadKey(size_t start) {
  // Only the first '=' splits the line, so a value may itself contain '='.
  const size_t equals = line_.find('=', start);
  if (equals == std::string::npos)
    return Fail(VelProjectStatus::kMalformedLine, start, "expected 'key = value', a [section] or a comment");
  const std::string name = trimmed(line_, start, equals);
  if (name.empty()) return Fail(VelProjectStatus::kMalformedLine, start, "missing key name before '='");
  if (!in_section_)
    return Fail(VelProjectStatus::kMalformedLine, start, "key '" + VelProjectQuoted(name) + "' before any [section]");
  const KeyDef* def = find_key(section_, name);
  if (!def) {
    std::string message = "unknown key '" + VelProjectQuoted(name) + "' in [" + section_ + "]";
    if (const char* near = VelProjectNearestName(name, key_names(section_)))
      message += std::string("; did you mean '") + near + "'?";
    else
      message += "; its keys are " + joined(key_names(section_), "'", "'");
    return Fail(VelProjectStatus::kUnknownKey, start, message);
  }
  // The earlier line is quoted from key_line_, which holds 0 only for keys not yet seen.
  if (key_line_[def->key] != 0)
    return Fail(VelProjectStatus::kDuplicateKey, start,
                "duplicate key '" + name + "' in [" + section_ + "] (first on line " +
                    std::to_string(key_line_[def->key]) + ")");
  std::string value;
  size_t value_at = 0;
  if (!ReadValue(equals + 1, value, value_at)) return false;
  // Recorded before the override test, so a key the file gives but an override replaces still
  // counts as present. Its value is still checked for quoting, but not for type.
  key_line_[def->key] = line_number_;
  key_column_[def->key] = Column(start);
  // An overridden key skips Store; ApplyOverride stores the override's value after all lines are
  // read.
  return IsOverridden(*def) || Store(*def, value, value_at);
}

bool Reader::IsOverridden(const KeyDef& def) const {
  if (!overrides_) return false;
  for (const VelProjectOverride& given : *overrides_)
    if (given.section == def.section && given.key == def.name) return true;
  return false;
}

// line_number_ is zeroed because override errors have no file line. ApplyOverride also zeroes line
// and column in the result.
bool Reader::ApplyOverrides() {
  if (!overrides_) return true;
  const std::string* project_folder = folder_;
  folder_ = override_folder_;
  line_number_ = 0;
  for (const VelProjectOverride& given : *overrides_)
    if (!ApplyOverride(given)) return false;
  folder_ = project_folder;
  return true;
}

// Checked as a line of the file would be; the message then says which override it was.
bool Reader::ApplyOverride(const VelProjectOverride& given) {
  // The value becomes line_ so ReadValue and Column work on it as on a file line; an override may
  // be quoted too.
  line_ = given.value;
  bool ok = false;
  const KeyDef* def = find_key(given.section, given.key);
  if (!is_section(given.section)) {
    section_ = given.section;
    ok = Fail(VelProjectStatus::kUnknownSection, 0, "unknown section [" + VelProjectQuoted(given.section) + "]");
  } else if (!def) {
    std::string message = "unknown key '" + VelProjectQuoted(given.key) + "' in [" + given.section + "]";
    if (const char* near = VelProjectNearestName(given.key, key_names(given.section)))
      message += std::string("; did you mean '") + near + "'?";
    ok = Fail(VelProjectStatus::kUnknownKey, 0, message);
  } else {
    std::string value;
    size_t value_at = 0;
    ok = ReadValue(0, value, value_at) && Store(*def, value, value_at);
    // An override for a key the file left out marks it given, so CheckComplete accepts it.
    if (ok && key_line_[def->key] == 0) key_line_[def->key] = static_cast<size_t>(-1);
  }
  if (ok) return true;
  // Zeroed so VelProjectErrorText prints "file: -D section.key: ..." with no position.
  result_.line = 0;
  result_.column = 0;
  result_.message = "-D " + given.section + "." + given.key + ": " + result_.message;
  return false;
}

bool Reader::ReadValue(size_t at, std::string& value, size_t& value_at) {
  at = skip_blanks(line_, at);
  value_at = at;
  if (at == line_.size() || line_[at] != '"') {
    value = trimmed(line_, at, line_.size());
    return true;
  }
  value.clear();
  for (size_t i = at + 1; i < line_.size(); ++i) {
    const char c = line_[i];
    if (c == '"') {
      const size_t after = skip_blanks(line_, i + 1);
      if (after != line_.size()) return Fail(VelProjectStatus::kMalformedLine, after, "text after the quoted value");
      return true;
    }
    if (c == '\\') {
      if (i + 1 == line_.size() || (line_[i + 1] != '"' && line_[i + 1] != '\\'))
        return Fail(VelProjectStatus::kMalformedLine, i, "unknown escape in a quoted value; only \\\" and \\\\ are escapes");
      ++i;
    }
    value += line_[i];
  }
  // No closing quote was found; the column points at the opening one.
  return Fail(VelProjectStatus::kMalformedLine, at, "missing '\"' at the end of the quoted value");
}

bool Reader::Store(const KeyDef& def, const std::string& value, size_t value_at) {
  // An empty value, quoted or not, fails a required key. An optional key keeps its field empty,
  // but the key still counts as given for the duplicate check.
  if (value.empty()) {
    if (def.required) return WrongType(def, value_at, "must not be empty", "");
    return true;  // the same as leaving the key out
  }
  // path and list are filled by the type switch and consumed by the key switch below.
  std::string path;
  std::vector<std::string> list;
  switch (def.type) {
    case Type::kVersion:
      if (!VelProjectParseVersion(value, project_.version))
        return WrongType(def, value_at, "must be four numbers a.b.c.d, each 0 to 65535", value);
      return true;
    case Type::kBuilds:
      if (value == "i686")
        project_.builds = VelProjectBuilds::kI686;
      else if (value == "x86_64")
        project_.builds = VelProjectBuilds::kX86_64;
      else if (value == "both")
        project_.builds = VelProjectBuilds::kBoth;
      else
        return WrongType(def, value_at, "must be i686, x86_64 or both", value);
      return true;
    case Type::kFileName:
      if (!VelProjectIsFileName(value)) return WrongType(def, value_at, "must be a file name without a folder", value);
      break;
    case Type::kUrl:
      if (!VelProjectIsUrl(value)) return WrongType(def, value_at, "must be an http:// or https:// URL", value);
      break;
    case Type::kHost:
      if (!VelProjectIsHost(value))
        return WrongType(def, value_at, "must be a host name or address with an optional :port", value);
      break;
    case Type::kSignCommand:
      if (value.find(kVelProjectSignPlaceholder) == std::string::npos)
        return WrongType(def, value_at, std::string("must name the file to sign as ") + kVelProjectSignPlaceholder, value);
      break;
    case Type::kPathList:
      if (!VelProjectSplitList(value, list))
        return WrongType(def, value_at, "must be a comma-separated list without empty entries", value);
      // Each entry is resolved on its own, so absolute and relative entries may be mixed.
      for (std::string& entry : list) entry = VelProjectResolvePath(*folder_, entry);
      break;
    case Type::kPath:
    case Type::kSkin:
      path = VelProjectResolvePath(*folder_, value);
      break;
    case Type::kText:
      break;
  }
  switch (def.key) {
    case kName: project_.name = value; break;
    case kCompany: project_.company = value; break;
    case kCopyright: project_.copyright = value; break;
    case kDescription: project_.description = value; break;
    case kPayloadFolder: project_.payloadFolder = path; break;
    case kConfiguration: project_.configurationScripts = list; break;
    case kInstall: project_.installScripts = list; break;
    case kUninstall: project_.uninstallScripts = list; break;
    case kCommon: project_.commonScripts = list; break;
    case kSkinSource:
      project_.skin = path;
      // Decided from the value as written; a relative value only gains a folder in front, so the
      // ending is the same.
      project_.skinIsZip = VelProjectEndsWithZip(value);
      break;
    case kIconFile: project_.iconFile = path; break;
    case kNameI686: project_.nameI686 = value; break;
    case kNameX86_64: project_.nameX86_64 = value; break;
    case kOutputFolder: project_.outputFolder = path; break;
    case kLicence: project_.licenceUrl = value; break;
    case kQrCode: project_.qrCodeUrl = value; break;
    case kStatistics: project_.statisticsHost = value; break;
    case kSignCommand: project_.signCommand = value; break;
    case kVersion: case kBuilds: case kKeyCount: break;
  }
  return true;
}

// Reports only the first missing required key, in kKeys order. line and column stay 0, so the
// message carries no position.
bool Reader::CheckComplete() {
  for (const KeyDef& def : kKeys) {
    if (!def.required || key_line_[def.key] != 0) continue;
    bool section_seen = false;
    for (size_t i = 0; i < sizeof(kSections) / sizeof(kSections[0]); ++i)
      if (std::strcmp(def.section, kSections[i]) == 0) section_seen = sections_seen_[i];
    result_.status = VelProjectStatus::kMissingKey;
    result_.message = section_seen ? std::string("missing key '") + def.name + "' in [" + def.section + "]"
                                   : std::string("missing section [") + def.section + "] with its key '" + def.name + "'";
    return false;
  }
  return true;
}

void Reader::ApplyDefaults() {
  // Runs after overrides, so an overridden name also becomes the default description.
  if (project_.description.empty()) project_.description = project_.name;
  if (project_.nameI686.empty()) project_.nameI686 = kDefaultNameI686;
  if (project_.nameX86_64.empty()) project_.nameX86_64 = kDefaultNameX86_64;
  // folder_ points at the project folder again here, so the default is relative to the file, not
  // to the override folder.
  if (project_.outputFolder.empty()) project_.outputFolder = VelProjectResolvePath(*folder_, kDefaultOutputFolder);
}

// Both builds go to one folder: their names must differ (Windows compares them without case).
bool Reader::CheckOutputNames() {
  // A single build writes one file, so there is nothing to clash with.
  if (project_.builds != VelProjectBuilds::kBoth) return true;
  const std::string& a = project_.nameI686;
  const std::string& b = project_.nameX86_64;
  // A byte-by-byte comparison ignoring case, so "Setup.exe" and "setup.EXE" count as the same.
  bool same = a.size() == b.size();
  for (size_t i = 0; same && i < a.size(); ++i)
    same = std::tolower(static_cast<unsigned char>(a[i])) == std::tolower(static_cast<unsigned char>(b[i]));
  if (!same) return true;
  const Key later = key_line_[kNameX86_64] >= key_line_[kNameI686] ? kNameX86_64 : kNameI686;
  result_.status = VelProjectStatus::kWrongType;
  result_.line = key_line_[later];
  result_.column = key_column_[later];
  result_.message = "name_i686 and name_x86_64 in [output] must differ: both builds are written to one folder";
  return false;
}

// Always returns false, so callers can write return Fail(...). The position is the current line
// and the offset turned into a column.
bool Reader::Fail(VelProjectStatus status, size_t offset, const std::string& message) {
  result_.status = status;
  result_.line = line_number_;
  result_.column = Column(offset);
  result_.message = message;
  return false;
}

// Example: "version in [product] must be four numbers a.b.c.d, each 0 to 65535, not '1.2'". An
// empty value adds no "not" part.
bool Reader::WrongType(const KeyDef& def, size_t offset, const std::string& must, const std::string& value) {
  std::string message = std::string(def.name) + " in [" + def.section + "] " + must;
  if (!value.empty()) message += ", not '" + VelProjectQuoted(value) + "'";
  return Fail(VelProjectStatus::kWrongType, offset, message);
}

// Characters, not bytes: what an editor shows. The line is valid UTF-8 by the time this counts.
size_t Reader::Column(size_t offset) const {
  // Counts the bytes that are not 10xxxxxx before offset. Example: "é=" is C3 A9 3D, so offset 2
  // gives column 2.
  size_t column = 1;
  for (size_t i = 0; i < offset && i < line_.size(); ++i)
    if ((static_cast<unsigned char>(line_[i]) & 0xC0) != 0x80) ++column;
  return column;
}

}  // namespace

VelProjectResult VelParseProject(const char* data, size_t size, const std::string& projectFolder, VelProject& out) {
  Reader reader(projectFolder);
  return reader.Read(data, size, out);
}

// Empty on success. Otherwise, for example, "velpack.ini:3:7: message", or "velpack.ini: message"
// when the line is 0.
std::string VelProjectErrorText(const VelProjectResult& result, const std::string& fileName) {
  if (result) return std::string();
  if (result.line == 0) return fileName + ": " + result.message;
  return fileName + ":" + std::to_string(result.line) + ":" + std::to_string(result.column) + ": " + result.message;
}

VelProjectResult VelParseProject(const char* data, size_t size, const std::string& projectFolder,
                                 const std::vector<VelProjectOverride>& overrides, const std::string& overrideFolder,
                                 VelProject& out) {
  Reader reader(projectFolder);
  // The overrides must be set before Read; Read applies them once every line of the file is read.
  reader.SetOverrides(overrides, overrideFolder);
  return reader.Read(data, size, out);
}
