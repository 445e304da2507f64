// Event scene runtime: the comic cut-in manager.
#pragma once
#include <cstdint>

struct KwlnTask;

KwlnTask* mtMiscCreateKomaManagerTask(KwlnTask* parent);
