// Battle packets: small timed jobs that battle modules create, chain through wait conditions and
// hand to the scheduler, which runs four lists of them at fixed points of the frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// One wait condition: a kind byte and a 64-bit parameter.
struct BtlPacketWait {
  uint8_t kind;
  uint8_t pad1[7];
  uint64_t param;
};
static_assert(sizeof(BtlPacketWait) == 16);

// Wait kinds.
enum : uint8_t {
  kBtlWaitAlways = 1,
  kBtlWaitFrames = 2,
  kBtlWaitUidLive = 3,
  kBtlWaitUidGone = 4,
  kBtlWaitUidRunning = 5,
  kBtlWaitActionLive = 6,
  kBtlWaitActionGone = 7,
  kBtlWaitActionRunning = 8,
  kBtlWaitKindLive = 9,
  kBtlWaitKindGone = 10,
  kBtlWaitUidQuery = 11,
  kBtlWaitActionQuery = 12,
};

// Packet flags.
constexpr uint8_t kBtlPacketCancellable = 0x01;
constexpr uint8_t kBtlPacketTeardown = 0x04;
constexpr uint8_t kBtlPacketRegistered = 0x08;
constexpr uint8_t kBtlPacketFlag10 = 0x10;
constexpr uint8_t kBtlPacketCounted = 0x20;

// Packet states.
enum : uint8_t { kBtlPacketWaitStart, kBtlPacketDelay, kBtlPacketRunning, kBtlPacketWaitEnd, kBtlPacketLinger };

// The packet header in guest memory; the payload follows it directly. Callbacks are guest
// function addresses with the signature "ip", called with the payload.
struct BtlPacket {
  BtlPacketWait startWaits[2];
  BtlPacketWait endWaits[2];
  uint32_t kindId;
  uint8_t list;
  uint8_t state;
  uint8_t pause;
  uint8_t flags;
  int16_t startDelay;
  int16_t linger;
  int32_t frameCount;
  int32_t idleCount;
  uint8_t pad84[4];
  uint64_t uid;
  uint64_t actionUid;
  GuestAddress init;
  GuestAddress update;
  GuestAddress destroy;
  GuestAddress query;
  GuestAddress payload;
  GuestAddress next;
  GuestAddress prev;
  uint8_t pad132[4];
};
static_assert(sizeof(BtlPacket) == 136);
static_assert(offsetof(BtlPacket, kindId) == 64 && offsetof(BtlPacket, flags) == 71 && offsetof(BtlPacket, uid) == 88 &&
              offsetof(BtlPacket, actionUid) == 96 && offsetof(BtlPacket, init) == 104 &&
              offsetof(BtlPacket, payload) == 120 && offsetof(BtlPacket, next) == 124);

// The mask under which waits and finders compare UIDs.
constexpr uint64_t kBtlUidMask = 0x3FFFFFFFFFFFFFFFull;
constexpr int kBtlPacketListCount = 4;

// Core kinds.
constexpr uint32_t kBtlPacketKindEmpty = 0xFF00;
constexpr uint32_t kBtlPacketKindCallback = 0xFF01;
constexpr uint32_t kBtlPacketKindSetFlags = 0xFF02;
constexpr uint32_t kBtlPacketKindClearFlags = 0xFF03;

BtlPacket* btlPacketCreate(uint32_t kindId, int32_t payloadSize);
// The neutral transform of a new unit: position and display offset from the shared zero vector,
// rotation (0, 0, 0, 1), scale 1, the four colours opaque white, tint frames 0, the light point
// from the zero vector and the light colour (0, 0, 0, 0.5).
struct BtlUnit;
void btlPacketResetUnit(BtlUnit* unit);
uint64_t btlPacketRegister(BtlPacket* packet, uint8_t list);
void btlPacketUpdateList(int32_t list);
void btlPacketUpdate(BtlPacket* packet);
void btlPacketTeardown(BtlPacket* packet);
int32_t btlPacketWaitsMet(BtlPacket* packet, int32_t frameCount);
int32_t btlPacketCheckWaitCondition(const BtlPacketWait* wait, int32_t frameCount);
int32_t btlPacketCount();
int32_t btlPacketCountById(uint16_t kindId);
BtlPacket* btlPacketFindWaitingByUid(uint64_t uid, uint64_t mask);
BtlPacket* btlPacketFindFirstByActionUID(uint64_t actionUid, uint64_t mask);
// The cancel step: every cancellable packet is asked to tear down.
void btlPacket0027e4d0();
void btlPacketDestroyAll();
// The reset at battle creation (the cleared work record already holds four empty lists).
void btlPacket0027edf0();
BtlPacket* btlPacketCreatePostUpdatePacket();
// A callback packet: its run calls `fn` (stored as a guest function, "ip") with `arg` until it
// returns non-zero.
BtlPacket* btlPacketCreateCallbackPacket(int32_t (*fn)(void*), GuestAddress arg);
// Update callbacks of the core kinds.
int32_t btlPacket0027f2e0(void* payload);
int32_t btlPacketInvokeCallback(void* payload);
