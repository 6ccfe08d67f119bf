// uninstrunner.cpp - the uninstaller's script side: chunks, host globals, confirmation, events.
#include "uninstrunner.h"

#include <windows.h>

#include <vector>

#include "debugtrace.h"
#include "krbaselog.h"
#include "velstring.h"
#include "velhandle.h"
#include "velpath.h"
#include "velscriptcontract.h"
#include "velscriptengine.h"
#include "veltransaction.h"

const wchar_t kConfigChunkFile[] = L"Uninst.dar0";
const wchar_t kUninstallChunkFile[] = L"Uninst.dar1";

static bool read_file(const std::wstring& path, std::vector<char>& bytes) {
  UniqueFileHandle file(CreateFileW(VelLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size = {};
  // An empty file, or one over 64 << 20 = 67,108,864 bytes, is refused; the cap also keeps the
  // size within the DWORD that ReadFile takes.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > (64 << 20)) return false;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  // A single ReadFile must return every byte; a short read counts as failure.
  return ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
         got == bytes.size();
}

static bool run_chunk(CVelScriptEngine* engine, const std::wstring& folder, const wchar_t* name) {
  std::vector<char> bytes;
  if (!read_file(VelJoinPath(folder, name), bytes)) {
    DebugTrace(L"cannot read %s\r\n", VelJoinPath(folder, name).c_str());
    return false;
  }
  // The file name, converted to ANSI, is handed to DoBuffer alongside the bytes.
  return engine->DoBuffer(bytes.data(), bytes.size(), VelWideToAnsi(name).c_str());
}

static void set_host_globals(CVelScriptEngine* engine, const std::wstring& productFolder,
                             const UninstOptions& options) {
  // Install path and the user-data choice are always set; reason, suggestion and contact only when
  // their switch was given, otherwise those globals are left untouched.
  engine->SetGlobalString(kVelGlobalInstallPath, productFolder);
  engine->SetGlobalBool(kVelGlobalClearUserData, options.clearUserData);
  if (options.hasReason) engine->SetGlobalString(kVelGlobalReasonId, options.reason);
  if (options.hasSuggest) engine->SetGlobalString(kVelGlobalSuggestion, options.suggest);
  if (options.hasContact) engine->SetGlobalString(kVelGlobalContact, options.contact);
}

// An install a killed setup left half done is undone first: the uninstall then sees the machine
// as the last finished install left it.
static void recover_unfinished_install(CVelScriptEngine* engine) {
  // The journal id is built from globals the configuration chunk set, so this must run after both
  // chunks have run.
  const std::wstring id = VelInstallJournalId(engine->GetGlobalString(kVelGlobalProductNameInner),
                                              engine->GetGlobalNumber(kVelGlobalAppId));
  LogInfo("recovery of {}: {}", id, VelRecoveryText(VelRecoverUnfinished(id)));
}

static bool user_confirms(CVelScriptEngine* engine) {
  const std::wstring product = engine->GetGlobalString(kVelGlobalProductName);
  const std::wstring text = L"确定要卸载 " + product + L" 吗？";
  const std::wstring caption = product + L" 卸载";
  return MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) ==
         IDYES;
}

int RunUninstallScripts(const std::wstring& scriptFolder, const std::wstring& productFolder,
                        const UninstOptions& options) {
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  // Configuration chunk first, then the uninstall chunk, each in the same engine; either failing
  // to read or run ends with kUninstallNoScripts (3) before any global is set.
  if (!run_chunk(engine, scriptFolder, kConfigChunkFile) || !run_chunk(engine, scriptFolder, kUninstallChunkFile))
    return kUninstallNoScripts;
  set_host_globals(engine, productFolder, options);
  // Recovery runs before the question, so it happens even when the user then cancels.
  recover_unfinished_install(engine);
  // A "No" returns kUninstallCancelled (1) before any uninstall event has been called.
  if (!options.silent && !user_confirms(engine)) return kUninstallCancelled;
  LogInfo("uninstall of {} starts, silent={}", productFolder, options.silent ? 1 : 0);
  // Each event in kVelUninstallEventOrder is called in turn; what each call returns is not checked
  // here.
  for (const char* name : kVelUninstallEventOrder) engine->CallScriptFunction(name);
  LogInfo("uninstall of {} done", productFolder);
  if (!options.silent) {
    const std::wstring product = engine->GetGlobalString(kVelGlobalProductName);
    MessageBoxW(nullptr, (product + L" 已卸载。").c_str(), (product + L" 卸载").c_str(), MB_OK | MB_ICONINFORMATION);
  }
  return kUninstallDone;
}
