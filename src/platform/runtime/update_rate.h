// Update-rate control: the 30 or 60 updates a second of the game loop, with interpolated updates
// between game ticks where the raised rate is safe.
#pragma once

// Ends the work-time measurement of the current host update (called by the frame boundary).
void qzdt_work_note();
// 1 on an interpolated update, else 0.
int qzdt_sub_update();

// Tick count of the current update: 1 on a tick, 0 on an interpolated update; starts at 1.
extern int qz_dt_ticks;
// Before each task's update: 1 when the task (its name, a host pointer to the guest string)
// updates now, 0 when it skips this interpolated update; sets the task's time step.
int qzdt_task_begin(const char* name);
// On interpolated updates: writes a fresh pad packet into the pad words in guest memory.
void qzdt_pad_overlay();

#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Time step of the task being updated: 1.0, or 0.5 for a continuous task at the raised rate.
extern float qz_dt;
// 1 while the raised rate is in force (tick and interpolated updates alike), else 0.
extern int qz_dt_active;
// 1 unless QZPC_DT_NOLAG reads as the number 0.
extern int qz_dt_nolag;

// The update rate, 30 or 60, decided at the first call from the setting "video.framerate".
int qzdt_rate();
// Starts a host update and sets the update-rate words; the tick flag (1 or 0) at rate 60, the
// rate (30) otherwise.
int qzdt_begin_update();
// The frame count, one less on an interpolated update: the input clock stays the same across a
// tick and its interpolated update.
uint32_t qzdt_input_clock();
// 1 when the hero may roam freely, from the "field event" task and the "player pad proc" task
// (guest addresses of task records).
int heroFree(GuestAddress fieldEvent, GuestAddress padTask);
