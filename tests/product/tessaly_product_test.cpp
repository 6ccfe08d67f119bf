// tessaly_product_test.cpp - the sample product's programs and libraries, each on its own.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>

#include "uninstoptions.h"
#include "velcomscope.h"
#include "velhandle.h"
#include "velpath.h"
#include "velprocess.h"
#include "velscriptcontract.h"
#include "velstring.h"
#include "processrun.h"
#include "scriptcall.h"
#include "testfs.h"
#include "tessalymachine.h"

// An export as a typed function pointer (through void*, which every function type converts from).
template <typename F>
static F proc(HMODULE lib, const char* name) {
  // GetProcAddress yields null for a missing export, and the cast keeps that null, so each
  // caller's ASSERT_TRUE on the pointers is what catches a DLL without the export.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// Joins by plain concatenation with no separator inserted, so every product file is looked up
// directly in the test binary folder.
static std::wstring bin(const wchar_t* name) { return TestBinDir() + name; }
// The certificate sits in a sibling "product" folder, reached by stepping up one level from the
// binary folder.
static std::wstring test_certificate() { return TestBinDir() + L"..\\product\\http.cer"; }

// Reads a control's text into a fixed 1024-character buffer, so longer text comes back cut short.
static std::wstring window_text(HWND w) {
  wchar_t text[1024] = {};
  // SMTO_ABORTIFHUNG with a 5000 ms limit keeps a hung window from stalling the test; if the call
  // gives up, the zeroed buffer makes the result an empty string.
  SendMessageTimeoutW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  return text;
}

TEST(TessalyMain, ShowsItsCommandLineAndEndsOnClose) {
  ClearProductFromMachine();
  DWORD pid = 0;
  UniqueHandle process(StartProcess(L"\"" + bin(L"TessalyMain.exe") + L"\" /menu x", &pid));
  ASSERT_TRUE(process);
  HWND wnd = nullptr;
  // Polls for up to 10 s; the assignment inside the lambda keeps the handle that ended the wait,
  // so it can be used after the wait returns.
  ASSERT_TRUE(WaitUntil([&] { return (wnd = FindWindowW(kWindowClass, nullptr)) != nullptr; }, 10000));
  DWORD owner = 0;
  GetWindowThreadProcessId(wnd, &owner);
  // FindWindowW matches by class only, so the owner check makes sure the window belongs to the
  // process started here and not to another instance.
  EXPECT_EQ(owner, pid);
  // The control with id 100 shows the command line; only the substring of the arguments is
  // required, since the full text also carries the quoted program path.
  EXPECT_NE(window_text(GetDlgItem(wnd, 100)).find(L"/menu x"), std::wstring::npos);
  // Posted rather than sent, so the test never blocks inside the window's close handling; the
  // process end is checked by the wait that follows.
  PostMessageW(wnd, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0);
  // Starts at 1, so a failed GetExitCodeProcess cannot pass as a clean exit of 0.
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);
  EXPECT_EQ(code, 0u);
}

TEST(TessalySrv, InstallsRunsAndUninstallsTheService) {
  ClearProductFromMachine();
  const std::wstring exe = bin(L"TessalySrv.exe");
  RunOptions slow;
  slow.timeoutMs = 60000;
  // Run directly rather than by the service manager, the program ends with 2 instead of serving.
  EXPECT_EQ(RunProcess(L"\"" + exe + L"\"", slow).exitCode, 2u) << "not started by the service manager";
  for (int round = 0; round < 2; ++round) {  // the second install finds the service there
    ProcessResult r = RunProcess(L"\"" + exe + L"\" --install", slow);
    EXPECT_EQ(r.exitCode, 0u) << round;
    EXPECT_EQ(ServiceState(kServiceName), static_cast<DWORD>(SERVICE_RUNNING)) << round;
  }
  // The registered service command is only the quoted program path, with no switch, which is what
  // makes the plain start behave as a service.
  EXPECT_EQ(ServiceCommand(kServiceName), L"\"" + exe + L"\"");
  EXPECT_EQ(RunProcess(L"\"" + exe + L"\" --uninstall", slow).exitCode, 0u);
  // The test reads a state of 0 as the service no longer being present.
  EXPECT_EQ(ServiceState(kServiceName), 0u);
  EXPECT_EQ(RunProcess(L"\"" + exe + L"\" --uninstall", slow).exitCode, 0u) << "nothing to remove";
}

