// vel7zlayout.cpp - orders a payload's entries (folders, programs, other files by extension and
// name, empty files) and cuts the files into folders of bounded size at file boundaries.
#include "vel7zlayout.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <tuple>

#include "velentryname.h"
#include "velutf8.h"

namespace {

// Only A to Z are folded, so "A.txt" and "a.TXT" collide, while non-ASCII letters compare as they
// are.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Only a dot in the last path part counts. "lib/App.EXE" gives "exe", "dir.v2/readme" gives "",
// and "file." gives "".
std::string extension_of(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return lower_ascii(name.substr(dot + 1));
}

// Looks for "MZ", then takes the 32-bit offset at byte 60, capped at 64 KiB, and checks for
// "PE\0\0" there. A file that cannot be opened, or is shorter than 64 bytes, fails the first read
// and gives false.
bool has_pe_header(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[64] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[0] != 'M' || head[1] != 'Z') return false;
  const uint32_t peOffset = head[60] | head[61] << 8 | head[62] << 16 | uint32_t(head[63]) << 24;
  if (peOffset > (1u << 16)) return false;
  uint8_t sig[4] = {};
  in.seekg(peOffset);
  return in.read(reinterpret_cast<char*>(sig), sizeof sig) && sig[0] == 'P' && sig[1] == 'E' && sig[2] == 0 &&
         sig[3] == 0;
}

bool name_is_safe(const std::u16string& name) {
  const VelString wide(name.begin(), name.end());
  return VelIsSafeEntryName(wide);
}

// The sort key of a file with data: programs first, then extension, then name.
struct Streamed {
  bool program;
  std::string extension;
  const VelPackEntry* entry;
};

}  // namespace

bool VelPackUtf16(const std::string& utf8, std::u16string* out) { return VelUtf8ToUtf16(utf8, *out); }

// A matching extension decides without opening the file. Only other names have their contents
// read.
bool VelIsProgramFile(const VelPackEntry& entry) {
  static const char* const kExtensions[] = {"exe", "dll", "sys", "ocx", "cpl", "scr"};
  const std::string ext = extension_of(entry.name);
  for (const char* e : kExtensions)
    if (ext == e) return true;
  return has_pe_header(entry.source);
}

bool VelLayOutPayload(const std::vector<VelPackEntry>& entries, uint64_t blockSize, VelPackLayout* layout,
                      std::string* message) {
  std::set<std::string> seen;
  std::vector<const VelPackEntry*> folders, empties;
  std::vector<Streamed> streamed;
  // Every entry is checked before anything else happens, so a failure returns with layout left as
  // it was.
  for (const VelPackEntry& e : entries) {
    std::u16string name;
    if (!VelPackUtf16(e.name, &name)) {
      *message = "payload name is not UTF-8: " + e.name;
      return false;
    }
    if (!name_is_safe(name)) {
      *message = "payload name the setup refuses: " + e.name;
      return false;
    }
    if (!seen.insert(lower_ascii(e.name)).second) {
      *message = "payload names differ only in case: " + e.name;
      return false;
    }
    // The listed size decides the group. A file with size 0 is never read.
    if (e.directory) folders.push_back(&e);
    else if (e.size == 0) empties.push_back(&e);
    else streamed.push_back({VelIsProgramFile(e), extension_of(e.name), &e});
  }
  const auto by_name = [](const VelPackEntry* a, const VelPackEntry* b) { return a->name < b->name; };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(empties.begin(), empties.end(), by_name);
  // !program puts programs first. Extensions and names compare as UTF-8 bytes, so "b.dll" comes
  // before "a.exe", and both come before "a.txt".
  std::sort(streamed.begin(), streamed.end(), [](const Streamed& a, const Streamed& b) {
    return std::make_tuple(!a.program, std::cref(a.extension), std::cref(a.entry->name)) <
           std::make_tuple(!b.program, std::cref(b.extension), std::cref(b.entry->name));
  });

  layout->files.clear();
  layout->sources.clear();
  layout->folders.clear();
  const auto add = [layout](const VelPackEntry* e) {
    VelPackHeaderFile f;
    // This conversion already succeeded in the loop above, so its result is not checked.
    VelPackUtf16(e->name, &f.name);
    f.directory = e->directory;
    f.size = e->directory ? 0 : e->size;
    f.mtime = e->mtime;
    f.attributes = e->attributes;
    layout->files.push_back(std::move(f));
    layout->sources.push_back(e);
    // The returned index is what a folder's files list stores.
    return layout->files.size() - 1;
  };
  for (const VelPackEntry* e : folders) add(e);
  for (const Streamed& s : streamed) {
    VelPackFolder* last = layout->folders.empty() ? nullptr : &layout->folders.back();
    // A new folder starts for the first file, for a change between programs and other files, or
    // when blockSize would be exceeded. With 64 MiB and same-kind files of 40, 30 and 10 MiB, this
    // gives [40] and [30, 10]. A file larger than blockSize sits alone.
    if (!last || last->x86 != s.program || last->unpackSize + s.entry->size > blockSize) {
      layout->folders.emplace_back();
      last = &layout->folders.back();
      last->x86 = s.program;
    }
    last->files.push_back(add(s.entry));
    last->unpackSize += s.entry->size;
  }
  // Empty files come last, after every file with a stream, as the header's order requires.
  for (const VelPackEntry* e : empties) add(e);
  return true;
}
