// pmstub.cpp - placeholder bodies of the paint manager while it is written.
#include "paintmanager.h"

namespace VelUI {

void CPaintManager::Invalidate(RECT) {}
void CPaintManager::Invalidate() {}
void CPaintManager::SetLayered(bool) {}
void CPaintManager::SetOpacity(BYTE) {}
bool CPaintManager::HandleWindowMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
bool CPaintManager::FilterBeforeDispatch(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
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

}  // namespace VelUI
