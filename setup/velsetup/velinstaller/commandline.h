// commandline.h - the host's own reading of the command line ("/Key value" pairs). Pure code.
#pragma once
#include <map>

#include "velchar.h"

using CommandLineArgs = std::map<VelString, VelString>;

CommandLineArgs ParseCommandLineArgs(const VelString& commandLine);
// Unsigned decimal value of a key; 0 when absent or not a number.
unsigned long CommandLineNumber(const CommandLineArgs& args, const VelString& key);
