// The Semblan accessors that the social-link script commands call.
#pragma once
#include <cstdint>

#include "Main/dat_record.h"

// The address of the id's 17-byte name field, used as its name text.
const char* datSemblanGetRow(int32_t semblanId);
DatSemblan* datSemblanAddToNaturalStatHeroSemblan(int32_t slot, int32_t stat, int32_t delta);
DatSemblan* datSemblanAddToBonusStatByPcId(int32_t character, int32_t stat, int32_t delta);
int32_t datSemblanGetEquippedHeroSemblanSlot();
int32_t datSemblanGetEquippedHeroSemblanId();
// The stock slot's Semblan stat with its equipment bonus, 0..99.
int32_t FUN_00173780(int32_t slot, int32_t stat);
// The id's start skills in list order, and their number.
void func_00176fb0(int32_t semblanId, int16_t* skills, int32_t* count);
