// The staff roll's scrolling text: the command stream read as lines come due at the bottom of
// the screen, lines split into words of glyph lists, the upward scroll, the last line's uniform
// deceleration to rest, its hold and the fade of all text.
#include "Main/OpEd/ed_scroll.h"

#include <cstring>

#include "Kernel/process.h"
#include "Main/OpEd/ed_calls.h"
#include "Main/OpEd/ed_res.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "src/Main/OpEd/ed_scroll";

// Speeds (pixels a frame), their squares as the console's table holds them, and the hold times
// (frames) of the main story and the epilogue.
constexpr float kSpeedMain = 2.1f, kSpeedEpilogue = 1.9864641f;
constexpr float kSpeedSquaredMain = 4.41f, kSpeedSquaredEpilogue = 3.9460397f;
constexpr int32_t kHoldMain = 30, kHoldEpilogue = 60;
constexpr int32_t kFadeFrames = 45;
constexpr float kLineHeight = 24.0f, kHalfLine = 12.0f;
constexpr float kTabAdvance = 40.0f, kSpaceAdvance = 10.0f;
constexpr float kLeftMargin = 57.0f;
constexpr uint32_t kWordBuffer = 256;
constexpr uint16_t kBuildSetBits = 0x1, kBuildClearBits = 0x2;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

GuestAddress sWork = 0;

EdScrollWork* bound(int line) { return edBoundPart<EdScrollWork>(sWork, kSource, line); }

uint8_t byte_at(GuestAddress a) { return *static_cast<const uint8_t*>(qz_g2h(a)); }

EdScrollRecord* record_at(GuestAddress a) { return a ? qz_guest_ptr<EdScrollRecord>(a) : nullptr; }

uint32_t colour_word(const uint8_t c[4]) {
  return (uint32_t(c[0]) << 24) | (uint32_t(c[1]) << 16) | (uint32_t(c[2]) << 8) | uint32_t(c[3]);
}

void release_lists(EdScrollRecord* r) {
  for (int32_t i = 0; i < r->count && i < kEdScrollWords; ++i) {
    if (r->words[i].list) edCalls().text_release(r->words[i].list);
    r->words[i].list = 0;
  }
}

// The command block of the table, 0 without a table.
GuestAddress commands() { return brpParamReadWord4(edResGetStream()); }

bool epilogue() { return edCalls().scenario() != 0; }

// One frame's scroll amount of the stop phase; steps the stop frames and sets the last line.
float stopping_step(EdScrollWork* w) {
  const bool ep = epilogue();
  const float v = ep ? kSpeedEpilogue : kSpeedMain;
  const float v2 = ep ? kSpeedSquaredEpilogue : kSpeedSquaredMain;
  const int32_t hold = ep ? kHoldEpilogue : kHoldMain;
  const float d = qzpc_ee_sub(w->stopY, kEdRestY);
  const float a = qzpc_ee_div(v2, 2.0f * d);
  const int32_t m = qzpc_ee_ftoi(qzpc_ee_div(v, a));
  EdScrollRecord* last = record_at(w->lastRecord);
  const int32_t n = w->stopFrames;
  float s = 0.0f;
  float y = kEdRestY;
  if (n < m) {
    w->stopFrames = n + 1;
    const float t = static_cast<float>(w->stopFrames);
    s = qzpc_ee_sub(v, a * t);
    y = qzpc_ee_sub(w->stopY, qzpc_ee_sub(v * t, ((a * 0.5f) * t) * t));
  } else if (n < m + hold) {
    w->stopFrames = n + 1;
  } else if (n < m + hold + kFadeFrames) {
    w->colour[3] = static_cast<uint8_t>((hold + m - n + kFadeFrames - 1) * 255 / kFadeFrames);
    w->stopFrames = n + 1;
  } else {
    w->flags &= ~kEdScrollRunning;
  }
  // Mend: a last line that found no free record has no y to set.
  if (last) last->y = y;
  return s;
}

