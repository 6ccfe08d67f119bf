// velscriptundo.cpp - the script thread's journaling pause and whether changes are journaled now.
#include "velscriptundo.h"

static thread_local int t_pauses = 0;

VelScriptUndoPause::VelScriptUndoPause() { ++t_pauses; }
VelScriptUndoPause::~VelScriptUndoPause() { --t_pauses; }

bool VelScriptJournalLive() { return t_pauses == 0 && VelTransactionActive(); }
