// Battle sound: the music calls and their ownership bit, the de-duplicated channel cues, the skill
// cue queue, the skill sound bank from a loaded archive, the stream, entry and model packets and
// the support-message archive, over recording stand-ins of the sound and file services.
#include "Battle/btl_sound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Data/datUnit.h"
#include "pak_builder.h"
#include "platform/runtime/registry.h"

namespace {

// Fixed guest addresses spaced so that the records planted by these tests do not overlap. kImage
// doubles as the base the recorder subtracts, so logged bank parts read as offsets into the
// archive.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kGenus = 0x1E10000, kEncount = 0x1E11000;
constexpr GuestAddress kRequest = 0x1E20000, kImage = 0x1E21000;
constexpr GuestAddress kUnit = 0x1E40000, kModel = 0x1E41000;
constexpr GuestAddress kNames = 0x1E50000;

std::vector<std::string> made;
uint32_t scenario = 0;
// Answers given to the packets' polling: a test holds a load pending by leaving these 0 and lets
// it go on by setting them to 1.
int32_t ready = 0, loaded = 0;
bool refuse_request = false;
std::string requested;

template <class... A>
void note(const char* fmt, A... a) {
  // snprintf cuts a line at 159 characters, so a longer call would be logged truncated rather than
  // overrun the buffer.
  char line[160];
  std::snprintf(line, sizeof line, fmt, a...);
  made.push_back(line);
}

HCdvdRequest* request_record() { return qz_guest_ptr<HCdvdRequest>(kRequest); }

// The lambdas capture nothing and reach the test through the namespace variables above. Arguments
// a lambda leaves unnamed, such as the second one of the channel stops, are not logged and so are
// not checked by any expectation.
BtlSoundCalls recording() {
  BtlSoundCalls c{};
  c.play_bgm = [](int32_t id) { note("bgm %d", id); return 0; };
  c.stop_bgm = [] { note("stop bgm"); };
  c.stop_bgm_fade = [](int32_t f) { note("stop bgm fade %d", f); };
  c.stop_channel_fade = [](int32_t ch, int32_t, int32_t f) { note("fade channel %d %d", ch, f); };
  c.stop_channel = [](int32_t ch, int32_t) { note("stop channel %d", ch); return 0; };
  c.play_file = [](int32_t ch, const char* p) { note("file %d %s", ch, p); return 0; };
  c.play_entry = [](int32_t ch, GuestAddress image, int32_t e) { note("entry %d %X %d", ch, image, e); return 0; };
  c.start_cue = [](int32_t b, int32_t s, int32_t set, int32_t q) { note("cue %d %d %d %d", b, s, set, q); };
  c.stop_cue = [](int32_t b, int32_t s) { note("stop cue %d %d", b, s); };
  c.load_bank = [](int32_t b, GuestAddress hd, uint32_t hs, GuestAddress bd, uint32_t bs, GuestAddress sq,
                   uint32_t ss) {
    // The three guest addresses are logged relative to kImage, each followed by its size: a part
    // of 16 bytes at kImage + 64 reads "+40:16".
    note("bank %d +%X:%u +%X:%u +%X:%u", b, hd - kImage, hs, bd - kImage, bs, sq - kImage, ss);
    return 0;
  };
  c.bank_ready = [](int32_t b) { note("ready? %d", b); return ready; };
  c.request = [](const char* path, int32_t archive) -> HCdvdRequest* {
    note("request %s %d", path, archive);
    requested = path;
    return refuse_request ? nullptr : request_record();
  };
  c.loaded = [](HCdvdRequest* r) { return r == request_record() ? loaded : 0; };
  c.destroy = [](HCdvdRequest* r) { note("destroy %X", qz_h2g(r)); return 0; };
  c.model_cue = [](MdlCueBlock* b, int16_t s, int16_t set, int16_t q) { note("model cue %X %d %d %d", qz_h2g(b), s, set, q); };
  c.or_assist_flags = [](uint32_t bits) { note("assist |= %X", bits); };
  c.scenario_mode = [] { return scenario; };
  return c;
}

// Packet callbacks are held as guest function addresses, so they are resolved through the function
// registry and given the host address of the payload, not the packet. An update that returns 0
// wants to run again; 1 means it has finished.
int32_t run(GuestAddress fn, BtlPacket* p) {
  return qz_fn_call_target<int32_t(void*)>(fn, qz_fn_sig_parse("ip"))(qz_g2h(p->payload));
}
int32_t init(BtlPacket* p) { return run(p->init, p); }
int32_t update(BtlPacket* p) { return run(p->update, p); }

class BtlSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    // Static storage keeps the table alive after SetUp returns, while the tests call through it.
    static const BtlSoundCalls c = recording();
    btlSoundUseCalls(&c);
    made.clear();
    scenario = 0;
    ready = loaded = 0;
    refuse_request = false;
    // The order matters: the work must be zeroed and its pointer published before btlSoundReset,
    // which writes the cue queue fields in it. The ownership bit is set so that music calls get
    // through unless a test clears it.
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w()->flags = kBtlFlagOwnsMusic;
    btlSoundReset();
  }
  void TearDown() override {
    btlSoundUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  static BtlWork* w() { return qz_guest_ptr<BtlWork>(kWork); }
  // A registered-like channel cue: its init at creation, then its update.
  static BtlPacket* channel_cue(int32_t slot, int32_t set, int32_t seq) {
    BtlPacket* p = btlSoundCreateChannelCuePacket(slot, set, seq);
    init(p);
    return p;
  }
};

