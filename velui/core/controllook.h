// controllook.h - ControlLook, what a control's paint layers draw from: background colours and
// gradient, images, fore colour, border; kept unscaled as the skin gives it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace VelUI {

struct ControlLook {
  std::wstring gradient;  // "hor" runs the background gradient left to right
  DWORD bkColor = 0;
  DWORD bkColor2 = 0;
  DWORD bkColor3 = 0;
  SIZE bkColorRound = {};
  DWORD foreColor = 0;
  std::wstring bkImage;
  std::wstring foreImage;
  DWORD borderColor = 0;
  DWORD focusBorderColor = 0;
  bool colorHsl = false;
  RECT borderSize = {};
  int borderStyle = PS_SOLID;
  SIZE borderRound = {};
  // The switch-resource lists: kept, with no resource table to switch to.
  std::vector<int> switchRes[4];
};

}  // namespace VelUI
