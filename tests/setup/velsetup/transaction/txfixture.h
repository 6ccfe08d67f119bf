// txfixture.h - a small machine state for the transaction tests (a folder of files, a registry
// key under HKCU\Software\VelTxTest), the changes made to it through the journal, and a snapshot
// of it to compare byte for byte.
#pragma once
#include <windows.h>

#include <string>

// HKCU\Software\VelTxTest\<id>.
std::wstring TxRegKey(const std::wstring& id);
// The starting state: files old.txt, gone.txt, keep\note.txt in dir; under the key the values
// "old" (REG_SZ), "doomed" (REG_DWORD) and the tree "tree" (values of several types, a subkey).
void TxPrepare(const std::wstring& dir, const std::wstring& id);
void TxCleanUp(const std::wstring& id);
// Every file (relative name and bytes), folder, key and value (type and bytes), in order; names
// holding "~vel" (kept-aside files) are listed as they are.
std::string TxSnapshot(const std::wstring& dir, const std::wstring& id);

// One change made as the host makes it: the journal call, then the change. False when either fails.
struct TxChange {
  const char* name;
  bool (*apply)(const std::wstring& dir, const std::wstring& key);
};
extern const TxChange kTxChanges[];
extern const size_t kTxChangeCount;
// The first count changes of the table, in order.
bool TxApplyChanges(const std::wstring& dir, const std::wstring& id, size_t count);
