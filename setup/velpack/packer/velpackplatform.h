// velpackplatform.h - what the packer asks of the operating system: its own folder, terminals,
// replacing a file in one step, and running the signing command. Linux and Windows alike.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// The folder holding the running packer (UTF-8), or empty.
std::string VelPackProgramFolder();

// The current folder (UTF-8).
std::string VelPackCurrentFolder();

// Whether the stream is an interactive terminal (progress is shown only there).
bool VelPackIsTerminal(FILE* stream);

// A number that differs between packers running at the same time (for names written beside).
uint32_t VelPackProcessId();

// Puts from in to's place in one step, replacing an existing to. False with a message on failure.
bool VelPackReplaceFile(const std::string& from, const std::string& to, std::string& message);

// The value of an environment variable, or empty.
std::string VelPackEnvironment(const char* name);

// Runs command with every "{file}" replaced by file, quoted for the system's command reader
// (sh -c on Linux; the command line of CreateProcess on Windows, the first word naming the
// program). Returns the command's exit code, or -1 with a message when it could not start.
int VelPackRunCommand(const std::string& command, const std::string& file, std::string& message);

// Lets the console show UTF-8 output (Windows); nothing elsewhere.
void VelPackUseUtf8Console();
