// velpackconsole.h - what the packer prints: errors, steps, and a progress line on a terminal.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "velpackcommand.h"

class CVelPackConsole {
 public:
  CVelPackConsole(VelPackVerbosity verbosity, bool terminal) : verbosity_(verbosity), terminal_(terminal) {}

  void Error(const std::string& text);  // always, to stderr
  void Info(const std::string& text);   // unless quiet
  void Step(const std::string& text);   // verbose only

  // The payload's progress: per-cent, MiB/s and the current file, on one rewritten line; only
  // on a terminal and unless quiet. Done() ends the line.
  void Progress(uint64_t done, uint64_t total, const std::string& current);
  void Done();

 private:
  void ClearLine();

  VelPackVerbosity verbosity_;
  bool terminal_;
  bool line_open_ = false;
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};
