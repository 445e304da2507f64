// The context's switches, set when the context opens (and by the video rows), read by the present,
// the capture and the aspect code inside the renderer. Internal to src/platform/gl/.
#pragma once
#include <cstdint>

extern int sPresentBlit;     // the frame is drawn offscreen and blitted to the window
extern int sPresentFit;      // the video setting "fit"
extern int sAspectMode;      // 0 4:3, 1 "16:9", 2 "auto" (the context's copy of the setting)
extern int sOffscreen;       // no window to present to
extern uint32_t sTestLossFrame;   // QZPC_TEST_CONTEXT_LOSS: the frame that loses the context
extern int sTestCrashAbort;       // QZPC_TEST_CRASH: abort (1) or segv (0)
extern uint32_t sTestCrashFrame;  // QZPC_TEST_CRASH: the frame it happens on
