// The save image: its layout after a new game, verify and apply with their bounds, the carry-over
// apply, the console lines and the cycle count.
#include <sys/mman.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <numeric>

#include "Kernel/game_heap.h"
#include "Scene/mt_scene.h"
#include "dat_fixture.h"
#include "platform/runtime/registry.h"
#include "save_image_builder.h"

namespace {

using namespace dat_test;

constexpr GuestAddress kArena = 0x1C00000;  // engine memory of the stand-in allocator
constexpr uint32_t kArenaSize = 0x100000;
constexpr GuestAddress kCallocFn = 0x1F02100;
constexpr GuestAddress kBag = 0x1D00000;
constexpr GuestAddress kCounts = 0x1D02000;
constexpr GuestAddress kScene = 0x1D03000;

GuestAddress arena_next = kArena;
bool fail_allocation = false;
void* arena_calloc(uint32_t count, uint32_t size, uint32_t) {
  if (fail_allocation || arena_next + count * size > kArena + kArenaSize) return nullptr;
  void* p = qz_g2h(arena_next);
  std::memset(p, 0, count * size);
  arena_next += (count * size + 15) & ~15u;
  return p;
}

Bytes guest_bytes(GuestAddress a, uint32_t n) {
  const auto* p = static_cast<const uint8_t*>(qz_g2h(a));
  return {p, p + n};
}

class SaveImage : public DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    arena_next = kArena;
    fail_allocation = false;
    qz_fn_register_sig(kCallocFn, reinterpret_cast<const void*>(&arena_calloc), "piii");
    qz_guest_write32(kSgCallocWord, kCallocFn);
    // The hero's stock where start-up would have put it, with its own pattern.
    datGameData().heroBag = kBag;
    datGameData().heroCounts = kCounts;
    for (uint32_t i = 0; i < 6000; ++i) *qz_guest_ptr<uint8_t>(kBag + i) = uint8_t(i * 7);
    for (uint32_t i = 0; i < 600; ++i) *qz_guest_ptr<uint8_t>(kCounts + i) = uint8_t(i * 11 + 3);
    qz_guest_write32(kScene, 0x1207);
    qz_guest_write32(kScene + 4, 0x0345);
    qz_guest_write32(kMtCurrentSceneWord, kScene);
    qz_guest_write32(kDatCarryOverModeWord, 0);
    std::strcpy(qz_guest_ptr<char>(kDatNameFormatText), "%s %s");
    outside().floor = 0x11223344;
  }
  void TearDown() override {
    qz_guest_write32(kSgCallocWord, 0);
    qz_guest_write32(kMtCurrentSceneWord, 0);
    DatTest::TearDown();
  }
  // A built image as bytes (the buffer stays in the arena).
  static Bytes build(int32_t version = 3) {
    int32_t size = -1;
    const uint8_t* p = datBuildSaveImage(version, &size);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(size, int32_t(kDatSaveImageBytes));
    return p ? Bytes(p, p + size) : Bytes{};
  }
  static int32_t verify(const Bytes& image) {
    return datVerifySaveImage(get_u32(image, 0), image.data() + 4, int32_t(image.size() - 4));
  }
  static void apply(const Bytes& image) {
    datApplySaveImage(get_u32(image, 0), image.data() + 4, int32_t(image.size() - 4));
  }
  // A new game's record: the store's steps, the hero named, the other blocks' patterns kept.
  static void new_game() {
    store_steps_of_a_new_game(false);
    datSetHeroNameParts("Hale", "Tor");
    datSetAuxData(47, 108000 + 1800 * 5);  // 1 h 5 min of play
    func_0017d7c0(0);
  }
};

