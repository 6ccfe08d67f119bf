// velpackplatform.cpp - the packer's operating system calls, Windows and POSIX side by side.
#include "velpackplatform.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "velproject.h"

#if defined(_WIN32)
#include <windows.h>

#include "velhandle.h"
#include "velstring.h"
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the command inherits the packer's environment.
extern char** environ;
#endif

namespace {

// Every "{file}" replaced by the quoted path.
std::string WithFile(const std::string& command, const std::string& quoted) {
  // Each placeholder becomes the quoted path, and the search resumes after the inserted text, so a
  // path containing the placeholder is not replaced again. A command without the placeholder is
  // left unchanged.
  std::string text = command;
  const std::string placeholder = kVelProjectSignPlaceholder;
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + quoted.size()))
    text.replace(at, placeholder.size(), quoted);
  return text;
}

#if defined(_WIN32)
// A command-line argument as CommandLineToArgvW reads it back.
std::string QuotedArgument(const std::string& text) {
  std::string quoted = "\"";
  size_t slashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++slashes;
    } else {
      if (c == '"') quoted.append(slashes + 1, '\\');
      slashes = 0;
    }
    quoted += c;
  }
  quoted.append(slashes, '\\');
  return quoted + "\"";
}
#else
std::string QuotedArgument(const std::string& text) {
  // Wrapped in single quotes for /bin/sh; each quote becomes '\'' (close, escaped quote, reopen),
  // so it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
#endif

}  // namespace

std::string VelPackCurrentFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  // Empty when the current folder cannot be found.
  return error ? std::string() : folder.u8string();
}

#if defined(_WIN32)

std::string VelPackProgramFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof(path) / sizeof(path[0])));
  // A length that fills the buffer means the path was cut short, so it gives an empty folder
  // rather than a wrong one.
  if (length == 0 || length >= sizeof(path) / sizeof(path[0])) return std::string();
  return std::filesystem::path(path).parent_path().u8string();
}

bool VelPackIsTerminal(FILE* stream) {
  // stderr maps to the error handle and any other stream to the output handle; GetConsoleMode
  // succeeds only on a console, so redirected output is not a terminal.
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

uint32_t VelPackProcessId() { return GetCurrentProcessId(); }

bool VelPackReplaceFile(const std::string& from, const std::string& to, std::string& message) {
  // An existing target is replaced, and write-through makes the call return only once the move is
  // flushed to disk.
  if (MoveFileExW(VelUtf8ToWide(from).c_str(), VelUtf8ToWide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  message = "cannot put " + from + " in place of " + to + " (error " + std::to_string(GetLastError()) + ")";
  return false;
}

std::string VelPackEnvironment(const char* name) {
  const std::wstring wide = VelUtf8ToWide(name);
  // The first call gives the size including the terminator, and the second returns the length
  // without it, so the resize drops the trailing terminator. An unset variable gives an empty
  // string.
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::string();
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(wide.c_str(), &value[0], size));
  return VelWideToUtf8(value);
}

int VelPackRunCommand(const std::string& command, const std::string& file, std::string& message) {
  std::wstring line = VelUtf8ToWide(WithFile(command, QuotedArgument(file)));
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // CreateProcessW may modify the command line, so it gets the string's own buffer; with no
  // application name, the line's first token is the program.
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    message = "cannot start the command (error " + std::to_string(GetLastError()) + ")";
    return -1;
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  // Starts at 1, so a failed GetExitCodeProcess still reads as a failure.
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

void VelPackUseUtf8Console() {
  // Output is UTF-8, so the console must read it that way for non-ASCII paths to show correctly.
  SetConsoleOutputCP(CP_UTF8);
}

#else

std::string VelPackProgramFolder() {
  std::error_code error;
  // On failure the folder is empty.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().u8string();
}

bool VelPackIsTerminal(FILE* stream) { return isatty(fileno(stream)) != 0; }

uint32_t VelPackProcessId() { return static_cast<uint32_t>(getpid()); }

bool VelPackReplaceFile(const std::string& from, const std::string& to, std::string& message) {
  // The scratch file lies in the target's folder, so rename replaces any existing target in one
  // step.
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  message = "cannot put " + from + " in place of " + to;
  return false;
}

std::string VelPackEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

int VelPackRunCommand(const std::string& command, const std::string& file, std::string& message) {
  const std::string line = WithFile(command, QuotedArgument(file));
  // Run through /bin/sh -c, so the command may use shell syntax around the quoted path.
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    message = "cannot start /bin/sh for the command";
    return -1;
  }
  int status = 0;
  // Retried until waitpid reports the child, for example after an interrupted wait.
  while (waitpid(child, &status, 0) < 0) {
  }
  // The shell's convention: a child killed by signal n gives 128+n (signal 9 gives 137), and any
  // other end gives 128.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Nothing to do here: these consoles take the UTF-8 bytes as they are.
void VelPackUseUtf8Console() {}

#endif
