// stubs_registry.cpp - placeholders until this family of host functions lands.
#include "velhostlib.h"
#include "velhoststub.h"

VEL_HOST_STUB(Lua_RegQuery)
VEL_HOST_STUB(Lua_RegAdd)
VEL_HOST_STUB(Lua_RegDel)
