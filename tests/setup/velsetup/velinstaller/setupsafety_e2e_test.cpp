// setupsafety_e2e_test.cpp - what the built setup program loads and declares: no library from its own
// or the current folder in an interactive run, and the application manifest it carries.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dialogdriver.h"
#include "processrun.h"
#include "testfs.h"
#include "velstring.h"

using namespace SkinPoints;

namespace {

const DWORD kExitTimeoutMs = 30000;

std::wstring lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return (wchar_t)towlower(c); });
  return text;
}

// Every name the setup program could load: its start-time and delay-load imports as the build's
// import check listed them, the statistics libraries, and what the code and the system libraries
// it uses load by name.
std::vector<std::wstring> names_it_could_load(const std::wstring& program) {
  std::set<std::wstring> names = {L"qnstat.dll",  L"udp_qn.dll",  L"riched20.dll", L"msftedit.dll", L"shcore.dll",
                                  L"uxtheme.dll", L"dwmapi.dll",  L"usp10.dll",    L"msls31.dll",   L"oleacc.dll",
                                  L"secur32.dll", L"version.dll", L"winmm.dll",    L"dbghelp.dll",  L"propsys.dll",
                                  L"windowscodecs.dll", L"userenv.dll", L"dnsapi.dll", L"mswsock.dll",
                                  L"libgcc_s_dw2-1.dll", L"libwinpthread-1.dll"};
  std::istringstream listing(ReadTextFile(program + L".imports.txt"));
  std::string kind, name;
  int listed = 0;
  while (listing >> kind >> name) {
    names.insert(lower(VelUtf8ToWide(name)));
    ++listed;
  }
  EXPECT_GT(listed, 10) << "the build's import listing of the program";
  return std::vector<std::wstring>(names.begin(), names.end());
}

// A folder with the canary library under each name.
void plant(const std::wstring& folder, const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names)
    ASSERT_TRUE(CopyFileW((TestBinDir() + L"dllcanary.dll").c_str(), (folder + L"\\" + name).c_str(), FALSE))
        << VelWideToUtf8(name);
}

// One text element of the manifest by its name: its attributes' text and its content.
struct Element {
  bool found = false;
  std::string attributes, text;
};

std::vector<Element> elements(const std::string& xml, const std::string& name) {
  std::vector<Element> out;
  for (size_t at = xml.find("<" + name); at != std::string::npos; at = xml.find("<" + name, at + 1)) {
    const char after = xml[at + 1 + name.size()];
    if (after != ' ' && after != '>' && after != '/' && after != '\n') continue;
    Element e;
    e.found = true;
    const size_t close = xml.find('>', at);
    if (close == std::string::npos) break;
    e.attributes = xml.substr(at + 1 + name.size(), close - at - 1 - name.size());
    if (xml[close - 1] != '/') {
      const size_t end = xml.find("</" + name, close);
      if (end != std::string::npos) e.text = xml.substr(close + 1, end - close - 1);
    }
    out.push_back(e);
  }
  return out;
}

Element element(const std::string& xml, const std::string& name) {
  const std::vector<Element> all = elements(xml, name);
  return all.empty() ? Element() : all.front();
}

struct ToolTipQuery {
  DWORD pid;
  bool found;
};

BOOL CALLBACK find_tooltip(HWND window, LPARAM param) {
  auto* query = reinterpret_cast<ToolTipQuery*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (pid == query->pid && lstrcmpiW(name, L"tooltips_class32") == 0) query->found = true;
  return !query->found;
}

// Hovers over the close button, whose tooltip is the program's first use of the common controls.
bool shows_tooltip(const DialogDriver& dialog) {
  const int percent = dialog.Percent();
  const LPARAM at = MAKELPARAM(MulDiv(kClose.x, percent, 100), MulDiv(kClose.y, percent, 100));
  PostMessageW(dialog.Window(), WM_MOUSEMOVE, 0, at);
  PostMessageW(dialog.Window(), WM_MOUSEHOVER, 0, at);
  ToolTipQuery query = {GetProcessId(dialog.Process()), false};
  for (int i = 0; i < 30 && !query.found; ++i) {
    Sleep(100);
    EnumWindows(find_tooltip, reinterpret_cast<LPARAM>(&query));
  }
  return query.found;
}

std::string manifest_of(const std::wstring& program) {
  const HMODULE module =
      LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return std::string();
  std::string text;
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (bytes) text.assign(bytes, SizeofResource(module, found));
  FreeLibrary(module);
  return text;
}

}  // namespace

