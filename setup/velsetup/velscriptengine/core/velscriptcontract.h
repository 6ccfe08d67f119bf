// velscriptcontract.h - the declared contract between the host programs and their scripts: every
// script global a host reads or writes, every event it fires, and the outside-facing command-line
// keys. Pure (no Win32), so a packer can check a project's configuration keys against it.
#pragma once
#include <cstddef>

#include "velchar.h"

// Lua type of a global as the host reads or writes it.
enum class VelLuaType { kString, kNumber, kBoolean, kNumberOrString, kNumberOrFalse };

// Who may write a global (flags): the configuration chunk, the host, the script's own code.
enum VelGlobalWriter : unsigned {
  kVelByConfiguration = 1,
  kVelByHost = 2,
  kVelByScript = 4,
};

// Which host program touches it: the setup program, the product's uninstaller, or both.
enum class VelScriptHost { kSetup, kUninstaller, kBoth };

struct VelScriptGlobal {
  const char* name;
  VelLuaType type;
  unsigned writers;  // VelGlobalWriter flags
  VelScriptHost host;
  bool outsideSpelling;  // spelled as outside callers (scripts, skins, parents) already spell it
  const char* meaning;
};

struct VelScriptEvent {
  const char* name;
  VelScriptHost host;
  bool outsideSpelling;
  const char* meaning;
};

// ---------------------------------------------------------------- globals

constexpr char kVelGlobalInstallMutexGuid[] = "global_install_mutex_guid";
constexpr char kVelGlobalAppId[] = "global_app_id";
constexpr char kVelGlobalRotatingBackgroundAppId[] = "global_rotating_background_app_id";
constexpr char kVelGlobalEnableSilentInstall[] = "global_enable_ss_install";
constexpr char kVelGlobalSilentInstall[] = "global_ss_install";
constexpr char kVelGlobalInstallPath[] = "global_install_path";
constexpr char kVelGlobalProductName[] = "global_product_name";
constexpr char kVelGlobalStartupCheckVisible[] = "global_startup_check_visable";
constexpr char kVelGlobalStartupCheck[] = "global_startup_check";
constexpr char kVelGlobalInstallBasePath[] = "global_install_basepath";
constexpr char kVelGlobalLicenceUrl[] = "global_licence_url";
constexpr char kVelGlobalStatisticsHost[] = "global_statistics_host";
constexpr char kVelGlobalUnionIdKey[] = "global_union_id_key";
constexpr char kVelGlobalBackupPath[] = "BackUpPath";
constexpr char kVelGlobalNeedDiskSpace[] = "global_need_disk_space";
constexpr char kVelGlobalShowCompleteWindow[] = "global_show_completewindow";
constexpr char kVelGlobalMainAppName[] = "global_main_app_name";
constexpr char kVelGlobalStartParameter[] = "global_start_parameter";
constexpr char kVelGlobalStartAtExplorerLevel[] = "global_startuseexplorer_level";
constexpr char kVelGlobalExecWaitSeconds[] = "global_exec_wait_seconds";
constexpr char kVelGlobalDesktopShortcut[] = "DesktopShortcutChk";
constexpr char kVelGlobalStartWithWindows[] = "ShouldStartWithWindowsChk";
constexpr char kVelGlobalProgressElapse[] = "global_install_progress_elapse";
constexpr char kVelGlobalProgressPos[] = "global_install_progress_pos";
// The command line as the host read it (commandline.h), written before VELSE_BeforeInit; absent
// when the switch was not given. What a switch means for the product is the script's to decide.
constexpr char kVelGlobalSwitchSilent[] = "global_switch_silent";
constexpr char kVelGlobalSwitchSilentUpdate[] = "global_switch_silent_update";
constexpr char kVelGlobalSwitchNormalUpdate[] = "global_switch_normal_update";
constexpr char kVelGlobalSwitchForceUpdate[] = "global_switch_force_update";
constexpr char kVelGlobalSwitchUnionId[] = "global_switch_union_id";
constexpr char kVelGlobalSwitchInstallPath[] = "global_switch_install_path";
constexpr char kVelGlobalSwitchStartup[] = "global_switch_startup";
// The install transaction and the install scope (read by the setup program and the uninstaller).
constexpr char kVelGlobalProductNameInner[] = "global_product_name_inner";
constexpr char kVelGlobalInstallTransaction[] = "global_install_transaction";
constexpr char kVelGlobalInstallScope[] = "global_install_scope";
constexpr char kVelGlobalSwitchAllUsers[] = "global_switch_all_users";
constexpr char kVelGlobalSwitchCurrentUser[] = "global_switch_current_user";
constexpr char kVelGlobalSwitchAllowDowngrade[] = "global_switch_allow_downgrade";
// The values global_install_scope takes: words of a value, not names of the contract, so the
// names check (which takes every "kVel...[]" text here for a name) does not look for them.
constexpr const char* kVelScopeMachine = "machine";
constexpr const char* kVelScopeUser = "user";
constexpr const char* kVelScopeEither = "either";
// The id a product's install journal goes by, the same in the setup and its uninstaller:
// global_product_name_inner, else "app" and global_app_id.
inline VelString VelInstallJournalId(const VelString& innerName, int appId) {
  if (!innerName.empty()) return innerName;
  VelString digits;
  unsigned long number = appId < 0 ? 0ul - static_cast<unsigned long>(appId) : static_cast<unsigned long>(appId);
  do {
    digits.insert(digits.begin(), static_cast<VelChar>('0' + number % 10));
    number /= 10;
  } while (number != 0);
  return VEL_TEXT("app") + (appId < 0 ? VEL_TEXT("-") + digits : digits);
}
// Written by the uninstaller from its own command line before its events.
constexpr char kVelGlobalClearUserData[] = "ClearUserData";
constexpr char kVelGlobalReasonId[] = "ReasonID";
constexpr char kVelGlobalSuggestion[] = "tbSuggest";
constexpr char kVelGlobalContact[] = "tbContact";

