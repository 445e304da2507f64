// The calendar's hooks that the game root consults around starting a calendar.
#include "Calendar/calendar.h"

int32_t func_00188660() { return 0; }
void func_00188670() {}
void func_00188680() {}
