// fatalskin.cpp - helper program of the window tests: a skinned window whose skin is the first
// argument (a document or a file name under the folder given second). A layout that cannot be
// built shows the message and the window is not created: the program ends with 4 then, as the
// toolkit leaves the decision to it; otherwise it ends with 0.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "skinwindow.h"
#include "uiresource.h"
#include "velhandle.h"

namespace {

class FatalSkinWindow : public VelUI::CSkinWindow {
 public:
  explicit FatalSkinWindow(std::wstring skin) : skin_(std::move(skin)) {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"VelUiFatalSkin"; }
  std::wstring GetSkinFile() override { return skin_; }

 private:
  std::wstring skin_;
};

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const UniqueLocal owner(reinterpret_cast<HLOCAL>(argv));
  if (!argv || argc < 2) return 2;
  if (argc > 2) VelUI::SetResourcePath(argv[2]);
  FatalSkinWindow window(argv[1]);
  if (!window.Create(nullptr, L"fatal", WS_POPUP, 0, 0, 0, 100, 100)) return window.GetHWND() ? 3 : 4;
  DestroyWindow(window.GetHWND());
  return 0;
}
