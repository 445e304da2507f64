// What the renderer's context offers the settings screen.
#pragma once

// Applies the current video settings to the open window: 0 when applied, -1 when there is no
// window or context or the renderer refused them (the window then stays as it was).
int qzgl_context_apply_settings();
