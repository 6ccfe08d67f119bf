// velpackjob.h - one run of the packer: the project read and checked, its parts made, the setup
// programs written.
#pragma once
#include "velpackconsole.h"
#include "velpackcommand.h"

// Returns the process's exit code (VelPackExit).
int VelPackRun(const VelPackCommand& options, CVelPackConsole& console);
