// velpacknew.h - a new project from the starter that ships beside the packer.
#pragma once
#include <string>

#include "velpackconsole.h"

// Copies the starter (the folder "starter" beside the packer) into folder, which must not exist or
// be empty, names the product after the folder and makes an empty payload folder. Returns the
// process's exit code.
int VelPackNew(const std::string& folder, CVelPackConsole& console);
