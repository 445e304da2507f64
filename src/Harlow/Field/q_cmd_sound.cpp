// Field script commands of the screen fade, the pad's rumble, sound and the calendar.
#include "Calendar/calendar.h"
#include "Harlow/Field/q_cmd.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Main/dat.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int32_t kAmbienceChannel = 4;
constexpr int32_t kFieldCueBank = 1, kFieldCueSlot = 8;

// sFldEnvSoundFiles.
constexpr const char* kAmbience[] = {
    "",            "ENV_001.ADX", "ENV_002.ADX", "ENV_003.ADX", "ENV_004.ADX",
    "ENV_005.ADX", "ENV_006.ADX", "ENV_007.ADX", "ENV_008.ADX", "ENV_009.ADX",
    "ENV_010.ADX", "ENV_011.ADX", "ENV_050.ADX", "ENV_054.ADX",
};
// Derived from the table, so an added name extends the accepted range by itself. The index equals
// the file number only up to 11; 12 and 13 select ENV_050 and ENV_054.
constexpr int32_t kAmbienceCount = sizeof kAmbience / sizeof kAmbience[0];

int32_t answer(int32_t v) {
  scrSetIntReturnVal(v);
  return 1;
}

// The track is narrowed to a signed 16-bit value, and both PLAY_BGM and GET_BGM see it in that
// form.
int16_t playing_track() { return static_cast<int16_t>(func_001099a0()); }

}  // namespace

// Null marks an index outside the table, and a caller has to test for it before playing the name.
const char* Q_Cmd_AmbienceName(int32_t index) {
  return index >= 0 && index < kAmbienceCount ? kAmbience[index] : nullptr;
}

// ---- Screen and pad ----

int32_t Q_Cmd_FADE_IN() {
  H_Fade_FadeIn();
  // A count of 0 leaves the duration as H_Fade_FadeIn set it up. Other values are cut to 16 bits.
  if (const int32_t frames = scrGetIntPara(0)) H_Fade_SetDuration(static_cast<int16_t>(frames));
  return 1;
}
QZ_PATCH(0x7B9318, Q_Cmd_FADE_IN, "i");

int32_t Q_Cmd_FADE_OUT() {
  H_Fade_FadeOut();
  // The fade type takes parameter 0 here, so the frame count moves to parameter 1, unlike in
  // FADE_IN.
  H_Fade_SetType(static_cast<int16_t>(scrGetIntPara(0)));
  if (const int32_t frames = scrGetIntPara(1)) H_Fade_SetDuration(static_cast<int16_t>(frames));
  return 1;
}
QZ_PATCH(0x7B9320, Q_Cmd_FADE_OUT, "i");

// Returns 0 while the fade-out is still running, which keeps the script waiting on this command.
// No return value is set for the script.
int32_t Q_Cmd_FADE_OUT_SYNC() { return H_Fade_IsFadeOutDone() ? 1 : 0; }
QZ_PATCH(0x7B96A8, Q_Cmd_FADE_OUT_SYNC, "i");

int32_t Q_Cmd_START_RUMBLE() {
  H_Pad_StartRumblePattern(scrGetIntPara(0), scrGetIntPara(1), scrGetIntPara(2), scrGetIntPara(3));
  return 1;
}
QZ_PATCH(0x7B96E8, Q_Cmd_START_RUMBLE, "i");

int32_t Q_Cmd_STOP_RUMBLE() {
  H_Pad_StopRumble();
  return 1;
}
QZ_PATCH(0x7B96F0, Q_Cmd_STOP_RUMBLE, "i");

// ---- Sound ----

int32_t func_001c5340() {
  const int32_t cue = scrGetIntPara(0);
  // Cues 1, 2 and 3 have slots of their own (1, 6 and 7) and other cues share slot 0. The cue
  // number itself is passed on unchanged.
  const int32_t slot = cue == 1 ? 1 : cue == 2 ? 6 : cue == 3 ? 7 : 0;
  sdkSndStartStream(0, slot, cue, scrGetIntPara(1));
  return 1;
}
QZ_PATCH(0x7B9DF0, func_001c5340, "i");

int32_t func_001c5400() {
  // Bank and slot are fixed here, so the cue needs no mapping as in func_001c5340.
  sdkSndStartStream(kFieldCueBank, kFieldCueSlot, scrGetIntPara(0), scrGetIntPara(1));
  return 1;
}
QZ_PATCH(0x7B9EC8, func_001c5400, "i");

int32_t func_001c55b0() {
  // An index outside the table plays nothing.
  if (const char* name = Q_Cmd_AmbienceName(scrGetIntPara(0))) H_Snd_PlayFile(kAmbienceChannel, name);
  return 1;
}
QZ_PATCH(0x7B9ED0, func_001c55b0, "i");

int32_t Q_Cmd_PLAY_BGM() {
  const int32_t track = scrGetIntPara(0);
  // The built H_Snd_PlayBgm takes the track alone; the second word (1) has no parameter there.
  if (playing_track() != track) H_Snd_PlayBgm(track);
  return 1;
}
QZ_PATCH(0x7B9ED8, Q_Cmd_PLAY_BGM, "i");

int32_t Q_Cmd_STOP_BGM_FADE() {
  H_Snd_StopBgmFade(scrGetIntPara(0));
  return 1;
}
QZ_PATCH(0x7B9EE0, Q_Cmd_STOP_BGM_FADE, "i");

int32_t func_001c5550() {
  // The built hsndQueueSound takes one value (the track); the second parameter has no place there.
  hsndQueueSound(scrGetIntPara(0));
  return 1;
}
QZ_PATCH(0x7B9EE8, func_001c5550, "i");

int32_t Q_Cmd_GET_BGM() { return answer(playing_track()); }
QZ_PATCH(0x7BA1C0, Q_Cmd_GET_BGM, "i");

// ---- Calendar ----

int32_t Q_Cmd_GET_MONTH() { return answer(clndGetCurrentMonth()); }
QZ_PATCH(0x7B96B0, Q_Cmd_GET_MONTH, "i");

int32_t Q_Cmd_GET_DAY() { return answer(clndGetCurrentDay()); }
QZ_PATCH(0x7B96B8, Q_Cmd_GET_DAY, "i");

int32_t Q_Cmd_GET_DAY_OF_WEEK() { return answer(clndGetCurrentWeekDay()); }
QZ_PATCH(0x7B96C0, Q_Cmd_GET_DAY_OF_WEEK, "i");

// Only the low byte reaches the script, so the answer lies between 0 and 255.
int32_t Q_Cmd_GET_TIME() { return answer(datGetTime() & 0xFF); }
QZ_PATCH(0x7B96C8, Q_Cmd_GET_TIME, "i");

int32_t Q_Cmd_DATE_IN_RANGE() {
  const int32_t in = clndIsDateInRange(scrGetIntPara(0), scrGetIntPara(1), scrGetIntPara(2), scrGetIntPara(3));
  // Only a result of exactly 1 counts as in range; other values answer 0.
  return answer(in == 1 ? 1 : 0);
}
QZ_PATCH(0x7B96D0, Q_Cmd_DATE_IN_RANGE, "i");

// Masked to the low byte like GET_TIME, which means a negative phase would arrive as a positive
// number: -1 becomes 255.
int32_t Q_Cmd_GET_MOON_PHASE() { return answer(clndGetCurrentMoonPhase() & 0xFF); }
QZ_PATCH(0x7B9F20, Q_Cmd_GET_MOON_PHASE, "i");
