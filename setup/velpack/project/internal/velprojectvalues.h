// velprojectvalues.h - the project file's value types: checks, conversions, paths, near names.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "velproject.h"

// "a.b.c.d", each part a decimal number up to 65535.
bool VelProjectParseVersion(const std::string& text, VelProjectVersion& out);
// http:// or https:// (either case), something after it, no blanks or control characters.
bool VelProjectIsUrl(const std::string& text);
// A host name or IPv4 literal, optionally ":port" (1 to 65535).
bool VelProjectIsHost(const std::string& text);
// A file name with no folder part: no '/', '\\', ':' or control character, not "." or "..".
bool VelProjectIsFileName(const std::string& text);
// Comma-separated, each entry trimmed; false when an entry is empty.
bool VelProjectSplitList(const std::string& text, std::vector<std::string>& out);
// path kept when absolute ("/x", "\\x", "C:..."), else joined to folder with the folder's separator.
std::string VelProjectResolvePath(const std::string& folder, const std::string& path);
bool VelProjectEndsWithZip(const std::string& path);

// A name as a message quotes it: at most 40 bytes, control characters as '?'.
std::string VelProjectQuoted(const std::string& name);
