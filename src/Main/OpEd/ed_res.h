// The staff roll's archive: "oped/ed_sr.bin" (main story) or "oped/ed_sr_f.bin" (epilogue),
// holding the staff-roll table and the two fonts of style slots 6 and 7.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/OpEd/brp_param_table.h"

struct EdResWork {
  uint32_t pending;  // bit 0: the request is not yet turned into resources
  uint32_t loaded;   // bit 0: the table and fonts are made
  GuestAddress request;  // HCdvdRequest
  GuestAddress table;    // ParamTable
};
static_assert(sizeof(EdResWork) == 16);

constexpr uint32_t kEdResBit = 1u << 0;
constexpr const char* kEdResMainPath = "oped/ed_sr.bin";
constexpr const char* kEdResEpiloguePath = "oped/ed_sr_f.bin";
constexpr int32_t kEdFontSlotLine = 6, kEdFontSlotCaption = 7;

void edResInit(EdResWork* part);
void edResShutdown();
void edResRequest();
uint32_t edResCheckRequest();
void edResUpdate();
ParamTable* edResGetStream();
void edResDestroy();
EdResWork* edResWork();  // the bound part, null when none
