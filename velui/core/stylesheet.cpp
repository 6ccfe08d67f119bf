// stylesheet.cpp - CStyleSheet: lookups by name, this sheet first, then the shared one.
#include "stylesheet.h"

namespace VelUI {

namespace {

// Copies the value out; a missing name gives an empty string, the same as a name stored with an
// empty list.
std::wstring find_in(const std::map<std::wstring, std::wstring>& table, const std::wstring& name) {
  const auto it = table.find(name);
  return it != table.end() ? it->second : std::wstring();
}

}  // namespace

// Clear leaves fallback_ in place, so after it every lookup is answered by the fallback alone.
void CStyleSheet::Clear() {
  defaultLists_.clear();
  styles_.clear();
}

std::wstring CStyleSheet::GetDefaultAttributeList(const std::wstring& name) const {
  // A name present here wins even when its list is empty; only the direct fallback's map is read,
  // never that sheet's own fallback.
  if (defaultLists_.count(name)) return find_in(defaultLists_, name);
  return fallback_ ? find_in(fallback_->defaultLists_, name) : std::wstring();
}

std::wstring CStyleSheet::GetStyle(const std::wstring& name) const {
  if (styles_.count(name)) return find_in(styles_, name);
  return fallback_ ? find_in(fallback_->styles_, name) : std::wstring();
}

}  // namespace VelUI
