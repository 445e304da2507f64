// The sequence administrator.
#pragma once
#include <cstdint>

struct KwlnTask;

// The "admini" task, or null when one exists.
KwlnTask* adminiCreateTask();
