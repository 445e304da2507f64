// Boot data-set set-up tasks.
#pragma once
#include <cstdint>

struct KwlnTask;

// The "ChoiceDataFileSetup" task, or null.
KwlnTask* hmallocCreateChoiceDataFileSetupTask();
