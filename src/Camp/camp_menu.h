// The pause menu's state as other modules query it.
#pragma once
#include "platform/runtime/guest_memory.h"

// The camp sprite set-up word: not 0 while the pause menu's sprites are set up.
constexpr GuestAddress kCampSprSetupTask = 0x7CDF48;

// 1 while the pause menu is open, else 0.
int jqws_menu_open();

struct KwlnTask;
// The pause menu's task under a parent.
KwlnTask* h_campCreateTask(KwlnTask* parent);
// The configuration page task "H_ConfigMenuDraw" under a parent (the title menu's entry).
KwlnTask* h_campSystemCreateConfigMenuDrawTask(KwlnTask* parent);

struct HCdvdRequest;
// Creates the "CampSemblanDispCtlFree" task, which waits for a texture read still in flight,
// destroys the texture it produced and releases the file request (none: nothing to release).
KwlnTask* h_campSemblanCreateDispCtlFreeTask(GuestAddress job, HCdvdRequest* request);