// The setup program runs elevated from a download folder: a library planted there, or in the
// current folder, under any name the program could load, must never be loaded, from the first
// frame through the statistics' start, an install and the close.
TEST(SetupSafety, NoLibraryIsLoadedFromTheProgramsOrTheCurrentFolder) {
  const ScratchDir beside(L"canary_beside"), current(L"canary_cwd"), work(L"canary_run");
  const std::wstring program = beside / L"velsetup_test.exe";
  ASSERT_TRUE(CopyFileW((TestBinDir() + L"velsetup_test.exe").c_str(), program.c_str(), FALSE));
  const std::vector<std::wstring> names = names_it_could_load(TestBinDir() + L"velsetup_test.exe");
  plant(beside.path(), names);
  plant(current.path(), names);
  const std::wstring trace = work / L"trace.txt";
  SetEnvironmentVariableW(L"VEL_T_TRACE", trace.c_str());
  SetEnvironmentVariableW(L"VEL_T_INSTALL_PATH", (work / L"Product").c_str());
  {
    DoneListener listener;
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(current.path().c_str());
    DialogDriver dialog(L"\"" + program + L"\"" + listener.Switch());
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(dialog.HasWindow()) << "no dialog";
    if (dialog.HasWindow()) {
      EXPECT_TRUE(shows_tooltip(dialog)) << "comctl32 from System32, its classes registered at first use";
      dialog.Click(kPathBox);
      dialog.Type(L"x");
      dialog.Click(kInstall);
      EXPECT_TRUE(WaitForFileText(trace, "BeforeComplete", 20000)) << ReadTextFile(trace);
      EXPECT_TRUE(listener.Wait(kExitTimeoutMs)) << "the install did not end";
      Sleep(300);
      dialog.Click(kClose);
      DWORD code = 0xFFFF;
      EXPECT_TRUE(dialog.WaitExit(kExitTimeoutMs, &code));
      EXPECT_EQ(code, 0u);
    }
  }
  SetEnvironmentVariableW(L"VEL_T_TRACE", nullptr);
  SetEnvironmentVariableW(L"VEL_T_INSTALL_PATH", nullptr);
  EXPECT_EQ(ReadTextFile(beside / L"canary-loads.txt"), "") << "loaded from the program's folder";
  EXPECT_EQ(ReadTextFile(current / L"canary-loads.txt"), "") << "loaded from the current folder";
}

// Read back from the built programs as Windows reads it: RT_MANIFEST 1. The sample product installs
// for either scope (elevated for an administrator, per user for anyone else); the test installer,
// built without the packer, per machine.
TEST(SetupSafety, EverySetupProgramCarriesItsManifest) {
  const std::pair<const wchar_t*, const char*> programs[] = {{L"setup.exe", "level=\"highestAvailable\""},
                                                             {L"velsetup_test.exe", "level=\"requireAdministrator\""}};
  for (const auto& [name, expectedLevel] : programs) {
    SCOPED_TRACE(VelWideToUtf8(name));
    const std::string xml = manifest_of(TestBinDir() + name);
    ASSERT_FALSE(xml.empty()) << "no RT_MANIFEST 1";
    EXPECT_NE(element(xml, "assembly").attributes.find("urn:schemas-microsoft-com:asm.v1"), std::string::npos);
    const Element level = element(xml, "requestedExecutionLevel");
    EXPECT_NE(level.attributes.find(expectedLevel), std::string::npos) << level.attributes;
    EXPECT_NE(level.attributes.find("uiAccess=\"false\""), std::string::npos) << level.attributes;
    std::set<std::string> systems;
    for (const Element& os : elements(xml, "supportedOS")) {
      const size_t at = os.attributes.find("Id=\"");
      if (at != std::string::npos) systems.insert(os.attributes.substr(at + 4, 38));
    }
    EXPECT_EQ(systems, (std::set<std::string>{"{e2011457-1546-43c5-a5fe-008deee3d3f0}",    // Vista
                                              "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",    // 7
                                              "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",    // 8
                                              "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    // 8.1
                                              "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}));  // 10, 11
    const Element awareness = element(xml, "dpiAwareness");
    EXPECT_EQ(awareness.text, "PerMonitorV2, PerMonitor");
    EXPECT_NE(awareness.attributes.find("http://schemas.microsoft.com/SMI/2016/WindowsSettings"), std::string::npos);
    const Element aware = element(xml, "dpiAware");
    EXPECT_EQ(aware.text, "true/pm");
    EXPECT_NE(aware.attributes.find("http://schemas.microsoft.com/SMI/2005/WindowsSettings"), std::string::npos);
    EXPECT_EQ(element(xml, "longPathAware").text, "true");
    bool commonControls = false;
    for (const Element& id : elements(xml, "assemblyIdentity"))
      commonControls |= id.attributes.find("name=\"Microsoft.Windows.Common-Controls\"") != std::string::npos &&
                        id.attributes.find("version=\"6.0.0.0\"") != std::string::npos &&
                        id.attributes.find("publicKeyToken=\"6595b64144ccf1df\"") != std::string::npos;
    EXPECT_TRUE(commonControls) << "the common controls v6 dependency";
    // Added beside the others, the manifest leaves every named resource findable.
    const HMODULE module = LoadLibraryExW((TestBinDir() + name).c_str(), nullptr,
                                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(module);
    EXPECT_TRUE(FindResourceW(module, L"APP.7Z", L"_7Z"));
    EXPECT_TRUE(FindResourceW(module, L"INSTSCRIPT.LUAC", L"LUA"));
    EXPECT_TRUE(FindResourceW(module, MAKEINTRESOURCEW(249), L"ZIP"));
    FreeLibrary(module);
  }
}