// Loads func_helper.dll fresh for each test and resolves its four exports; a missing DLL or export
// aborts SetUp, so no test body runs with a null pointer.
class FuncHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_.reset(LoadLibraryW(bin(L"func_helper.dll").c_str()));
    ASSERT_TRUE(lib_);
    isWin7_ = proc<BOOL(WINAPI*)()>(lib_.get(), "IsOSWin7");
    import_ = proc<BOOL(WINAPI*)(const wchar_t*)>(lib_.get(), "ImportCertificate");
    allow_ = proc<BOOL(WINAPI*)(const wchar_t*)>(lib_.get(), "AllowAccountPrivilege");
    shortcut_ = proc<void(WINAPI*)(const wchar_t*, const wchar_t*, const wchar_t*)>(lib_.get(), "CreateDesktopShortcut");
    ASSERT_TRUE(isWin7_ && import_ && allow_ && shortcut_);
  }
  // Owns the module; the function pointers below are valid only while it holds the library.
  UniqueLibrary lib_;
  BOOL(WINAPI* isWin7_)() = nullptr;
  BOOL(WINAPI* import_)(const wchar_t*) = nullptr;
  BOOL(WINAPI* allow_)(const wchar_t*) = nullptr;
  void(WINAPI* shortcut_)(const wchar_t*, const wchar_t*, const wchar_t*) = nullptr;
};

// Parses the certificate file as X.509 bytes, opens the current user's Root store and looks for an
// identical certificate; an unreadable file, an unparsable certificate or an unopened store all
// give false.
static bool root_store_has(const std::wstring& certFile) {
  const std::string bytes = ReadTextFile(certFile);
  PCCERT_CONTEXT cert = CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(bytes.data()),
                                                     static_cast<DWORD>(bytes.size()));
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  PCCERT_CONTEXT found = root && cert ? CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                                   cert, nullptr)
                                      : nullptr;
  // Everything acquired is released before returning, whichever of the steps failed.
  if (found) CertFreeCertificateContext(found);
  if (root) CertCloseStore(root, 0);
  if (cert) CertFreeCertificateContext(cert);
  return found != nullptr;
}

TEST_F(FuncHelper, ImportsTheCertificateIntoThePersonalStoreOnly) {
  RemoveFromPersonalStore(test_certificate());
  ScratchDir dir(L"cert");
  // Text that exists on disk but is no certificate, as opposed to the missing file tried first.
  WriteTextFile(dir / L"bad.cer", "not a certificate");
  EXPECT_FALSE(import_((dir / L"missing.cer").c_str()));
  EXPECT_FALSE(import_((dir / L"bad.cer").c_str()));
  EXPECT_FALSE(import_(nullptr));
  // The three rejected imports must not have left anything in the store.
  EXPECT_FALSE(PersonalStoreHas(test_certificate()));
  ASSERT_TRUE(import_(test_certificate().c_str()));
  // A repeat import of the same certificate still reports success.
  EXPECT_TRUE(import_(test_certificate().c_str())) << "a second import replaces the first";
  EXPECT_TRUE(PersonalStoreHas(test_certificate()));
  // The import must go to the personal store and never into the trusted Root store.
  EXPECT_FALSE(root_store_has(test_certificate()));
  RemoveFromPersonalStore(test_certificate());
}

// Fetches only the DACL part of the folder's descriptor; the descriptor is allocated by the call
// and freed through sd, and a failed read reports the folder as unprotected.
static bool dacl_protected(const std::wstring& folder) {
  UniqueLocal sd;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, sd.put()) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd.get(), &control, &revision);
  // SE_DACL_PROTECTED set means the folder does not inherit entries from its parent.
  return (control & SE_DACL_PROTECTED) != 0;
}

TEST_F(FuncHelper, AllowAccountPrivilegeOnlyRestoresInheritance) {
  ScratchDir dir(L"acl");
  EXPECT_TRUE(allow_(dir.path().c_str()));
  EXPECT_FALSE(allow_((dir / L"missing").c_str()));
  EXPECT_FALSE(allow_(nullptr));
  // A folder cut off from its parent's entries gets them back; nothing else is added.
  UniqueLocal sd;  // holds the DACL below
  PACL dacl = nullptr;
  // The current DACL is read so it can be written back unchanged with only the protected flag
  // added, cutting inheritance without altering the entries.
  ASSERT_EQ(GetNamedSecurityInfoW(dir.path().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &dacl, nullptr, sd.put()),
            static_cast<DWORD>(ERROR_SUCCESS));
  // const_cast because SetNamedSecurityInfoW takes a non-const path; the string is not modified.
  const DWORD set = SetNamedSecurityInfoW(const_cast<wchar_t*>(dir.path().c_str()), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, dacl, nullptr);
  // If the file system does not keep the protected flag, there is nothing for the helper to
  // restore, so the test is skipped rather than failed.
  if (set != ERROR_SUCCESS || !dacl_protected(dir.path())) GTEST_SKIP() << "this system keeps no folder DACLs";
  EXPECT_TRUE(allow_(dir.path().c_str()));
  // After the helper runs, the flag is gone again, meaning inheritance from the parent is back.
  EXPECT_FALSE(dacl_protected(dir.path()));
}

