// richeditpaint.cpp - CRichEdit painting: the state image, the text services' drawing within the
// text rectangle, the placeholder and the caret.
#include <cstdint>

#include "paintmanager.h"
#include "richeditcontrol.h"
#include "textengine.h"
#include "texthost.h"
#include "velhandle.h"

namespace VelUI {

namespace {

// An opaque fill that also sets the alpha of a 32-bit bitmap (a plain fill leaves it 0).
void fill_opaque(HDC dc, const RECT& rc, DWORD rgb) {
  // A 1×1 32-bit DIB holds the colour with alpha 255, and AlphaBlend stretches it over rc using
  // per-pixel alpha. A full source alpha replaces both the colour and the alpha of the
  // destination. For example, rgb 0x00112233 becomes the pixel 0xFF112233.
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 1;
  bi.bmiHeader.biHeight = 1;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueGdiObject bitmap(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  UniqueMemoryDC source(CreateCompatibleDC(dc));
  // If the bitmap, its bits or the memory DC could not be made, nothing is filled.
  if (!bitmap || !bits || !source) return;
  *static_cast<uint32_t*>(bits) = 0xFF000000u | (rgb & 0xFFFFFFu);
  const HGDIOBJ old = SelectObject(source.get(), bitmap.get());
  const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, source.get(), 0, 0, 1, 1, blend);
  // The DC's previous object is put back, so the bitmap is no longer selected when the scope ends.
  SelectObject(source.get(), old);
}

}  // namespace

// The state image is chosen by priority: disabled, then focused, then hot, then normal. A chosen
// image that is empty or fails to draw falls back to normalImage_, which is drawn only when it is
// set. For example, a focused control with an empty focusedImage_ draws the normal image.
void CRichEdit::PaintStatusImage(HDC dc) {
  const std::wstring* image = !IsEnabled()  ? &disabledImage_
                              : IsFocused() ? &focusedImage_
                              : hot_        ? &hotImage_
                                            : &normalImage_;
  if (image != &normalImage_ && !image->empty() && DrawImage(dc, *image)) return;
  if (!normalImage_.empty()) DrawImage(dc, normalImage_);
}

// The placeholder and caret are painted after the text services, so they lie over the text.
// Without text services only those two are attempted.
void CRichEdit::PaintText(HDC dc) {
  if (host_ && host_->Services()) {
    const RECT rc = GetTextRect();
    RECT update;
    // No overlap means none of the text rectangle is in the area being repainted.
    if (IntersectRect(&update, &rc, &paintRect_)) {
      const int saved = SaveDC(dc);
      // The clip and other DC state changes stay inside this SaveDC/RestoreDC pair.
      IntersectClipRect(dc, update.left, update.top, update.right, update.bottom);
      RECTL bounds = {rc.left, rc.top, rc.right, rc.bottom};
      host_->Services()->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, &update, nullptr,
                                0, TXTVIEW_ACTIVE);
      RestoreDC(dc, saved);
    }
  }
  PaintTipValue(dc);
  PaintCaret(dc);
}

// With text services, emptiness is their text length; otherwise it is the cached text_.
bool CRichEdit::IsTipValueShown() const {
  if (tipValue_.empty() || (focused_ && !focusShowTipValue_)) return false;
  return host_ && host_->Services() ? TxSend(WM_GETTEXTLENGTH, 0, 0) == 0 : text_.empty();
}

void CRichEdit::PaintTipValue(HDC dc) {
  if (!IsTipValueShown()) return;
  const RECT text = GetTextRect();
  const RECT pad = ScaledPadding(tipValuePadding_);
  RECT rc = {text.left + pad.left, text.top + pad.top, text.right - pad.right, text.bottom - pad.bottom};
  UINT style = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | tipValueAlign_;
  if (tipValueEndEllipsis_) style |= DT_END_ELLIPSIS;
  DWORD color = tipValueColor_;
  // A colour of 0 counts as unset: the manager's disabled colour comes next, then the effective
  // text colour.
  if (!color && manager_) color = manager_->GetDefaultDisabledColor();
  if (!color) color = EffectiveTextColor();
  TextDrawOptions options;
  options.editControl = true;
  DrawUiText(dc, manager_, rc, tipValue_, color, font_, style, options);
}

// The caret is drawn from the position and size recorded by the host's TxSetCaretPos and
// TxCreateCaret. Nothing is drawn when it is unfocused, hidden, or its top-left lies outside
// item_.
void CRichEdit::PaintCaret(HDC dc) {
  if (!host_ || !focused_ || !host_->IsCaretShown()) return;
  const POINT at = host_->GetCaretPos();
  const SIZE size = host_->GetCaretSize();
  if (!PtInRect(&item_, at)) return;
  // A zero or negative width still gives a 1-pixel caret.
  const RECT caret = {at.x, at.y, at.x + (size.cx > 0 ? size.cx : 1), at.y + size.cy};
  RECT visible;
  if (!IntersectRect(&visible, &caret, &paintRect_) || !IntersectRect(&visible, &visible, &item_)) return;
  // Colour 0 is painted as opaque black by fill_opaque.
  fill_opaque(dc, visible, caretFollowTextColor_ ? EffectiveTextColor() : 0);
}

}  // namespace VelUI