TEST_F(SaveImage, ANewGamesImageHasTheGoldenLayout) {
  new_game();
  testing::internal::CaptureStdout();
  const Bytes image = build();
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "save size = 36182 \n");
  ASSERT_EQ(image.size(), 36182u);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{3, 0, 0, 0}));
  // The summary header.
  const uint8_t* h = image.data() + 4;
  EXPECT_EQ(h[0] | h[1] << 8, 2);     // day
  EXPECT_EQ(h[2], 0);                 // time of day
  EXPECT_EQ(get_u32(image, 8), 117000u);  // play time in 1/30 s
  EXPECT_EQ(h[8], 1);                 // level from 0 experience
  EXPECT_EQ(h[9], 0);                 // difficulty
  EXPECT_EQ(h[10], 0);                // cycle count
  EXPECT_EQ(h[3] | h[11] | h[51], 0);
  EXPECT_EQ(Bytes(h + 12, h + 48), guest_bytes(0x836200, 36));
  EXPECT_EQ(h[48], 0x07);
  EXPECT_EQ(h[49], 0x45);
  EXPECT_EQ(h[50], uint8_t(std::accumulate(h, h + 50, 0u)));
  // Chunk positions, the end sum and the end mark.
  EXPECT_EQ(get_u32(image, 56), 1u);
  EXPECT_EQ(get_u32(image, 25513), 0x100u);
  EXPECT_EQ(get_u32(image, 35153), 0x1000u);
  EXPECT_EQ(get_u32(image, 35561), 0x1001u);
  EXPECT_EQ(get_u32(image, 36169), 0x2000u);
  EXPECT_EQ(get_u32(image, 36173), 1u);
  EXPECT_EQ(image[36177], uint8_t(std::accumulate(image.begin() + 56, image.begin() + 36169, 0u)));
  EXPECT_EQ(get_u32(image, 36178), 0xFFFFFFFFu);
  // 157 data chunks, no chunk 32, chunk 34 equal to chunk 9.
  std::vector<uint32_t> ids;
  std::map<uint32_t, Bytes> data;
  for (size_t at = 56; get_u32(image, at) != 0x2000;) {
    const uint32_t id = get_u32(image, at), size = get_u32(image, at + 4);
    ids.push_back(id);
    data[id] = Bytes(image.begin() + long(at) + 8, image.begin() + long(at + 8 + size));
    at += 8 + size;
  }
  EXPECT_EQ(ids.size(), 157u);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 32u), 0);
  EXPECT_EQ(data[34], data[9]);
  EXPECT_EQ(data[6], guest_bytes(kBag, 6000));
  EXPECT_EQ(data[23], (Bytes{0x44, 0x33, 0x22, 0x11}));  // the floor at the time of saving
  // The whole image, byte for byte, as the format lays the record out.
  SaveSummary s;
  s.day = 2;
  s.play_time = 117000;
  s.level = 1;
  std::memcpy(s.names.data(), qz_g2h(0x836200), 36);
  s.scene_major = 0x07;
  s.scene_minor = 0x45;
  const Bytes want = SaveImageBuilder::from_guest(guest_bytes).summary(s).build();
  EXPECT_TRUE(want == image);
  EXPECT_EQ(verify(image), 1);
}

TEST_F(SaveImage, TheSummaryHeaderTakesLevelDifficultyCycleAndScene) {
  struct Case {
    uint32_t exp;
    bool bonus, hard;
    uint32_t cycle;
    uint8_t level, difficulty;
  };
  const Case cases[] = {
      {19, false, false, 0, 1, 0}, {20, true, false, 1, 2, 1}, {11210, false, true, 99, 20, 2},
      {1358428, true, true, 300, 99, 2}, {2000000000, false, false, 7, 99, 0},
  };
  for (const Case& c : cases) {
    datClearFlagAll();
    datGameData().heroUnit.exp = c.exp;
    datSetFlag(4881, c.bonus);
    datSetFlag(4889, c.hard);
    func_0017d7c0(c.cycle);
    testing::internal::CaptureStdout();
    const Bytes image = build();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(image[12], c.level) << c.exp;
    EXPECT_EQ(image[13], c.difficulty) << c.exp;
    EXPECT_EQ(image[14], std::min(c.cycle, 99u)) << c.cycle;
  }
  // Without a current scene the ids are saved as 0.
  qz_guest_write32(kMtCurrentSceneWord, 0);
  testing::internal::CaptureStdout();
  const Bytes image = build();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(image[52], 0);
  EXPECT_EQ(image[53], 0);
  EXPECT_EQ(datGameData().sceneMajor, 0u);
}