TEST_F(BtlSoundTest, ResetEmptiesTheRecordsAndTheQueue) {
  for (int n = 0; n < kBtlSoundCueRecords; ++n) {
    const BtlSoundCueRecord r = btlSoundGetCueRecord(n);
    EXPECT_EQ(r.set, -1);
    EXPECT_EQ(r.sequence, -1);
    EXPECT_EQ(r.age, 3);
  }
  // Slot 5 is the first of the hit cue slots, and age -1 means that no cue is recent, so the first
  // hit request plays at once.
  EXPECT_EQ(w()->cueQueueSlot, 5);
  EXPECT_EQ(w()->cueQueueAge, -1);
  // The first update turns the reset records' age 3 into empty ones.
  btlSoundUpdate();
  EXPECT_EQ(btlSoundGetCueRecord(7).age, -1);
}

TEST_F(BtlSoundTest, BattleTrackByMusicKindAndScenarioMode) {
  qz_guest_write32(kDatEncountTableWord, kEncount);
  auto* genus = qz_guest_ptr<DatUnitGenus>(kGenus);
  std::memset(genus, 0, sizeof *genus);
  genus->kind = kDatGenusEnemy;
  // The track is found through a chain: the work's enemy genus names encounter 3, and row 3 of the
  // planted table holds the music kind that the loop rewrites.
  genus->encounter = 3;
  w()->request.enemies = kGenus;
  struct Case {
    int16_t kind;
    uint32_t scenario;
    int32_t track;
  };
  // Kinds 2, 3, 6, 7 and 8 name their own tracks here. Kinds 0, 1 and 9 fall back on the scenario:
  // track 2 in mode 0, track 106 in mode 1.
  for (const Case c : {Case{2, 0, 27}, Case{3, 0, 28}, Case{6, 1, 31}, Case{7, 0, 113}, Case{8, 1, 114},
                       Case{9, 0, 2}, Case{0, 0, 2}, Case{1, 1, 106}, Case{9, 1, 106}}) {
    datUnitEncountRow(3)->music = c.kind;
    scenario = c.scenario;
    made.clear();
    btlSoundPlayBgm();
    EXPECT_EQ(made, std::vector<std::string>{"bgm " + std::to_string(c.track)}) << c.kind << " " << c.scenario;
  }
  // The loop writes the field through the same struct the code reads, so a shifted layout would go
  // unnoticed there; this pins the field to byte 22 of the table row.
  EXPECT_EQ(offsetof(EncountEntry, music), 22u);
}

TEST_F(BtlSoundTest, MusicCallsNeedTheOwnershipBitAndTheChannelFadeDoesNot) {
  // Without an enemy genus there is no encounter row to read, and the fallback track 2 is
  // expected.
  w()->request.enemies = 0;
  const auto all = [] {
    made.clear();
    btlSoundPlayBgm();
    btlSoundStopBgmFade(0);
    btlSoundStopBgmIfEnabled();
    btlSoundStopBattleBgm();
    btlSound002dcf80(3, 0);
    return made;
  };
  EXPECT_EQ(all(), (std::vector<std::string>{"bgm 2", "stop bgm fade 0", "stop bgm", "stop channel 2",
                                             "stop channel 3", "stop channel 4", "stop bgm", "fade channel 3 0"}));
  // With the bit cleared the four music calls leave no line at all; only the channel fade still
  // reaches the service.
  w()->flags &= ~kBtlFlagOwnsMusic;
  EXPECT_EQ(all(), std::vector<std::string>{"fade channel 3 0"});
}

