// velscriptundo.h - whether what a host function changes now is journaled (a script's "keep this" step aside).
#pragma once

#include "veltransaction.h"

// Pauses journaling on this thread (Lua_WithoutUndo) and remembers that it did, since the journal
// does not say whether it records.
class VelScriptUndoPause {
 public:
  VelScriptUndoPause();
  ~VelScriptUndoPause();
  VelScriptUndoPause(const VelScriptUndoPause&) = delete;
  VelScriptUndoPause& operator=(const VelScriptUndoPause&) = delete;

 private:
  VelJournalPause pause_;
};

// A transaction is open and this thread's changes are journaled: writers that keep extra state for
// an undo (a link beside a moved file) do so only then.
bool VelScriptJournalLive();
