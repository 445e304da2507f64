// Script processes: the tasks that run the game's script files.
#pragma once
#include <cstdint>

struct KwlnTask;

// The update function of every script task.
void scrScriptProcess(KwlnTask* task);
// Integer parameter n of the running script command (0 = the top of the stack).
int32_t scrGetIntPara(int32_t n);