TEST_F(SaveImage, ApplyingAnImageRestoresEveryCarriedBlockAndPrintsEachId) {
  testing::internal::CaptureStdout();
  const Bytes image = build();
  testing::internal::GetCapturedStdout();
  const auto saved = snapshot();
  const Bytes bag = guest_bytes(kBag, 6000), counts = guest_bytes(kCounts, 600);
  EXPECT_EQ(verify(image), 1);
  // Applied right after the build, nothing changes.
  testing::internal::CaptureStdout();
  apply(image);
  const std::string lines = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(changed(saved).empty());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 158);
  EXPECT_THAT(lines, testing::StartsWith(" extract data ID = 00000001\n extract data ID = 00000002\n"));
  EXPECT_THAT(lines, testing::EndsWith(" extract data ID = 00001001\n extract data ID = 00002000\n"));
  // Over a scrambled record every carried byte comes back; the unused gaps keep what they hold.
  std::memset(&datGameData(), 0x3C, sizeof(DatGameData));
  datGameData().heroBag = kBag;
  datGameData().heroCounts = kCounts;
  std::memset(qz_g2h(kBag), 0, 6000);
  std::memset(qz_g2h(kCounts), 0, 600);
  testing::internal::CaptureStdout();
  apply(image);
  testing::internal::GetCapturedStdout();
  std::vector<std::pair<GuestAddress, GuestAddress>> left;
  for (const auto& r : changed(saved)) left.push_back(r);
  const std::vector<std::pair<GuestAddress, GuestAddress>> gaps = {
      {0x833E78, 0x833E7F}, {0x8361F8, 0x8361FF}, {0x83679F, 0x83679F}, {0x836BA7, 0x836BA7},
      {0x836BAA, 0x836BAB}};
  EXPECT_EQ(left, gaps);
  EXPECT_EQ(guest_bytes(kBag, 6000), bag);
  EXPECT_EQ(guest_bytes(kCounts, 600), counts);
  // The display names are rebuilt from the names block with "%s %s".
  EXPECT_EQ(std::string(qz_guest_ptr<char>(0x833BD0), 18), std::string(qz_guest_ptr<char>(0x836212), 18));
}

TEST_F(SaveImage, AChangedChunkByteFailsTheCheckAndAChangedHeaderByteDoesNot) {
  testing::internal::CaptureStdout();
  const Bytes image = build();
  testing::internal::GetCapturedStdout();
  for (size_t at : {size_t(56), size_t(60), size_t(64), size_t(20000), size_t(36168), size_t(36177)}) {
    Bytes bad = image;
    bad[at] ^= 0x01;
    EXPECT_EQ(verify(bad), 0) << at;
  }
  for (size_t at : {size_t(4), size_t(16), size_t(54), size_t(55)}) {
    Bytes header = image;
    flip_byte(header, at);
    EXPECT_EQ(verify(header), 1) << at;
  }
  // A version of 3 or more is checked; the walk starts after the header.
  Bytes v7 = image;
  put_u32(v7, 0, 7);
  EXPECT_EQ(verify(v7), 1);
}

TEST_F(SaveImage, OlderVersionsPassOnTheirLengthAlone) {
  SaveImageBuilder b;
  b.version(2).chunk(1, Bytes(36, 'a')).chunk(99, Bytes(4000, 0)).end_sum(0x5A);
  Bytes image = b.build();
  ASSERT_GE(image.size() - 4, 4096u);
  EXPECT_EQ(datVerifySaveImage(2, image.data() + 4, 4096), 1);
  EXPECT_EQ(datVerifySaveImage(2, image.data() + 4, 4095), 0);
  EXPECT_EQ(datVerifySaveImage(0, image.data() + 4, 4096), 1);
  EXPECT_EQ(datVerifySaveImage(1, image.data() + 4, -1), 0);
  EXPECT_EQ(datVerifySaveImage(3, image.data() + 4, 4095), 0);
  // Version 1 has no header: its chunks start right after the version word.
  SaveImageBuilder v1;
  v1.version(1).chunk(18, Bytes{0x10, 0x27, 0, 0});
  const Bytes one = v1.build();
  datSetMoney(5);
  testing::internal::CaptureStdout();
  datApplySaveImage(1, one.data() + 4, int32_t(one.size() - 4));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " extract data ID = 00000012\n extract data ID = 00002000\n");
  EXPECT_EQ(datGetMoney(), 10000u);
}

