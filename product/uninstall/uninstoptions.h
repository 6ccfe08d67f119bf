// uninstoptions.h - the uninstaller's command line.
#pragma once
#include <string>

// Uninstall.exe [/S] [/reason:IDS] [/suggest:TEXT] [/contact:TEXT] [/clearuserdata]
// Switch names are compared without regard to case. "/from:FOLDER" is internal: the working
// copy that runs the scripts is told where the product lives.
struct UninstOptions {
  bool silent = false;
  bool clearUserData = false;
  bool hasReason = false, hasSuggest = false, hasContact = false;
  std::wstring reason, suggest, contact;
  std::wstring from;  // empty: this is the copy the user started
  std::wstring passOn;  // the user's switches, quoted again, for the working copy
};

UninstOptions ParseUninstOptions(const std::wstring& commandLine);
