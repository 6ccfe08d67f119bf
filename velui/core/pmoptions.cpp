// pmoptions.cpp - the paint manager's option groups: which options of a window share a group.
#include <algorithm>

#include "paintmanager.h"

namespace VelUI {

// Empty group names and null options are ignored, and an option appears at most once per group.
void CPaintManager::AddOptionGroup(const std::wstring& group, CControl* option) {
  if (group.empty() || !option) return;
  std::vector<CControl*>& members = optionGroups_[group];
  if (std::find(members.begin(), members.end(), option) == members.end()) members.push_back(option);
}

const std::vector<CControl*>* CPaintManager::GetOptionGroup(const std::wstring& group) const {
  const auto it = optionGroups_.find(group);
  // Returns nullptr both for an unknown group and for an empty one, so callers check only for
  // null.
  return it == optionGroups_.end() || it->second.empty() ? nullptr : &it->second;
}

void CPaintManager::RemoveOptionGroup(const std::wstring& group, CControl* option) {
  const auto it = optionGroups_.find(group);
  if (it == optionGroups_.end()) return;
  std::vector<CControl*>& members = it->second;
  members.erase(std::remove(members.begin(), members.end(), option), members.end());
  // A group is erased when its last member leaves, so GetOptionGroup reports it as absent.
  if (members.empty()) optionGroups_.erase(it);
}

}  // namespace VelUI