TEST_F(SaveImage, ChunksOfAnotherSizeOrIdAreSkippedAndTheRestApplies) {
  datSetHeroNameParts("Keep", "Me");
  const Bytes names = guest_bytes(0x836200, 36);
  datSetMoney(1);
  SaveImageBuilder b;
  b.chunk(1, Bytes(35, 'x'))           // one byte short: skipped
      .chunk(0, Bytes(4, 1)).chunk(32, Bytes(4, 2)).chunk(37, Bytes(4, 3))
      .chunk(0x10C, Bytes(4, 4)).chunk(0xB00, Bytes(4, 5)).chunk(0x2001, Bytes(4, 6))
      .chunk(18, Bytes{0x39, 0x30, 0, 0})  // money 12345
      .chunk(0x105, Bytes(52, 0x77))       // member block 0's Semblan
      .chunk(0x1001, Bytes(600, 0x66))
      .chunk(19, Bytes(9, 1));             // one byte long: skipped
  const Bytes image = b.build();
  const auto before = snapshot();
  testing::internal::CaptureStdout();
  apply(image);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(guest_bytes(0x836200, 36), names);
  EXPECT_EQ(datGetMoney(), 12345u);
  EXPECT_EQ(guest_bytes(0x834010 + 220, 52), Bytes(52, 0x77));
  EXPECT_EQ(guest_bytes(0x833C20, 600), Bytes(600, 0x66));
  const std::vector<std::pair<GuestAddress, GuestAddress>> want = {
      {0x833C20, 0x833C20 + 599}, {0x834010 + 220, 0x834010 + 271}, {0x83A6DC, 0x83A6DD}};
  EXPECT_EQ(changed(before), want);
}

TEST_F(SaveImage, CarryOverModeFillsOnlyItsFourBuffers) {
  testing::internal::CaptureStdout();
  const Bytes image = build();
  testing::internal::GetCapturedStdout();
  const GuestAddress buffers[4] = {0x1E80000, 0x1E81000, 0x1E85000, 0x1E86000};
  const uint32_t sizes[4] = {80, 13312, 704, 44};
  const GuestAddress sources[4] = {0x836224, 0x836E1C, 0x83A21C, 0x83A8C4};
  const GuestAddress words[4] = {kDatCarryOverUnitWord, kDatCarryOverCompendiumWord, kDatCarryOverFlagsWord,
                                 kDatCarryOverCharIdBitsWord};
  Bytes want[4];
  for (int i = 0; i < 4; ++i) {
    want[i] = guest_bytes(sources[i], sizes[i]);
    std::memset(qz_g2h(buffers[i]), 0xEE, sizes[i] + 16);
    qz_guest_write32(words[i], buffers[i]);
  }
  // The record now differs from the image; a carry-over apply must not bring it back.
  std::memset(&datGameData(), 0x5C, sizeof(DatGameData));
  std::memset(qz_g2h(0x833BB0), 'd', 0x70);
  const auto before = snapshot();
  qz_guest_write32(kDatCarryOverModeWord, 1);
  testing::internal::CaptureStdout();
  apply(image);
  testing::internal::GetCapturedStdout();
  qz_guest_write32(kDatCarryOverModeWord, 0);
  EXPECT_TRUE(changed(before).empty());
  EXPECT_EQ(guest_bytes(0x833BB0, 0x70), Bytes(0x70, 'd'));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(guest_bytes(buffers[i], sizes[i]), want[i]) << i;
    EXPECT_EQ(guest_bytes(buffers[i] + sizes[i], 16), Bytes(16, 0xEE)) << i;
  }
  // A buffer word of 0 skips its chunk; a wrong size skips it too.
  std::memset(qz_g2h(buffers[0]), 0xEE, sizes[0]);
  const uint8_t* unit_chunk = image.data() + 56 + 8 + 36 + 8;
  FUN_0017a430(2, 79, unit_chunk);
  EXPECT_EQ(guest_bytes(buffers[0], sizes[0]), Bytes(sizes[0], 0xEE));
  qz_guest_write32(words[0], 0);
  FUN_0017a430(2, 80, unit_chunk);
  EXPECT_EQ(guest_bytes(buffers[0], sizes[0]), Bytes(sizes[0], 0xEE));
  for (const GuestAddress w : words) qz_guest_write32(w, 0);
}