TEST_F(BtlSoundTest, ChannelCuesAreDroppedWhileTheSameCueIsRecent) {
  // Two identical requests in one frame: the first stops the empty slot at registration; both run.
  BtlPacket* a = channel_cue(10, 2, 4);
  BtlPacket* b = channel_cue(10, 2, 4);
  // Both requests stopped the slot because registration alone does not record a cue. The first
  // update plays and records it; the second finds the same cue recent and finishes without
  // playing, hence one cue line after two stops.
  EXPECT_EQ(update(a), 1);
  EXPECT_EQ(update(b), 1);
  EXPECT_EQ(made, (std::vector<std::string>{"stop cue 1 10", "stop cue 1 10", "cue 1 10 2 4"}));
  // Within three updates the same request neither stops nor plays.
  for (int frame = 0; frame < 2; ++frame) {
    btlSoundUpdate();
    made.clear();
    EXPECT_EQ(update(channel_cue(10, 2, 4)), 1);
    EXPECT_TRUE(made.empty()) << frame;
  }
  // A different cue on the slot stops the slot's cue at registration, before it runs.
  made.clear();
  BtlPacket* other = channel_cue(10, 2, 5);
  EXPECT_EQ(made, std::vector<std::string>{"stop cue 1 10"});
  // The third update empties the record: the first request plays again.
  btlSoundUpdate();
  const BtlSoundCueRecord r = btlSoundGetCueRecord(10);
  EXPECT_EQ(r.set, -1);
  EXPECT_EQ(r.age, -1);
  made.clear();
  // The repeat registers against an empty record, so it stops the slot and plays. The other packet
  // made its stop when it was registered, so running it now adds only its cue line.
  update(channel_cue(10, 2, 4));
  update(other);
  EXPECT_EQ(made, (std::vector<std::string>{"stop cue 1 10", "cue 1 10 2 4", "cue 1 10 2 5"}));
  EXPECT_EQ(a->kindId, kBtlPacketKindChannelCue);
  EXPECT_NE(a->flags & kBtlPacketCancellable, 0);
}

TEST_F(BtlSoundTest, HitCuesTakeSlotsFiveToEightOnlyAfterThreeQuietUpdates) {
  BtlPacket* start = btlSoundCreateCueQueuePacket(0);
  BtlPacket* hit = btlSoundCreateCueQueuePacket(1);
  BtlPacket* other = btlSoundCreateCueQueuePacket(2);
  EXPECT_EQ(update(start), 1);
  // Kind 2 finishes without a cue; only kind 0 leaves a line, on slot 4 of bank 2.
  EXPECT_EQ(update(other), 1);
  std::vector<std::string> expected = {"cue 2 4 0 0"};
  // Requests every frame: one plays every third frame, on 5, 6, 7, 8, then 5 again.
  for (int frame = 0; frame < 15; ++frame) {
    EXPECT_EQ(update(hit), 1);
    // Plays fall on frames 0, 3, 6, 9 and 12, on slots 5, 6, 7, 8 and 5. Requests refused in
    // between do not restart the wait, or nothing would play after frame 0. The next slot is
    // therefore 6 at the end.
    if (frame % 3 == 0) expected.push_back("cue 2 " + std::to_string(5 + (frame / 3) % 4) + " 0 1");
    btlSoundUpdate();
  }
  EXPECT_EQ(made, expected);
  EXPECT_EQ(w()->cueQueueSlot, 6);
}

TEST_F(BtlSoundTest, ResidentBankCuePacketStopsAtRegistrationAndPlaysOnceRun) {
  BtlPacket* p = btlSoundCreateCuePacket(3, 1, 7);
  EXPECT_EQ(p->kindId, kBtlPacketKindCue);
  init(p);
  EXPECT_EQ(update(p), 1);
  // The first number is the bank: 0 for this packet, where channel cues use 1 and skill cues 2.
  EXPECT_EQ(made, (std::vector<std::string>{"stop cue 0 3", "cue 0 3 1 7"}));
}

// The skill bank's archive, as the file service leaves a request it has read and parsed.
void plant_archive(const std::string& bytes) {
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  std::memcpy(qz_g2h(kImage), bytes.data(), bytes.size());
  auto* r = request_record();
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "VOL:\\SKILL\\0A5.SE");
  r->archive = 1;
  r->data = kImage;
  r->size = r->size2 = static_cast<uint32_t>(bytes.size());
  // Parsing comes after the image address and sizes are in the record; the state is marked done
  // last, as for a finished read.
  H_Cdvd_ParseArchive(&r->caller_buffer);
  r->state = kCdvdDone;
}

