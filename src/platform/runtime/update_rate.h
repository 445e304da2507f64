// Update-rate control: the 30 or 60 updates a second of the game loop, with interpolated updates
// between game ticks where the raised rate is safe.
#pragma once

// Ends the work-time measurement of the current host update (called by the frame boundary).
void qzdt_work_note();
// 1 on an interpolated update, else 0.
int qzdt_sub_update();
