// Portrait banks: three banks between the message layer and event scenes on one side and the three
// bust-up portrait slots on the other. Callers name a portrait by a packed id
// (character << 16 | outfit << 8 | expression) and ask for it to be shown, closed, ended or killed;
// the "fclBank" task places queued requests in free banks and slides and fades the portraits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The guest word that holds the manager's list context (its user block is the FclBankManager).
constexpr GuestAddress kFclBankManagerWord = 0x7CE680;
// While this event flag is set (an event scene runs) close-all only closes the portraits.
constexpr int32_t kFclBankEventFlag = 5145;
constexpr int kFclBankCount = 3;

// Bank flag bits.
enum : uint16_t {
  kFclBankInUse = 0x0001,
  kFclBankLoading = 0x0002,
  kFclBankSettled = 0x0004,
  kFclBankOpen = 0x0008,
  kFclBankAnimating = 0x0010,
  kFclBankInPlace = 0x0020,
  kFclBankSide1 = 0x0100,
  kFclBankOpenRequest = 0x0200,
  kFclBankCloseRequest = 0x0400,
  kFclBankEndRequest = 0x0800,
  kFclBankKillRequest = 0x1000,
};

struct FclBank {
  uint16_t flags;
  uint16_t step;  // animation step 0 to 5
  uint32_t id;    // packed portrait id
  uint16_t slot;  // the portrait slot: the bank's own index
  uint8_t unused10[6];
  uint16_t counter;  // animation frame counter
  uint16_t unused18;
};
static_assert(sizeof(FclBank) == 20 && offsetof(FclBank, id) == 4 && offsetof(FclBank, slot) == 8 &&
              offsetof(FclBank, counter) == 16);

// The manager's 64-byte user block.
struct FclBankManager {
  GuestAddress task;  // the "fclBank" task, stored by the creator
  FclBank banks[kFclBankCount];
};
static_assert(sizeof(FclBankManager) == 64 && offsetof(FclBankManager, banks) == 4);

// The payload of a pending request node.
struct FclBankRequest {
  uint16_t flags;  // the request's high byte | 3 (in use, loading)
  uint16_t unused2;
  uint32_t id;
  uint8_t unused8[12];
};
static_assert(sizeof(FclBankRequest) == 20 && offsetof(FclBankRequest, id) == 4);

GuestAddress fclBankManagerCreate();
int32_t fclBankManager003cf160(int32_t id, int32_t flags);
GuestAddress fclBankManagerRequest(int32_t id, int32_t flags);
int32_t fclBankManagerSetState(int32_t id, int32_t state);
int16_t fclBankManager003cf8f0(int32_t id);
int32_t fclBankManager003cf3a0(int32_t side);
void fclBankManager003cf440();  // close-all, dropping pending requests
void fclBankManager003cf520();  // close-all, keeping pending requests
void fclBankManager003cf5d0();  // ends every bank in use that is not open
int32_t fclBankManagerIsBusy();
int32_t fclBankManagerAllocBank(GuestAddress node);
int32_t fclBankManagerCloseSameSide(int32_t bank);
void fclBankManagerUpdateSlots();
GuestAddress fclBankManagerUpdateTask(KwlnTask* task);

// The manager's block (0 before its creation).
FclBankManager* fclBankManagerGet();

// What the banks call of the portrait slots and the data store; tests put recording doubles in
// their place (null puts the subsystems' own functions back).
struct FclBankServices {
  void (*requestBust)(int16_t slot, int32_t character, int32_t outfit, int32_t expression);
  void (*setDrawMiddleLayer)(int16_t slot, int32_t on);
  void (*setDrawTopLayer)(int16_t slot, int32_t on);
  void (*setPosition)(int16_t slot, float x, float y);
  void (*setAlpha)(int16_t slot, uint8_t alpha);
  void (*release)(int16_t slot);
  int32_t (*isShown)(int16_t slot);  // the slot has loaded its portrait and waits hidden
  void (*touch)(int16_t slot, int16_t value);
  int32_t (*getFlag)(int32_t flag);
};
void fclBankUseServices(const FclBankServices* services);
