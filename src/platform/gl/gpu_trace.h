// The GPU profiling trace (QZPC_GPU_TRACE): per frame, the GPU time of each pass, from timestamp
// queries read back two or more frames later; and the nanosecond clock of the hitch trace.
#pragma once
#include <cstdint>

// Pass ids drawing code marks.
enum : int { kQzglPassOther = 0, kQzglPassScene = 1, kQzglPassFeedback = 2, kQzglPassUi = 3, kQzglPassPresent = 4,
             kQzglPassMovie = 5 };

uint64_t qzgl_profile_now_ns();
void qzgl_profile_init(int es);
void qzgl_profile_touch();
int qzgl_profile_feedback_begin();
void qzgl_profile_feedback_end(int previous);
void qzgl_profile_frame_end(uint32_t frame);
void qzgl_profile_close();
// 1 while the trace works in this context.
int qzgl_profile_on();
// The pass hook: set while the trace works, else null.
extern void (*qzgl_profile_pass)(int pass);