// The product whose install view rotates its background when the configuration names none.
constexpr int kVelDefaultRotatingBackgroundAppId = 178;

// The install folder travels once, in one global and one direction:
//   1. before VELSE_BeforeInit the host hands over "-path=" (and its other forms) as
//      global_switch_install_path, never as the folder itself;
//   2. VELSE_BeforeInit (script) settles the proposal: the switch, else the earlier install's
//      folder from the registry, else the default under Program Files;
//   3. interactive: the dialog shows it and, when the install button is accepted, writes the
//      user's folder (after the folder rule) back into it, before VELSE_BeforeInstall;
//   4. VELSE_BeforeInstall (script) has the last word (a silent run applies the folder rule);
//   5. from then on everyone only reads it: the events, the host's tool step and the launch of
//      the installed application. The uninstaller writes it before its events.
constexpr VelScriptGlobal kVelScriptGlobals[] = {
    {kVelGlobalInstallMutexGuid, VelLuaType::kString, kVelByConfiguration | kVelByScript, VelScriptHost::kSetup,
     false, "base name of the single-instance mutex; empty: the default name with the app id"},
    {kVelGlobalAppId, VelLuaType::kNumber, kVelByConfiguration, VelScriptHost::kSetup, false,
     "application id: mutex name suffix, statistics app id"},
    {kVelGlobalRotatingBackgroundAppId, VelLuaType::kNumber, kVelByConfiguration, VelScriptHost::kSetup, false,
     "the app id whose install view rotates its background and shows InstallSearchServer (absent: 178)"},
    {kVelGlobalEnableSilentInstall, VelLuaType::kBoolean, kVelByConfiguration | kVelByScript,
     VelScriptHost::kSetup, false, "lets global_ss_install make the run silent"},
    {kVelGlobalSilentInstall, VelLuaType::kBoolean, kVelByScript | kVelByHost, VelScriptHost::kSetup, false,
     "silent install: the script's choice after VELSE_BeforeInit; the host sets true for a silent run"},
    {kVelGlobalInstallPath, VelLuaType::kString, kVelByScript | kVelByHost, VelScriptHost::kBoth, false,
     "the install folder (see the order above)"},
    {kVelGlobalProductName, VelLuaType::kString, kVelByConfiguration, VelScriptHost::kBoth, false,
     "product display name: window title, uninstaller's questions"},
    {kVelGlobalStartupCheckVisible, VelLuaType::kBoolean, kVelByConfiguration | kVelByScript,
     VelScriptHost::kSetup, true, "shows the autostart option"},
    {kVelGlobalStartupCheck, VelLuaType::kBoolean, kVelByConfiguration | kVelByScript, VelScriptHost::kSetup,
     false, "initial state of the autostart option"},
    {kVelGlobalInstallBasePath, VelLuaType::kString, kVelByConfiguration, VelScriptHost::kSetup, false,
     "the product's folder name, appended to a parent folder the user picks"},
    {kVelGlobalLicenceUrl, VelLuaType::kString, kVelByConfiguration, VelScriptHost::kSetup, false,
     "licence page opened by the licence link"},
    {kVelGlobalStatisticsHost, VelLuaType::kString, kVelByConfiguration, VelScriptHost::kSetup, false,
     "where a dialog run's statistics go: \"host\" or \"host:port\" (port 8700 when none); absent or empty: "
     "no statistics"},
    {kVelGlobalUnionIdKey, VelLuaType::kString, kVelByConfiguration, VelScriptHost::kSetup, false,
     "registry key under HKEY_CURRENT_USER whose DWORD UnionId the statistics report; absent: the default id "
     "28800"},
    {kVelGlobalBackupPath, VelLuaType::kString, kVelByScript, VelScriptHost::kSetup, false,
     "backup folder checked like the install folder when not empty"},
    {kVelGlobalNeedDiskSpace, VelLuaType::kNumberOrString, kVelByConfiguration | kVelByScript,
     VelScriptHost::kSetup, false, "free bytes the install needs on its drive"},
    {kVelGlobalShowCompleteWindow, VelLuaType::kBoolean, kVelByConfiguration | kVelByScript,
     VelScriptHost::kSetup, false, "true: completion view; false: launch the application at once"},
    {kVelGlobalMainAppName, VelLuaType::kString, kVelByConfiguration, VelScriptHost::kSetup, false,
     "file name of the main application in the install folder"},
    {kVelGlobalStartParameter, VelLuaType::kString, kVelByConfiguration | kVelByScript, VelScriptHost::kSetup,
     false, "parameters of the main application's launch"},
    {kVelGlobalStartAtExplorerLevel, VelLuaType::kBoolean, kVelByConfiguration, VelScriptHost::kSetup, false,
     "launch the main application at the user's shell level"},
    {kVelGlobalExecWaitSeconds, VelLuaType::kNumber, kVelByConfiguration | kVelByScript, VelScriptHost::kBoth,
     false, "how long Lua_Exec waits for a program it waits for"},
    {kVelGlobalDesktopShortcut, VelLuaType::kBoolean, kVelByScript | kVelByHost, VelScriptHost::kSetup, false,
     "desktop shortcut option (the skin's option of that name, else the script's value)"},
    {kVelGlobalStartWithWindows, VelLuaType::kBoolean, kVelByScript | kVelByHost, VelScriptHost::kSetup, false,
     "autostart option (the skin's option of that name, else the script's value)"},
    {kVelGlobalProgressElapse, VelLuaType::kNumber, kVelByHost, VelScriptHost::kSetup, false,
     "expected install time from the payload size, written as the install view starts"},
    {kVelGlobalProgressPos, VelLuaType::kNumber, kVelByHost, VelScriptHost::kSetup, false,
     "the progress bar's value, written at every progress tick"},
    {kVelGlobalSwitchSilent, VelLuaType::kBoolean, kVelByHost, VelScriptHost::kSetup, false,
     "\"/s\" or \"-s\" was given"},
    {kVelGlobalSwitchSilentUpdate, VelLuaType::kBoolean, kVelByHost, VelScriptHost::kSetup, false,
     "\"/sUpdate\" or \"-sUpdate\" was given"},
    {kVelGlobalSwitchNormalUpdate, VelLuaType::kBoolean, kVelByHost, VelScriptHost::kSetup, false,
     "\"/NormalUpdate\" was given"},
    {kVelGlobalSwitchForceUpdate, VelLuaType::kBoolean, kVelByHost, VelScriptHost::kSetup, false,
     "\"/ForceUpdate\" was given"},
    {kVelGlobalSwitchUnionId, VelLuaType::kNumber, kVelByHost, VelScriptHost::kSetup, false,
     "the last \"-uid=\", \"-uid:\" or \"/uid:\" whose value is a number"},
    {kVelGlobalSwitchInstallPath, VelLuaType::kString, kVelByHost, VelScriptHost::kSetup, false,
     "the text of the last \"-path=\", \"-path:\" or \"/path:\""},
    {kVelGlobalSwitchStartup, VelLuaType::kNumberOrFalse, kVelByHost, VelScriptHost::kSetup, false,
     "the number of the last \"/startup:\"; false when that was not a number"},
    {kVelGlobalProductNameInner, VelLuaType::kString, kVelByConfiguration, VelScriptHost::kBoth, false,
     "the product's inner name: names its install journal (absent: \"app\" and global_app_id)"},
    {kVelGlobalInstallTransaction, VelLuaType::kBoolean, kVelByConfiguration, VelScriptHost::kSetup, false,
     "false: the install runs without its transaction (no rollback on failure); absent: true"},
    {kVelGlobalInstallScope, VelLuaType::kString, kVelByConfiguration, VelScriptHost::kSetup, false,
     "whom the install is for: \"machine\" (absent), \"user\", or \"either\" (the switches, else machine "
     "when elevated); also the manifest's requested execution level the packer writes"},
    {kVelGlobalSwitchAllUsers, VelLuaType::kBoolean, kVelByHost, VelScriptHost::kSetup, false,
     "\"/ALLUSERS\" (any letter case) was the last scope switch given"},
    {kVelGlobalSwitchCurrentUser, VelLuaType::kBoolean, kVelByHost, VelScriptHost::kSetup, false,
     "\"/CURRENTUSER\" (any letter case) was the last scope switch given"},
    {kVelGlobalSwitchAllowDowngrade, VelLuaType::kBoolean, kVelByHost, VelScriptHost::kSetup, false,
     "\"/ALLOWDOWNGRADE\" (any letter case) was given: an older version may replace a newer one"},
    {kVelGlobalClearUserData, VelLuaType::kBoolean, kVelByHost, VelScriptHost::kUninstaller, false,
     "the uninstaller deletes the product's user data too"},
    {kVelGlobalReasonId, VelLuaType::kString, kVelByHost, VelScriptHost::kUninstaller, false,
     "the uninstall reasons chosen (feedback)"},
    {kVelGlobalSuggestion, VelLuaType::kString, kVelByHost, VelScriptHost::kUninstaller, false,
     "the user's suggestion text (feedback)"},
    {kVelGlobalContact, VelLuaType::kString, kVelByHost, VelScriptHost::kUninstaller, false,
     "the user's contact text (feedback)"},
};
// Besides these the dialog writes one boolean per option of its first view under the option's
// "userdata" name (the shipped skin: LicenceChk, ShouldStartWithWindowsChk, StartMenuShortcutChk):
// the skin, not the host, names them.

