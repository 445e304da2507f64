// The native middleware switch and its coverage probes. Configured once from JQ_NATIVE_ADX (and
// JQ_NATIVE_ADX_LOG, JQ_NATIVE_ADX_SKIP), it says which middleware subsystems run natively or in
// shadow mode and counts the rare paths the native bodies mark. Only the configuration line, the
// coverage logging and the exit reports have an effect: no native body asks `jqnat_on` or
// `jqnat_shadow` whether to run, so the masks and the skip list change only those two answers.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Subsystem bits of the lists in JQ_NATIVE_ADX.
constexpr uint32_t kJqnatDec = 1, kJqnatSj = 2, kJqnatStm = 4, kJqnatAdxb = 8, kJqnatAdxsjd = 16,
                   kJqnatAdxt = 32, kJqnatAll = 63;
constexpr int kJqnatCoverSlots = 64, kJqnatShadowSlots = 64, kJqnatHitSlots = 1024, kJqnatSkipMax = 16;

// 1 when the native body of the guest function at `address` is to run.
int jqnat_on(uint32_t mask, uint32_t address);
// 1 when any bit of `mask` runs in shadow mode.
int jqnat_shadow(uint32_t mask);
// Counts one use of a coverage path; `path` must live for the whole run (a literal).
int jqnat_cover(const char* path);
// Records one shadow comparison of `name`; `detail` may be null.
int jqnat_shadow_result(const char* name, int mismatch, const char* detail);

// The OR of the subsystem bits named in a comma-separated list of `length` bytes.
uint32_t jqnat_parse_list(const char* text, uint32_t length);
// The exit reports (registered at the first configuration).
void jqnat_report();
void jqnat_report_hits();
