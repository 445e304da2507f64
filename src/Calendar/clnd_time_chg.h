// The slot-change display "h_TimeChgDraw" and the 25th-hour display it hands over to.
#pragma once
#include <cstdint>

struct KwlnTask;

// Starts the slot-change sequence from `old_slot` to `new_slot` under `parent` (the day-parts
// display); the task or null.
KwlnTask* clndCreateTimeChgDrawTask(KwlnTask* parent, int32_t old_slot, int32_t new_slot);
