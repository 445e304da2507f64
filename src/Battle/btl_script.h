// Battle core: the battle's current script.
#pragma once
#include <cstdint>

struct ScrProcessRecord;

// 1 when the record is the battle's current script, else 0.
int32_t datScriptIsCurrent(ScrProcessRecord* record);
