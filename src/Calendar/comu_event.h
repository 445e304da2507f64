// Social-link meetings: the 56-byte event record of a meeting's scenes, built from the social-link
// tables by the link's state, and its run scene by scene through the Field2 sequence.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A scene reference of the tables: place, event major, minor and kind.
struct ComuEventRef {
  uint8_t place;
  uint8_t unused1;
  uint16_t major;
  uint8_t minor;
  uint8_t kind;
};
static_assert(sizeof(ComuEventRef) == 6 && offsetof(ComuEventRef, major) == 2);

struct ComuEventRecord {
  uint8_t link;
  uint8_t partner;
  uint8_t type;  // 0 to 7
  uint8_t unused3;
  uint32_t status;   // 0 nothing to play, 1 one scene, 2 two, 3 three or more
  uint8_t substate;  // the scene being played, 4 done
  uint8_t unused9[3];
  uint32_t state;  // 0 to 3
  uint8_t unused16[4];
  uint16_t values[5];  // invitation values (type 7)
  ComuEventRef scenes[4];
  uint8_t unused54[2];
};
static_assert(sizeof(ComuEventRecord) == 56 && offsetof(ComuEventRecord, substate) == 8 &&
              offsetof(ComuEventRecord, state) == 12 && offsetof(ComuEventRecord, values) == 20 &&
              offsetof(ComuEventRecord, scenes) == 30);

// The console data's threshold of days since the last meeting, one signed byte per link.
constexpr GuestAddress kComuMeetingGapBytes = 0x6A3340;

// Builds a record of `type` for the link; 1 on success, 0 when the rank is below 1 or a type-7
// record finds no row. Mode 1 raises the rank for type 1 and picks the type-7 row by *index.
int32_t FUN_003be2a0(int32_t mode, const int32_t* index, int32_t link, int32_t type, uint8_t* record);
// The link's status code: 5 rank 10, 4 broken, 3 reversed, 0 no rank-up, 2 held back, 1 due.
// FUN_003be8e0 (link, record), building the record of the status code: Calendar/comu_table.h.
// 1 when rank is at least 2 and a held-back flag of the link for rank - 1 is clear.
int32_t FUN_003be1c0(int32_t link, int32_t rank);
// The partner rule: 1 with the partner's scene attached, else 0.
int32_t FUN_003be020(int32_t unused, uint8_t* record, int32_t partner);
// 1 when the record's status is 3.
int32_t FUN_003be1a0(const uint8_t* record);
// The pair state 0 to 3 of a link 6 to 11.
int32_t func_003c2570(int32_t link);
// 1 when no sequence is running and none is queued.
int32_t FUN_003bf130();
// Switches to the Field2 sequence with the event's major, minor and kind.
void FUN_003bf180(int32_t major, int32_t minor, int32_t kind);

// What a run calls outside the data store; tests put recording stand-ins in their place.
struct ComuEventCalls {
  void (*change_seq)(int32_t id, const void* parameters, uint32_t size);  // adminiChangeSeq(..., 0)
  int32_t (*now_seq)();                                                   // adminiGetNowSeqId
  int32_t (*next_seq)();                                                  // adminiGetNextSeqId
  int32_t (*cut_flag)(int32_t n);                                         // evtGetCutFlag
  int32_t (*commit_invitation)();                                         // FUN_003c3120
};
void comuUseEventCalls(const ComuEventCalls* calls);  // null: the real calls
