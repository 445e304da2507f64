// The console-style reverb: a work area of 16-bit samples, a 32-word preset, reflections, comb
// taps and two all-pass stages on alternate samples per channel, with half-band filters on the
// way in and out. The qzrev_ calls take no lock; the qzsnd_reverb_ calls take the mixer lock.
#pragma once
#include <cstdint>

void qzrev_setup(const int16_t* preset, uint32_t work_bytes);
void qzrev_enable(int flag);
void qzrev_volume(int left, int right);
void qzsnd_reverb_setup(const int16_t* preset, uint32_t work_bytes);
void qzsnd_reverb_enable(int flag);
void qzsnd_reverb_volume(int left, int right);
// The work area's length in samples (0 without one) and a sample of it, for checks.
uint32_t qzrev_work_length();
int16_t qzrev_work_sample(uint32_t index);