TEST_F(BtlSoundTest, SkillBankLoadsTheArchivesThreePartsAndDropsTheRequestWhenReady) {
  plant_archive(PakBuilder().member("a.hd", std::string(16, 'h')).member("a.bd", std::string(96, 'b'))
                    .member("a.sq", std::string(32, 's')).build());
  for (const int32_t defer : {0, 1}) {
    made.clear();
    // Both answers go back to 0 for the second pass, or its packet would run straight through the
    // waiting steps. The archive itself can be reused because destroy is only logged.
    loaded = ready = 0;
    BtlPacket* p = btlSoundCreateSkillSEPacket(0xA5, defer);
    EXPECT_EQ(p->kindId, kBtlPacketKindSkillSE);
    EXPECT_EQ(p->flags & kBtlPacketCancellable, 0);
    init(p);
    // Deferred: nothing is requested at registration, but on the first update.
    EXPECT_EQ(made.size(), defer ? 0u : 1u);
    EXPECT_EQ(update(p), 0);
    ASSERT_FALSE(made.empty());
    // The skill number becomes three upper-case hex digits: 0xA5 gives 0A5. Whether made at
    // registration or on the first update, the request is the first line.
    EXPECT_EQ(made[0], "request skill/0A5.se 1");
    loaded = 1;
    made.clear();
    EXPECT_EQ(update(p), 0);
    // Six stops, for slots 4 to 9 of bank 2, come before the one load, so no cue is left playing
    // from the bank being replaced.
    ASSERT_EQ(made.size(), 7u);
    EXPECT_EQ(made[0], "stop cue 2 4");
    EXPECT_EQ(made[5], "stop cue 2 9");
    // Each part follows its 64-byte member header: hd at 64, bd at 64 + 64 + 64 (hd padded), sq after.
    uint32_t s0 = 0, s1 = 0, s2 = 0;
    const auto at = [](int n, uint32_t* s) {
      return qz_h2g(H_Cdvd_ArchiveGetFile(request_record(), n, s)) - kImage;
    };
    char line[96];
    const uint32_t o0 = at(0, &s0), o1 = at(1, &s1), o2 = at(2, &s2);
    std::snprintf(line, sizeof line, "bank 2 +%X:%u +%X:%u +%X:%u", o0, s0, o1, s1, o2, s2);
    EXPECT_EQ(made[6], line);
    // The expected line takes its offsets and sizes from the archive lookup itself, so a lookup
    // that failed on both sides would still match; the sum of 144 bytes rules that out.
    EXPECT_EQ(s0 + s1 + s2, 16u + 96u + 32u);
    made.clear();
    EXPECT_EQ(update(p), 0);
    EXPECT_EQ(made, std::vector<std::string>{"ready? 2"});
    ready = 1;
    made.clear();
    EXPECT_EQ(update(p), 1);
    // The request is released only after the bank reports ready, since the parts handed over lie
    // inside its image. The inner lambda formats the address as the recorder does.
    EXPECT_EQ(made, (std::vector<std::string>{"ready? 2", "destroy " + [] {
                                                char b[16];
                                                std::snprintf(b, sizeof b, "%X", kRequest);
                                                return std::string(b);
                                              }()}));
    EXPECT_EQ(qz_guest_ptr<BtlSoundSkillSEPayload>(p->payload)->request, 0u);
  }
}

TEST_F(BtlSoundTest, SkillBankWithoutItsThreePartsIsNotHandedToTheSoundService) {
  plant_archive(PakBuilder().member("a.hd", "hd").member("a.bd", "bd").build());
  loaded = 1;
  BtlPacket* p = btlSoundCreateSkillSEPacket(0x1F, 0);
  init(p);
  testing::internal::CaptureStderr();
  // One update ends the packet although ready is still 0: a refused archive is not waited for.
  EXPECT_EQ(update(p), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("lacks one of its three parts"), std::string::npos) << err;
  // rfind with position 0 is a prefix test, so this checks that no line starts with "bank". The
  // request must still be released, as the last line shows.
  for (const std::string& m : made) EXPECT_NE(m.rfind("bank", 0), 0u) << m;
  EXPECT_EQ(made.back().rfind("destroy", 0), 0u);
}

