// velshelllink.cpp - shortcut objects of the shell through COM, saved through IPersistFile.
#include "velshelllink.h"

#include <windows.h>
#include <intshcut.h>
#include <shlobj.h>
#include <wrl/client.h>

#include "debugtrace.h"
#include "velpath.h"

using Microsoft::WRL::ComPtr;

// Spelled out here: not every SDK's uuid library carries the Internet shortcut ids.
static const CLSID kClsidInternetShortcut = {0xFBF23B40, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
// Passed together with the class id in VelSaveUrlShortcut, where the interface pointer is received
// through a void** cast rather than through IID_PPV_ARGS.
static const IID kIidUniformResourceLocatorW = {0xCABB0DA0, 0xDA57, 0x11CF, {0x99, 0x74, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x62}};

// A failed call: its message, then the file/line/error lines (the error being the HRESULT).
static bool failed_step(HRESULT hr, const wchar_t* format, const std::wstring& subject) {
  // The subject is traced first, so the trace names what failed before the file, line and error
  // details follow.
  DebugTrace(format, subject.c_str());
  SetLastError((DWORD)hr);
  DebugTraceFailure(L"");
  return false;
}

// For the steps with no subject to name: the fixed message is the failure line itself.
static bool failed_fixed(HRESULT hr, const wchar_t* message) {
  SetLastError((DWORD)hr);
  DebugTraceFailure(message);
  return false;
}

// The last step shared by both kinds of shortcut: each COM object is asked for IPersistFile, and
// nothing reaches the disk before this point.
static bool save(IUnknown* object, const std::wstring& linkPath) {
  ComPtr<IPersistFile> file;
  HRESULT hr = object->QueryInterface(IID_PPV_ARGS(&file));
  if (FAILED(hr)) return failed_fixed(hr, L"QueryInterface IID_IPersistFile failed!");
  // TRUE makes linkPath the object's current file after the save.
  hr = file->Save(linkPath.c_str(), TRUE);
  if (FAILED(hr)) return failed_step(hr, L"Save %s failed!\r\n", linkPath);
  DebugTrace(L"Save Shortcut %s \r\n", linkPath.c_str());
  return true;
}

// Each step stops at its first failure and returns before save, so a failed call never leaves a
// half-filled shortcut file behind.
bool VelSaveShellLink(const std::wstring& target, const std::optional<std::wstring>& arguments,
                      const std::optional<std::wstring>& description, const std::wstring& linkPath) {
  ComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&link));
  if (FAILED(hr)) return failed_fixed(hr, L"CoCreateInstance(CLSID_ShellLink) failed!");
  if (arguments && FAILED(hr = link->SetArguments(arguments->c_str())))
    return failed_step(hr, L"SetArguments %s failed!\r\n", *arguments);
  if (description && FAILED(hr = link->SetDescription(description->c_str())))
    return failed_step(hr, L"SetDescription %s failed!\r\n", *description);
  if (FAILED(hr = link->SetPath(target.c_str()))) return failed_step(hr, L"SetPath %s failed!\r\n", target);
  // The working folder is taken from target, so it follows the path exactly as given.
  const std::wstring folder = VelParentPath(target);
  if (FAILED(hr = link->SetWorkingDirectory(folder.c_str())))
    return failed_step(hr, L"SetWorkingDirectory %s failed!\r\n", folder);
  return save(link.Get(), linkPath);
}

bool VelSaveUrlShortcut(const std::wstring& url, const std::wstring& linkPath) {
  ComPtr<IUniformResourceLocatorW> shortcut;
  HRESULT hr = CoCreateInstance(kClsidInternetShortcut, nullptr, CLSCTX_ALL, kIidUniformResourceLocatorW,
                                reinterpret_cast<void**>(shortcut.GetAddressOf()));
  if (FAILED(hr)) return failed_fixed(hr, L"CoCreateInstance(CLSID_InternetShortcut) failed!");
  // Flags 0: the URL is stored as given, without guessing a protocol for it.
  if (FAILED(hr = shortcut->SetURL(url.c_str(), 0))) return failed_step(hr, L"SetURL %s failed!\r\n", url);
  return save(shortcut.Get(), linkPath);
}