void read_commands(EdScrollWork* w, float s) {
  const ParamTable* table = edResGetStream();
  const int32_t count = brpParamReadWord1(table);
  int32_t caption = 0;
  // Mend: without a table (the archive's table was refused) there is nothing to read: the roll
  // ends at once.
  if (!commands()) w->flags |= kEdScrollEnd;
  while (!(w->flags & kEdScrollEnd) && qzpc_ee_sub(w->linePos, s) < kEdScreenBottom) {
    const uint8_t c = edScrollPeekCommand();
    switch (c) {
      case kEdCmdEnd:
        w->flags |= kEdScrollEnd;
        break;
      case kEdCmdLine: {
        edCalls().print("regist string\n");
        // Mend: a line command after the last entry has no text to show; it ends the reading
        // instead of reading past the entry table.
        if (w->nextEntry >= count) {
          w->flags |= kEdScrollEnd;
          break;
        }
        EdScrollRecord* r = edScrollAllocRecord();
        // More lines than records at once: the line is not shown (its entry is still used).
        if (r) edScrollBuildRecord(r, brpParamGetEntry(table, w->nextEntry), caption);
        ++w->nextEntry;
        if (w->nextEntry == count) {
          w->lastRecord = r ? qz_h2g(r) : 0;
          w->flags |= kEdScrollStopRequest;
          // Mend: a last line that found no record stops at the y it would have had.
          if (!r) w->stopY = w->linePos;
        }
        if (r) r->y = w->linePos;
        w->linePos = qzpc_ee_add(w->linePos, kLineHeight);
        caption = 0;
        break;
      }
      case kEdCmdCaption:
        edCalls().print("caption\n");
        caption = 1;
        break;
      case kEdCmdBlank:
        edCalls().print("empty line\n");
        w->linePos = qzpc_ee_add(w->linePos, static_cast<float>(edScrollPeekCommandArg()) * kLineHeight);
        break;
      case kEdCmdHalf:
        // The console's line for this command is a text of its executable's data; none is printed.
        w->linePos = qzpc_ee_add(w->linePos, kHalfLine);
        break;
      default:
        // An undefined command byte is passed over, so the reading cannot spin on it.
        ++w->stream;
        continue;
    }
    if (c == kEdCmdEnd) break;
    edScrollAdvanceStream();
  }
}

}  // namespace

EdScrollWork* edScrollWork() { return sWork ? qz_guest_ptr<EdScrollWork>(sWork) : nullptr; }

void func_00279b30(EdScrollWork* part) {
  part->flags = 0;
  std::memset(part->colour, 255, sizeof part->colour);
  for (EdScrollRecord& r : part->records) {
    r.flags = 0;
    r.count = 0;  // Mend: the block is not zeroed; a freed record holds no words.
  }
  part->lastRecord = 0;  // Mend: likewise, no last record before the last line appears.
  if (edCalls().flag(kEdFlagWhite))
    edCalls().clear_color(255, 255, 255, 255);
  else
    edCalls().clear_color(15, 31, 40, 255);
  sWork = qz_h2g(part);
}

void edScrollStart() {
  EdScrollWork* w = bound(100);
  if (!w) return;
  w->stopFrames = 0;
  w->nextEntry = 0;
  w->stream = 0;
  w->linePos = kEdScreenBottom;
  w->phase = 0;
  edScrollUpdateRecords();
  w->flags |= kEdScrollRunning;
}

uint32_t edScrollIsRunning() {
  EdScrollWork* w = bound(110);
  return w ? (w->flags & kEdScrollRunning) : 0;
}

void edScrollUpdate() {
  EdScrollWork* w = bound(120);
  if (!w || !(w->flags & kEdScrollRunning)) return;
  if (w->flags & kEdScrollStopRequest) {
    if (EdScrollRecord* last = record_at(w->lastRecord)) w->stopY = last->y;
    w->stopFrames = 0;
    w->phase = 1;
    w->flags &= ~kEdScrollStopRequest;
    edCalls().clear_color(0, 0, 0, 255);
  }
  const float s = w->phase == 0 ? (epilogue() ? kSpeedEpilogue : kSpeedMain) : stopping_step(w);
  read_commands(w, s);
  bool shown = false;
  for (EdScrollRecord& r : w->records) {
    if (!(r.flags & kEdRecordInUse)) continue;
    if (qzpc_ee_add(qzpc_ee_sub(r.y, s), kLineHeight) < 0.0f) edScrollFreeRecord(&r);
    else shown = true;
    r.y = qzpc_ee_sub(r.y, s);
  }
  w->linePos = qzpc_ee_sub(w->linePos, s);
  edScrollUpdateRecords();
  // Mend: a stream that ends before its last entry has become a line would scroll for ever; the
  // roll ends once its lines have left the screen.
  if ((w->flags & kEdScrollEnd) && w->phase == 0 && !(w->flags & kEdScrollStopRequest) && !shown)
    w->flags &= ~kEdScrollRunning;
}

void edScrollUpdateRecords() {
  EdScrollWork* w = bound(130);
  if (!w) return;
  const uint32_t colour = colour_word(w->colour);
  for (EdScrollRecord& r : w->records) {
    if (!(r.flags & kEdRecordInUse)) continue;
    for (int32_t i = 0; i < r.count; ++i) {
      const GuestAddress list = r.words[i].list;
      edCalls().text_position(list, qzpc_ee_ftoi(qzpc_ee_add(r.words[i].x, kLeftMargin) * 16.0f),
                              qzpc_ee_ftoi(r.y * 8.0f));
      edCalls().text_depth(list, 0.0f);
    }
    for (int32_t i = 0; i < r.count; ++i) edCalls().text_color(r.words[i].list, colour);
  }
}

