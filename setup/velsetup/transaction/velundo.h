// velundo.h - the state saved before each kind of change, and its undo; shared by the
// transaction of this process and the recovery of another's journal.
#pragma once
#include <windows.h>

#include <string>

#include "veljournalformat.h"

// Undoes one record. Every undo is idempotent (a rollback killed midway is replayed again); false
// (and a log line) when the old state could not be brought back.
bool VelUndoRecord(const VelJournalRecord& record);
// After a commit: the file or folder kept aside is deleted, or marked for deletion at restart.
void VelDiscardAside(const std::wstring& aside);

// Files.
bool VelUndoFolderCreated(const std::wstring& path);
bool VelUndoFileCreated(const std::wstring& path);
bool VelUndoFileAside(const std::wstring& path, const std::wstring& aside);

// The registry. Roots are kept by number: 0 HKCR, 1 HKCU, 2 HKLM, 3 HKU.
bool VelRegRootCode(HKEY root, uint32_t* code);
HKEY VelRegRootFromCode(uint32_t code);
// False only when the key is surely absent.
bool VelRegKeyExists(HKEY root, REGSAM view, const std::wstring& key);
// The value's present state into record (existed, type, data); false when it cannot be read.
bool VelSaveRegValue(HKEY root, REGSAM view, const std::wstring& key, const std::wstring& name,
                     VelJournalRecord* record);
// The key's whole tree; false when some of it cannot be read.
bool VelSaveRegTree(HKEY root, REGSAM view, const std::wstring& key, std::string* blob);
bool VelUndoRegKeyCreated(const VelJournalRecord& record);
bool VelUndoRegValue(const VelJournalRecord& record);
bool VelUndoRegKeyDeleted(const VelJournalRecord& record);

// Services, commands and access rules.
bool VelSaveService(const std::wstring& name, VelJournalRecord* record);
bool VelUndoService(const VelJournalRecord& record);
bool VelUndoCommand(const VelJournalRecord& record);
bool VelSaveSecurity(const std::wstring& path, std::wstring* sddl);
bool VelUndoSecurity(const std::wstring& path, const std::wstring& sddl);
