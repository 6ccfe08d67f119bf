// veltxwriter.cpp - a setup's part in the transaction tests, as a process of its own:
//   veltxwriter <id> <dir> <changes> hold   begins the transaction, makes the first changes of the
//                                           table, signals the event "VelTxReady_<id>", waits to be killed
//   veltxwriter <id> <dir> <changes> holduser  the same with a per-user journal
//   veltxwriter <id> <dir> <changes> exit<N> the same with the process-end rollback registered, then
//                                           ends itself with code N mid-install (os.exit, a script error ...)
#include <windows.h>

#include <string>

#include "txfixture.h"
#include "velprocess.h"
#include "veltransaction.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 100;
  const std::wstring id = argv[1], dir = argv[2], mode = argv[4];
  const size_t count = static_cast<size_t>(_wtoi(argv[3]));
  const bool exits = mode.compare(0, 4, L"exit") == 0;
  if (exits) VelTransactionRollBackOnProcessEnd();
  const VelInstallScope scope = mode == L"holduser" ? VelInstallScope::kUser : VelInstallScope::kMachine;
  if (!VelTransactionBegin(id, scope)) return 101;
  if (!TxApplyChanges(dir, id, count)) return 102;
  if (exits) VelEndProcess(static_cast<UINT>(_wtoi(mode.c_str() + 4)));
  const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"VelTxReady_" + id).c_str());
  if (!ready) return 103;
  SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}
