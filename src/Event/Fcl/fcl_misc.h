// The facilities' message assist: the "MsgAssist" task that plays queued assist messages (a
// supporting character's short report or hint, each in a window of its own with the speaker's
// sprite beside it), the eleven speaker sprite slots, and the helpers that open, step and close
// message window records, including the shared assist window of the message layer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Text/text.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

constexpr GuestAddress kFclMiscStateWord = 0x7CE67C;       // the FclMiscState block
constexpr GuestAddress kFclMiscSpareWindow = 0x95BE80;     // a window record reset at the start
// Slot sprite file names (console data): slot 0's name, the format of any other id, and the
// formats of ids 1 and 9 in the epilogue scenario.
constexpr GuestAddress kFclMiscSlot0Name = 0x6A3EE0, kFclMiscSlotFormat = 0x6A3F40,
                       kFclMiscSlot1EpilogueFormat = 0x6A3F00, kFclMiscSlot9EpilogueFormat = 0x6A3F20;
constexpr uint32_t kFclMiscNameBytes = 32;
constexpr int32_t kFclMiscSlotCount = 11;
constexpr int32_t kFclMiscTaskPriority = 6335;

struct FclMiscSlot {
  uint32_t flags;    // kFclMiscSlot*
  int32_t id;        // the sprite id loaded into the slot: the slot number
  GuestAddress set;  // the slot's SprSet, 0 when none
};
static_assert(sizeof(FclMiscSlot) == 12);
constexpr uint32_t kFclMiscSlotLoaded = 0x2, kFclMiscSlotRelease = 0x4;

struct FclMiscState {
  GuestAddress requests;  // the list context carrying this block; items are FclMiscRequest
  uint32_t flags;         // kFclMiscIdle, kFclMiscFinish
  GuestAddress bmd;       // the message file image new requests use
  uint32_t keepSlots;     // bit n keeps slot n's sprites after a request of slot n
  GuestAddress loads;     // the pending slot-load list (node data: the FclMiscSlot)
  FclMiscSlot slots[kFclMiscSlotCount];
};
static_assert(sizeof(FclMiscState) == 152 && offsetof(FclMiscState, slots) == 20);
constexpr uint32_t kFclMiscIdle = 0x1, kFclMiscFinish = 0x2;

struct FclMiscRequest {
  GuestAddress node;
  uint32_t flags;  // kFclMiscRequest*
  int16_t extra;   // stored from the fourth queue argument; not read here
  uint16_t unused10;
  NmMesWindowState window;
  int32_t message;  // record index in the message file
  int32_t value;    // stored from the third queue argument; not read here
  GuestAddress bmd;
  int32_t slot;  // 0 to 10
};
static_assert(sizeof(FclMiscRequest) == 44 && offsetof(FclMiscRequest, window) == 12 &&
              offsetof(FclMiscRequest, message) == 28 && offsetof(FclMiscRequest, slot) == 40);
constexpr uint32_t kFclMiscRequestWaiting = 0x1, kFclMiscRequestActive = 0x2, kFclMiscRequestFinished = 0x4;

// ---- The service ----
void fclMiscCreateMsgAssistTask();
int32_t fclMiscUpdateMsgAssistTask();
int32_t fclMiscQueueRequest(int32_t slot, int32_t message, int32_t value, int32_t extra);
void fclMiscSetBmdSource(GuestAddress image);
void fclMiscOrStateFlags(uint32_t bits);
void fclMiscSetStateFlags(uint32_t bits);
void fclMiscSetDoneFlag();
int32_t fclMiscGetRecordCount();
int32_t fclMiscHasEntry(int32_t slot, int32_t message);
int32_t fclMiscPendingIsEmpty();
void FUN_003c8f40();  // prunes the lists
int32_t fclMiscPruneLists(GuestAddress state);
uint32_t fclMiscCloseActiveHandle();
void FUN_003c8f70();  // stops the voice channel and closes the active request
int32_t fclMiscRequestSlotLoad(GuestAddress state, int32_t slot);
int32_t fclMiscMarkSlotForRelease(GuestAddress state, int32_t slot);
int32_t fclMiscUpdateSlotLoads(GuestAddress state);
int32_t fclMiscUpdateRequest(GuestAddress state, GuestAddress request);
// Draws a frame of a loaded slot's sprite set (alpha 0 opaque .. 255 clear, scales 1.0 = full).
void FUN_003c9000(int32_t x, int32_t y, int32_t depth, int32_t alpha, int32_t slot, int32_t frame, float scaleX,
                  float scaleY);
// The state block (0 before the service starts).
FclMiscState* fclMiscGetState();

// ---- Message window records (NmMesWindowState) ----
int32_t FUN_003c91b0(GuestAddress record, GuestAddress image);
int32_t FUN_003c9290(GuestAddress record, int32_t slot, int32_t message);
void fclMiscUpdateHandle(GuestAddress record);
int32_t fclMiscHandleState(GuestAddress record);
int32_t fclMiscCloseHandle(GuestAddress record);
void fclMiscReleaseHandle(GuestAddress record);

// ---- The shared assist window (the message layer's current window record) ----
int32_t func_003c94e0(GuestAddress image);
int32_t func_003c9790(int32_t message);
void FUN_003c9570(int32_t handle);

// What the assist calls of the message manager, the sprite layer, the sound and the settings;
// tests put recording doubles in their place (null puts the subsystems' own functions back).
struct FclMiscServices {
  int32_t (*initialize)(void* image);
  void (*destroyHandle)(int32_t handle);
  void (*applyPreset)(int32_t handle, int32_t preset);
  int32_t (*requestMessage)(int32_t handle, int32_t record, int32_t firstPage);
  void (*setFlagBits)(int32_t handle, uint32_t bits);
  uint32_t (*getFlags)(int32_t handle);
  void (*setRowState)(int32_t handle, int32_t value);
  int32_t (*getRowState)(int32_t handle);
  void (*closeWindow)(int32_t handle);
  void (*releaseRowText)(int32_t handle, int32_t withLabel);
  void (*setChoiceState)(int32_t handle, int32_t value);
  void (*setAssistSlot)(int32_t handle, int32_t slot);
  void (*setGlyphStyle)(int32_t handle, int32_t mode, int32_t palette, int32_t style, int32_t parameter);
  void (*setRowPosition)(int32_t handle, int32_t x, int32_t y);
  void (*setFramePosition)(int32_t handle, int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height);
  void (*setMarkerPosition)(int32_t handle, int32_t x, int32_t y);
  int32_t (*tagArgument)(int32_t k);  // arguments 0 to 3 of the last argument-reading tag
  GuestAddress (*createSpriteSet)(const char* file);
  int (*spriteSetLoaded)(GuestAddress set);
  void (*destroySpriteSet)(GuestAddress set);
  GuestAddress (*makeSprite)(GuestAddress predecessor, GuestAddress set, int32_t frame);
  void (*setSprite)(GuestAddress sprite, int32_t setStates);
  void (*submitSprite)(GuestAddress sprite);
  int32_t (*stopChannel)(int32_t channel, int32_t ignored);
  uint32_t (*scenarioMode)();
  int (*widescreen)();
};
void fclMiscUseServices(const FclMiscServices* services);
const FclMiscServices& fclMiscServices();
