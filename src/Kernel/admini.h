// The sequence administrator.
#pragma once
#include <cstdint>

struct KwlnTask;

// The "admini" task, or null when one exists.
KwlnTask* adminiCreateTask();
// Marks the administrator's check as passed (flag 2 of its work flags).
void adminiForcePassedCheck();
// Requests sequence `id` with a copy of the parameter block.
void adminiChangeSeq(int32_t id, const void* parameters, int32_t size, int32_t markForReturn);
// The current and the requested sequence id (-1 for none).
int32_t adminiGetNowSeqId();
int32_t adminiGetNextSeqId();
