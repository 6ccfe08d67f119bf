// velmanifest.cpp - the install manifest's text form, its path rule and its bookkeeping.
#include "velmanifest.h"

#include <algorithm>
#include <unordered_set>

const char kVelManifestFile[] = "Uninst.manifest";

// Must be the exact first line of a manifest.
static const char kHeader[] = "velsetup install manifest 1";
static const char kCreatedYes[] = "created-folder yes";
static const char kCreatedNo[] = "created-folder no";
static const char kFilePrefix[] = "file ";
static const char kFolderPrefix[] = "folder ";

static bool starts_with(const std::string& text, const char* prefix) {
  // Compares only the prefix's length, so text shorter than the prefix never matches.
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

static bool step_is_safe(const std::string& step) {
  // The empty check rejects "" and the empty steps left by leading, trailing or doubled
  // backslashes; the trailing-dot check rejects "." and "..".
  if (step.empty() || step.back() == '.' || step.back() == ' ') return false;
  for (const unsigned char c : step)
    if (c < 0x20 || c == ':' || c == '/' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      return false;
  return true;
}

bool VelManifestPathIsSafe(const std::string& relative) {
  size_t start = 0;
  for (;;) {
    // Splits on backslashes: "a\b" checks "a" then "b", while "a\" checks "a" and then an empty
    // step, which fails.
    const size_t end = relative.find('\\', start);
    if (!step_is_safe(relative.substr(start, end == std::string::npos ? std::string::npos : end - start)))
      return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// ASCII case folded: Windows names differ in case only as the same file.
static bool same_path(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A to Z are folded; other UTF-8 bytes must match exactly.
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
    const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// A linear scan for each add, so the first spelling seen is the one kept.
static void add_once(std::vector<std::string>& list, const std::string& path) {
  for (const std::string& have : list)
    if (same_path(have, path)) return;
  list.push_back(path);
}

namespace {

// The paths of a list as same_path compares them, for lookups that do not walk the list: a
// manifest read from disk may hold a million lines.
class PathIndex {
 public:
  explicit PathIndex(const std::vector<std::string>& list) {
    for (const std::string& path : list) keys_.insert(folded(path));
  }
  // Adds path to the list unless the list holds it already.
  void AddOnce(std::vector<std::string>& list, const std::string& path) {
    // insert reports whether the key is new, so the list keeps its order and its first spelling.
    if (keys_.insert(folded(path)).second) list.push_back(path);
  }

 private:
  static std::string folded(std::string path) {
    for (char& c : path)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return path;
  }

  std::unordered_set<std::string> keys_;
};

}  // namespace

bool VelManifestAddFolder(VelManifest& manifest, const std::string& relative) {
  if (!VelManifestPathIsSafe(relative)) return false;
  // Each ancestor is added before the folder itself: "a\b\c" adds "a", "a\b", then "a\b\c".
  for (size_t at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1))
    add_once(manifest.folders, relative.substr(0, at));
  add_once(manifest.folders, relative);
  return true;
}

bool VelManifestAddFile(VelManifest& manifest, const std::string& relative) {
  if (!VelManifestPathIsSafe(relative)) return false;
  const size_t last = relative.rfind('\\');
  // The parent of a safe path is itself safe, so this add cannot be refused.
  if (last != std::string::npos) VelManifestAddFolder(manifest, relative.substr(0, last));
  add_once(manifest.files, relative);
  return true;
}

void VelManifestMerge(VelManifest& into, const VelManifest& earlier) {
  // Once any install made the folder, the merged manifest says so.
  into.createdFolder = into.createdFolder || earlier.createdFolder;
  // The indexes start from into's own entries, so earlier entries that differ only in ASCII case
  // are dropped and the new ones are appended after into's.
  PathIndex files(into.files), folders(into.folders);
  for (const std::string& f : earlier.files) files.AddOnce(into.files, f);
  for (const std::string& f : earlier.folders) folders.AddOnce(into.folders, f);
}

std::vector<std::string> VelManifestFoldersDeepestFirst(const VelManifest& manifest) {
  std::vector<std::string> folders = manifest.folders;
  // Depth is the count of backslashes; the stable sort keeps the list order among folders of equal
  // depth.
  const auto depth = [](const std::string& p) { return std::count(p.begin(), p.end(), '\\'); };
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
  return folders;
}

std::string VelFormatManifest(const VelManifest& manifest) {
  // The layout is the header, the folder line, every file, then every folder, each line ending in
  // CRLF; VelParseManifest reads it back.
  std::string text = std::string(kHeader) + "\r\n" + (manifest.createdFolder ? kCreatedYes : kCreatedNo) + "\r\n";
  for (const std::string& f : manifest.files) text += kFilePrefix + f + "\r\n";
  for (const std::string& f : manifest.folders) text += kFolderPrefix + f + "\r\n";
  return text;
}

static VelManifestResult fail(VelManifestStatus status, size_t offset) {
  VelManifestResult r;
  r.status = status;
  r.offset = offset;
  return r;
}

namespace {

// What the parse has read so far.
struct ParseState {
  VelManifest& out;
  bool createdSeen = false;
  // out is declared first, so it is set before these indexes are built from its lists, which are
  // still empty after the reset.
  PathIndex files{out.files};
  PathIndex folders{out.folders};
};

}  // namespace

// One line after the header; false with the status when it is not one of the known forms.
static VelManifestStatus read_line(const std::string& line, ParseState& state) {
  VelManifest& out = state.out;
  bool& createdSeen = state.createdSeen;
  if (line == kCreatedYes || line == kCreatedNo) {
    // A second folder line, even one that agrees with the first, is a bad line.
    if (createdSeen) return VelManifestStatus::kBadLine;
    createdSeen = true;
    out.createdFolder = line == kCreatedYes;
    return VelManifestStatus::kOk;
  }
  const bool isFile = starts_with(line, kFilePrefix);
  if (!isFile && !starts_with(line, kFolderPrefix)) return VelManifestStatus::kBadLine;
  // The path is the rest of the line, so "file " with nothing after it gives an empty path and
  // kBadPath.
  const std::string path = line.substr(std::char_traits<char>::length(isFile ? kFilePrefix : kFolderPrefix));
  if (!VelManifestPathIsSafe(path)) return VelManifestStatus::kBadPath;
  if (isFile)
    state.files.AddOnce(out.files, path);
  else
    state.folders.AddOnce(out.folders, path);
  return VelManifestStatus::kOk;
}

VelManifestResult VelParseManifest(const char* data, size_t size, VelManifest& out) {
  out = VelManifest();
  // The size is checked before the text is copied.
  if (size > kVelManifestLimit) return fail(VelManifestStatus::kTooLarge, 0);
  const std::string text(data, size);
  bool headerSeen = false;
  ParseState state{out};
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Lines end at LF, and one trailing CR is dropped, so both CRLF and LF files parse.
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!headerSeen) {
      // The header must be the very first line: even a blank line before it fails, at offset 0.
      if (line != kHeader) return fail(VelManifestStatus::kNoHeader, start);
      headerSeen = true;
    } else if (!line.empty()) {
      const VelManifestStatus status = read_line(line, state);
      if (status != VelManifestStatus::kOk) {
        // On failure out is cleared, so a caller never sees a partly read manifest.
        out = VelManifest();
        return fail(status, start);
      }
    }
    // When the last line has no newline, start becomes size + 1 and the loop ends.
    start = end + 1;
  }
  // Without its header or its folder line the text is not a whole manifest.
  if (!headerSeen) return fail(VelManifestStatus::kNoHeader, 0);
  if (!state.createdSeen) {
    out = VelManifest();
    // The missing folder line is reported at the end of the text.
    return fail(VelManifestStatus::kBadLine, text.size());
  }
  return VelManifestResult();
}