TEST_F(FuncHelper, CreatesTheDesktopShortcut) {
  const std::wstring link = SpecialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\TessalyHelperTest.lnk";
  // A leftover link from an earlier run would make the existence check meaningless.
  DeleteFileW(link.c_str());
  shortcut_(bin(L"TessalyMain.exe").c_str(), kWindowClass, L"TessalyHelperTest");
  ASSERT_TRUE(FileExists(link));
  EXPECT_EQ(ReadShortcut(link).target, bin(L"TessalyMain.exe"));
  DeleteFileW(link.c_str());
  // Neither an empty link name nor a null target may produce the link checked for below.
  shortcut_(bin(L"TessalyMain.exe").c_str(), kWindowClass, L"");
  shortcut_(nullptr, kWindowClass, L"TessalyHelperTest");
  EXPECT_FALSE(FileExists(link));
  const DWORD version = GetVersion();
  // The low word of GetVersion holds the major version in its low byte and the minor in its high
  // byte; for example 0x0106 reads as 6.1, the version the helper must report as Windows 7.
  EXPECT_EQ(isWin7_() != FALSE, LOBYTE(LOWORD(version)) == 6 && HIBYTE(LOWORD(version)) == 1);
}

// The machine type in a PE file's header (0 when it is none).
static WORD pe_machine(const std::wstring& path) {
  const std::string bytes = ReadTextFile(path);
  // 0x40 bytes is the DOS header size; anything shorter, or not starting with "MZ", is not a PE
  // file.
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return 0;
  DWORD at = 0;
  // Offset 0x3C of the DOS header holds the file offset of the PE signature.
  memcpy(&at, bytes.data() + 0x3C, sizeof at);
  // The signature literal has embedded zeros, so its length of 4 is given explicitly; the bound at
  // + 6 covers the signature plus the 2-byte machine field, e.g. at = 0x80 needs at least 0x86
  // bytes.
  if (bytes.size() < at + 6 || bytes.compare(at, 4, std::string("PE\0\0", 4)) != 0) return 0;
  WORD machine = 0;
  memcpy(&machine, bytes.data() + at + 4, sizeof machine);
  return machine;
}

