// velhostacl_test.cpp - Lua_ProtectInstallFolder: who may write an install folder outside Program Files.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <string>

#include "velhandle.h"
#include "velstring.h"
#include "scriptcall.h"
#include "testfs.h"

using V = ScriptValues;

static V protect(const std::wstring& folder) {
  return ScriptCall("Lua_ProtectInstallFolder([[" + VelWideToUtf8(folder) + "]])");
}

static std::wstring program_files() {
  wchar_t path[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// The folder's DACL in SDDL form ("" when it cannot be read) and whether it is protected.
static std::wstring dacl_text(const std::wstring& folder, bool* isProtected) {
  UniqueLocal sd;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, sd.put()) != ERROR_SUCCESS)
    return std::wstring();
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd.get(), &control, &revision);
  *isProtected = (control & SE_DACL_PROTECTED) != 0;
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                            &text, nullptr))
    return std::wstring();
  const std::wstring result = text;
  LocalFree(text);
  return result;
}

TEST(ProtectInstallFolder, WhatEachFolderGets) {
  ScratchDir dir(L"acl");
  EXPECT_EQ(protect(dir.path()), (V{"true", "\"protected\""}));
  EXPECT_EQ(protect(dir / L"missing"), (V{"false", "3"}));
  const std::wstring inside = program_files() + L"\\VelAclTest";
  CreateDirectoryW(inside.c_str(), nullptr);
  // Inside Program Files the folder keeps what it inherits there, however the path is written.
  EXPECT_EQ(protect(inside), (V{"true", "\"inherited\""}));
  std::wstring lower = inside;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  EXPECT_EQ(protect(lower + L"\\"), (V{"true", "\"inherited\""}));
  RemoveDirectoryW(inside.c_str());
  // A folder whose name only begins like Program Files is outside it.
  const std::wstring lookalike = program_files() + L"Extra";
  if (CreateDirectoryW(lookalike.c_str(), nullptr)) {
    EXPECT_EQ(protect(lookalike), (V{"true", "\"protected\""}));
    RemoveDirectoryW(lookalike.c_str());
  }
}

// Read back as Windows keeps it: Administrators and SYSTEM full control, Users read and execute,
// each inherited below, nothing from the parent. Wine 8 keeps no DACL (it writes no security
// descriptor to the file's extended attributes, even where the file system has them): skipped there.
TEST(ProtectInstallFolder, TheFolderIsClosedToOtherUsers) {
  ScratchDir dir(L"aclread");
  ASSERT_EQ(protect(dir.path()), (V{"true", "\"protected\""}));
  bool isProtected = false;
  const std::wstring text = dacl_text(dir.path(), &isProtected);
  if (!isProtected) GTEST_SKIP() << "this system keeps no folder DACLs (read back: " << VelWideToUtf8(text) << ")";
  const std::wstring aces = text.substr(text.find(L'('));
  EXPECT_EQ(aces, L"(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)");
  const std::wstring child = dir / L"child";
  ASSERT_TRUE(CreateDirectoryW(child.c_str(), nullptr));
  bool childProtected = true;
  const std::wstring inherited = dacl_text(child, &childProtected);
  EXPECT_EQ(inherited.substr(inherited.find(L'(')), L"(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)");
  EXPECT_FALSE(childProtected);
}
