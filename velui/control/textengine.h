// textengine.h - the toolkit's text drawing and measuring: GDI, GDI+ or the outline renderer,
// as the window's text settings say.
#pragma once
#include <windows.h>

#include <string>

namespace VelUI {

class CPaintManager;

// Style bit beside the DrawText flags: shorten a text that does not fit around its middle.
constexpr UINT kTextMidEllipsis = 0x80000000u;

struct TextDrawOptions {
  // DT_CALCRECT: the measured size without the extra pixel of the GDI+ path.
  bool exactMeasure = false;
  // Edit controls measure with GDI even when the window draws text with GDI+.
  bool editControl = false;
};

// Draws text in rc with the colour (ARGB), the window's font of that id (-1: the default font)
// and the style flags. With DT_CALCRECT nothing is drawn and rc becomes the text's extent.
// Nothing happens without a manager, nor for an empty text unless it is measured.
void DrawUiText(HDC dc, CPaintManager* manager, RECT& rc, const std::wstring& text, DWORD color, int fontId, UINT style,
                const TextDrawOptions& options = TextDrawOptions());

// The font of an id: the window's table, the shared one, else the default font; -1 is the default.
HFONT UiFontOf(CPaintManager* manager, int fontId);

}  // namespace VelUI
