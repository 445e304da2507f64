// The save image: the record's blocks as tagged chunks behind a version word and a summary
// header, built from the live record, verified and applied back (or, for the carry-over import,
// four chunks applied into side buffers); and the cycle count that the image carries.
#include <cstring>

#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "Main/g_data_internal.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kHeaderBytes = 52;
constexpr uint32_t kChunkHead = 8;
constexpr uint32_t kEndSumId = 0x2000;
constexpr uint32_t kEndMark = 0xFFFFFFFF;
constexpr uint32_t kCycleMax = 99;
constexpr uint32_t kEngineHint = 0x40000;
constexpr int32_t kVerifyMinLength = 4096;
constexpr int32_t kPlayTimeCounter = 47;
constexpr int32_t kFlagHardMode = 4889;
constexpr int32_t kFlagExpBonus = 4881;

// A chunk of the record: its id, size and guest block; chunks 6 and 7 name the guest word that
// holds their block's address instead.
struct ChunkBlock {
  uint32_t id;
  uint32_t size;
  GuestAddress block;
  GuestAddress via_word;
};

constexpr ChunkBlock kChunks[] = {
    {1, 36, DAT_AT(heroNames), 0},         {2, 80, DAT_AT(heroUnit), 0},
    {3, 1288, DAT_AT(socialLink), 0},      {4, 16, DAT_AT(heroBlock), 0},
    {5, 8, DAT_AT(heroEquipIdx), 0},       {6, 6000, 0, DAT_AT(heroBag)},
    {7, 600, 0, DAT_AT(heroCounts)},       {8, 2, DAT_AT(dayCount), 0},
    {9, 1, DAT_AT(timeSlot), 0},           {10, 4, DAT_AT(skipRequest), 0},
    {11, 2, DAT_AT(daySkipTarget), 0},     {12, 1, DAT_AT(timeSkipTarget), 0},
    {13, 1024, DAT_AT(dateList), 0},       {14, 2, DAT_AT(equippedStockSlot), 0},
    {15, 624, DAT_AT(stock), 0},           {16, 13312, DAT_AT(compendium), 0},
    {17, 704, DAT_AT(flags), 0},           {18, 4, DAT_AT(money), 0},
    {19, 8, DAT_AT(party), 0},             {20, 4, DAT_AT(totalBattles), 0},
    {21, 4, DAT_AT(sceneMajor), 0},        {22, 4, DAT_AT(sceneMinor), 0},
    {23, 4, DAT_AT(dungeonFloor), 0},      {24, 44, DAT_AT(charIdBits), 0},
    {25, 512, DAT_AT(aux), 0},             {26, 28, DAT_AT(shopDelivery), 0},
    {27, 16, DAT_AT(requestSlots), 0},     {28, 8, DAT_AT(messageChoices), 0},
    {29, 4, DAT_AT(pairCounterSeq), 0},    {30, 256, DAT_AT(pairCounters), 0},
    {31, 144, DAT_AT(shopStockHistory), 0}, {33, 424, DAT_AT(affinityBits), 0},
    {34, 1, DAT_AT(timeSlot), 0},          {35, 4, DAT_AT(cycleCount), 0},
    {36, 4, DAT_AT(epilogueSeq), 0},
};
// The two pending-store chunks, written after the member chunks.
constexpr ChunkBlock kPendingChunks[] = {{0x1000, 400, DAT_AT(pendingEquip), 0},
                                         {0x1001, 600, DAT_AT(pendingCounts), 0}};

// The twelve pieces of a member record: chunk id 0x100 (k + 1) + n for member block k.
struct MemberPiece {
  uint32_t size;
  uint32_t offset;
};
constexpr MemberPiece kMemberPieces[12] = {
    {4, 0},    {80, 4},   {8, 84},    {80, 92},  {48, 172}, {52, 220},
    {16, 272}, {16, 288}, {80, 304}, {400, 384}, {80, 784}, {4, 864},
};
static_assert(kMemberPieces[11].offset + kMemberPieces[11].size == sizeof(DatMemberRecord));

// The chunk's guest block now (0 when its word names none).
GuestAddress block_of(const ChunkBlock& c) { return c.via_word ? qz_guest_read32(c.via_word) : c.block; }

