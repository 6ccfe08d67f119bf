// controlextras.h - ControlExtras, what a control carries for its window, the scripts and the
// skin's own use: tooltip, shortcut, user data, tag, virtual window name, custom attributes.
#pragma once
#include <windows.h>

#include <map>
#include <string>

namespace VelUI {

struct ControlExtras {
  std::wstring toolTip;
  int toolTipWidth = 300;  // unscaled
  wchar_t shortcut = 0;
  std::wstring userData;
  UINT_PTR tag = 0;
  std::wstring virtualWnd;
  std::map<std::wstring, std::wstring> customAttributes;
};

}  // namespace VelUI
