// Opening, title and ending: the opening task as the game root starts it.
#pragma once
#include <cstdint>

struct KwlnTask;

// Creates the opening task (maker logo, title menu) under `parent`; the opening ends its task once
// the title menu has decided, after handing the game root its result.
KwlnTask* opRootCreateTask(KwlnTask* parent);
