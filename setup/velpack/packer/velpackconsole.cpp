// velpackconsole.cpp - the packer's output lines.
#include "velpackconsole.h"

namespace {

// This is the width of every progress line; ClearLine blanks exactly this many columns.
constexpr size_t kProgressWidth = 79;

// The name's tail, cut on a character boundary, so the line fits one terminal row.
std::string Tail(const std::string& name, size_t room) {
  if (name.size() <= room) return name;
  // The room includes the three dots. Example: a 100-byte name with room 50 gives cut 53, so "..."
  // plus 47 bytes is kept. Continuation bytes (10xxxxxx) move the cut forward so no UTF-8
  // character is split.
  size_t cut = name.size() - room + 3;
  while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
  return "..." + name.substr(cut);
}

}  // namespace

void CVelPackConsole::ClearLine() {
  if (!line_open_) return;
  // Spaces overwrite the old progress text, then the carriage return puts the next output at the
  // line's start.
  std::fprintf(stdout, "\r%*s\r", static_cast<int>(kProgressWidth), "");
  line_open_ = false;
}

void CVelPackConsole::Error(const std::string& text) {
  ClearLine();
  // stdout is flushed before writing to stderr, so an error on a shared terminal appears after the
  // text printed before it.
  std::fflush(stdout);
  std::fprintf(stderr, "velpack: %s\n", text.c_str());
  std::fflush(stderr);
}

void CVelPackConsole::Info(const std::string& text) {
  if (verbosity_ == VelPackVerbosity::kQuiet) return;
  ClearLine();
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
}

void CVelPackConsole::Step(const std::string& text) {
  if (verbosity_ == VelPackVerbosity::kVerbose) Info(text);
}

void CVelPackConsole::Progress(uint64_t done, uint64_t total, const std::string& current) {
  if (verbosity_ == VelPackVerbosity::kQuiet || !terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!started_) {
    started_ = true;
    start_ = now;
  } else if (now - last_ < std::chrono::milliseconds(100) && done < total) {
    return;  // a few updates a second are enough to read
  }
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / (1024.0 * 1024.0) / seconds : 0.0;
  // A total of zero shows 100% rather than dividing by zero.
  const unsigned percent = total ? static_cast<unsigned>(done * 100 / total) : 100;
  char head[48];
  std::snprintf(head, sizeof(head), "%3u%% %7.1f MiB/s  ", percent, rate);
  // The head, e.g. " 50%     3.2 MiB/s  ", is 20 characters, leaving 59 for the file name.
  const std::string line = head + Tail(current, kProgressWidth - std::string(head).size());
  std::fprintf(stdout, "\r%-*s", static_cast<int>(kProgressWidth), line.c_str());
  std::fflush(stdout);
  line_open_ = true;
}

void CVelPackConsole::Done() { ClearLine(); }
