// Saving an edited event: scene files 2 and 3 built from the node tree and put in place in the
// user's "hdd:" folder.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Event/evt_work.h"

// 1 when both files are in place (or nothing was asked, write 0); 0 when the save failed, with a
// line saying why on standard error, the files saved before left whole.
int32_t FUN_0038e860(int32_t write, EvtWork* work);
// The bytes of scene file 2 or 3 of the work's tree (numbering its keys as the save does).
std::vector<uint8_t> evt_save_build_file(int32_t number, EvtWork* work);
// The blocks of every key of the node kind, in node-list and key order, appended to `file`.
void evtWriteChildBlocks(std::vector<uint8_t>& file, EvtWork* work, int32_t kind, uint32_t blockBytes);

// What the save calls that a test may replace: the file write, and a hook run after both
// temporary files are written and before they are renamed into place (non-zero stops the save
// there, as a crash would).
struct EvtSaveCalls {
  size_t (*write)(const void* data, size_t bytes, FILE* file);
  int (*before_rename)();
};
EvtSaveCalls& evt_save_calls();
