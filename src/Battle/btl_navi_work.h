// The battle work's block of the turn timers and the navigator comments: the three timers'
// counts, the unit the analysis timer watches, the reserve group the reinforcement timer chose,
// and the comment request state (queued and last comment, their situations, the summary pick).
// The armed-timer bits, the reserve-joined bit, the speaker and the comment archive's request
// are the battle core's own fields (`turnTimers`, `turnTimerFlags`, `supportKind`,
// `supportArchive`).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlTurnTimer {
  uint16_t count;   // completed turns counted
  uint16_t length;  // turns after which the timer runs out
};

// Choice: the battle core's field list has no room for these, so they live in the work
// record's unnamed bytes after its fields, the i32 words first to keep the block small.
struct BtlNaviWork {
  BtlTurnTimer timers[3];     // 0 reserve member, 1 assist, 2 analysis
  uint32_t watchedUnitId;     // running id of the unit timer 2 watches
  GuestAddress chosenGroup;   // DatUnitGenus chosen by timer 0, 0 none
  int32_t lastComment;        // -1 none
  int32_t queuedComment;      // -1 none
  int32_t lastSummaryPick;    // -1 none
  int16_t watchedCharId;      // enemy id of the watched unit
  uint16_t playing;           // bit 0: a comment is playing
  int16_t requestState;       // 0 idle, 1 queued, 2 start now
  int16_t lastSituation;      // -1 none
  int16_t queuedSituation;    // -1 none
  int16_t summaryEnemyCount;  // -1 none
  int16_t delay;              // frames before a queued comment starts
  uint8_t pad46[2];
};
static_assert(sizeof(BtlNaviWork) == 48 && offsetof(BtlNaviWork, watchedUnitId) == 12 &&
              offsetof(BtlNaviWork, watchedCharId) == 32 && offsetof(BtlNaviWork, delay) == 44);
