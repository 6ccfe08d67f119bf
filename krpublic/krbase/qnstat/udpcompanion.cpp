// udpcompanion.cpp - loads "udp_qn.dll" beside this library and sends datagrams through it.
#include "udpcompanion.h"

#include "krdllsearch.h"
#include "debugtrace.h"
#include "velpath.h"

static HMODULE this_library() {
  HMODULE module = nullptr;
  // Uses the address of this function to find the module holding this code, which is this library
  // and not the program. The reference count is left unchanged, so nothing has to be freed later.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&this_library), &module);
  return module;
}

bool UdpCompanion::Send(const std::string& host, unsigned int port, const std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!module_) {
    const std::wstring folder = VelModuleFolder(this_library());
    // udp_qn.dll is loaded by its full path in this library's folder; an empty folder means no
    // load is tried.
    module_.reset(folder.empty() ? nullptr : KRLoadLibraryFullPath(folder + L"udp_qn.dll"));
    if (!module_) {
      DebugTrace(L"qnstat: udp_qn.dll not loaded (%d): no datagram\r\n", (int)GetLastError());
      return false;
    }
    // If the export is missing, module_ stays loaded and send_ stays null. Later calls then skip
    // loading and return false until Release.
    send_ = reinterpret_cast<decltype(&udp_qn_send)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), "udp_qn_send")));
  }
  // True only when the export exists and returns 1.
  return send_ && send_(host.c_str(), port, data.data(), (unsigned int)data.size()) == 1;
}

void UdpCompanion::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The pointer is cleared before the library is unloaded, and both happen under the lock that
  // Send also holds.
  send_ = nullptr;
  module_.reset();
}