uint32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Writes chunks into the image at `at`.
class ChunkWriter {
 public:
  explicit ChunkWriter(uint8_t* at) : at_(at) {}
  void chunk(uint32_t id, uint32_t size, GuestAddress block) {
    func_00521250(at_, &id, 4);
    func_00521250(at_ + 4, &size, 4);
    // The bag and counts exist from start-up; without them the chunk keeps its zero bytes.
    if (block) func_00521250(at_ + kChunkHead, qz_g2h(block), size);
    at_ += kChunkHead + size;
  }
  uint8_t* at() const { return at_; }

 private:
  uint8_t* at_;
};

uint8_t byte_sum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i];
  return static_cast<uint8_t>(sum);
}

void fill_header(uint8_t (&h)[kHeaderBytes]) {
  const DatGameData& g = datGameData();
  std::memset(h, 0, sizeof h);
  std::memcpy(h + 0, &g.dayCount, 2);
  h[2] = g.timeSlot;
  const int32_t play_time = g.aux[kPlayTimeCounter];
  std::memcpy(h + 4, &play_time, 4);
  h[8] = static_cast<uint8_t>(datLevelFromExp(static_cast<int32_t>(g.heroUnit.exp)));
  h[9] = datGetFlag(kFlagHardMode) ? 2 : datGetFlag(kFlagExpBonus) ? 1 : 0;
  h[10] = static_cast<uint8_t>(g.cycleCount);
  std::memcpy(h + 12, &g.heroNames, sizeof g.heroNames);
  h[48] = static_cast<uint8_t>(g.sceneMajor);
  h[49] = static_cast<uint8_t>(g.sceneMinor);
  h[50] = byte_sum(h, 50);
}

// Walks a chunk list of `avail` bytes: calls `on_chunk`(id, size, data, offset) for each chunk
// that fits and returns the offset of the id that ended the walk (or `avail` when the list ran
// out or a chunk did not fit). Nothing is read outside the list.
template <class F>
uint32_t walk(const uint8_t* list, uint32_t avail, F on_chunk, uint32_t* end_id) {
  uint32_t off = 0;
  *end_id = kEndMark;
  for (;;) {
    if (avail - off < 4) return avail;
    const uint32_t id = read32(list + off);
    if (!on_chunk(id, 0u, nullptr, off)) {
      *end_id = id;
      return off;
    }
    if (avail - off < kChunkHead) return avail;
    const uint32_t size = read32(list + off + 4);
    // Mend: a size that does not fit in what is left (or would wrap the offset) ends the walk.
    if (size > avail - off - kChunkHead) return avail;
    if (!on_chunk(id, size, list + off + kChunkHead, off)) {
      *end_id = id;
      return off;
    }
    off += kChunkHead + size;
  }
}

}  // namespace

// ---- Cycle count ----

uint32_t func_0017d7b0() { return datGameData().cycleCount; }
QZ_NATIVE(0x17D7B0, func_0017d7b0, "i");
void func_0017d7c0(uint32_t n) { datGameData().cycleCount = n > kCycleMax ? kCycleMax : n; }
QZ_NATIVE(0x17D7C0, func_0017d7c0, "vi");

// ---- Build ----

uint8_t* datBuildSaveImage(int32_t version, int32_t* size) {
  DatGameData& g = datGameData();
  const GuestAddress scene = qz_guest_read32(kMtCurrentSceneWord);
  // Without a current scene there is no record to read the ids from: they are saved as 0.
  g.sceneMajor = scene ? qz_guest_read32(scene) : 0;
  g.sceneMinor = scene ? qz_guest_read32(scene + 4) : 0;
  g.dungeonFloor = static_cast<uint32_t>(dat::outside().current_floor());

  auto* image = static_cast<uint8_t*>(kwln::sg_calloc(1, kDatSaveBufferBytes, kEngineHint));
  if (!image) {
    if (size) *size = 0;
    return nullptr;
  }
  func_00521250(image, &version, 4);
  uint8_t header[kHeaderBytes];
  fill_header(header);
  func_00521250(image + 4, header, kHeaderBytes);

  uint8_t* list = image + 4 + kHeaderBytes;
  ChunkWriter w(list);
  for (const ChunkBlock& c : kChunks) w.chunk(c.id, c.size, block_of(c));
  for (uint32_t k = 0; k < kDatMemberRecords; ++k) {
    const GuestAddress record = DAT_AT(members) + k * static_cast<GuestAddress>(sizeof(DatMemberRecord));
    for (uint32_t n = 0; n < 12; ++n)
      w.chunk(0x100 * (k + 1) + n, kMemberPieces[n].size, record + kMemberPieces[n].offset);
  }
  for (const ChunkBlock& c : kPendingChunks) w.chunk(c.id, c.size, c.block);

  uint8_t* end = w.at();
  const uint8_t sum = byte_sum(list, static_cast<size_t>(end - list));
  const uint32_t end_sum[2] = {kEndSumId, 1};
  func_00521250(end, end_sum, 8);
  func_00521250(end + 8, &sum, 1);
  const uint32_t mark = kEndMark;
  func_00521250(end + 9, &mark, 4);

  const auto length = static_cast<int32_t>(end + 13 - image);
  if (size) *size = length;
  qzpf_printf("save size = %d \n", 0, length);
  return image;
}

