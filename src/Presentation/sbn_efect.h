// The battle cut-in effects as the battle core drives them: the Semblan cut-in, the all-out
// attack prompt, the all-out attack itself, the fusion-spell cut-in and the escape cut-in. Each is
// a task under the caller's parent that loads its resources, reports ready, is started and counts
// its frames.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The Semblan cut-in of the character's portrait and the unit's Semblan.
KwlnTask* func_001166a0(KwlnTask* parent, int32_t character, int32_t unitId);
int32_t func_00116760(KwlnTask* task);                // 1 once ready to start
void func_00116780(KwlnTask* task);                   // starts it
int32_t func_001167c0(KwlnTask* task, int32_t index); // 0: frames of the main part; others: stored lengths
void H_Maestro_RequestEndSbnEfect0(KwlnTask* task);

// The all-out attack prompt of the character's portrait.
KwlnTask* func_00116e20(KwlnTask* parent, int32_t character);
int32_t func_00116ed0(KwlnTask* task);  // 1 once ready
void func_00116ef0(KwlnTask* task);     // starts it
int32_t func_00116f10();                // its length in frames
int32_t func_00116f30(KwlnTask* task);  // true once past frame 49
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

// The escape cut-in, which holds its last frame until released.
KwlnTask* h_sbnmixefcCreateBtlEscEfectDrawTask(KwlnTask* parent, int32_t character);
int32_t h_sbnmixefcIsBtlEscEfectReady(KwlnTask* task);
void h_sbnmixefcStartBtlEscEfect(KwlnTask* task);
int32_t h_sbnmixefcIsBtlEscEfectHeld(KwlnTask* task);
void h_sbnmixefcReleaseBtlEscEfect(KwlnTask* task);
int32_t h_sbnmixefcGetBtlEscEfectFrame(KwlnTask* task);
int32_t func_0018f0a0();  // its length in frames
