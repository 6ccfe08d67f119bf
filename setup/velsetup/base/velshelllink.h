// velshelllink.h - writing shortcut files: program/document shortcuts (.lnk) and Internet shortcuts (.url).
#pragma once
#include <optional>
#include <string>

// Both need COM on the calling thread (VelComScope). Failures are traced; an existing file is overwritten.
// Target path and, as working folder, the target's folder; arguments and description only when given.
bool VelSaveShellLink(const std::wstring& target, const std::optional<std::wstring>& arguments,
                      const std::optional<std::wstring>& description, const std::wstring& linkPath);
bool VelSaveUrlShortcut(const std::wstring& url, const std::wstring& linkPath);