// ---- Verify ----

int32_t datVerifySaveImage(uint32_t version, const uint8_t* data, int32_t length) {
  if (length < kVerifyMinLength) return 0;
  // Kept as the game has it: images of versions 0 to 2 carry no sum and pass on their length.
  if (version <= 2) return 1;
  const uint8_t* list = data + kHeaderBytes;
  const uint32_t avail = static_cast<uint32_t>(length) - kHeaderBytes;
  bool bad = false;
  uint32_t end_id;
  const uint32_t at = walk(
      list, avail,
      [&](uint32_t id, uint32_t size, const uint8_t* bytes, uint32_t off) {
        if (!bytes) return id != kEndMark && id != kEndSumId;
        if (size == 0) {
          bad = true;
          return false;
        }
        // The walk stops once the next chunk would start at or past the list's end.
        if (off + kChunkHead + size >= avail) {
          bad = true;
          return false;
        }
        return true;
      },
      &end_id);
  if (bad || at >= avail || end_id != kEndSumId) return 0;
  if (avail - at < kChunkHead + 1) return 0;  // Mend: the sum byte lies outside the data
  return byte_sum(list, at) == list[at + kChunkHead] ? 1 : 0;
}

// ---- Apply ----

void datApplySaveChunk(uint32_t id, uint32_t size, const uint8_t* bytes) {
  GuestAddress to = 0;
  uint32_t want = 0;
  if (id >= 0x100 && id <= 0xA0B && (id & 0xFF) < 12) {
    const uint32_t k = (id >> 8) - 1, n = id & 0xFF;
    to = DAT_AT(members) + k * static_cast<GuestAddress>(sizeof(DatMemberRecord)) + kMemberPieces[n].offset;
    want = kMemberPieces[n].size;
  } else {
    for (const ChunkBlock& c : kChunks) {
      if (c.id == id) to = block_of(c), want = c.size;
    }
    for (const ChunkBlock& c : kPendingChunks) {
      if (c.id == id) to = c.block, want = c.size;
    }
  }
  if (to == 0 || size != want) return;
  func_00521250(qz_g2h(to), bytes, size);
}

void FUN_0017a430(uint32_t id, uint32_t size, const uint8_t* bytes) {
  struct Carried {
    uint32_t id, size;
    GuestAddress word;
  };
  static constexpr Carried kCarried[] = {{2, 80, kDatCarryOverUnitWord},
                                         {16, 13312, kDatCarryOverCompendiumWord},
                                         {17, 704, kDatCarryOverFlagsWord},
                                         {24, 44, kDatCarryOverCharIdBitsWord}};
  for (const Carried& c : kCarried) {
    if (c.id != id || c.size != size) continue;
    const GuestAddress buffer = qz_guest_read32(c.word);
    if (buffer) func_00521250(qz_g2h(buffer), bytes, size);
  }
}
QZ_NATIVE(0x17A430, FUN_0017a430, "viip");

int32_t datApplySaveImage(uint32_t version, const uint8_t* data, int32_t length) {
  const bool carry_over = qz_guest_read32(kDatCarryOverModeWord) != 0;
  const uint32_t skip = version <= 1 ? 0 : kHeaderBytes;
  // Mend: the walk stays inside data + length and ends at the first chunk that does not fit.
  const uint32_t avail = length > static_cast<int32_t>(skip) ? static_cast<uint32_t>(length) - skip : 0;
  uint32_t end_id;
  walk(
      data + skip, avail,
      [&](uint32_t id, uint32_t size, const uint8_t* bytes, uint32_t) {
        if (!bytes) {
          qzpf_printf(" extract data ID = %08X\n", 0, id);
          return id != kEndMark && id != kEndSumId;
        }
        if (carry_over) FUN_0017a430(id, size, bytes);
        else datApplySaveChunk(id, size, bytes);
        return true;
      },
      &end_id);
  if (carry_over) return 0;
  return dat::rebuild_display_names_after_apply();
}
