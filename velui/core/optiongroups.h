// optiongroups.h - COptionGroups, which options of a window share a group name.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace VelUI {

class CControl;

class COptionGroups {
 public:
  void Add(const std::wstring& group, CControl* option);
  // Null when the group has no member.
  const std::vector<CControl*>* Find(const std::wstring& group) const;
  void Remove(const std::wstring& group, CControl* option);

 private:
  std::map<std::wstring, std::vector<CControl*>> groups_;
};

}  // namespace VelUI
