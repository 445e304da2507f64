// The battle cut-in effects as the battle core drives them: the Semblan cut-in, the all-out
// attack prompt, the all-out attack itself, the fusion-spell cut-in and the escape cut-in. Each is
// a task under the caller's parent that loads its resources, reports ready, is started and counts
// its frames.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Semblan effect 0: three cut-ins of the effect archive of its type (the second argument is kept,
// not used); it ends 16 frames after its end request.
KwlnTask* func_001166a0(KwlnTask* parent, int32_t type, int32_t parameter);
int32_t func_00116760(KwlnTask* task);                // 1 once ready to start
void func_00116780(KwlnTask* task);                   // starts it
// 0: 51, the frames of the main part; 1 to 5: end hold, player-2 frames, ending counter, end
// request, ending flag.
int32_t func_001167c0(KwlnTask* task, int32_t index);
void H_Maestro_RequestEndSbnEfect0(KwlnTask* task);

// Semblan effect 1: the cut-in of its type held on frame 50 until the end request, with a mark.
KwlnTask* func_00116e20(KwlnTask* parent, int32_t type);
int32_t func_00116ed0(KwlnTask* task);  // 1 once ready
void func_00116ef0(KwlnTask* task);     // starts it
int32_t func_00116f10();                // its length in frames
int32_t func_00116f30(KwlnTask* task);  // 1 from frame 50 on
void func_00116f50(KwlnTask* task);     // requests its end
int32_t H_Maestro_GetSbnEfect1Frame(KwlnTask* task);

// The all-out attack of up to three members: a record of three u32 character ids (0 for an
// empty place) and a zero word.
KwlnTask* h_sbnefect2CreateSbnEfect2DrawTask(KwlnTask* parent, GuestAddress members);
int32_t h_sbnefect2IsSbnEfect2Ready(KwlnTask* task);
void h_sbnefect2StartSbnEfect2(KwlnTask* task);
int32_t func_001193c0();  // its length in frames

// The fusion-spell cut-in: the spell and a record of its two Semblan ids as two u32.
KwlnTask* h_sbnmixefcCreateSbnEfcMixraidDrawTask(KwlnTask* parent, int32_t spell, GuestAddress semblans);
int32_t h_sbnmixefcIsSbnEfcMixraidReady(KwlnTask* task);
void h_sbnmixefcStartSbnEfcMixraid(KwlnTask* task);
int32_t h_sbnmixefcGetSbnEfcMixraidFrame(KwlnTask* task);

// The escape cut-in of its type, which holds its frame 50 until released.
KwlnTask* h_sbnmixefcCreateBtlEscEfectDrawTask(KwlnTask* parent, int32_t type);
int32_t h_sbnmixefcIsBtlEscEfectReady(KwlnTask* task);
void h_sbnmixefcStartBtlEscEfect(KwlnTask* task);
int32_t h_sbnmixefcIsBtlEscEfectHeld(KwlnTask* task);
void h_sbnmixefcReleaseBtlEscEfect(KwlnTask* task);
int32_t h_sbnmixefcGetBtlEscEfectFrame(KwlnTask* task);
int32_t func_0018f0a0();  // its length in frames