TEST_F(BtlSoundTest, StreamEntryAndModelPackets) {
  BtlPacket* s = btlSoundCreateStreamPacket(3, "SK_FLASH.ADX");
  const auto* sp = qz_guest_ptr<BtlSoundStreamPayload>(s->payload);
  // The name pointer leads into the packet's own payload, so the packet carries its copy of the
  // text and does not depend on the caller's string.
  EXPECT_EQ(sp->name, s->payload + 8);
  EXPECT_STREQ(sp->chars, "SK_FLASH.ADX");
  EXPECT_EQ(update(s), 1);
  BtlPacket* e = func_002dd760(3, 0x1C00000, 12);
  EXPECT_EQ(e->kindId, kBtlPacketKindArchiveEntry);
  EXPECT_EQ(update(e), 1);

  auto* u = qz_guest_ptr<BtlUnit>(kUnit);
  std::memset(u, 0, sizeof *u);
  std::memset(qz_g2h(kModel), 0, sizeof(MdlModel));
  u->model = kModel;
  auto* block = reinterpret_cast<MdlCueBlock*>(qz_guest_ptr<MdlModel>(kModel)->cues);
  // The three packets are created while the unit lacks its model bit, and the same packets take
  // effect once it is set below: the bit is tested when they run, not when they are made.
  BtlPacket* cue = func_002dd830(kUnit, 6, 1, 2);
  BtlPacket* clear = btlSoundCreateClearCueFlag20Packet(kUnit);
  BtlPacket* set = btlSoundCreateSetCueFlag20Packet(kUnit);
  // Without the model bit nothing is touched.
  block->flags = kMdlCueVoices | kMdlCueAnimCues;
  EXPECT_EQ(update(cue), 1);
  EXPECT_EQ(update(clear), 1);
  EXPECT_EQ(block->flags, kMdlCueVoices | kMdlCueAnimCues);
  u->flags = kBtlUnitHasModel;
  EXPECT_EQ(update(clear), 1);
  EXPECT_EQ(block->flags, kMdlCueAnimCues);
  EXPECT_EQ(update(set), 1);
  EXPECT_EQ(block->flags, kMdlCueVoices | kMdlCueAnimCues);
  EXPECT_EQ(update(cue), 1);
  char line[64];
  // The cue block passed on must be the one 1016 bytes into the unit's model.
  std::snprintf(line, sizeof line, "model cue %X 6 1 2", kModel + 1016);
  EXPECT_EQ(made, (std::vector<std::string>{"file 3 SOUND2\\BATTLE\\SK_FLASH.ADX", "entry 3 1C00000 12", line}));
}

TEST_F(BtlSoundTest, SupportArchiveLoadsByIndexAndSetsTheAssistBitsThenTheFlag) {
  const char* names[3] = {"msg/navi_a.bin", "msg/navi_b.bin", "msg/navi_c.bin"};
  for (int n = 0; n < 3; ++n) {
    std::strcpy(qz_guest_ptr<char>(kNames + 0x40u * n), names[n]);
    // The name table is an array of 4-byte guest pointers, one per archive, each leading to its
    // string.
    qz_guest_write32(kBtlSupportArchiveNames + 4u * n, kNames + 0x40u * n);
  }
  struct Case {
    int32_t index;
    uint32_t scenario;
    const char* name;
    int16_t kind;
  };
  // Scenario mode 0 picks the name by index, with kind 4 for index 0 and kind 6 for index 1. Mode
  // 1 takes the third name and kind 6 even for index 0.
  for (const Case c : {Case{0, 0, names[0], 4}, Case{1, 0, names[1], 6}, Case{0, 1, names[2], 6}}) {
    made.clear();
    loaded = 0;
    w()->flags = 0;
    scenario = c.scenario;
    BtlPacket* p = btlSoundCreateBankLoadPacket(c.index);
    EXPECT_EQ(p->flags & kBtlPacketCancellable, 0);
    EXPECT_EQ(update(p), 0);
    EXPECT_EQ(requested, c.name);
    // The kind and the request are stored as soon as the file is asked for; the loaded flag stays
    // clear until the file is in, so readers must wait for the flag.
    EXPECT_EQ(w()->supportKind, c.kind);
    EXPECT_EQ(w()->supportArchive, kRequest);
    EXPECT_EQ(update(p), 0);
    EXPECT_EQ(w()->flags & kBtlFlagSupportLoaded, 0u);
    loaded = 1;
    EXPECT_EQ(update(p), 1);
    char line[32];
    // The kind selects a bit and bit 0 is added: kind 4 gives 11 in hex, kind 6 gives 41.
    std::snprintf(line, sizeof line, "assist |= %X", (1u << c.kind) | 1u);
    EXPECT_EQ(made.back(), line);
    EXPECT_NE(w()->flags & kBtlFlagSupportLoaded, 0u);
  }
}

}  // namespace