// The image at the end of a readable area followed by an unreadable page: any read past its
// last byte faults.
class GuardedCopy {
 public:
  explicit GuardedCopy(const Bytes& bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    span_ = (bytes.size() + page - 1) / page * page + page;
    base_ = static_cast<uint8_t*>(mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + span_ - page, page, PROT_NONE);
    data_ = base_ + span_ - page - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedCopy() { munmap(base_, span_); }
  const uint8_t* data() const { return data_; }

 private:
  uint8_t* base_;
  uint8_t* data_;
  size_t span_;
};

TEST_F(SaveImage, ImagesCutAnywhereAreRefusedAndNeverReadPastTheirEnd) {
  testing::internal::CaptureStdout();
  const Bytes image = build();
  testing::internal::GetCapturedStdout();
  // Cut inside an id, a size word, a chunk's data, before and at the end sum, the end mark.
  for (size_t cut : {size_t(36182), size_t(36181), size_t(36178), size_t(36177), size_t(36175), size_t(36170),
                     size_t(36169), size_t(35565), size_t(35157), size_t(30000), size_t(4200)}) {
    const Bytes part(image.begin(), image.begin() + long(cut));
    GuardedCopy g(part);
    const int32_t length = int32_t(cut - 4);
    EXPECT_EQ(datVerifySaveImage(3, g.data() + 4, length), cut >= 36178 ? 1 : 0) << cut;
    testing::internal::CaptureStdout();
    datApplySaveImage(3, g.data() + 4, length);
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(SaveImage, HugeChunkSizesEndTheWalkInsteadOfWrapping) {
  for (uint32_t size : {0xFFFFFFF8u, 0xFFFFFFFCu, 0xFFFFFFFFu, 0x80000000u, 5000u}) {
    SaveImageBuilder b;
    b.chunk(17, Bytes(704, 0)).chunk(99, Bytes(4000, 0)).recorded_size(1, size);
    const Bytes image = b.build();
    GuardedCopy g(image);
    EXPECT_EQ(datVerifySaveImage(3, g.data() + 4, int32_t(image.size() - 4)), 0) << size;
    testing::internal::CaptureStdout();
    datApplySaveImage(3, g.data() + 4, int32_t(image.size() - 4));
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines, " extract data ID = 00000011\n extract data ID = 00000063\n") << size;
  }
  // A zero size, and an end mark before the end sum, are bad; so is a wrong end sum.
  SaveImageBuilder zero;
  zero.chunk(99, Bytes(4100, 0)).chunk(5, Bytes{}).end_sum(0);
  EXPECT_EQ(verify(zero.build()), 0);
  SaveImageBuilder no_sum;
  no_sum.chunk(99, Bytes(4100, 0)).no_end_sum();
  EXPECT_EQ(verify(no_sum.build()), 0);
  SaveImageBuilder wrong_sum;
  wrong_sum.chunk(99, Bytes(4100, 1)).end_sum(3);
  EXPECT_EQ(verify(wrong_sum.build()), 0);
  SaveImageBuilder right;
  right.chunk(99, Bytes(4100, 1));
  EXPECT_EQ(verify(right.build()), 1);
}

TEST_F(SaveImage, ABuildWithoutMemoryGivesNothing) {
  fail_allocation = true;
  int32_t size = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(datBuildSaveImage(3, &size), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(size, 0);
}

TEST_F(SaveImage, TheCycleCountStopsAt99) {
  for (auto [n, want] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {98, 98}, {99, 99}, {100, 99},
                                                                   {0xFFFFFFFF, 99}}) {
    func_0017d7c0(n);
    EXPECT_EQ(func_0017d7b0(), want) << n;
    EXPECT_EQ(qz_guest_read32(0x83AA98), want);
  }
}

}  // namespace
