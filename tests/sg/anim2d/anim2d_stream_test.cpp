// The animation stream reader: cues and keyframe lists into packed change blocks, and streams
// that break the format or the binding's limits.
#include "anim2d_fixture.h"

namespace anim2dtest {
namespace {

using Reader = Anim2d;

const Sgt2dKeyFrameList* list_of(const Node& n, int cue) {
  return qz_guest_ptr<Sgt2dKeyFrameList>(qz_guest_ptr<Sgt2dAnimCue>(n.cue(cue))->keyFrameList);
}
// Copies the first n 32-bit words of the packed block so that tests can index them. The caller
// must keep n within the block. Records begin on 16-byte boundaries, so every fourth word.
std::vector<uint32_t> words_of(const Sgt2dKeyFrameList* l, uint32_t n) {
  const auto* w = qz_guest_ptr<uint32_t>(l->changes);
  return std::vector<uint32_t>(w, w + n);
}

TEST_F(Reader, ACueCountOfZeroGivesAnEmptyCueList) {
  const Node n = played(2, AnmAnimation{});
  const Sgt2dAnim* a = n.anim();
  EXPECT_NE(a->cues, 0u);
  EXPECT_EQ(qz_guest_ptr<SgSList>(a->cues)->numElementsFilled, 0);
  EXPECT_EQ(a->nextCue, 0u);
  EXPECT_EQ(a->finalCue, 0u);
  EXPECT_EQ(a->prevCue, 0u);
  EXPECT_EQ(a->timeScale, 1.0f);
  EXPECT_EQ(a->currentTime, 0.0f);
  EXPECT_EQ(a->options, 1u);
}

TEST_F(Reader, ListsArePackedInKindOrderWithAnEndRecord) {
  AnmAnimation a;
  a.cue(0.5f);
  AnmChange all;
  // All five known kinds at once, so the record carries each payload: matrix at word 4, offset at
  // 20, multiplier at 24, visible and depth at 28, pair at 32, after a four-word head with the
  // kinds and the object.
  all.kinds = 0x1F;
  all.object = 1;
  all.matrix = moved(3, 4);
  all.offset = {0.25f, 0.5f, 0.75f, 1};
  all.mult = {2, 3, 4, 5};
  all.visible = 5;
  all.depth = -7;
  all.pair = {0, 1, 0xAABB, 0xCCDD};
  a.record(all).show(0, 0, 9);
  a.last().list.time = 0.25f;
  const Node n = played(2, a);
  const Sgt2dKeyFrameList* l = list_of(n, 0);
  EXPECT_EQ(l->time, 0.25f);
  EXPECT_EQ(l->reserved, 0u);
  EXPECT_EQ(qz_guest_ptr<Sgt2dAnimCue>(n.cue(0))->time, 0.5f);
  // 16 + 64 + 4 x 16, then 16 + 16, then the end record.
  EXPECT_EQ(arena_header(qz_g2h(l->changes))[0], 144u + 32u + 16u);
  const std::vector<uint32_t> w = words_of(l, 48);
  EXPECT_EQ(w[0], 0x1Fu);
  EXPECT_EQ(w[1], 1u);
  EXPECT_EQ(f(w[4 + 12]), 3.0f);  // the matrix's position
  EXPECT_EQ(f(w[4 + 13]), 4.0f);
  EXPECT_EQ(f(w[20]), 0.25f);  // colour offset
  EXPECT_EQ(f(w[24]), 2.0f);   // colour multiplier
  EXPECT_EQ(w[28], 1u);        // visible 5 stored as 1
  EXPECT_EQ(int32_t(w[29]), -7);
  EXPECT_EQ(w[30], 0u);
  EXPECT_EQ(w[31], 0u);
  EXPECT_EQ((std::vector<uint32_t>{w[32], w[33], w[34], w[35]}), (std::vector<uint32_t>{0, 1, 0xAABB, 0xCCDD}));
  // The second record starts where the first ends: 144 bytes are 36 words. Its payload follows the
  // four-word head at word 40, and the end record is at (144 + 32) / 4 = 44.
  EXPECT_EQ(w[36], 0x08u);
  EXPECT_EQ(w[37], 0u);
  EXPECT_EQ(w[40], 0u);  // visible 0
  EXPECT_EQ(w[41], 9u);
  EXPECT_EQ(w[44], 0x20u);
}

TEST_F(Reader, AListOfNoRecordsIsOnlyTheEndRecord) {
  AnmAnimation a;
  a.cue(0);
  const Node n = played(1, a);
  const Sgt2dKeyFrameList* l = list_of(n, 0);
  EXPECT_EQ(arena_header(qz_g2h(l->changes))[0], 16u);
  EXPECT_EQ(words_of(l, 1)[0], 0x20u);
}

TEST_F(Reader, KindsAboveTheKnownBitsAreStoredAsNone) {
  AnmAnimation a;
  a.cue(0);
  // 0x20 is also the first word of the end record, so a stored record that kept it would look like
  // the end of the list. 0x28 keeps its known part, 0x08, and with it the visible and depth words.
  for (uint32_t kinds : {0x20u, 0x40u, 0x28u}) {
    AnmChange c;
    c.kinds = kinds;
    c.object = 1;
    c.depth = 4;
    a.record(c);
  }
  const Node n = played(2, a);
  const Sgt2dKeyFrameList* l = list_of(n, 0);
  // Two empty records, one show record, the end.
  EXPECT_EQ(arena_header(qz_g2h(l->changes))[0], 16u * 3 + 16 + 16);
  const std::vector<uint32_t> w = words_of(l, 24);
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(w[4], 0u);
  EXPECT_EQ(w[8], 0x08u);
  EXPECT_EQ(w[13], 4u);
  EXPECT_EQ(w[16], 0x20u);
}

TEST_F(Reader, AForeignChunkBeforeTheListIsSkipped) {
  AnmAnimation a;
  a.cue(1).show(0, 1, 3);
  ChunkBuilder foreign;
  foreign.chunk(0x1A5, std::vector<uint8_t>{1, 2, 3, 4, 5});
  a.last().before = foreign.build();
  const Node n = played(1, a);
  EXPECT_EQ(words_of(list_of(n, 0), 1)[0], 0x08u);
}

TEST_F(Reader, FinalCueIsTheFirstWithTheGreatestTime) {
  AnmAnimation a;
  // The greatest time, 3, comes at cues 1 and 3, and the earlier one must win, so an equal time
  // may not replace the one found. nextCue goes by position instead: cue 0, though cue 4 has the
  // smallest time.
  a.cue(1).cue(3).cue(2).cue(3).cue(0);
  const Node n = played(1, a);
  EXPECT_EQ(n.anim()->finalCue, n.cue(1));
  EXPECT_EQ(n.anim()->nextCue, n.cue(0));
}

// Streams that fail the read: the animation keeps what it read, the destroy gives every list and
// block back, and nothing outside the node was written.
TEST_F(Reader, FailedReadsGiveBackWhatTheyTook) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Starts from a valid animation whose second cue has an empty list, then applies one change.
  // When the second cue is what breaks, the first cue's list and block are already taken, so the
  // failed read has something to give back.
  auto with = [](auto change) {
    AnmAnimation a;
    a.cue(0).show(0, 1, 1);
    a.cue(1);
    change(a);
    return a.build();
  };
  AnmAnimation endsEarly;
  endsEarly.cue(0).show(0, 1, 1);
  endsEarly.cue(1);
  endsEarly.last().noList = true;
  std::vector<Case> cases = {
      {"stream ends before a 0x1B0 chunk", endsEarly.build()},
      {"cue count 0x7FFFFFFF", with([](AnmAnimation& a) { a.claim(0x7FFFFFFF); })},
      {"cue count 0xFFFFFFFF", with([](AnmAnimation& a) { a.claim(0xFFFFFFFF); })},
      {"record count -1", with([](AnmAnimation& a) { a.last().list.count = -1; })},
      {"record count 0x7FFFFFFF", with([](AnmAnimation& a) { a.last().list.count = 0x7FFFFFFF; })},
      {"object index 9 of 4", with([](AnmAnimation& a) { a.show(9, 1, 2); })},
      {"object index 4 of 4", with([](AnmAnimation& a) { a.show(4, 1, 2); })},
      {"pair index -1", with([](AnmAnimation& a) { a.pair(1, {0xFFFFFFFF, 2, 0, 0}); })},
      {"pair second index 4", with([](AnmAnimation& a) { a.pair(1, {2, 4, 0, 0}); })},
      {"short record", with([](AnmAnimation& a) { a.last().list.count = 3; })},
  };
  // A truncated stream: every cut of a valid one.
  const std::vector<uint8_t> whole = with([](AnmAnimation& a) { a.transform(3, moved(1, 2)); });
  // Steps of 7 from 1 give cuts at 1, 8, 15, 22 and so on, which reach each of the four offsets
  // within a word. The bound leaves out the whole stream, which would read successfully.
  for (size_t cut = 1; cut < whole.size(); cut += 7)
    cases.push_back({"cut", std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut))});
  const GuestAddress s = scene(4);
  // A record held throughout keeps the pool's block: a block whose last record goes back is freed.
  void* held = sg_free_list_entry_alloc(qz_g2h(anim_pool(8)), 0x301B0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SgStream* stream = read_stream(c.bytes);
    // Counted with the stream already open and compared before it is closed, so the stream's own
    // memory drops out of the balance.
    const uint32_t live = arena().live;
    const int lists = used_in(8);
    const Node n = node(s);
    // The state list's spare capacity past its 4 entries must stay as it is.
    auto* spare = reinterpret_cast<uint8_t*>(n.state(4));
    const size_t spareBytes = 16 * sizeof(Sgt2dAnimObjectState);
    std::memset(spare, 0xEE, spareBytes);
    const uint8_t before = *static_cast<uint8_t*>(qz_g2h(n.at));
    EXPECT_EQ(func_004b1290(n.animAt(), qz_h2g(stream)), 0u);
    EXPECT_EQ(*static_cast<uint8_t*>(qz_g2h(n.at)), before);  // the node's flags word
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n.state(i)->pending, 0) << i;
    EXPECT_EQ(std::count(spare, spare + spareBytes, 0xEE), long(spareBytes));
    // With fewer than four bytes the cue count itself can't be read and the animation record stays
    // unset, so the destroy has no valid record to work on.
    if (c.bytes.size() >= 4) {
      EXPECT_EQ(func_004b1240(n.anim(), n.binding()), n.animAt());
      EXPECT_EQ(n.anim()->cues, 0u);
    }
    func_004b2b40(n.binding());
    arena_free(qz_g2h(n.at));
    EXPECT_EQ(used_in(8), lists);
    EXPECT_EQ(arena().live, live);
    qzsg_SgStreamClose(stream, nullptr);
    EXPECT_EQ(arena().bad_frees, 0u);
  }
  sg_free_list_entry_free(qz_g2h(anim_pool(8)), held);
}

