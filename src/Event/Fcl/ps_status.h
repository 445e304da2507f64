// The Semblan status preview panel ("psStatus"): a task that shows one Semblan's status card and
// picture over the screen that started it.
#pragma once
#include <cstdint>

struct KwlnTask;
struct DatSemblan;

// State bits of the panel.
constexpr uint32_t kPsStatusNoValues = 0x02, kPsStatusFadeIn = 0x08, kPsStatusFadeOut = 0x10;

// A new panel of `kind` (0 battle) under `parent` (or top-level), with its fade frame counts.
KwlnTask* psStatusStart(KwlnTask* parent, int32_t kind, int16_t fadeInFrames, int16_t fadeOutFrames);
// Shows `semblan` in the panel, compared with `entry` (either may be null).
void psStatusSetPreview(KwlnTask* panel, const DatSemblan* semblan, const void* entry);
void psStatusSetSemblanTint(KwlnTask* panel, int32_t tint);
void psStatusSetStateON(KwlnTask* panel, uint32_t bits);
void psStatusSetLabelMode(KwlnTask* panel, int32_t mode);
// Whether the panel's pictures have loaded (a task without work reads as not loaded).
int32_t psStatusIsLoaded(KwlnTask* panel);
// Copies the Semblan record into the panel (a null record is reported and nothing is copied).
void psStatusSetPreviewSemblan(KwlnTask* panel, const DatSemblan* semblan);
void psStatusSetStateOFF(KwlnTask* panel, uint32_t bits);
