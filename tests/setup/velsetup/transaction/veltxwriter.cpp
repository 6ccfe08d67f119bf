// veltxwriter.cpp - a setup's part in the transaction tests, as a process of its own:
//   veltxwriter <id> <dir> <changes> hold   begins the transaction, makes the first changes of the
//                                           table, signals the event "VelTxReady_<id>", waits to be killed
//   veltxwriter <id> <dir> <changes> exit   the same with the process-end rollback registered, then
//                                           ends itself with code 2 (a script error) mid-install
#include <windows.h>

#include <string>

#include "txfixture.h"
#include "velprocess.h"
#include "veltransaction.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 100;
  const std::wstring id = argv[1], dir = argv[2], mode = argv[4];
  const size_t count = static_cast<size_t>(_wtoi(argv[3]));
  if (mode == L"exit") VelTransactionRollBackOnProcessEnd();
  if (!VelTransactionBegin(id, VelInstallScope::kMachine)) return 101;
  if (!TxApplyChanges(dir, id, count)) return 102;
  if (mode == L"exit") VelEndProcess(2);
  const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"VelTxReady_" + id).c_str());
  if (!ready) return 103;
  SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}
