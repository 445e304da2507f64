// The sequence administrator.
#pragma once
#include <cstdint>

struct KwlnTask;

// The "admini" task, or null when one exists.
KwlnTask* adminiCreateTask();
// Marks the administrator's check as passed (flag 2 of its work flags).
void adminiForcePassedCheck();
// The running sequence's id (-1 for none).
int32_t adminiGetNowSeqId();
