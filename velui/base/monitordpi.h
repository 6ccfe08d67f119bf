// monitordpi.h - the DPI of a monitor, the toolkit's DPI steps and the main monitor's DPI.
#pragma once
#include <windows.h>

namespace VelUI {

// The monitor's effective DPI (Shcore), else the screen's LOGPIXELSX.
int GetDpiOfMonitor(HMONITOR monitor);
// Below 96 unchanged; otherwise down to the step 96, 120, 144, 168 or 192 at or below it.
int SnapDpi(int dpi);
// From the ratio of the display's real width to the primary monitor's width in this process's
// coordinates (a DPI-unaware process sees a scaled-down screen); the monitor's own DPI when the
// ratio says nothing.
int GetMainMonitorDpi();

}  // namespace VelUI
