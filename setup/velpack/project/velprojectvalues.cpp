// velprojectvalues.cpp - the project file's value types: checks, conversions, paths, near names.
#include "velprojectvalues.h"

#include <algorithm>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
// Bytes 0x80 and above are not control characters here, so UTF-8 multibyte text passes every check
// in this file untouched.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The prefix must already be lowercase, because only the text's characters are folded. A text
// shorter than the prefix fails.
bool starts_with_nocase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= text.size() || lower(text[i]) != prefix[i]) return false;
  return true;
}

// A decimal number of 1 to 5 digits up to limit.
bool parse_number(const std::string& text, unsigned long limit, unsigned long& out) {
  // Five digits cap the value at 99999, so the sum cannot overflow before the limit check. Leading
  // zeros pass, so "00080" reads as 80.
  if (text.empty() || text.size() > 5) return false;
  unsigned long value = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > limit) return false;
  out = value;
  return true;
}

std::string trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  // Only spaces and tabs are removed; any other whitespace stays part of the text.
  return text.substr(begin, end - begin);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool VelProjectParseVersion(const std::string& text, VelProjectVersion& out) {
  // Exactly four dot-separated numbers, each 0..65535, are needed. The first three parts must find
  // a dot and the fourth must not, so "1.2.3" fails at its third part and "1.2.3.4.5" at its
  // fourth. An empty part, as in "1..2.3", fails parse_number. out is written only on success.
  VelProjectVersion version;
  size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    const size_t dot = text.find('.', start);
    const bool last = part == 3;
    if (last != (dot == std::string::npos)) return false;
    const std::string piece = text.substr(start, last ? std::string::npos : dot - start);
    unsigned long value = 0;
    if (!parse_number(piece, 65535, value)) return false;
    version.parts[part] = static_cast<uint16_t>(value);
    start = dot + 1;
  }
  out = version;
  return true;
}

bool VelProjectIsUrl(const std::string& text) {
  size_t rest = 0;
  if (starts_with_nocase(text, "http://"))
    rest = 7;
  else if (starts_with_nocase(text, "https://"))
    rest = 8;
  else
    return false;
  if (rest >= text.size() || text[rest] == '/') return false;
  return std::none_of(text.begin(), text.end(), [](char c) { return is_blank(c) || is_control(c); });
}

bool VelProjectIsHost(const std::string& text) {
  // Only the text before the first colon is the host: ASCII letters, digits, dots and hyphens, 1
  // to 253 characters, not starting with a dot or hyphen and not ending with a dot.
  const size_t colon = text.find(':');
  const std::string host = text.substr(0, colon);
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-' || host.back() == '.')
    return false;
  for (char c : host)
    if (!(is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '.' || c == '-')) return false;
  if (colon == std::string::npos) return true;
  unsigned long port = 0;
  // The port must be 1 to 65535 in at most five digits. "host:" and "host:0" fail, and so does a
  // second colon, since a colon is not a digit.
  return parse_number(text.substr(colon + 1), 65535, port) && port != 0;
}

bool VelProjectIsFileName(const std::string& text) {
  // Rejects the empty name, "." and "..", and any name holding a slash, backslash, colon or
  // control character.
  if (text.empty() || text == "." || text == "..") return false;
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return is_separator(c) || c == ':' || is_control(c); });
}

bool VelProjectSplitList(const std::string& text, std::vector<std::string>& out) {
  // Every comma-separated entry, trimmed of spaces and tabs, must be non-empty. "a, b" gives {"a",
  // "b"}, but "", "a,,b" and "a," fail. out is replaced only on success.
  std::vector<std::string> entries;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string entry = trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (entry.empty()) return false;
    entries.push_back(entry);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  out = std::move(entries);
  return true;
}

std::string VelProjectResolvePath(const std::string& folder, const std::string& path) {
  // A path is absolute when it has a leading slash or backslash, or a colon as its second
  // character, as in "C:x". Such a path, or any path under an empty folder, is returned unchanged.
  const bool absolute = (!path.empty() && is_separator(path[0])) || (path.size() >= 2 && path[1] == ':');
  if (folder.empty() || absolute) return path;
  if (is_separator(folder.back())) return folder + path;
  const size_t last = folder.find_last_of("/\\");
  // The joining separator copies the folder's last one, so "C:\dir" and "x" give "C:\dir\x". A
  // folder with no separator gets '/'.
  const char separator = last == std::string::npos ? '/' : folder[last];
  return folder + separator + path;
}

bool VelProjectEndsWithZip(const std::string& path) {
  const char* zip = ".zip";
  // Matches in any case, so "SETUP.ZIP" counts.
  if (path.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if (lower(path[path.size() - 4 + i]) != zip[i]) return false;
  return true;
}

size_t VelProjectEditDistance(const std::string& a, const std::string& b) {
  // Levenshtein distance kept in one row of b.size() + 1 counts. diagonal holds the previous row's
  // value at j - 1 before it is overwritten. For example, "color" and "colour" give 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

const char* VelProjectNearestName(const std::string& name, const std::vector<const char*>& known) {
  // A long name is no typo of a short one: spare the distance's work.
  if (name.size() > 64) return nullptr;
  const char* best = nullptr;
  size_t best_distance = 0;
  for (const char* candidate : known) {
    const size_t distance = VelProjectEditDistance(name, candidate);
    // The strict comparison keeps the earliest of equally near names. An empty list leaves best
    // null.
    if (!best || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  // Near enough: at most a third of the longer name changed, and never more than three edits.
  const size_t longer = std::max(name.size(), best ? std::string(best).size() : 0);
  // Distance 1 needs a longer name of at least 1 character, distance 2 needs 4, and distance 3
  // needs 7. For example, "nme" against "name" (distance 1, longer 4) passes, while distance 4
  // never does.
  if (!best || best_distance > 3 || best_distance * 3 > longer + 2) return nullptr;
  return best;
}

std::string VelProjectQuoted(const std::string& name) {
  // Cut on a character's first byte so the message stays UTF-8.
  size_t cut = std::min<size_t>(name.size(), 40);
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  // If a 3-byte character spans bytes 39..41, cut starts at 40, a continuation byte, and steps
  // back to 39, so the text keeps bytes 0..38.
  std::string text = name.substr(0, cut);
  // Control bytes such as a tab or newline become '?'. UTF-8 bytes above 0x7F are kept.
  for (char& c : text)
    if (is_control(c)) c = '?';
  if (cut < name.size()) text += "...";
  return text;
}
