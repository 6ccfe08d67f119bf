// outlinetext.h - outline text: glyphs drawn as a path with a soft dark glow, then filled.
#pragma once
#include <windows.h>

#include <string>

namespace VelUI {

// The label style bit that asks for an ellipsis in the middle of a text that does not fit.
constexpr UINT kTextMiddleEllipsis = 0x80000000u;

// Draws text in rc with the font (the DC's font when null), the colour's red, green and blue at
// full opacity and the DrawText-style format flags (DT_CALCRECT draws nothing). False when
// nothing was drawn.
bool DrawOutlineText(HDC dc, const std::wstring& text, const RECT& rc, HFONT font, DWORD textColor, UINT format);

}  // namespace VelUI
