// outlinetext.h - outline text: glyphs drawn as a path with a soft dark glow, then filled.
#pragma once
#include <windows.h>

#include <string>

namespace VelUI {

// Draws text in rc with the font, the colour's red, green and blue at full opacity and the
// DrawText-style format flags. False when nothing was drawn.
bool DrawOutlineText(HDC dc, const std::wstring& text, const RECT& rc, HFONT font, DWORD textColor, UINT format);

}  // namespace VelUI
