// The staff roll's scrolling text: staff lines read from the table's command stream enter at the
// bottom, scroll upward, and the last one decelerates to rest mid-screen, holds and fades out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr int32_t kEdScrollRecords = 32;
constexpr int32_t kEdScrollWords = 16;

struct EdScrollWord {
  float x;            // pixels from the line's start
  GuestAddress list;  // glyph list
};

struct EdScrollRecord {
  uint32_t flags;  // bit 0 in use
  EdScrollWord words[kEdScrollWords];
  int32_t count;
  float y;  // screen pixels
};
static_assert(sizeof(EdScrollRecord) == 140 && offsetof(EdScrollRecord, y) == 136);

struct EdScrollWork {
  uint32_t flags;
  EdScrollRecord records[kEdScrollRecords];
  int32_t stopFrames;
  int32_t nextEntry;
  int32_t stream;  // byte offset of the next command
  float linePos;   // screen y of the next line
  GuestAddress lastRecord;
  int32_t phase;  // 0 scrolling, 1 stopping
  float stopY;
  uint8_t colour[4];  // red, green, blue, alpha of all lines
};
static_assert(sizeof(EdScrollWork) == 4516 && offsetof(EdScrollWork, stopFrames) == 4484 &&
              offsetof(EdScrollWork, colour) == 4512);

constexpr uint32_t kEdScrollRunning = 1u << 0, kEdScrollEnd = 1u << 1, kEdScrollStopRequest = 1u << 2;
constexpr uint32_t kEdRecordInUse = 1u << 0;
// Event flag that picks the roll's white clear colour and the main story's movie 32.
constexpr int32_t kEdFlagWhite = 2958;
// The last line comes to rest at this y; lines enter below this y.
constexpr float kEdRestY = 208.0f, kEdScreenBottom = 448.0f;

enum EdCommand : uint8_t { kEdCmdEnd = 0, kEdCmdLine = 1, kEdCmdCaption = 2, kEdCmdBlank = 3, kEdCmdHalf = 4 };

void func_00279b30(EdScrollWork* part);
void edScrollStart();
uint32_t edScrollIsRunning();
void edScrollUpdate();
void edScrollUpdateRecords();
void edScrollDraw();
void edScrollShutdown();
uint8_t edScrollPeekCommand();
uint8_t edScrollPeekCommandArg();
void edScrollAdvanceStream();
EdScrollRecord* edScrollAllocRecord();
void edScrollBuildRecord(EdScrollRecord* record, GuestAddress text, int32_t caption);
void edScrollFreeRecord(EdScrollRecord* record);
void edScrollMoveRecord(EdScrollRecord* record, const float point[2]);
void edScrollSetRecordColor(EdScrollRecord* record, uint32_t colour);
EdScrollWork* edScrollWork();  // the bound part, null when none
