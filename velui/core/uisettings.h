// uisettings.h - CUiSettings, what the toolkit keeps for the whole process: the module instance,
// the paint managers alive, the shared DPI, and the shared fonts, attribute lists and styles.
#pragma once
#include <windows.h>

#include <vector>

#include "fonttable.h"
#include "stylesheet.h"

namespace VelUI {

class CPaintManager;

class CUiSettings {
 public:
  // The one of the process; UI thread only.
  static CUiSettings& Get();

  HINSTANCE Instance() const { return instance_; }
  void SetInstance(HINSTANCE instance) { instance_ = instance; }
  int SharedDpi() const { return sharedDpi_; }
  void SetSharedDpi(int dpi) { sharedDpi_ = dpi; }

  const std::vector<CPaintManager*>& Managers() const { return managers_; }
  void Register(CPaintManager* manager);
  void Unregister(CPaintManager* manager);

  CFontTable& SharedFonts() { return fonts_; }
  CStyleSheet& SharedStyles() { return styles_; }
  // Process end: the shared fonts, attribute lists and styles go.
  void ReleaseShared();

 private:
  CUiSettings() = default;

  HINSTANCE instance_ = nullptr;
  std::vector<CPaintManager*> managers_;
  int sharedDpi_ = 96;
  CFontTable fonts_;
  CStyleSheet styles_;
};

}  // namespace VelUI
