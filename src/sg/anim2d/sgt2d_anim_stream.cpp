// The animation stream reader: the cue count, per cue its time and its keyframe list chunk
// (0x1B0), each list's change records gathered in a scratch array of state-shaped slots and
// packed into one exactly sized change block.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/anim2d/sgt2d_anim.h"
#include "sg/anim2d/sgt2d_anim_cues.h"
#include "sg/sg_base.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "sg/sg_stream.h"

namespace {

constexpr uint32_t kKeyFrameListChunk = 0x1B0, kMatrixChunk = 13;
// The fewest stream bytes a cue takes (time, list chunk header, list header) and a record takes.
constexpr uint64_t kCueBytes = 4 + 12 + 12, kRecordBytes = 8;
// Kinds in the order their data follows in the stream, with the present-word and value offsets of
// a scratch slot and the size of their packed block.
struct Kind {
  uint32_t bit;
  uint32_t present;
  uint32_t value;
  uint32_t packed;
};
constexpr Kind kKinds[] = {{kSgt2dChangeTransform, 8, 16, 64},
                           {kSgt2dChangeColourOffset, 80, 84, 16},
                           {kSgt2dChangeColourMult, 100, 104, 16},
                           {kSgt2dChangeShow, 120, 124, 16},
                           {kSgt2dChangeObjectPair, 140, 144, 16}};

SgStream* stream_at(GuestAddress a) { return qz_guest_ptr<SgStream>(a); }

bool read_exact(GuestAddress stream, void* to, uint32_t n) { return qzsg_SgStreamRead(stream_at(stream), to, n) == n; }

// Mend: whether the stream can still hold `count` items of at least `each` bytes. Counts that no
// stream of this size could hold are refused before anything is sized from them (cue count x 8
// and record count x 160 would wrap). A stream that cannot tell its end passes.
bool stream_can_hold(GuestAddress stream, uint64_t count, uint64_t each) {
  uint64_t left = 0;
  if (!sg_stream_left(stream_at(stream), &left)) return count * each <= 0xFFFFFFFFull;
  return count <= left / each;
}

uint32_t& word(uint8_t* slot, uint32_t offset) { return *reinterpret_cast<uint32_t*>(slot + offset); }

// Reads one change record into its scratch slot; false on a short read, a missing or bad matrix,
// or (mend) an object or pair index outside the binding's `objects` objects.
bool read_record(GuestAddress stream, uint8_t* slot, uint32_t objects, uint32_t* packed) {
  uint32_t header[2];
  if (!read_exact(stream, header, 8)) return false;
  if (header[1] >= objects) return false;
  word(slot, 4) = header[1];
  *packed += 16;
  for (const Kind& k : kKinds) {
    if (!(header[0] & k.bit)) continue;
    uint8_t* value = slot + k.value;
    if (k.bit == kSgt2dChangeTransform) {
      std::memset(value, 0, sizeof(SgMatrix));  // the matrix reader leaves the three spare words
      if (!qzsg_SgStreamFindChunk(stream_at(stream), kMatrixChunk, nullptr, nullptr)) return false;
      if (!qzsg_SgMatrixStreamRead(stream_at(stream), reinterpret_cast<SgMatrix*>(value))) return false;
    } else if (k.bit == kSgt2dChangeShow) {
      if (!read_exact(stream, value, 8)) return false;
      word(value, 0) = word(value, 0) ? 1 : 0;
    } else {
      if (!read_exact(stream, value, 16)) return false;
      if (k.bit == kSgt2dChangeObjectPair && (word(value, 0) >= objects || word(value, 4) >= objects)) return false;
    }
    word(slot, k.present) = 1;
    *packed += k.packed;
  }
  return true;
}

// Writes the packed block from the scratch slots and the end record.
void pack(uint8_t* out, const uint8_t* scratch, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* slot = scratch + 160 * size_t(i);
    auto* r = reinterpret_cast<Sgt2dKeyFrameChange*>(out);
    uint8_t* block = out + sizeof(Sgt2dKeyFrameChange);
    r->what = 0;
    r->objectIndex = *reinterpret_cast<const uint32_t*>(slot + 4);
    for (const Kind& k : kKinds) {
      if (!*reinterpret_cast<const uint32_t*>(slot + k.present)) continue;
      r->what |= k.bit;
      // The show block's last 8 bytes carry nothing; the stream gave only the first 8.
      std::memcpy(block, slot + k.value, k.bit == kSgt2dChangeShow ? 8 : k.packed);
      block += k.packed;
    }
    out = block;
  }
  reinterpret_cast<Sgt2dKeyFrameChange*>(out)->what = kSgt2dChangeEnd;
}

}  // namespace

