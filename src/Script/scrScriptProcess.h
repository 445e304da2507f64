// Script processes: the tasks that run the game's script files.
#pragma once

struct KwlnTask;

// The update function of every script task.
void scrScriptProcess(KwlnTask* task);
