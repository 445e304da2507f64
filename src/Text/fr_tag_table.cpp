// Message text tags: argument encoding, the handler table, the argument store and the text walk.
#include "Text/fr_tag_table.h"

#include <cstdio>

#include "Kernel/process.h"
#include "Text/fr_font.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {
int32_t gTagArguments[4];

// Malformed text: one line per walk (the walk ends or skips the tag, see the callers).
void report(const char* what, uint32_t at) { std::fprintf(stderr, "jqpc: text: %s at byte %u\n", what, at); }
}  // namespace

uint16_t frTagDecodeArgument(uint8_t lo, uint8_t hi) {
  const uint32_t high = hi == 0xFF ? 0 : uint8_t(hi - 1);
  return static_cast<uint16_t>((high << 8) + uint8_t(lo - 1));
}

uint16_t frTagArgument(const FrTextBuilder* b, int32_t k) {
  const auto* p = static_cast<const uint8_t*>(qz_g2h(b->text + static_cast<uint32_t>(b->readPos + 2 * k)));
  return frTagDecodeArgument(p[0], p[1]);
}

int32_t frTagTableReadArguments01(int32_t, FrTextBuilder* b) {
  gTagArguments[0] = frTagArgument(b, 0);
  gTagArguments[1] = frTagArgument(b, 1);
  return 0;
}
int32_t frTagTableReadArguments23(int32_t, FrTextBuilder* b) {
  gTagArguments[2] = frTagArgument(b, 0);
  gTagArguments[3] = frTagArgument(b, 1);
  return 0;
}
QZ_PATCH(0x6A2478, frTagTableReadArguments01, "iip");
QZ_PATCH(0x6A247C, frTagTableReadArguments23, "iip");
int32_t frTagTableGetArgument0() { return gTagArguments[0]; }
int32_t frTagTableGetArgument1() { return gTagArguments[1]; }
int32_t frTagTableGetArgument2() { return gTagArguments[2]; }
int32_t frTagTableGetArgument3() { return gTagArguments[3]; }

int32_t func_003af770(int32_t slot, GuestAddress image) {
  // The image is bound as the slot's buffer; its size is not passed here, so the font's own
  // offsets are checked against the end of the committed guest block (a size of 0 refused every
  // font).
  const uint32_t size = image && image < kGuestBlockSize ? kGuestBlockSize - image : 0;
  return static_cast<int32_t>(frFontSlotLoad(static_cast<uint8_t>(slot), 0, image, size));
}
void FUN_0035ac80(int32_t) {}

int32_t frTagCall(int32_t command, int32_t head, FrTextBuilder* b) {
  // Command 0x4C lies past the bound slots (the console accepted up to 0x4C and read past them).
  if (command < kFrTagFirst || command > kFrTagLast) return 0;
  const GuestAddress fn = qz_guest_read32(kFrTagTable + 4 * static_cast<uint32_t>(command));
  if (fn == 0) return 0;  // no executable loaded: an empty slot calls nothing
  return qz_fn_call_target<FrTagHandler>(fn, qz_fn_sig_parse("iip"))(head, b);
}

int32_t frTextWalkRun(FrTextBuilder* b, const FrTextWalk& w) {
  const auto* t = static_cast<const uint8_t*>(qz_g2h(b->text));
  const uint32_t limit = w.limit;
  auto at = [&](uint32_t i) -> uint8_t { return i < limit ? t[i] : 0; };  // past the page end: end
  if (at(0) != 0 && at(0) < 0xF0 && at(1) == 8 && at(2) != 0 && at(3) != 0) b->readPos += 4;
  for (;;) {
    const uint32_t start = static_cast<uint32_t>(b->readPos);
    const uint8_t c = at(start);
    if (c == 0) return 0;
    if (c >= 0xF0) {
      const uint32_t n = c & 15;
      const uint8_t cmd = at(start + 1);
      // Length 0 would re-read the tag for ever; a 0 as the command byte is the text's end.
      // A 0 among the arguments is an argument byte: 0xFF low and high parts are stored as 0. A tag
      // running past the page end ends it.
      if (n == 0) { report("tag of length 0", start); return 0; }
      if (cmd == 0 || uint64_t(start) + 2 * n > limit) { report("text ends inside a tag", start); return 0; }
      b->readPos = static_cast<int32_t>(start + 2);
      int32_t r = 0;
      if (cmd < kFrTagFirst || cmd > kFrTagLast) {
        Q_Assert("frFont", 3577);
        report("tag command outside the table", start);  // skipped by its length
      } else {
        r = w.onTag(w.ctx, static_cast<int32_t>((uint32_t(c) << 8) | cmd), b);
      }
      // A handler that consumed text after its tag (the inline label) moves the position on.
      const uint32_t after = start + 2 * n;
      if (static_cast<uint32_t>(b->readPos) < after) b->readPos = static_cast<int32_t>(after);
      if (r) return 1;
      continue;
    }
    if (c >= 0x80) {
      const uint8_t c2 = at(start + 1);
      if (c2 == 0) { report("text ends inside a two-byte code", start); return 0; }
      b->readPos = static_cast<int32_t>(start + 2);
      if (w.onCode) w.onCode(w.ctx, static_cast<uint16_t>((uint32_t(c) << 8) | c2), b);
      continue;
    }
    b->readPos = static_cast<int32_t>(start + 1);
    if (w.onCode) w.onCode(w.ctx, c, b);
  }
}

namespace {
struct ScanState {
  int32_t head;
  bool ended;
};
int32_t scan_tag(void* ctx, int32_t head, FrTextBuilder* b) {
  auto* s = static_cast<ScanState*>(ctx);
  int32_t r = 0;
  if (s->head != 0 && head == s->head) r = frTagCall(head & 0xFF, head, b);
  if (head == 0xF104 || head == 0xF110 || head == 0xF131) s->ended = true;
  return r || s->ended;
}
}  // namespace

int32_t frFontRunTag(FrTextBuilder* b, int32_t head) {
  qz_guest_write32(kFrTextFlags, qz_guest_read32(kFrTextFlags) & ~0x3Fu);
  ScanState s{head, false};
  frTextWalkRun(b, FrTextWalk{scan_tag, nullptr, &s, UINT32_MAX});
  return 0;
}

int32_t frFontRunTagInText(GuestAddress text, GuestAddress list, int32_t head) {
  FrTextBuilder b{};
  b.text = text;
  b.list = list;
  b.newListPending = 1;
  b.positionPending = 1;
  b.threshold = 32;
  return frFontRunTag(&b, head);
}
