// velpayloadscan.cpp - walks the payload folder (links never followed) into archive entries.
#include "velpayloadscan.h"

#include <algorithm>
#include <system_error>

#include "vel7zlayout.h"
#include "velentryname.h"

namespace {

// A name counts as refused when it does not convert to UTF-16, or when VelIsSafeEntryName rejects
// the widened form.
bool name_refused(const std::string& name) {
  std::u16string wide;
  if (!VelPackUtf16(name, &wide)) return true;
  return !VelIsSafeEntryName(VelString(wide.begin(), wide.end()));
}

// The children are listed and sorted before any is visited, and each folder's subtree follows its
// own entry. The output is therefore depth-first in sorted path order, with a parent always before
// its contents. A folder that cannot be listed gets one message line, and its subtree is skipped
// while its siblings go on.
void walk(const std::filesystem::path& root, const std::filesystem::path& dir, std::vector<VelPackEntry>* out,
          VelScanResult* result) {
  std::error_code ec;
  std::vector<std::filesystem::path> children;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    children.push_back(it->path());
  if (ec) {
    result->message += "cannot list " + dir.u8string() + ": " + ec.message() + "\n";
    return;
  }
  // Sorting makes the entry order independent of the order the directory iterator returns, so
  // every host yields the same sequence.
  std::sort(children.begin(), children.end());
  for (const auto& path : children) {
    // The name is relative to the payload root with '/' separators: root /p and path /p/bin/a.dll
    // give "bin/a.dll".
    const std::string name = path.lexically_relative(root).generic_u8string();
    VelFileMeta meta;
    std::string problem;
    if (!VelReadFileMeta(path, &meta, &problem)) {
      result->message += "payload entry " + name + " " + problem + "\n";
      continue;
    }
    VelPackEntry e;
    e.name = name;
    e.directory = meta.directory;
    e.size = meta.size;
    e.mtime = meta.mtime;
    e.attributes = meta.attributes;
    // Only files carry a source path; a folder entry is its name, time and attributes alone.
    if (!meta.directory) e.source = path;
    out->push_back(std::move(e));
    if (meta.directory) walk(root, path, out, result);
  }
}

}  // namespace

std::vector<std::string> VelRefusedNames(const std::vector<VelPackEntry>& entries) {
  std::vector<std::string> refused;
  for (const VelPackEntry& e : entries)
    if (name_refused(e.name)) refused.push_back(e.name);
  return refused;
}

// The out vector is cleared first. Entries that fail VelReadFileMeta, such as links and special
// files, are left out but reported. Refused names are judged only after the whole walk. ok holds
// only when no problem line was written.
VelScanResult VelScanPayload(const std::filesystem::path& folder, std::vector<VelPackEntry>* out) {
  VelScanResult result;
  out->clear();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    result.message = "payload folder not found: " + folder.u8string();
    return result;
  }
  walk(folder, folder, out, &result);
  result.refused = VelRefusedNames(*out);
  for (const std::string& name : result.refused) result.message += "payload name the setup refuses: " + name + "\n";
  // Every line ends in "\n"; the last one is dropped so the message carries no trailing newline.
  if (!result.message.empty()) result.message.pop_back();
  result.ok = result.message.empty();
  return result;
}
