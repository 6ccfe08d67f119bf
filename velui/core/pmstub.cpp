// pmstub.cpp - placeholder bodies of the paint manager while it is written.
#include "paintmanager.h"

namespace VelUI {

void CPaintManager::Invalidate(RECT) {}
void CPaintManager::Invalidate() {}
void CPaintManager::SetLayered(bool) {}
void CPaintManager::SetOpacity(BYTE) {}
void CPaintManager::OnPaint() {}
void CPaintManager::LayoutIfNeeded(const RECT&, bool&) {}
bool CPaintManager::EnsureOffscreen(const RECT&) { return false; }
void CPaintManager::DropOffscreen() {}
void CPaintManager::PresentLayered(const RECT&, const RECT&) {}

}  // namespace VelUI
