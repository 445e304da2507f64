// One party member's plate of the battle party panel: name label and plate image from the member's
// texture set, HP and SP as digits and bars, the physical-condition icon and the bad-status mark.
// The party panel list lays each plate out and draws it once a frame; the requests below start its
// slide-out, targeted tint, hit shake and dimmed label.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

// Plate flags.
constexpr uint32_t kBppLive = 0x001;
constexpr uint32_t kBppConditionShown = 0x002;
constexpr uint32_t kBppMarkShown = 0x004;
constexpr uint32_t kBppTargeted = 0x008;
constexpr uint32_t kBppActing = 0x010;
constexpr uint32_t kBppShaking = 0x020;
constexpr uint32_t kBppSlidingOut = 0x040;
constexpr uint32_t kBppSlidingBack = 0x080;
constexpr uint32_t kBppTargetFading = 0x100;
constexpr uint32_t kBppLabelDimmed = 0x200;

// Mark kinds of note.
constexpr int32_t kBppMarkDead = 8;

// The per-kind state of the bad-status mark: counters, timers and random choices of its sprites.
struct BppMarkState {
  int32_t frames;      // frame count of kinds 0, 1 and 5; cycle of kind 6
  int32_t timer[4];    // per-sprite timers
  int32_t frame[4];    // per-sprite frame choices
  int32_t slot[4];     // per-sprite path slots
  int32_t tilt[4];     // kind 3's tilt bytes, kind 7's spin bytes (signed 8-bit values)
  int32_t spin[4];     // kind 7's spin directions
};

// The plate record (inside its list entry).
struct BppPanel {
  uint32_t flags;
  uint16_t charId;
  uint16_t pad6;
  BpQuad nameLabel;  // member set frame 0
  BpQuad plateBase, plateGlow, shakeCopy, shakeGlow;  // member set frame 1
  float x, y;
  float actingX, actingY;
  float slideX, slideY;
  int32_t condition;  // 0 none, 1 to 5
  BpQuad conditionIcon;
  BpQuad gaugeBase, gaugeGlow;  // set 3 frame 10
  int32_t markKind;             // 0 to 10
  int32_t hp, maxHp, sp, maxSp;
  int32_t shakeCounter;   // 0 to 16
  int32_t actingCounter;  // 0 to 8
  int32_t fadeCounter;    // 0 to 20
  float slide;            // 0 out, 1 in
  float slideBackScale;
  BpQuad hpDigits[3];  // units, tens, hundreds
  BpQuad spDigits[3];
  BpQuad hpBar, spBar;  // set 5 frames 2 and 3
  BpQuad mark[6];
  uint8_t markTail[16];
};
static_assert(sizeof(BppPanel) == 5724 && offsetof(BppPanel, nameLabel) == 8 && offsetof(BppPanel, x) == 1288 &&
              offsetof(BppPanel, hpDigits) == 2124 && offsetof(BppPanel, mark) == 4172);
// Kinds draw at most Q0 to Q4: the sixth mark quad holds the mark's state.
static_assert(sizeof(BppMarkState) <= sizeof(BpQuad));

// Console data tables the plate reads.
constexpr GuestAddress kBppShakePlate = 0x68E38C;    // 11 floats
constexpr GuestAddress kBppShakeCopy = 0x68E3BC;     // 17 floats
constexpr GuestAddress kBppLabelTints = 0x68E4B0;    // 11 x RGB, by mark kind
constexpr GuestAddress kBppConditionTints = 0x68E4D8;  // 5 x RGB, by condition 1 to 5
// Mark tables.
constexpr GuestAddress kBppMark0Controls = 0x68E400;
constexpr GuestAddress kBppMark0Ends = 0x68E430;
constexpr GuestAddress kBppMark1Paths = 0x68E460, kBppMark1Ramp = 0x68E490;
constexpr GuestAddress kBppMark7Paths = 0x68E4F0, kBppMark7Ramp = 0x68E530;
constexpr GuestAddress kBppMark4Paths = 0x68E540, kBppMark4Ramp = 0x68E580;
constexpr GuestAddress kBppMark5Paths = 0x68E590, kBppMark5Ramp = 0x68E610;
constexpr GuestAddress kBppMark2Paths = 0x68E620, kBppMark2Ramp = 0x68E680;
constexpr GuestAddress kBppMark0Times = 0x7CC448;   // T1, T2
constexpr GuestAddress kBppMark0Growth = 0x7CC450;  // S1, S2

// The plate's calls into the panel resources, the settings and the engine; tests put stand-ins in
// their place.
struct BppPanelCalls {
  BpTexSet* (*member_set)(int32_t charId);  // func_0021c450
  BpTexSet* (*texture)(int32_t index);      // bpResGetTexture
  int (*widescreen)();                      // jqws_active
  uint32_t (*random)();                     // SgpRandom
};
void bppPanelUseCalls(const BppPanelCalls* calls);  // null: the real ones

void bppPanelInit(BppPanel* plate, int32_t charId);
void bppPanelDestroy(BppPanel* plate);
void func_0022c8a0(BppPanel* plate);  // per-frame layout
void func_0022df10(BppPanel* plate);  // per-frame drawing
void bppPanelSetHp(BppPanel* plate, int32_t hp);
void bppPanelSetSp(BppPanel* plate, int32_t sp);
void FUN_0022ea40(BpQuad* digits, int32_t value);                        // digit frames
void FUN_0022eb30(BpQuad* digits, int32_t value, const BpPoint* origin);  // digit places
void bppPanelSetGaugeFill(BpQuad* bar, BpTexFrame* frame, float fraction);
void bppPanelSetCondition(BppPanel* plate, int32_t condition);
int32_t FUN_0022e850(int32_t condition);  // icon frame
void bppPanelRequestStatusRefresh(BppPanel* plate);
void bppPanelCancelStatusRefresh(BppPanel* plate);
void bppPanelActivateDetail(BppPanel* plate);
void bppPanelDeactivateDetail(BppPanel* plate);
void bppPanelShow(BppPanel* plate);
void bppPanelRequestHide(BppPanel* plate);
void bppPanelEnableActionOverlay(BppPanel* plate);
void bppPanelDisableActionOverlay(BppPanel* plate);
void bppPanelSetPrimaryAnimation(float value, BppPanel* plate);
void bppPanelSetSecondaryAnimation(float value, BppPanel* plate);

// The bad-status mark.
void bppPanelSetBadStatus(BppPanel* plate, int32_t status);
void FUN_0022f3b0(BppPanel* plate);  // start the kind's animation
void FUN_0022fa80(BppPanel* plate);  // one animation step
void bppPanelDrawParameterLayout(BppPanel* plate);