void edScrollDraw() {
  EdScrollWork* w = bound(140);
  if (!w || !(w->flags & kEdScrollRunning)) return;
  for (EdScrollRecord& r : w->records) {
    if (!(r.flags & kEdRecordInUse)) continue;
    // The list draw takes the list and the mode; the console's third argument, 0, has no place.
    for (int32_t i = 0; i < r.count; ++i) edCalls().text_draw(r.words[i].list, 1);
  }
}

void edScrollShutdown() {
  EdScrollWork* w = bound(150);
  if (!w) return;
  for (EdScrollRecord& r : w->records) {
    if (!(r.flags & kEdRecordInUse)) continue;
    release_lists(&r);
    r.flags &= ~kEdRecordInUse;
  }
  sWork = 0;
}

uint8_t edScrollPeekCommand() {
  EdScrollWork* w = bound(160);
  const GuestAddress c = commands();
  return w && c ? byte_at(c + static_cast<uint32_t>(w->stream)) : uint8_t{kEdCmdEnd};
}

uint8_t edScrollPeekCommandArg() {
  EdScrollWork* w = bound(170);
  const GuestAddress c = commands();
  return w && c ? byte_at(c + static_cast<uint32_t>(w->stream) + 1) : 0;
}

void edScrollAdvanceStream() {
  EdScrollWork* w = bound(180);
  if (!w) return;
  switch (edScrollPeekCommand()) {
    case kEdCmdLine:
    case kEdCmdCaption:
    case kEdCmdHalf:
      w->stream += 1;
      break;
    case kEdCmdBlank:
      w->stream += 2;
      break;
    default:
      break;
  }
}

EdScrollRecord* edScrollAllocRecord() {
  EdScrollWork* w = bound(190);
  if (!w) return nullptr;
  for (EdScrollRecord& r : w->records) {
    if (r.flags & kEdRecordInUse) continue;
    r.flags |= kEdRecordInUse;
    r.count = 0;
    return &r;
  }
  return nullptr;
}

void edScrollBuildRecord(EdScrollRecord* record, GuestAddress text, int32_t caption) {
  if (!bound(200) || !record) return;
  edCalls().font_set_flags(kBuildSetBits);
  edCalls().font_clear_flags(kBuildClearBits);
  auto* buffer = static_cast<char*>(sg_malloc(kWordBuffer, kParamTableAllocHint));
  const uint8_t slot = caption ? kEdFontSlotCaption : kEdFontSlotLine;
  const uint8_t attribute = caption ? 1 : 0;
  int32_t count = 0;
  float x = 0.0f;
  // Mend: a missing text or buffer gives an empty line.
  for (GuestAddress p = text, start = text; text && buffer; ++p) {
    const uint8_t c = byte_at(p);
    if (c != ' ' && c != '\t' && c != 0) continue;
    if (p != start) {
      // A word longer than the buffer is cut to it; words past the record's 16 are left out.
      const uint32_t n = p - start < kWordBuffer - 1 ? p - start : kWordBuffer - 1;
      if (count < kEdScrollWords) {
        std::memcpy(buffer, qz_g2h(start), n);
        buffer[n] = 0;
        const GuestAddress list = edCalls().text_create(qz_h2g(buffer), slot, attribute, 0, 0);
        edCalls().text_depth(list, 0.0f);
        edCalls().text_color(list, kOpaqueWhite);
        record->words[count].x = x;
        record->words[count].list = list;
        ++count;
        x = qzpc_ee_add(x, static_cast<float>(edCalls().text_width(list)));
      }
    }
    if (c == '\t') x = qzpc_ee_add(x, kTabAdvance);
    if (c == ' ') x = qzpc_ee_add(x, kSpaceAdvance);
    if (c == 0) break;
    start = p + 1;
  }
  sg_free(buffer);
  record->count = count;
  edCalls().font_clear_flags(kBuildSetBits);
  edCalls().font_set_flags(kBuildClearBits);
}

void edScrollFreeRecord(EdScrollRecord* record) {
  if (!bound(210) || !record) return;
  release_lists(record);
  record->flags &= ~kEdRecordInUse;
}

void edScrollMoveRecord(EdScrollRecord* record, const float point[2]) {
  if (!bound(220) || !record) return;
  for (int32_t i = 0; i < record->count; ++i) {
    edCalls().text_position(record->words[i].list, qzpc_ee_ftoi(qzpc_ee_add(point[0], record->words[i].x) * 16.0f),
                            qzpc_ee_ftoi(point[1] * 8.0f));
    edCalls().text_depth(record->words[i].list, 0.0f);
  }
}

void edScrollSetRecordColor(EdScrollRecord* record, uint32_t colour) {
  if (!bound(230) || !record) return;
  for (int32_t i = 0; i < record->count; ++i) edCalls().text_color(record->words[i].list, colour);
}