GuestAddress anim2d_fill_keyframe_list(GuestAddress stream, GuestAddress list, uint32_t objects) {
  struct {
    uint32_t unused;
    float time;
    int32_t count;
  } header;
  if (!read_exact(stream, &header, 12)) return 0;
  auto* l = qz_guest_ptr<Sgt2dKeyFrameList>(list);
  l->time = header.time;
  if (header.count < 0) return 0;
  uint32_t packed = 0;
  uint8_t* scratch = nullptr;
  if (header.count > 0) {
    if (!stream_can_hold(stream, uint64_t(header.count), kRecordBytes) ||
        uint64_t(header.count) * 160 > 0xFFFFFFFFull)
      return 0;
    scratch = static_cast<uint8_t*>(sg_malloc(uint32_t(header.count) * 160, kAnimScratchHint));
    if (!scratch) return 0;
    for (int32_t i = 0; i < header.count; ++i) {
      uint8_t* slot = scratch + 160 * size_t(i);
      word(slot, 0) = 1;
      for (const Kind& k : kKinds) word(slot, k.present) = 0;
      if (!read_record(stream, slot, objects, &packed)) {
        sg_free(scratch);
        return 0;
      }
    }
  }
  packed += 16;
  auto* block = static_cast<uint8_t*>(sg_malloc(packed, kAnimListHint));
  if (!block) {
    sg_free(scratch);
    return 0;
  }
  // Mend: the block is cleared first, so the bytes no record writes (header tails, show spares)
  // hold 0 rather than what the allocator left.
  std::memset(block, 0, packed);
  pack(block, scratch, header.count);
  l->reserved = 0;
  l->changes = qz_h2g(block);
  sg_free(scratch);
  return list;
}

GuestAddress anim2d_read_keyframe_list(GuestAddress stream, uint32_t objects) {
  void* pool = qz_g2h(anim2d_keyframe_pool());
  void* record = sg_free_list_entry_alloc(pool, kAnimCueHint);
  if (!record) return 0;
  const GuestAddress list = qz_h2g(record);
  if (anim2d_fill_keyframe_list(stream, list, objects)) return list;
  sg_free_list_entry_free(pool, record);  // a list that could not be read goes back to its pool
  return 0;
}

// The stand-alone entries check indices against no binding: every index passes.
GuestAddress func_004b1d00(GuestAddress stream, GuestAddress list) {
  return anim2d_fill_keyframe_list(stream, list, 0xFFFFFFFFu);
}
QZ_NATIVE(0x4B1D00, func_004b1d00, "iii");

GuestAddress func_004b22b0(GuestAddress stream) { return anim2d_read_keyframe_list(stream, 0xFFFFFFFFu); }
QZ_NATIVE(0x4B22B0, func_004b22b0, "ii");

GuestAddress func_004b1290(GuestAddress anim, GuestAddress stream) {
  uint32_t count;
  if (!read_exact(stream, &count, 4)) return 0;
  Sgt2dAnim* a = qz_guest_ptr<Sgt2dAnim>(anim);
  SgSList* cues = qzsg__sgSListCreate(sizeof(Sgt2dAnimCue), kAnimCueHint);
  a->cues = cues ? qz_h2g(cues) : 0;
  if (!cues) return 0;
  a->timeScale = 1.0f;
  a->currentTime = 0.0f;
  a->options = 1;
  a->prevCue = a->nextCue = a->finalCue = 0;
  if (!count) return anim;
  if (count > 0x7FFFFFFFu || !stream_can_hold(stream, count, kCueBytes)) return 0;
  const GuestAddress first = func_004c1f70(a->cues, int32_t(count), kAnimCueHint);
  if (!first) return 0;
  // Mend: the appended cues are cleared, so a read that fails part-way leaves keyframe list 0 in
  // every cue not yet read and the destroy frees only what was read.
  std::memset(qz_g2h(first), 0, size_t(count) * sizeof(Sgt2dAnimCue));
  // The binding was built before the read: indices are checked against its objects.
  const uint32_t objects = anim2d_object_count(qz_guest_ptr<Sgt2dAnimBinding>(anim + kSgt2dAnimBindingOffset));
  for (uint32_t i = 0; i < count; ++i) {
    const GuestAddress at = first + 8 * i;
    Sgt2dAnimCue* c = anim2d_cue(at);
    float time;
    if (!read_exact(stream, &time, 4)) return 0;
    c->time = time;
    if (!qzsg_SgStreamFindChunk(stream_at(stream), kKeyFrameListChunk, nullptr, nullptr)) return 0;
    const GuestAddress list = anim2d_read_keyframe_list(stream, objects);
    if (!list) return 0;
    c->keyFrameList = list;
    a->nextCue = func_004c2090(a->cues);
    if (!a->finalCue || anim2d_cue(a->finalCue)->time < c->time) a->finalCue = at;
  }
  return anim;
}
QZ_NATIVE(0x4B1290, func_004b1290, "iii");
