// The stratum configuration list: its creation and release, the destination table and the script
// commands 364 to 368 and 379 through which the configuration script fills it.
#include "Pennick/w_stparts_cfg.h"

#include <cstdio>

#include "Pennick/w_stparts_proc.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

const StratumCfgRow sStratumCfgEntryTable[kStratumCfgEntries] = {
    {1, 1},   {1, 5},   {1, 10},  {1, 14},  {2, 25},  {2, 36},  {2, 47},  {2, 59},  {3, 72},  {3, 85},
    {3, 98},  {3, 110}, {4, 122}, {4, 135}, {4, 146}, {4, 160}, {5, 171}, {5, 180}, {5, 190}, {5, 201},
    {5, 211}, {6, 220}, {6, 228}, {6, 236}, {6, 244}, {6, 252}, {6, 258}, {6, 262}, {0, 0},   {0, 0},
};

namespace {
constexpr uint8_t kInitialStratum = 1, kInitialState = kStratumHidden;
constexpr int16_t kInitialFloor = 1;
constexpr int8_t kInitialShown = 1;
}  // namespace

StratumCfg* stratum_cfg() {
  const GuestAddress a = qz_guest_read32(kStratumCfgWord);
  return a ? qz_guest_ptr<StratumCfg>(a) : nullptr;
}

StratumCfg* W_StParts_InitStratumCfg() {
  auto* l = static_cast<StratumCfg*>(sg_calloc(1, sizeof(StratumCfg), 0));
  if (!l) return nullptr;
  for (StratumCfgEntry& e : l->entries) e = {};
  l->currentFloor = kInitialFloor;
  l->currentStratum = kInitialStratum;
  for (uint8_t& s : l->states) s = kInitialState;
  l->shown = kInitialShown;
  qz_guest_write32(kStratumCfgWord, qz_h2g(l));
  return l;
}

void W_StParts_FreeStratumCfg() {
  if (const GuestAddress list = qz_guest_read32(kStratumCfgWord)) {
    sg_free(qz_g2h(list));
    qz_guest_write32(kStratumCfgWord, 0);
  }
}

uint8_t stratum_cfg_row(uint8_t stratum, int16_t floor) {
  for (int k = 0; k < kStratumCfgEntries; ++k)
    if (sStratumCfgEntryTable[k].stratum == stratum && static_cast<int16_t>(sStratumCfgEntryTable[k].floor) == floor)
      return static_cast<uint8_t>(k);
  return kStratumNoRow;
}

uint8_t FUN_00449c90(KwlnTask*, int32_t entry) {
  const StratumCfg* l = stratum_cfg();
  if (!l || entry < 0 || entry >= kStratumCfgEntries) return kStratumNoRow;  // Mended: no list, or no such entry.
  return stratum_cfg_row(l->entries[entry].stratum, l->entries[entry].floor);
}

// ---- Script commands 364 to 368 and 379 ----
// Each writes the list at kStratumCfgWord; with no list the command does nothing.

namespace {
StratumCfg* list_for(const char* command) {
  StratumCfg* l = stratum_cfg();
  // Mended: a command run while no list exists would write through a null address.
  if (!l) std::fprintf(stderr, "jqpc: %s: no stratum configuration list; ignored\n", command);
  return l;
}
}  // namespace

int32_t FUN_004250b0() {
  const int32_t n = scrGetIntPara(0);
  if (StratumCfg* l = list_for("stratum count")) l->shown = static_cast<int8_t>(n);
  return 1;
}
QZ_PATCH(0x7B9E10, FUN_004250b0, "i");

int32_t FUN_004250e0() {
  const uint8_t k = static_cast<uint8_t>(scrGetIntPara(0) - 1);
  const int32_t state = scrGetIntPara(1), counter = scrGetIntPara(2);
  StratumCfg* l = list_for("stratum state");
  // Choice: a stratum outside 1 to 6 addresses no stratum and changes nothing.
  if (!l || k >= kStrata) return 1;
  l->states[k] = static_cast<uint8_t>(state);
  l->fades[k] = {static_cast<int16_t>(counter), 0, 0};
  return 1;
}
QZ_PATCH(0x7B9E18, FUN_004250e0, "i");

int32_t W_Misc_ScrCmd_STRATUM_CFG_ADD_ENTRY() {
  const int32_t stratum = scrGetIntPara(0), floor = scrGetIntPara(1);
  StratumCfg* l = list_for("stratum entry");
  if (!l || stratum == 0) return 1;
  // Choice: the list holds 30 entries; a further entry is dropped.
  if (l->entryCount < 0 || l->entryCount >= kStratumCfgEntries) return 1;
  l->entries[l->entryCount] = {static_cast<uint8_t>(stratum), 0, static_cast<int16_t>(floor)};
  ++l->entryCount;
  return 1;
}
QZ_PATCH(0x7B9E20, W_Misc_ScrCmd_STRATUM_CFG_ADD_ENTRY, "i");

int32_t FUN_00425220() {
  const int32_t stratum = scrGetIntPara(0), floor = scrGetIntPara(1);
  if (StratumCfg* l = list_for("stratum current floor")) {
    l->currentStratum = static_cast<uint8_t>(stratum);
    l->currentFloor = static_cast<int16_t>(floor);
  }
  return 1;
}
QZ_PATCH(0x7B9E28, FUN_00425220, "i");

int32_t FUN_00425270() {
  const int32_t stratum = scrGetIntPara(0);
  if (StratumCfg* l = list_for("stratum marker target")) l->markerTarget = static_cast<uint8_t>(stratum);
  return 1;
}
QZ_PATCH(0x7B9E30, FUN_00425270, "i");

int32_t FUN_004252a0() {
  const int32_t flag = scrGetIntPara(0);
  if (StratumCfg* l = list_for("stratum arrival variant")) l->variant = static_cast<uint8_t>(flag);
  return 1;
}
QZ_PATCH(0x7B9E88, FUN_004252a0, "i");
