// skinwindow.h - CSkinWindow: a skinned, borderless window: its paint manager and control tree
// built from a skin file, caption drag and resize borders from the skin's rectangles, the
// minimise/maximise/restore/close buttons by name, notifications routed through handler tables,
// and the drop shadow. UI thread only.
#pragma once
#include <windows.h>

#include <string>

#include "dialogbuilder.h"
#include "notifypump.h"
#include "paintmanager.h"
#include "shadow.h"
#include "windowbase.h"

namespace VelUI {

// Texts of controls looked up by key; this toolkit keeps no text table, so the answer is empty.
class IQueryControlText {
 public:
  virtual std::wstring QueryControlText(const std::wstring& key, const std::wstring& controlName) = 0;

 protected:
  ~IQueryControlText() = default;
};

class CSkinWindow : public CWindowBase,
                    public CNotifyPump,
                    public INotify,
                    public IMessageFilter,
                    public IDialogBuilderCallback,
                    public IQueryControlText {
 public:
  // The message box text before the skin file's name when the layout cannot be built; the window
  // is then not created (Create returns null).
  static const wchar_t kLoadFailedText[];
  static const wchar_t kLoadFailedCaption[];

  CSkinWindow() = default;
  ~CSkinWindow() override = default;

  CPaintManager& GetPaintManager() { return paintManager_; }
  const CShadow& GetShadow() const { return shadow_; }

  // INotify: the virtual window named in the notification first, then this class's tables.
  void Notify(NotifyEvent& msg) override;
  // IMessageFilter (before dispatch): Return and Escape ask ResponseDefaultKeyEvent; the keys go on.
  LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // IDialogBuilderCallback: no controls of its own.
  CControl* CreateControl(const std::wstring& element) override;
  std::wstring QueryControlText(const std::wstring& key, const std::wstring& controlName) override;

 protected:
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND window) override;
  const NotifyMap* GetNotifyMap() const override;

  virtual void InitResource() {}
  // After the tree is built and attached.
  virtual void InitWindow() {}
  virtual void OnClick(NotifyEvent& msg);
  virtual void OnHeaderClick(NotifyEvent&) {}
  virtual void OnSelectChanged(NotifyEvent&) {}
  virtual void OnTextChanged(NotifyEvent&) {}
  virtual void OnItemSelect(NotifyEvent&) {}
  virtual void OnTimer(NotifyEvent&) {}
  // Whether a press on the control may drag the window: it and all its ancestors are static.
  virtual bool IsInStaticControl(CControl* control, POINT pt);
  // Empty: GetSkinFile names a skin file (or is the document's text); else it is a resource id
  // of this type.
  virtual std::wstring GetSkinType() { return std::wstring(); }
  virtual std::wstring GetSkinFile() = 0;
  virtual std::wstring GetManagerName() { return std::wstring(); }
  // Escape is a default key, Return is not.
  virtual bool ResponseDefaultKeyEvent(WPARAM key);

  // Message handlers: the result, and handled cleared when the message should go on.
  virtual LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcActivate(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcCalcSize(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcPaint(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnGetMinMaxInfo(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseWheel(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseHover(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSize(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnChar(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKillFocus(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSetFocus(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnRButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnRButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  // The window style without WS_CAPTION.
  virtual LONG_PTR GetStyle();

  CPaintManager paintManager_;
  CShadow shadow_;

 private:
  // Builds the tree; null (after the message box) when the layout cannot be built.
  CControl* BuildLayout();
  LRESULT HitTestBorders(POINT pt, const RECT& client) const;
  void ShowMaxRestoreButtons();

  // The window size and corner the window's region was last cut for.
  SIZE cutSize_ = {-1, -1};
  SIZE cutCorner_ = {};
};

}  // namespace VelUI
