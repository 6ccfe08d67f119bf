// unixshell.h - the Unix side of a test under Wine: shell commands, symbolic links, a small drive.
#pragma once
#include <string>

// Runs "/bin/sh -c script" on the Unix side (Wine starts Unix programs); true when it ran and
// exited with 0.
bool RunUnixShell(const std::string& script);
// The Unix path of a Windows path; empty when there is none (not under Wine).
std::string UnixPathOf(const std::wstring& path);
// A Unix symbolic link at link pointing at target (both Windows paths), which Wine shows as a
// folder or file that is a reparse point.
bool MakeUnixSymlink(const std::wstring& target, const std::wstring& link);

// A tmpfs of sizeMiB mounted on the Unix side and mapped to drive letter: (a real full disk).
// Unmounted and unmapped again by the destructor.
class UnixDrive {
 public:
  UnixDrive(wchar_t letter, int sizeMiB);
  ~UnixDrive();
  UnixDrive(const UnixDrive&) = delete;
  UnixDrive& operator=(const UnixDrive&) = delete;
  bool Ready() const { return ready_; }
  // Why it is not ready, for a skip message.
  const std::string& Why() const { return why_; }

 private:
  char letter_;
  std::string mount_;
  bool ready_ = false;
  std::string why_;
};
