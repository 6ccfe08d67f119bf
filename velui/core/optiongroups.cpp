// optiongroups.cpp - COptionGroups: members by group name; an emptied group goes.
#include "optiongroups.h"

#include <algorithm>

namespace VelUI {

void COptionGroups::Add(const std::wstring& group, CControl* option) {
  // Empty group names and null options are ignored, and no group is created for them.
  if (group.empty() || !option) return;
  std::vector<CControl*>& members = groups_[group];
  // Adding an option again does nothing, so each member appears once, in the order of its first
  // Add.
  if (std::find(members.begin(), members.end(), option) == members.end()) members.push_back(option);
}

const std::vector<CControl*>* COptionGroups::Find(const std::wstring& group) const {
  const auto it = groups_.find(group);
  // A group with an empty list is reported as missing.
  return it == groups_.end() || it->second.empty() ? nullptr : &it->second;
}

void COptionGroups::Remove(const std::wstring& group, CControl* option) {
  const auto it = groups_.find(group);
  if (it == groups_.end()) return;
  std::vector<CControl*>& members = it->second;
  // Every copy of option goes; an option that is not a member leaves the list unchanged.
  members.erase(std::remove(members.begin(), members.end(), option), members.end());
  // An emptied group is erased, so Find then returns null for it.
  if (members.empty()) groups_.erase(it);
}

}  // namespace VelUI
