// Native stand-ins for functions of the audio and movie middleware and of the console's system
// libraries that the game calls: fixed work sizes, parameter get and set, a delay loop, a bind
// and a sound-processor memory request.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Work size in bytes of the audio server for the parameter record's ten 32-bit words.
int32_t ACSSVR_CalcWorkCprm(uint32_t unused, const int32_t* params);
// Work sizes of the two stream kinds: write the three parts (null outs are skipped) and return
// their sum.
int32_t MWSST_CalcAdxWorkSize(int32_t* a, int32_t* b, int32_t* c);
int32_t MWSST_CalcAixWorkSize(int32_t* a, int32_t* b, int32_t* c);
// A fixed countdown loop standing for a 100-microsecond wait; reads no clock. Returns 0.
int32_t RFTGT_Wait100MicroSec();
// Luminance parameters of a movie handle (the guest address of its record).
void SFXA_GetLumiPrm(GuestAddress handle, int32_t* a, int32_t* b, int32_t* c);
void SFXA_SetLumiPrm(GuestAddress handle, int32_t a, int32_t b, int32_t c);
// 1 when the entry `index` of the handle's guest record is in use, else 0.
int32_t func_0059bcd0(GuestAddress handle, int32_t index);
// Binds a client record: stores `value` in its word 9, which the caller polls. Returns 0.
int32_t func_00507050(uint32_t* client, uint32_t value, int32_t mode);
// Sound-processor memory of `size` bytes (an address there, or 0).
uint32_t func_0050b620(uint32_t size);
// Console library initialisation; always succeeds (1). Also known as sceDbcInit.
int32_t func_0051c3b8();
int32_t sceDbcInit();
// The engine's platform immediate-mode transform and render pipelines: nothing to create (1).
int32_t func_004f72d0(uint32_t unused);
int32_t func_004f72f0(uint32_t unused);