// ---------------------------------------------------------------- events

constexpr char kVelEventBeforeInit[] = "VELSE_BeforeInit";
constexpr char kVelEventBeforeInstall[] = "VELSE_BeforeInstall";
constexpr char kVelEventOnInstall[] = "VELSE_OnInstall";
constexpr char kVelEventBeforeComplete[] = "VELSE_BeforeComplete";
constexpr char kVelEventAfterComplete[] = "VELSE_AfterComplete";
constexpr char kVelEventOnUninstall[] = "VELSE_OnUninstall";
constexpr char kVelEventFeedBack[] = "VELSE_FeedBack";
constexpr char kVelEventAfterUninstall[] = "VELSE_AfterUnintall";

constexpr VelScriptEvent kVelScriptEvents[] = {
    {kVelEventBeforeInit, VelScriptHost::kBoth, false,
     "start-up, after the chunks ran: the script settles the options (and the uninstall's folder)"},
    {kVelEventBeforeInstall, VelScriptHost::kSetup, false, "the install begins (UI or main thread)"},
    {kVelEventOnInstall, VelScriptHost::kSetup, false, "the install itself, after the host's tool step"},
    {kVelEventBeforeComplete, VelScriptHost::kSetup, false, "after OnInstall, on the same thread"},
    {kVelEventAfterComplete, VelScriptHost::kSetup, false, "the installed application was launched"},
    {kVelEventOnUninstall, VelScriptHost::kUninstaller, false, "the uninstall itself"},
    {kVelEventFeedBack, VelScriptHost::kUninstaller, false, "the uninstall feedback is sent"},
    {kVelEventAfterUninstall, VelScriptHost::kUninstaller, true, "clean-up after the uninstall"},
};

// The uninstaller's events in the order it fires them.
constexpr const char* kVelUninstallEventOrder[] = {kVelEventBeforeInit, kVelEventOnUninstall, kVelEventFeedBack,
                                                   kVelEventAfterUninstall};

// ---------------------------------------------------------------- outside-facing spellings

// Kept as outside callers spell them (parents, skins, configurations and scripts in the field):
//   "InstallSlience"                the parent's silent key on the command line (below)
//   "VELSE_AfterUnintall"           the uninstaller's last event (above)
//   "global_startup_check_visable"  configuration key (above)
//   "global_Uninstall_Suggesstion_url"  configuration key the uninstaller's pages read
//   "TabSuppot"                     skin attribute (read by the toolkit's control attributes)
// The parent's "/Key value" keys of the setup program's command line.
constexpr VelChar kVelKeyInstallSilence[] = VEL_TEXT("InstallSlience");
constexpr VelChar kVelKeyListenerWindow[] = VEL_TEXT("InstallListenWnd");

// The placeholder of the path box's text in the skin, replaced by the install folder.
constexpr char kVelInstallPathPlaceholder[] = "$global_install_path$";
