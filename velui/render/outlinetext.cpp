// outlinetext.cpp - placeholder until the outline renderer lands: draws nothing.
#include "outlinetext.h"

namespace VelUI {

bool DrawOutlineText(HDC, const std::wstring&, const RECT&, HFONT, DWORD, UINT) { return false; }

}  // namespace VelUI
