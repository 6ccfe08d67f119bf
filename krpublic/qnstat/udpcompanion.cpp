// udpcompanion.cpp - sends the statistics datagrams through "udp_qn.dll" beside this library, or
// through the linked transport in the built-in form (QNSTAT_BUILTIN).
#include "udpcompanion.h"

#include "debugtrace.h"

#if defined(QNSTAT_BUILTIN)

// Built into the setup program: its folder is a download folder, so nothing is loaded from it.
UdpCompanion::SendFn UdpCompanion::Bind() { return &udp_qn_send; }

#else

#include "krdllsearch.h"
#include "velpath.h"

static HMODULE this_library() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&this_library), &module);
  return module;
}

// The library's own folder is the install folder, which only administrators can write.
UdpCompanion::SendFn UdpCompanion::Bind() {
  const std::wstring folder = VelModuleFolder(this_library());
  module_.reset(folder.empty() ? nullptr : KRLoadLibraryFullPath(folder + L"udp_qn.dll"));
  if (!module_) {
    DebugTrace(L"qnstat: udp_qn.dll not loaded (%d): no datagram\r\n", (int)GetLastError());
    return nullptr;
  }
  return reinterpret_cast<SendFn>(reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), "udp_qn_send")));
}

#endif

bool UdpCompanion::Send(const std::string& host, unsigned int port, const std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!send_) send_ = Bind();
  return send_ && send_(host.c_str(), port, data.data(), (unsigned int)data.size()) == 1;
}

void UdpCompanion::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  send_ = nullptr;
  module_.reset();
}
