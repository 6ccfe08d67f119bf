// velinstallfolderrule.h - the one rule for an install folder typed in the dialog, given by a
// switch or configured: which folders are refused and the normalised form of the others. Pure code.
#pragma once
#include <cstddef>
#include <vector>

#include "velchar.h"

// The longest install folder accepted: the payload's names below it (up to 59 characters, such as
// "Tools\<tool>\<program>.exe") must still fit the 260-character limit of the system tools the
// install runs on them (regsvr32, sc, the shell's shortcuts).
constexpr size_t kVelInstallFolderMaxLength = 200;

// What is at the full path, as the file system says.
enum class VelFolderState { kMissing, kFile, kEmptyFolder, kFolderWithContent, kPreviousInstall };

// Where the path's drive is, as the system says.
enum class VelDriveKind { kLocal, kRemote, kMissing, kOther };

enum class VelFolderRefusal {
  kNone,
  kEmpty,               // no text
  kUnknownVariable,     // a "%" left after expansion: a variable that does not exist
  kNotDrivePath,        // relative, drive-relative ("C:foo") or root-relative ("\foo")
  kNetworkPath,         // "\\server\share", "\\?\", "\\.\"
  kDriveNotLocal,       // a network drive, a CD drive or no such drive
  kBadName,             // a character or a name Windows reserves
  kDriveRoot,           // "C:\"
  kSystemFolder,        // the Windows folder or below, System32, a Program Files folder itself
  kNotAFolder,          // a file of that name
  kTooLong,             // more than kVelInstallFolderMaxLength characters
};

// The facts a wrapper gathers from the system for the text typed (see velinstallfolder.h).
struct VelInstallFolderFacts {
  VelString expanded;  // the typed text, environment variables expanded
  VelString full;      // GetFullPathNameW of expanded (its long form when it exists); empty on failure
  VelFolderState state = VelFolderState::kMissing;  // what is at full
  VelDriveKind drive = VelDriveKind::kLocal;         // the drive of full
  VelString windowsFolder;                 // refused with everything below it
  std::vector<VelString> refusedFolders;   // refused themselves: System32, the Program Files folders
  VelString baseName;                      // global_install_basepath, the product folder's name
};

struct VelInstallFolderVerdict {
  VelFolderRefusal refusal = VelFolderRefusal::kNone;
  VelString folder;  // the folder to install into, normalised, when accepted
  bool Accepted() const { return refusal == VelFolderRefusal::kNone; }
};

// The rule. A folder is accepted when the expanded text is a drive path "X:\..." (or "X:/...") and
// its full path names a local drive, no root, nothing inside the Windows folder, not System32 or a
// Program Files folder itself, no reserved name or character, and no file. An existing folder that
// is not empty, holds no previous install and is not named like the product is a parent: the
// product's folder name is appended, as the folder picker does (not when baseName is empty). The
// folder comes back with backslashes only, no "." or ".." step, no trailing backslash and the
// drive letter in upper case.
VelInstallFolderVerdict VelDecideInstallFolder(const VelInstallFolderFacts& facts);

// Why, in a few English words for the log.
const char* VelFolderRefusalText(VelFolderRefusal refusal);