// Each build ships both extensions, each built for its own architecture.
TEST(ShellExtension, EachExtensionIsBuiltForItsArchitecture) {
  EXPECT_EQ(pe_machine(bin(L"IShellExtTessaly.dll")), IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(pe_machine(bin(L"IShellExtTessaly64.dll")), IMAGE_FILE_MACHINE_AMD64);
}

// Only the extension of this process's own architecture can be loaded in it.
TEST(ShellExtension, RegistersServesAndUnregistersItsClass) {
  // Only one case is compiled in, the DLL matching this process's pointer width, because a DLL of
  // the other width cannot be loaded here.
  struct Case {
    const wchar_t* dll;
    const wchar_t* clsid;
  } cases[] = {
#if defined(_WIN64)
      {L"IShellExtTessaly64.dll", kShellExt64Clsid},
#else
      {L"IShellExtTessaly.dll", kShellExt32Clsid},
#endif
  };
  const VelComScope com;
  for (const Case& c : cases) {
    UniqueLibrary lib(LoadLibraryW(bin(c.dll).c_str()));
    ASSERT_TRUE(lib) << c.dll;
    auto reg = proc<HRESULT(STDAPICALLTYPE*)()>(lib.get(), "DllRegisterServer");
    auto unreg = proc<HRESULT(STDAPICALLTYPE*)()>(lib.get(), "DllUnregisterServer");
    auto install = proc<HRESULT(STDAPICALLTYPE*)(BOOL, const wchar_t*)>(lib.get(), "DllInstall");
    auto getClass = proc<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(lib.get(), "DllGetClassObject");
    ASSERT_TRUE(reg && unreg && install && getClass) << c.dll;
    const std::wstring key = std::wstring(L"CLSID\\") + c.clsid;
    ASSERT_EQ(reg(), S_OK) << c.dll;
    // The default value of InprocServer32 must be the DLL's full path.
    EXPECT_EQ(RegValueText(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"").value_or(L""), bin(c.dll));
    EXPECT_EQ(RegValueText(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel").value_or(L""),
              L"Apartment");
    EXPECT_EQ(install(TRUE, L""), S_OK);
    CLSID clsid;
    CLSIDFromString(c.clsid, &clsid);
    IClassFactory* factory = nullptr;
    // Asking for the registered class yields its factory, used below to create an object and to
    // probe interfaces.
    ASSERT_EQ(getClass(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IUnknown* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    if (object) object->Release();
    // The object created by the factory must refuse to hand out a class factory interface.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, reinterpret_cast<void**>(&object)), E_NOINTERFACE);
    factory->Release();
    // IID_IUnknown is passed as a CLSID that no class uses, so the DLL must report the class as
    // unavailable.
    EXPECT_EQ(getClass(IID_IUnknown, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(unreg(), S_OK);
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, key));
    // Unregistering twice is not an error.
    EXPECT_EQ(unreg(), S_OK) << "nothing left to remove";
    // Per user ("regsvr32 /n /i:user"): the user's classes only, nothing machine-wide; and gone again.
    const std::wstring userKey = L"Software\\Classes\\" + key;
    ASSERT_EQ(install(TRUE, L"user"), S_OK);
    EXPECT_EQ(RegValueText(HKEY_CURRENT_USER, userKey + L"\\InprocServer32", L"").value_or(L""), bin(c.dll));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, userKey));
    // The "user" argument is accepted in upper case too, and uninstalling removes the per-user key
    // again.
    EXPECT_EQ(install(FALSE, L"USER"), S_OK);
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userKey));
  }
}

TEST(UninstallOptions, SwitchesAndTheirHandOver) {
  // Mixes an upper-case switch name, a quoted value with escaped quotes, an empty value and an
  // unknown switch, which must be ignored.
  UninstOptions o = ParseUninstOptions(
      L"Uninstall.exe /s /REASON:1,3 \"/suggest:too \\\"slow\\\"\" /contact: /ClearUserData /other");
  EXPECT_TRUE(o.silent);
  EXPECT_TRUE(o.clearUserData);
  EXPECT_TRUE(o.hasReason && o.hasSuggest && o.hasContact);
  EXPECT_EQ(o.reason, L"1,3");
  EXPECT_EQ(o.suggest, L"too \"slow\"");
  // An empty value still counts as given: hasContact is true while contact stays empty.
  EXPECT_EQ(o.contact, L"");
  EXPECT_TRUE(o.from.empty());
  // The working copy receives the same switches plus the product folder.
  UninstOptions copy = ParseUninstOptions(L"U.exe" + o.passOn + L" " + VelQuoteArgument(L"/from:C:\\Program Files\\T\\"));
  EXPECT_EQ(copy.from, L"C:\\Program Files\\T\\");
  EXPECT_EQ(copy.suggest, o.suggest);
  EXPECT_EQ(copy.reason, o.reason);
  EXPECT_TRUE(copy.silent && copy.clearUserData && copy.hasContact);
  EXPECT_FALSE(ParseUninstOptions(L"Uninstall.exe").silent);
  // Only /s turns silence on; the longer /silent does not.
  EXPECT_FALSE(ParseUninstOptions(L"Uninstall.exe /silent").silent);
}

TEST(Uninstaller, WithoutItsScriptsItStopsBeforeAnyChange) {
  ScratchDir dir(L"uninst");
  CopyFileW(bin(L"Uninstall.exe").c_str(), (dir / L"Uninstall.exe").c_str(), FALSE);
  // Copied alone into a scratch folder, the uninstaller finds none of its scripts and must end
  // with 3.
  EXPECT_EQ(RunProcess(L"\"" + (dir / L"Uninstall.exe") + L"\" /S").exitCode, 3u);
  // It ends before changing anything, so even its own file is still there.
  EXPECT_TRUE(FileExists(dir / L"Uninstall.exe"));
}

