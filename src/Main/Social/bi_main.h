// Unit info slots (the pop-ups over units): what the battle panel facade calls; trap bodies in
// this folder's pending.cpp until they are built.
#pragma once
#include <cstdint>

void* biMainInit(void* work);
void biMainShutdown();
void* biMainAllocSlot();
int32_t func_00242a60();  // 1 while a slot is free
void func_00242320(void* slot, uint32_t kind);
void biSlotSetUnit(void* slot, int32_t unitId);
void func_00242600(void* slot, int32_t value);  // first number
void func_00242720(void* slot, int32_t value);  // second number
void func_00242a30(void* slot);                 // burst mark
void func_00242c20(void* slot, int32_t hitIndex, int32_t hitCount);
void func_00242540(void* slot);  // start
int32_t func_00242ae0(int32_t unitId);
int32_t func_00242b80(int32_t unitId, float* point);
void biMainUpdate();
void biMainDraw();
