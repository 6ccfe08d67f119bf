// stubs_extract.cpp - placeholders until this family of host functions lands.
#include "velhostlib.h"
#include "velhoststub.h"

VEL_HOST_STUB(Lua_UnCompress7z)
VEL_HOST_STUB(Lua_ExtractResource)
