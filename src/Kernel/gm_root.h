// The game root: the task that runs the game proper.
#pragma once
#include <cstdint>

struct KwlnTask;

KwlnTask* gmRootCreateTask(KwlnTask* parent);
