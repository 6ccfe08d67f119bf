// uisettings.cpp - CUiSettings: the process's one set of toolkit settings and shared tables.
#include "uisettings.h"

#include <algorithm>

namespace VelUI {

CUiSettings& CUiSettings::Get() {
  static CUiSettings settings;
  return settings;
}

void CUiSettings::Register(CPaintManager* manager) {
  if (std::find(managers_.begin(), managers_.end(), manager) == managers_.end()) managers_.push_back(manager);
}

void CUiSettings::Unregister(CPaintManager* manager) {
  managers_.erase(std::remove(managers_.begin(), managers_.end(), manager), managers_.end());
}

void CUiSettings::ReleaseShared() {
  fonts_.Clear();
  styles_.Clear();
}

}  // namespace VelUI
