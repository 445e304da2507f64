// The battle core's share of the battle HUD: the small HP gauge drawn under a unit while its HP
// changes, the packets that move a unit's HP and SP gauges, the caption packets of the panel's
// message strip (skill, item and command names, battle messages), the hit pop-up packet, the two
// party panel packets, and the immediate 2D quad these draws use. Texts and pop-ups themselves are
// drawn by the battle panels.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct BpInfoRequest;
struct BpTexFrame;
struct BpTexSet;
struct DatUnit;
struct SgIm2DVertex;

// One unit gauge (20 bytes; a unit holds the HP gauge and then the SP gauge).
struct BtlUnitGauge {
  float target;  // the next value to animate to; negative when none is pending
  float shown;   // the ratio drawn, 0.0 to 1.0
  float from, to;
  uint16_t frames;  // frames since the animation started; 0xFFFF idle and hidden
  uint8_t pad18[2];
};
static_assert(sizeof(BtlUnitGauge) == 20 && offsetof(BtlUnitGauge, frames) == 16);
constexpr uint16_t kBtlGaugeIdle = 0xFFFF;

// Packet kinds (module byte 5).
constexpr uint32_t kBtlPacketUnitCounter = 0x500, kBtlPacketHpRatio = 0x501, kBtlPacketSkillName = 0x504,
                   kBtlPacketItemName = 0x505, kBtlPacketCastMessage = 0x506, kBtlPacketCommandName = 0x507,
                   kBtlPacketResultPopup = 0x50A, kBtlPacketPanelShow = 0x50C, kBtlPacketPanelHide = 0x50D;

// Game data: the command name table (guest addresses of strings, the first for command name id 1).
constexpr GuestAddress kBtlCommandNameTable = 0x696DCC;
constexpr GuestAddress kBtlEnemyNamesWord = 0x7CE4E8;  // 19-byte rows by enemy id

// The result pop-up packet's payload (52 bytes).
struct BtlResultPopupPayload {
  GuestAddress source;
  GuestAddress target;
  uint8_t resolution[28];  // a copy of the hit's BtlResolution
  int32_t skill;           // -1 none
  uint16_t outcome;
  uint16_t hitKind;
  uint16_t hitIndex;
  uint16_t hitCount;
  int32_t pending;  // 1 until the pop-up has been handed over
};
static_assert(sizeof(BtlResultPopupPayload) == 52 && offsetof(BtlResultPopupPayload, skill) == 36 &&
              offsetof(BtlResultPopupPayload, pending) == 48);

// One screen-aligned quad; colour 0xRRGGBBAA; a raster (host pointer to its SgRaster) maps the
// w x h pixel rectangle at (u, v) one to one, none draws untextured.
void btlEffectDrawQuad2D(float x, float y, float w, float h, float u, float v, uint32_t colour, void* raster);
void btlEffectInitUnitGauges(GuestAddress unit, uint8_t* gauges);
// Animates one gauge by a frame and draws it at the unit's HUD anchor + (dx, dy) when `visible`'s
// low byte is not 0.
void btlEffectDrawUnitHpGauge(GuestAddress unit, float dx, float dy, int32_t visible, BtlUnitGauge* gauge);
void btlEffectDrawAllUnitHpGauges();
// Puts a message into the panel's strip: a value above 4095 is skill value - 4096's name, else
// the battle message of that id (its variable 0 the unit's name when a unit is given).
void btlEffectShowSkillCastMessage(GuestAddress unit, int32_t value);

BtlPacket* btlPacketCreateUnitCounter(GuestAddress unit, int32_t gauge, int32_t delta);
BtlPacket* btlPacketCreateHpRatio(GuestAddress unit);
BtlPacket* btlEffectCreateSkillNameMessagePacket(GuestAddress unit, int32_t skill);
BtlPacket* btlEffectCreateTextMessagePacket(GuestAddress unit, int32_t item);
BtlPacket* btlPacketCreateCastMessage(GuestAddress unit, int32_t value);
BtlPacket* btlEffectCreateCommandNameMessagePacket(GuestAddress unit, int32_t commandName);
BtlPacket* btlFormationCreate050aPacket(GuestAddress source, GuestAddress target, int32_t skill, int16_t outcome,
                                        int16_t hitKind, int32_t hitIndex, int32_t hitCount, const void* resolution);
BtlPacket* func_002bfae0();                    // shows the party panel again
BtlPacket* btlFormationCreateDefaultPacket();  // hides the party panel

// What the gauges, captions and pop-ups call of the panels, the data layer and the engine, in one
// table so that tests can stand in for them. Defaults: the real functions.
struct BtlEffectGaugeCalls {
  int32_t (*anchor)(int32_t unitId, float* point);  // bpRoot001fef10
  BpTexSet* (*texture_set)(int32_t set);            // bpResGetTexture
  BpTexFrame* (*frame)(BpTexSet* set, int32_t index);
  void* (*frame_raster)(const BpTexFrame* frame);
  void (*strip_text)(const char* text);               // bpRoot001fe9b0
  void (*strip_message)(int32_t handle, int32_t id);  // bpRoot001fea10
  void (*set_variable_text)(int32_t handle, int32_t slot, const char* text);
  void (*popup)(const BpInfoRequest* request);  // FUN_001FE650
  int32_t (*popup_showing)(int32_t unitId);     // bpRoot001feb50
  void (*panel_show)();                         // FUN_001FF3B0
  void (*panel_hide)();                         // FUN_001FF390
  int32_t (*hp)(DatUnit* unit);
  int32_t (*max_hp)(DatUnit* unit);
  int32_t (*sp)(DatUnit* unit);
  int32_t (*max_sp)(DatUnit* unit);
  const char* (*skill_name)(int32_t skill);
  const char* (*item_name)(int32_t item, int32_t cell);
  const char* (*member_name)(int32_t charId);     // datSemblanGetBattleName
  const char* (*semblan_name)(int32_t semblanId);  // datSemblanGetRow
  int32_t (*skill_attribute)(DatUnit* unit, int32_t skill);
  uint32_t (*element_bit)(int32_t attribute);
  int32_t (*fade_holds)();  // btlFadeSuppressesFormationUpdates
  void (*render_state)(uint32_t state, uint32_t value);
  int32_t (*draw_indexed)(int32_t type, SgIm2DVertex* vertices, int32_t count, uint16_t* indices, int32_t numIndices);
};
BtlEffectGaugeCalls btlEffectGaugeDefaultCalls();
// Null restores the defaults.
void btlEffectGaugeUseCalls(const BtlEffectGaugeCalls* calls);
