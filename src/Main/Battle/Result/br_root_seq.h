// What the battle result calls of the Semblan growth sequence, which is built beside it: its work
// record (kept inside the result's work as a block of its size), its start argument and its
// operations. The sequence's own header replaces this one once it is in the tree.
#pragma once
#include <cstdint>

struct BrpSeqWork;

constexpr uint32_t kBrpSeqWorkBytes = 528;

// The start argument: options (bit 0: no evolution offer) and the hero Semblan to raise.
struct BrpSeqStartArgs {
  uint32_t options;
  uint16_t semblanId;
  uint16_t pad;
};
static_assert(sizeof(BrpSeqStartArgs) == 8);

void brpSeqInit(BrpSeqWork* record);
void brpSeqShutdown();
void brpSeqStart(const BrpSeqStartArgs* args);
void brpSeqStartLevelUpMessage();
void brpSeqUpdate();
int32_t brpSeqIsRunning();
int32_t func_00275370();  // still waiting for the Semblan preview
void brpSeqDrawBirthScene();