TEST_F(Reader, AShortCueCountLeavesTheRecordUntouched) {
  const Node n = node(scene(1));
  std::memset(n.anim(), 0x5A, sizeof(Sgt2dAnim));
  // Two bytes are too few for the four-byte cue count, so the read must fail before it writes to
  // the record; a write to cues would break the 0x5A pattern.
  EXPECT_EQ(read(n, {1, 0}), 0u);
  EXPECT_EQ(n.anim()->cues, 0x5A5A5A5Au);
}

TEST_F(Reader, TheStandAloneListReaderReadsIntoAPoolRecord) {
  AnmAnimation a;
  // This reader is given no binding to check against, so object index 7 is stored as it stands.
  a.cue(2).show(7, 1, 1);
  ChunkBuilder b;
  AnmAnimation::list_chunk(b, a.last().list);
  SgStream* s = read_stream(b.build());
  ASSERT_TRUE(qzsg_SgStreamFindChunk(s, 0x1B0, nullptr, nullptr));
  const GuestAddress l = func_004b22b0(qz_h2g(s));
  ASSERT_NE(l, 0u);
  EXPECT_EQ(used_in(8), 1);
  EXPECT_EQ(qz_guest_ptr<Sgt2dKeyFrameList>(l)->time, 2.0f);
  EXPECT_EQ(words_of(qz_guest_ptr<Sgt2dKeyFrameList>(l), 2)[1], 7u);
  // The destroy gives the record back to the pool and returns 1; a null address is accepted and
  // returns 0.
  EXPECT_EQ(func_004b1c80(l), 1);
  EXPECT_EQ(func_004b1c80(0), 0);
  EXPECT_EQ(used_in(8), 0);
}

}  // namespace
}  // namespace anim2dtest
