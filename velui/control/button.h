// button.h - CButton: a label with state images and colours that sends "click" when it is
// released inside, or activated from the keyboard while focused.
#pragma once
#include "label.h"

namespace VelUI {

// Button state bits.
enum : UINT {
  kStateFocused = 0x01,
  kStateSelected = 0x02,
  kStateDisabled = 0x04,
  kStateHot = 0x08,
  kStatePushed = 0x10,
  kStateCaptured = 0x40,
};

class CButton : public CLabel {
 public:
  CButton() = default;

  const wchar_t* GetClass() const override;
  void* GetInterfaceByName(const std::wstring& name) override;
  // A tab stop while the keyboard is enabled; the hand cursor while enabled.
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetEnabled(bool enable = true) override;
  void HandleEvent(UiEvent& event) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintBkColor(HDC dc) override;
  void PaintStatusImage(HDC dc) override;
  void PaintForeImage(HDC dc) override;

  // "click" (or "rclick"), then the bound tab page; false when hidden or disabled. A left
  // activation from the mouse or the keyboard goes through the virtual Activate.
  bool ActivateButton(bool right);
  UINT GetButtonState() const { return state_; }

  std::wstring GetNormalImage() const { return normalImage_; }
  void SetNormalImage(const std::wstring& image);
  std::wstring GetHotImage() const { return hotImage_; }
  void SetHotImage(const std::wstring& image);
  std::wstring GetPushedImage() const { return pushedImage_; }
  void SetPushedImage(const std::wstring& image);
  std::wstring GetFocusedImage() const { return focusedImage_; }
  void SetFocusedImage(const std::wstring& image);
  std::wstring GetDisabledImage() const { return disabledImage_; }
  void SetDisabledImage(const std::wstring& image);
  bool IsKeyboardActive() const { return keyboardActive_; }
  void SetKeyboardActive(bool active) { keyboardActive_ = active; }
  void BindTabLayout(const std::wstring& name, int index);

 protected:
  // The state bits as painting sees them: focus and enabled refreshed; a disabled window shows
  // its enabled controls without hot, pushed and focused.
  UINT PaintState() const;
  void SetStateBit(UINT bits, bool on);
  DWORD CurrentTextColor() const override;
  int CurrentFont() const override;
  // The state's value: the first of disabled, pushed, hot, focused that the state has.
  template <typename T>
  static T ByState(UINT state, const T& disabled, const T& pushed, const T& hot, const T& focused, const T& normal) {
    if (state & kStateDisabled) return disabled;
    if (state & kStatePushed) return pushed;
    if (state & kStateHot) return hot;
    if (state & kStateFocused) return focused;
    return normal;
  }

  UINT state_ = 0;
  std::wstring normalImage_;
  std::wstring hotImage_;
  std::wstring pushedImage_;
  std::wstring focusedImage_;
  std::wstring disabledImage_;
  std::wstring hotForeImage_;
  std::wstring pushedForeImage_;
  std::wstring stateImage_;
  int stateCount_ = 0;
  DWORD hotBkColor_ = 0;
  DWORD pushedBkColor_ = 0;
  DWORD disabledBkColor_ = 0;
  DWORD hotTextColor_ = 0;
  DWORD pushedTextColor_ = 0;
  DWORD focusedTextColor_ = 0;
  int hotFont_ = -1;
  int pushedFont_ = -1;
  int focusedFont_ = -1;
  // On by default, so a dialog can be driven without a mouse.
  bool keyboardActive_ = true;
  std::wstring bindTabName_;
  int bindTabIndex_ = -1;

 private:
  bool HandleMouseEvent(UiEvent& event);
};

}  // namespace VelUI
