// stylesheet.h - CStyleSheet, a window's (or the process's shared) attribute lists by element name
// and styles by name.
#pragma once
#include <map>
#include <string>

namespace VelUI {

// A window's sheet falls back to the shared one (fallback) for names it lacks.
class CStyleSheet {
 public:
  explicit CStyleSheet(const CStyleSheet* fallback = nullptr) : fallback_(fallback) {}
  CStyleSheet(const CStyleSheet&) = delete;
  CStyleSheet& operator=(const CStyleSheet&) = delete;

  void Clear();
  void AddDefaultAttributeList(const std::wstring& name, const std::wstring& list) { defaultLists_[name] = list; }
  // Empty when there is none of that name.
  std::wstring GetDefaultAttributeList(const std::wstring& name) const;
  void AddStyle(const std::wstring& name, const std::wstring& list) { styles_[name] = list; }
  // Empty when there is none of that name.
  std::wstring GetStyle(const std::wstring& name) const;

 private:
  const CStyleSheet* fallback_;
  std::map<std::wstring, std::wstring> defaultLists_;
  std::map<std::wstring, std::wstring> styles_;
};

}  // namespace VelUI
