// Script processes: the tasks that run the game's script files.
#pragma once

struct KwlnTask;

// The update function of every script task.
void scrScriptProcess(KwlnTask* task);
#include <cstdint>
// Argument n of the running script command as an integer (n = 0 is the top of the stack).
int32_t scrGetIntPara(int32_t n);
