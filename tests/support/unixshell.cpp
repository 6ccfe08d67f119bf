// unixshell.cpp - Unix commands from a test under Wine, through Wine's start of Unix programs.
#include "unixshell.h"

#include <windows.h>


#include "velhandle.h"
#include "velprocess.h"
#include "velstring.h"

// Single-quoted for the shell.
static std::string shell_quoted(const std::string& text) {
  // Closes the quote, adds an escaped quote and reopens, e.g. it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// True only when the marker file reads exactly "0\n" within about 30 s; output is discarded.
bool RunUnixShell(const std::string& script) {
  // The script's exit code comes back through a file: Wine does not pass a Unix program's own.
  static LONG counter = 0;
  char marker[80];
  // Process id, tick count and counter keep concurrent markers apart.
  wsprintfA(marker, "/tmp/veltest-shell-%lu-%lu-%ld", GetCurrentProcessId(), GetTickCount(),
            InterlockedIncrement(&counter));
  // The parentheses make $? the status of the whole script, even when it chains commands with ; or
  // &&.
  const std::string wrapped = "(" + script + ") >/dev/null 2>&1; echo $? > " + marker;
  // Wine splits the command line into the Unix program's arguments by the Windows rules.
  std::wstring command = L"/bin/sh -c " + VelQuoteArgument(VelUtf8ToWide(wrapped));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // The code reaches the Unix /bin/sh through the Z: drive, as it does for the marker.
  if (!CreateProcessW(L"Z:\\bin\\sh", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  // The handles are closed at once; completion is detected through the marker.
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  // Wine does not wait for a Unix program either: the marker's line says it has ended.
  const std::wstring markerPath = L"Z:" + VelUtf8ToWide(marker);
  std::string code;
  // Reopens the file every 20 ms until a newline appears, since the file can exist before echo has
  // written it.
  for (int waited = 0; waited < 30000 && code.find('\n') == std::string::npos; waited += 20) {
    Sleep(20);
    UniqueFileHandle file(CreateFileW(markerPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    char text[16] = "";
    DWORD got = 0;
    // Reads at most 15 bytes; a read without a newline keeps the polling going.
    if (file && ReadFile(file.get(), text, sizeof text - 1, &got, nullptr)) code.assign(text, got);
  }
  // Removed whether or not the script finished in time.
  DeleteFileW(markerPath.c_str());
  return code == "0\n";
}

// The function is looked up at run time, so outside Wine the result is empty; the returned buffer
// is freed on the process heap.
std::string UnixPathOf(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto to_unix =
      kernel ? reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_unix_file_name")))
             : nullptr;
  if (!to_unix) return std::string();
  char* unixPath = to_unix(path.c_str());
  if (!unixPath) return std::string();
  std::string result = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

// False when either path has no Unix form or ln fails.
bool MakeUnixSymlink(const std::wstring& target, const std::wstring& link) {
  const std::string from = UnixPathOf(target);
  const std::string to = UnixPathOf(link);
  return !from.empty() && !to.empty() && RunUnixShell("ln -s " + shell_quoted(from) + " " + shell_quoted(to));
}

// The prefix's dosdevices folder with a trailing "/" (Wine names C:\ as <prefix>/dosdevices/c:/ or
// <prefix>/drive_c/); empty when not under Wine.
static std::string dos_devices() {
  // E.g. "/p/dosdevices/c:/" or "/p/drive_c/" both give "/p/dosdevices/".
  const std::string c = UnixPathOf(L"C:\\");
  for (const char* tail : {"/dosdevices/", "/drive_c"}) {
    const size_t at = c.rfind(tail);
    if (at != std::string::npos) return c.substr(0, at) + "/dosdevices/";
  }
  return std::string();
}

// Steps: find dosdevices, check the letter is free, mount a tmpfs, link the letter to it; each
// failure sets why_ and leaves ready_ false.
UnixDrive::UnixDrive(wchar_t letter, int sizeMiB) : letter_(static_cast<char>(letter)) {
  const std::string devices = dos_devices();
  if (devices.empty()) {
    why_ = "not under Wine: no Unix side to mount a small drive on";
    return;
  }
  char name[64];
  wsprintfA(name, "/tmp/veltest-drive-%lu", GetCurrentProcessId());
  // Cleared on failures before the mount exists, so the destructor undoes only a real mount; a
  // failed link keeps it for unmounting.
  mount_ = name;
  const std::string link = devices + letter_ + ":";
  if (!RunUnixShell("test ! -e " + shell_quoted(link))) {
    why_ = std::string("drive ") + letter_ + ": is in use already";
    mount_.clear();
    return;
  }
  if (!RunUnixShell("mkdir -p " + mount_ + " && mount -t tmpfs -o size=" + std::to_string(sizeMiB) + "m tmpfs " +
                    mount_)) {
    why_ = "mounting a tmpfs was refused (the suite is not root, or mounts are not allowed here)";
    RunUnixShell("rmdir " + mount_);
    mount_.clear();
    return;
  }
  if (!RunUnixShell("ln -s " + mount_ + " " + shell_quoted(link))) {
    why_ = "the drive letter could not be mapped";
    return;
  }
  const std::wstring root = std::wstring(1, letter) + L":\\";
  ULARGE_INTEGER total = {};
  ready_ = GetDiskFreeSpaceExW(root.c_str(), nullptr, &total, nullptr) &&
           total.QuadPart <= static_cast<ULONGLONG>(sizeMiB) << 20;
  if (!ready_) why_ = "Wine does not show the mapped drive";
}

// Removes the letter's link, then unmounts lazily so open handles do not block, then removes the
// mount folder.
UnixDrive::~UnixDrive() {
  if (mount_.empty()) return;
  const std::string devices = dos_devices();
  if (!devices.empty()) RunUnixShell("rm -f " + shell_quoted(devices + letter_ + ":"));
  RunUnixShell("umount -l " + mount_ + "; rmdir " + mount_);
}
