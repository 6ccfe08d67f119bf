// pmstub.cpp - placeholder bodies of the paint manager while it is written.
#include "paintmanager.h"

namespace VelUI {

CPaintManager::CPaintManager() {}
CPaintManager::~CPaintManager() {}
void CPaintManager::SetInstance(HINSTANCE) {}
HINSTANCE CPaintManager::GetInstance() { return {}; }
void CPaintManager::SetSkinArchive(const void*, size_t, const std::wstring&) {}
void CPaintManager::SetDpiForAllWindows(int) {}
int CPaintManager::GetSharedDpi() { return {}; }
const std::vector<CPaintManager*>& CPaintManager::AllManagers() { static std::vector<CPaintManager*> v; return v; }
void CPaintManager::RunMessageLoop() {}
bool CPaintManager::TranslateMessage(MSG*) { return false; }
void CPaintManager::ShutdownUi() {}
void CPaintManager::Init(HWND, const std::wstring&) {}
bool CPaintManager::AttachRoot(CControl*) { return false; }
void CPaintManager::InitControls(CControl*, CControl*) {}
void CPaintManager::ReapObjects(CControl*) {}
void CPaintManager::AddDelayedCleanup(CControl*) {}
void CPaintManager::AddNotifier(INotify*) {}
void CPaintManager::RemoveNotifier(INotify*) {}
void CPaintManager::AddPreMessageFilter(IMessageFilter*) {}
void CPaintManager::RemovePreMessageFilter(IMessageFilter*) {}
void CPaintManager::AddMessageFilter(IMessageFilter*) {}
void CPaintManager::RemoveMessageFilter(IMessageFilter*) {}
void CPaintManager::SendNotification(NotifyEvent&, bool) {}
void CPaintManager::SendNotification(CControl*, const std::wstring&, WPARAM, LPARAM, bool) {}
void CPaintManager::SetFocus(CControl*) {}
bool CPaintManager::FocusNextTabStop(bool) { return false; }
void CPaintManager::AddTabStop(CControl*) {}
void CPaintManager::AddFocusView(CControl*) {}
CControl* CPaintManager::FindControl(POINT) const { return nullptr; }
CControl* CPaintManager::FindControl(const std::wstring&) const { return nullptr; }
bool CPaintManager::SetTimer(CControl*, UINT, UINT) { return false; }
bool CPaintManager::KillTimer(CControl*, UINT) { return false; }
void CPaintManager::KillTimers(CControl*) {}
void CPaintManager::Invalidate(RECT) {}
void CPaintManager::Invalidate() {}
void CPaintManager::SetLayered(bool) {}
void CPaintManager::SetOpacity(BYTE) {}
void CPaintManager::SetPostPaint(CControl*) {}
SIZE CPaintManager::GetInitSize() const { return {}; }
void CPaintManager::SetInitSize(int, int) {}
void CPaintManager::SetToolTipColors(DWORD, DWORD) {}
HFONT CPaintManager::AddFont(int, const std::wstring&, int, bool, bool, bool, bool) { return {}; }
void CPaintManager::SetDefaultFont(const std::wstring&, int, bool, bool, bool, bool) {}
HFONT CPaintManager::GetFont(int) { return {}; }
HFONT CPaintManager::GetDefaultFont() { return {}; }
const FontInfo* CPaintManager::GetFontInfo(HFONT) { return nullptr; }
const ImageInfo* CPaintManager::GetImageEx(const std::wstring&, const std::wstring&, DWORD, bool) { return nullptr; }
const ImageInfo* CPaintManager::AddImage(const std::wstring&, const std::wstring&, DWORD, bool, bool) { return nullptr; }
void CPaintManager::AddDefaultAttributeList(const std::wstring&, const std::wstring&, bool) {}
std::wstring CPaintManager::GetDefaultAttributeList(const std::wstring&) const { return {}; }
void CPaintManager::AddStyle(const std::wstring&, const std::wstring&, bool) {}
std::wstring CPaintManager::GetStyle(const std::wstring&) const { return {}; }
void CPaintManager::SetWindowDpi(int) {}
RECT CPaintManager::Scale(const RECT&) const { return {}; }
SIZE CPaintManager::Scale(SIZE) const { return {}; }
bool CPaintManager::HandleWindowMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
bool CPaintManager::FilterBeforeDispatch(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
void CPaintManager::DeliverNotification(NotifyEvent&) {}
void CPaintManager::ProcessCleanup() {}
bool CPaintManager::HandleMouseMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
bool CPaintManager::HandleKeyMessage(UINT, WPARAM, LPARAM) { return false; }
void CPaintManager::SendEvent(CControl*, UiEventType, WPARAM, LPARAM, wchar_t) {}
void CPaintManager::OnMouseMove(POINT, WPARAM) {}
void CPaintManager::OnMouseHover(POINT) {}
void CPaintManager::OnMouseLeave() {}
void CPaintManager::ShowToolTip(CControl*) {}
void CPaintManager::HideToolTip() {}
bool CPaintManager::TabTravel(bool) { return false; }
void CPaintManager::OnPaint() {}
void CPaintManager::LayoutIfNeeded(const RECT&, bool&) {}
bool CPaintManager::EnsureOffscreen(const RECT&) { return false; }
void CPaintManager::DropOffscreen() {}
void CPaintManager::PresentLayered(const RECT&, const RECT&) {}
void CPaintManager::OnTimer(UINT) {}
void CPaintManager::RecreateFonts() {}

}  // namespace VelUI