// A chunk the shipped setup program carries (resource type LUA), copied out into the temporary
// folder, as a "dofile" statement: what the packer wrote is what runs.
static std::string run_shipped_chunk(const wchar_t* name) {
  const std::wstring path = VelTempFolder() + L"tessaly_shipped_" + name;
  {
    // Loaded as a data file, so none of the setup program's code runs; only its resources are
    // read.
    const HMODULE setup = LoadLibraryExW(bin(L"setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    std::wstring resource = name;
    for (wchar_t& c : resource) c = static_cast<wchar_t>(towupper(c));
    const HRSRC found = setup ? FindResourceW(setup, resource.c_str(), L"LUA") : nullptr;
    const HGLOBAL loaded = found ? LoadResource(setup, found) : nullptr;
    if (loaded) {
      const char* bytes = static_cast<const char*>(LockResource(loaded));
      WriteTextFile(path, std::string(bytes, SizeofResource(setup, found)));
    }
    if (setup) FreeLibrary(setup);
  }
  // The long-bracket string makes Lua take the path's backslashes literally instead of as escapes.
  return "dofile([[" + VelWideToUtf8(path) + "]])";
}

// The install script's own failures end the run with their documented codes, not 0. The host
// functions that would touch the machine are replaced for the call and restored after it.
TEST(InstallScript, FailuresEndWithTheirCodes) {
  struct Case {
    const char* what;
    const char* setup;
    const char* call;
    const char* result;
  } cases[] = {
      {"old Windows", "Lua_GetOSVersion = function() return 5 end", "VELSE_BeforeInit()", "5"},
      {"another channel's install", "global_disable_cover = true Lua_RegQuery = function() return 'C:\\\\Old' end",
       "VELSE_BeforeInit()", "6"},
      {"uninstall entry", "Lua_RegAdd = function(root, key) return key ~= global_uninst_sub_key end",
       "WriteRegistryEntries({{hkey = 'HKLM', subkey = global_uninst_sub_key, value = 'DisplayName', "
       "datatype = 'REG_SZ', data = 'T', overwrite = true}})", "7"},
      {"other entries may fail", "Lua_RegAdd = function() return false end",
       "WriteRegistryEntries({{hkey = 'HKCU', subkey = 'Software\\\\X', value = 'V', datatype = 'REG_SZ', "
       "data = 'T', overwrite = false}})", "\"returned\""},
      {"Run value", "ShouldStartWithWindowsChk = true Lua_RegAdd = function() return false end",
       "WriteRunValue('C:\\\\P')", "7"},
  };
  // Both shipped chunks are loaded again for each case, so host functions or globals changed by
  // one case do not leak into the next.
  for (const Case& c : cases) {
    ASSERT_EQ(ScriptCall(run_shipped_chunk(L"global_var.luac")), ScriptValues{});
    ASSERT_EQ(ScriptCall(run_shipped_chunk(L"instscript.luac")), ScriptValues{});
    // os.exit becomes an error carrying the code, so pcall catches it instead of the test process
    // ending; the saved host functions are restored before the result is returned.
    const std::string chunk =
        "local saved = {os.exit, Lua_GetOSVersion, Lua_RegQuery, Lua_RegAdd, Lua_MsgBox}\n"
        "os.exit = function(code) error({exit_code = code}, 0) end\n"
        "Lua_MsgBox = function() return 1 end\n" +
        std::string(c.setup) + "\nlocal ok, err = pcall(function() " + c.call + " end)\n"
        "os.exit, Lua_GetOSVersion, Lua_RegQuery, Lua_RegAdd, Lua_MsgBox = table.unpack(saved)\n"
        "if type(err) == 'table' then return err.exit_code end\n"
        "return ok and 'returned' or tostring(err)";
    // Wrapped in a function called at once, so local and return work in one chunk; results compare
    // as rendered text, a number bare and a string in quotes, e.g. "5" for an exit and
    // "\"returned\"" for a normal return.
    EXPECT_EQ(ScriptCall("(function() " + chunk + " end)()"), ScriptValues{c.result}) << c.what;
  }
}

// On a Windows older than 6.0 the run ends with 5; the box saying so shows only when someone is
// there to read it (the script's own silent switch is read first). The host hands "/s" over as
// global_switch_silent and "/NormalUpdate" as global_switch_normal_update.
TEST(InstallScript, OldWindowsShowsItsBoxOnlyWhenNotSilent) {
  for (const char* argument : {"/s", "/NormalUpdate"}) {
    // The /s run sets the silent global and the other run sets the normal-update global, each as
    // the host would hand it over.
    const std::string global = std::string(argument) == "/s" ? kVelGlobalSwitchSilent : kVelGlobalSwitchNormalUpdate;
    ASSERT_EQ(ScriptCall(run_shipped_chunk(L"global_var.luac")), ScriptValues{});
    ASSERT_EQ(ScriptCall(run_shipped_chunk(L"instscript.luac")), ScriptValues{});
    const std::string chunk =
        "local saved = {os.exit, Lua_GetOSVersion, Lua_MsgBox}\n"
        "local boxes = 0\n"
        "os.exit = function(code) error({exit_code = code}, 0) end\n"
        "Lua_MsgBox = function() boxes = boxes + 1 return 1 end\n"
        "Lua_GetOSVersion = function() return 5 end\n" +
        global + " = true\n"
        "local ok, err = pcall(VELSE_BeforeInit)\n" +
        global + " = nil\n"
        "os.exit, Lua_GetOSVersion, Lua_MsgBox = table.unpack(saved)\n"
        "return type(err) == 'table' and err.exit_code or tostring(err), boxes";
    const bool silent = std::string(argument) == "/s";
    // Both runs end with 5; the message box is counted once when not silent and never when silent.
    EXPECT_EQ(ScriptCall("(function() " + chunk + " end)()"), (ScriptValues{"5", silent ? "0" : "1"})) << argument;
  }
}

// System tools are named bare (the host resolves them through the system folder API, not a
// user's %windir%), and a path with a quote never goes into a command line.
TEST(InstallScript, SystemToolsByBareNameAndNoQuotedPathInCommands) {
  ASSERT_EQ(ScriptCall(run_shipped_chunk(L"global_var.luac")), ScriptValues{});
  ASSERT_EQ(ScriptCall(run_shipped_chunk(L"instscript.luac")), ScriptValues{});
  // Lua_Exec only records what would run; the pattern rejects any exe containing a backslash,
  // slash or percent sign, and the plain find rejects any parameters carrying the quoted path.
  const std::string chunk = R"(
    local saved = {Lua_Exec, Lua_SCM}
    local calls = {}
    Lua_Exec = function(exe, verb, params) calls[#calls + 1] = {exe = exe, params = params} return true end
    Lua_SCM = function() return true end
    RemoveService('VelSvc')
    UnregisterDllAndWait([[C:\P\x.dll]])
    UnregisterDllAndWait([[C:\a"b.dll]])
    global_install_path = [[C:\a"b]] add_firewall_rule()
    global_install_path = [[C:\P]] add_firewall_rule()
    Lua_Exec, Lua_SCM = table.unpack(saved)
    local seen = {}
    for _, c in ipairs(calls) do
      if string.find(c.exe, '[\\/%%]') then return 'not bare: ' .. c.exe end
      if string.find(c.params, 'a"b', 1, true) then return 'quoted path in: ' .. c.params end
      seen[#seen + 1] = c.exe
    end
    return table.concat(seen, ' ')
  )";
  // RemoveService issues no Lua_Exec call, the DLL with a quote in its path adds no regsvr32 call,
  // and the four netsh calls come from the two firewall rules.
  EXPECT_EQ(ScriptCall("(function() " + chunk + " end)()"),
            ScriptValues{"\"regsvr32.exe netsh.exe netsh.exe netsh.exe netsh.exe\""});
}

TEST(InstallScript, ConfiguredFalseOptionsStayFalseAndMissingOnesBecomeTrue) {
  const char* const options[] = {"global_startup_check", "DesktopShortcutChk", "StartMenuShortcutChk",
                                 "QuickLaunchChk", "ShouldStartWithWindowsChk"};
  for (const char* configured : {"false", "nil"}) {
    ASSERT_EQ(ScriptCall(run_shipped_chunk(L"global_var.luac")), ScriptValues{});
    // Set after the globals chunk and before the install script, so the script sees each option as
    // false or, with nil, as absent.
    for (const char* option : options) ScriptCall(std::string(option) + " = " + configured);
    ASSERT_EQ(ScriptCall(run_shipped_chunk(L"instscript.luac")), ScriptValues{});
    ASSERT_EQ(ScriptCall("VELSE_BeforeInit()"), ScriptValues{});
    // A configured false must survive VELSE_BeforeInit, while an absent option must come out as
    // true.
    const std::string expected = std::string(configured) == "false" ? "false" : "true";
    for (const char* option : options) EXPECT_EQ(ScriptCall(option), ScriptValues{expected}) << option << " " << configured;
  }
}
