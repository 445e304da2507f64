// Semblan effect 2 over the kernel's task system and a planted effect archive (walked by the file
// service's own entry readers), with the file requests, picture reads, cut-in calls, sprites and
// quads recorded: the files and keys chosen by the ids and the scenario, the load to ready, the
// start, the blue layer and the iris frame by frame, the end, the mark's path and the destroy.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Kernel/h_cdvd.h"
#include "Main/dat.h"
#include "Presentation/sbn_efect.h"
#include "Presentation/sbn_efect2.h"
#include "Presentation/spr_set.h"
#include "pak_builder.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_texture.h"

namespace {

// Call log shared by the recorders below, in the order the effect makes its calls. Tests clear it
// just before the step they check and then compare the whole vector, so one extra push in a
// recorder, or a changed word in its text, breaks those comparisons.
std::vector<std::string> gCalls;
// The file world of a test: a path found here can be requested, any other path gets a null
// request. Being a map, it also lets fs_destroy turn a request pointer back into its path.
std::map<std::string, HCdvdRequest*> gRequests;  // by name
// One answer for every request, since fs_loaded ignores its argument. A test can hold back all
// files or none, not a single one.
bool gLoaded = false;
// One picture read. async_request appends it unfinished; the test then sets done and texture by
// hand, and take_result hands them to the effect when it polls by id.
struct Job {
  GuestAddress id;
  std::string path;
  bool done = false;
  GuestAddress texture = 0;
};
std::vector<Job> gJobs;
// Polled answers of the player, the sprite set and the draw tasks. They are separate so that a
// test can keep the effect in its loading state by withholding exactly one of them.
bool gPlayerRead = false, gSetLoaded = false, gDrawLoaded = false;
struct DrawCall {
  std::string what;
  float depth;
  uint32_t colour;
  // Bit patterns make the comparison exact: a corner that differs only in its last bit fails,
  // where a float tolerance would let it through.
  std::vector<uint32_t> bits;  // rectangle or corner coordinates as patterns
};
std::vector<DrawCall> gDraws;
// Copies taken at the moment of drawing. Keeping the sprite's address instead would show only its
// last contents for every frame.
std::vector<CampD8Sprite> gSprites;
std::vector<uint16_t> gKey;
HCdvdRequest* gPlayerArchive = nullptr;

std::string str(GuestAddress a) { return std::to_string(a); }

HCdvdRequest* fs_request(const char* path, int32_t mode) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(mode));
  auto it = gRequests.find(path);
  // A path that was not planted is still logged. Most tests plant only the archive, so their
  // picture requests come back null and the effect must load without them.
  return it == gRequests.end() ? nullptr : it->second;
}
int32_t fs_loaded(HCdvdRequest*) { return gLoaded; }
void cache_remove(GuestAddress data) { gCalls.push_back("uncache " + str(data)); }
int32_t fs_destroy(HCdvdRequest* r) {
  // A request that is in no map entry, null included, logs nothing, so a "drop" line proves that a
  // planted request was given back.
  for (const auto& [name, req] : gRequests)
    if (req == r) gCalls.push_back("drop " + name);
  return 1;
}
GuestAddress async_request(int32_t kind, const char* name, const char*, int32_t, void*, void*, int32_t, const char*,
                           void*, void*, const char*, int32_t) {
  gCalls.push_back("read " + std::to_string(kind) + " " + name);
  // Ids count up from 0x200 by position in gJobs, so the second read gets 0x201. They are nonzero
  // and stay unique until gJobs is cleared, which restarts them.
  const GuestAddress id = 0x200 + GuestAddress(gJobs.size());
  gJobs.push_back({id, name});
  return id;
}
GuestAddress take_result(GuestAddress job, int32_t* done, uint32_t*) {
  for (Job& j : gJobs)
    if (j.id == job) {
      *done = j.done;
      // An unfinished job reports done = 0 and texture 0. An unknown id falls through to the same
      // answer below, so the effect would simply go on waiting for it.
      return j.done ? j.texture : 0;
    }
  *done = 0;
  return 0;
}
int texture_destroy(void* t) {
  gCalls.push_back("untexture " + str(qz_h2g(t)));
  return 1;
}
KwlnTask* player_create(KwlnTask* parent, uint32_t priority, const uint16_t* key, HCdvdRequest* archive) {
  // The four key values are copied out, so the check does not depend on how long the caller's
  // array lives.
  gKey.assign(key, key + 4);
  gPlayerArchive = archive;
  gCalls.push_back("player " + std::to_string(priority));
  // A real kernel task is made in place of the player, so parentage, lookup and ending go through
  // the kernel while the playing itself is left to the recorders.
  return kwlnTaskCreate(parent, "H_CutInPlayer", priority, task_test::logging_update, task_test::logging_destroy,
                        nullptr);
}
int32_t player_read(KwlnTask*) { return gPlayerRead; }
void player_start(KwlnTask*) { gCalls.push_back("player start"); }
KwlnTask* draw_create(KwlnTask* parent, uint32_t priority, GuestAddress script, int32_t layers) {
  gCalls.push_back("draw " + std::to_string(priority) + " " + str(script) + " " + std::to_string(layers));
  // A real task here too: the iris test later asks the kernel for the state of these tasks to see
  // that they were destroyed.
  return kwlnTaskCreate(parent, "H_CutInDraw", priority, task_test::logging_update, task_test::logging_destroy,
                        nullptr);
}
void draw_offset(KwlnTask*, int32_t layer, int16_t r, int16_t g, int16_t b) {
  gCalls.push_back("offset " + std::to_string(layer) + " " + std::to_string(r) + " " + std::to_string(g) + " " +
                   std::to_string(b));
}
int32_t draw_loaded(KwlnTask*) { return gDrawLoaded; }
int32_t draw_start(KwlnTask*) {
  gCalls.push_back("draw start");
  return 1;
}
int32_t draw_advance(KwlnTask*) {
  gCalls.push_back("advance");
  return 1;
}
void draw_texture(KwlnTask*, int32_t slot, GuestAddress texture) {
  gCalls.push_back("texture " + std::to_string(slot) + " " + str(texture));
}
GuestAddress set_make(GuestAddress image) {
  gCalls.push_back("set " + str(image));
  // A fixed address that is only passed around and compared. It has no set behind it, so nothing
  // in these tests may read through it.
  return 0x5E7000;
}
int set_loaded(GuestAddress) { return gSetLoaded; }
void set_destroy(GuestAddress set) { gCalls.push_back("unset " + str(set)); }
GuestAddress sprite_make(GuestAddress pred, GuestAddress set, int32_t frame) {
  EXPECT_EQ(pred, 0u);
  EXPECT_EQ(set, 0x5E7000u);
  EXPECT_EQ(frame, 0);
  // The block starts zeroed, so a sprite field that the mark never writes is recorded as 0.
  auto* s = static_cast<CampD8Sprite*>(engine_standin::engine_calloc(1, sizeof(CampD8Sprite), 0));
  s->set = set;
  return qz_h2g(s);
}
void sprite_draw(GuestAddress sprite, int32_t states) {
  EXPECT_EQ(states, 1);
  gSprites.push_back(*qz_guest_ptr<CampD8Sprite>(sprite));
}
void sprite_submit(GuestAddress) {}
void rect(float depth, uint32_t colour, float x, float y, float w, float h) {
  gDraws.push_back({"rect", depth, colour, {qzpc_ee_bits(x), qzpc_ee_bits(y), qzpc_ee_bits(w), qzpc_ee_bits(h)}});
}
void quad(float depth, uint32_t rgba, MixVec2 p0, MixVec2 p1, MixVec2 p2, MixVec2 p3, int32_t a0, int32_t a1,
          int32_t a2, int32_t a3) {
  // The four trailing arguments must all be 255. They are checked here because DrawCall has no
  // place for them.
  EXPECT_EQ((std::vector<int32_t>{a0, a1, a2, a3}), (std::vector<int32_t>{255, 255, 255, 255}));
  std::vector<uint32_t> b;
  // Eight words result, x then y for each corner from p0 to p3; the expected lists in the iris
  // test use the same order.
  for (MixVec2 p : {p0, p1, p2, p3}) b.push_back(qzpc_ee_bits(p.x)), b.push_back(qzpc_ee_bits(p.y));
  gDraws.push_back({"quad", depth, rgba, b});
}

// The table is filled by position, so its order must follow the fields of SbnEfect2Services.
// H_Cdvd_ArchiveGetFile is the real entry reader, which is why plant() has to build a well-formed
// archive.
const SbnEfect2Services kServices = {
    fs_request,   fs_loaded,   H_Cdvd_ArchiveGetFile, cache_remove,  fs_destroy, async_request,
    take_result,  texture_destroy, player_create,     player_read,  player_start,  draw_create, draw_offset,
    draw_loaded,  draw_start,  draw_advance,          draw_texture, set_make,      set_loaded, set_destroy,
    sprite_make,  sprite_draw, sprite_submit,         rect,         quad};

// A frame script of `frames` frames, `layers` layers, and per-layer colour offsets.
std::string script(int frames, int16_t layers) {
  CutInScriptHeader h{};
  h.layerCount = layers;
  // Every offset gets its own value: red 1, 2, 3, green 11, 12, 13 and blue 21, 22, 23. A swapped
  // channel or index therefore shows in the log, as in "offset 4 2 12 22" for index 1.
  for (int c = 0; c < 3; ++c) h.red[c] = int16_t(c + 1), h.green[c] = int16_t(c + 11), h.blue[c] = int16_t(c + 21);
  std::string s(reinterpret_cast<const char*>(&h), sizeof h);
  // A frame is one move followed by a frame end. The effect's count comes out one lower than the
  // frames written: 5 give frameCounts 4, and 21 give 20.
  for (int f = 0; f < frames; ++f) {
    CutInScriptEntry e[2]{};
    e[0].command = kCutInMove, e[1].command = kCutInFrameEnd;
    s.append(reinterpret_cast<const char*>(e), sizeof e);
  }
  CutInScriptEntry end{};
  end.command = kCutInLayerEnd;
  s.append(reinterpret_cast<const char*>(&end), sizeof end);
  return s;
}

// Fixture for effect 2 and its mark. A test plants an archive, creates the task and calls the
// update function directly, so each call is exactly one frame and no kernel pass intervenes.
class SbnEfect2 : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    sbnEfect2UseServices(&kServices);
    gCalls.clear(), gJobs.clear(), gDraws.clear(), gSprites.clear(), gRequests.clear();
    // The file cache lies in guest memory outside this fixture. Clearing it keeps entries of an
    // earlier test from being found or counted by the check that exactly one was entered.
    std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
    gLoaded = gPlayerRead = gSetLoaded = gDrawLoaded = false;
    datSetScenarioMode(0);
  }
  void TearDown() override {
    // The service table holds pointers to this file's recorders, so it is taken out again before
    // other tests run.
    sbnEfect2UseServices(nullptr);
    datSetScenarioMode(0);
  }
  static HCdvdRequest* request(const std::string& name) {
    auto* r = static_cast<HCdvdRequest*>(engine_standin::engine_calloc(1, sizeof(HCdvdRequest), 0));
    gRequests[name] = r;
    return r;
  }
  // The effect archive for `slots` slots: the mark, the scripts (slot k has 5 + k frames unless
  // given), an unread entry and the cut-in archive. Returns the archive request.
  HCdvdRequest* plant(const std::string& name, int slots, int frames0 = 5) {
    // The entry order matters: 0 is the mark, 1 to slots are the scripts, slots + 1 is never read
    // and slots + 2 is the cut-in. With one slot the cut-in is entry 3, with three slots entry 5.
    PakBuilder cutin;
    cutin.member("a.tmx", std::string(64, 'a')).end_header();
    PakBuilder pak;
    pak.member("mark.spr", std::string(64, 'm'));
    // The layer count also varies by slot, 2 + k, so a script given to the wrong draw task would
    // show in the log.
    for (int k = 0; k < slots; ++k) pak.member("s" + std::to_string(k), script(k ? 5 + k : frames0, int16_t(2 + k)));
    pak.member("unread", std::string(64, 'u'));
    pak.member("c.cpk", cutin.build());
    const std::string bytes = pak.end_header().build();
    HCdvdRequest* r = request(name);
    void* data = engine_standin::engine_malloc(uint32_t(bytes.size()), 0);
    std::memcpy(data, bytes.data(), bytes.size());
    r->data = qz_h2g(data);
    r->size = r->size2 = uint32_t(bytes.size());
    r->members = int16_t(slots + 3);
    r->archive = 1;
    // entry() computes offsets from this copy, so it answers only for the archive planted last.
    pak_ = pak;
    return r;
  }
  GuestAddress entry(const HCdvdRequest* r, int index) const {
    // A member's data begins 256 bytes after its header, so the guest address is the archive's
    // base plus the header's offset plus 256.
    return r->data + uint32_t(pak_.header_offset(size_t(index))) + 256;
  }
  static GuestAddress ids(uint32_t a, uint32_t b, uint32_t c) {
    // Four zeroed words are allocated and three are set, so the word after the last id is 0.
    auto* p = static_cast<uint32_t*>(engine_standin::engine_calloc(4, 4, 0));
    p[0] = a, p[1] = b, p[2] = c;
    return qz_h2g(p);
  }
  static SbnEfect2Work* work(KwlnTask* t) { return static_cast<SbnEfect2Work*>(kwlnTaskGetWorkData(t)); }
  static GuestAddress texture() {
    auto* t = static_cast<SgTexture*>(engine_standin::engine_calloc(1, sizeof(SgTexture), 0));
    // A known start value lets the ready check see the change: 0x1101 must become 0x3301, that is,
    // bits 0x2200 added and the rest kept.
    t->filterAddressing = 0x1101;
    return qz_h2g(t);
  }
  // Updates to the ready state with every file, picture, set, draw task and player done.
  static void to_ready(KwlnTask* t) {
    gLoaded = gSetLoaded = gDrawLoaded = gPlayerRead = true;
    // Three updates are just enough: the first requests the files, the second builds the parts and
    // issues the reads, the third finds everything done. Jobs are finished at the top of each pass
    // because none exist before the second update.
    for (int i = 0; i < 3 && work(t)->state != 3; ++i) {
      for (Job& j : gJobs)
        if (!j.done) j.done = true, j.texture = texture();
      h_sbnefect2UpdateSbnEfect2DrawTask(t);
    }
    // A failed ASSERT leaves only this helper; the calling test carries on, so its own checks may
    // fail as well.
    ASSERT_EQ(work(t)->state, 3);
  }
  PakBuilder pak_;
};

// Walks one effect through its states: 1 after the requests, 2 once the parts are built, 3 when
// ready, 4 after the start call and 5 while playing, then destroys it. The id 0x12 becomes the
// three hex digits of a_012.
TEST_F(SbnEfect2, LoadsTheArchiveAndPicturesOfOneSlotAndBuildsItsPartsToReady) {
  HCdvdRequest* archive = plant("battle/cutin/sbn_efc2_1.bin", 1);
  request("battle/cutin/c71_c80_L_L_1/a_012.tmx");
  KwlnTask* t = h_sbnefect2CreateSbnEfect2DrawTask(nullptr, ids(0x12, 0, 0));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "H_SbnEfect2Draw");
  EXPECT_EQ(t->priority, 6335u);
  SbnEfect2Work* w = work(t);

  h_sbnefect2UpdateSbnEfect2DrawTask(t);
  // Pictures are requested first with mode 0, the archive last with mode 1.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"request battle/cutin/c71_c80_L_L_1/a_012.tmx 0",
                                              "request battle/cutin/sbn_efc2_1.bin 1"}));
  EXPECT_EQ(w->lastSlot, 0);
  h_sbnefect2UpdateSbnEfect2DrawTask(t);  // nothing loaded yet
  EXPECT_EQ(w->state, 1);

  gCalls.clear();
  gLoaded = true;
  h_sbnefect2UpdateSbnEfect2DrawTask(t);
  const GuestAddress cpk = entry(archive, 3);
  // The same cut-in is built again to get its size, so the expected value follows the builder and
  // is not a fixed number.
  const uint32_t cpkSize = uint32_t(PakBuilder().member("a.tmx", std::string(64, 'a')).end_header().build().size());
  // The order is part of the check: draw task and its offsets, sprite set, the two picture reads,
  // and the player last. The draw task gets an address 42 bytes into the script, plus the layer
  // count 2 from its header.
  EXPECT_EQ(gCalls, (std::vector<std::string>{
                        "draw 6336 " + str(entry(archive, 1) + 42) + " 2", "offset 3 1 11 21", "offset 4 2 12 22",
                        "offset 1 3 13 23", "set " + str(entry(archive, 0)),
                        "read 0 battle/cutin/c71_c80_L_L_1/a_012.tmx", "read 0 battle/cutin/c71_c80_L_L_1/back00.tmx",
                        "player 6336"}));
  // The cut-in archive's member is entered in the file cache under the cut-in directory.
  const auto* cache = qz_guest_ptr<const HCdvdCacheEntry>(kCdvdCache);
  int entered = 0;
  for (int i = 0; i < kCdvdCacheEntries; ++i)
    entered += cache[i].in_use && cache[i].owner == cpk && cache[i].data == cpk + 256;
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(gKey, (std::vector<uint16_t>{40, 1, 10, 0}));
  // The player gets a request embedded in the effect's work record, whose data points into the
  // effect archive. Both must therefore stay alive as long as the player does.
  EXPECT_EQ(gPlayerArchive, &w->playerRequest);
  EXPECT_EQ(w->playerRequest.data, cpk);
  EXPECT_EQ(w->playerRequest.size, cpkSize);
  EXPECT_EQ(w->frameCounts[0], 4);
  EXPECT_EQ(w->state, 2);

  // Pictures still loading, then the player not yet read: not ready.
  gSetLoaded = gDrawLoaded = true;
  // Set and draw task are loaded now, but the reads are not done. The next update finishes the
  // reads and leaves only the player, so each condition is seen to hold the state at 2.
  h_sbnefect2UpdateSbnEfect2DrawTask(t);
  EXPECT_EQ(w->state, 2);
  for (Job& j : gJobs) j.done = true, j.texture = texture();
  h_sbnefect2UpdateSbnEfect2DrawTask(t);
  EXPECT_EQ(w->state, 2);
  EXPECT_EQ(h_sbnefect2IsSbnEfect2Ready(t), 0);
  gCalls.clear();
  gPlayerRead = true;
  h_sbnefect2UpdateSbnEfect2DrawTask(t);
  EXPECT_EQ(w->state, 3);
  EXPECT_EQ(h_sbnefect2IsSbnEfect2Ready(t), 1);
  // The textures are bound crosswise: texture slot 0 takes the second read, the back00 picture,
  // and slot 1 takes the id's own picture.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"texture 0 " + str(gJobs[1].texture),
                                              "texture 1 " + str(gJobs[0].texture)}));
  for (const Job& j : gJobs) EXPECT_EQ(qz_guest_ptr<SgTexture>(j.texture)->filterAddressing, 0x3301u);
  EXPECT_EQ(w->loads[0] | w->loads[1], 0u);

  gCalls.clear();
  // The start call only moves the state to 4. The draw task, the player and the mark are started
  // by the update that follows.
  h_sbnefect2StartSbnEfect2(t);
  EXPECT_EQ(w->state, 4);
  h_sbnefect2UpdateSbnEfect2DrawTask(t);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"draw start", "player start"}));
  EXPECT_EQ(w->state, 5);
  KwlnTask* mark = kwlnTaskGetTaskByName("H_sMark2SprDraw");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->priority, 6337u);
  const auto* m = static_cast<SMark2SprWork*>(kwlnTaskGetWorkData(mark));
  EXPECT_EQ(m->spriteSet, 0x5E7000u);
  EXPECT_EQ(m->lastSlot, 0);
  EXPECT_EQ(func_001193c0(), 40);

  gCalls.clear();
  h_sbnefect2DestroySbnEfect2DrawTask(t);
  // The cache entry goes first because it points into the archive's memory; dropping the archive
  // before it would leave the cache with a dangling address.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"uncache " + str(cpk), "unset " + str(0x5E7000),
                                              "drop battle/cutin/sbn_efc2_1.bin",
                                              "drop battle/cutin/c71_c80_L_L_1/a_012.tmx",
                                              "untexture " + str(gJobs[0].texture),
                                              "untexture " + str(gJobs[1].texture)}));
  EXPECT_EQ(kwlnTaskGetWorkData(t), nullptr);
}

TEST_F(SbnEfect2, IdsAndScenarioChooseTheSlotsFilesAndKey) {
  struct Case {
    uint32_t ids[3];
    uint32_t scenario;
    int slots;
    std::vector<std::string> pictures;
    std::vector<uint16_t> key;
  };
  const std::string dir = "battle/cutin/c71_c80_L_L_1/";
  // The slot count equals the number of nonzero ids, but at least 1. Slots take ids by position:
  // {5, 0, 7} gives two slots, so a_005 and a_000 are asked for and 7 is not. The AGS_ prefix
  // needs both scenario 1 and certain ids: 9 gets it, 0xAB and 5 do not.
  const Case cases[] = {
      {{5, 6, 7}, 1, 3, {"a_005.tmx", "a_006.tmx", "a_007.tmx"}, {40, 2, 10, 5}},
      {{9, 0xAB, 0}, 1, 2, {"AGS_a_009.tmx", "a_0AB.tmx"}, {40, 1, 11, 5}},
      {{9, 0, 0}, 0, 1, {"a_009.tmx"}, {40, 1, 10, 0}},
      {{5, 0, 7}, 0, 2, {"a_005.tmx", "a_000.tmx"}, {40, 1, 11, 0}},
      {{0, 0, 0}, 0, 1, {"a_000.tmx"}, {40, 1, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slots);
    // Clearing gJobs lets the reads of this case be compared from index 0, and clearing gRequests
    // leaves only this case's archive to be found.
    gCalls.clear(), gRequests.clear(), gJobs.clear();
    datSetScenarioMode(c.scenario);
    const std::string name = std::string("battle/cutin/") + (c.scenario ? "AGS_" : "") + "sbn_efc2_" +
                             std::to_string(c.slots) + ".bin";
    HCdvdRequest* archive = plant(name, c.slots);
    KwlnTask* t = h_sbnefect2CreateSbnEfect2DrawTask(nullptr, ids(c.ids[0], c.ids[1], c.ids[2]));
    gLoaded = true;
    h_sbnefect2UpdateSbnEfect2DrawTask(t);
    h_sbnefect2UpdateSbnEfect2DrawTask(t);
    std::vector<std::string> requests, reads;
    for (const std::string& p : c.pictures) {
      requests.push_back("request " + dir + p + " 0");
      // Every slot reads its own picture and then back00 again, so two slots make four reads.
      reads.push_back(dir + p), reads.push_back(dir + "back00.tmx");
    }
    requests.push_back("request " + name + " 1");
    // Only the first slots + 1 calls are compared; the log also holds the calls of the second
    // update, which builds the parts.
    EXPECT_EQ(std::vector<std::string>(gCalls.begin(), gCalls.begin() + c.slots + 1), requests);
    std::vector<std::string> read;
    for (const Job& j : gJobs) read.push_back(j.path);
    EXPECT_EQ(read, reads);
    EXPECT_EQ(gKey, c.key);
    EXPECT_EQ(work(t)->playerRequest.data, entry(archive, c.slots + 2));
    EXPECT_EQ(work(t)->lastSlot, c.slots - 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(work(t)->drawTasks[k] != 0, k < c.slots);
    kwlnTaskDestroy(t);
  }
}

TEST_F(SbnEfect2, TheThirdDrawTaskHoldsTheReadyCheck) {
  plant("battle/cutin/sbn_efc2_3.bin", 3);
  KwlnTask* t = h_sbnefect2CreateSbnEfect2DrawTask(nullptr, ids(1, 2, 3));
  gLoaded = gSetLoaded = gPlayerRead = true;
  h_sbnefect2UpdateSbnEfect2DrawTask(t);
  h_sbnefect2UpdateSbnEfect2DrawTask(t);
  for (Job& j : gJobs) j.done = true, j.texture = texture();
  // Failing the draw task check does not stop the finished reads from being taken: all six
  // textures are already stored while the state stays 2, and one more update is then enough.
  h_sbnefect2UpdateSbnEfect2DrawTask(t);  // no draw task loaded: flag cleared, texture results taken
  EXPECT_EQ(work(t)->state, 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(work(t)->textures[i], gJobs[size_t(i)].texture);
  gDrawLoaded = true;
  h_sbnefect2UpdateSbnEfect2DrawTask(t);
  EXPECT_EQ(work(t)->state, 3);
}

TEST_F(SbnEfect2, PlaysTheBlueLayerAndIrisForEightyOneFramesAndDropsShortScriptsDrawTasks) {
  // The expected corner patterns hold only under the console's float rules, so the mode stays on
  // for the whole test.
  QzpcEeFloatModeScope mode;
  // Slot 1 keeps its default of 6 frames, a count of 5, yet its draw task is expected to advance
  // 20 times as well: slot 0's count decides for both.
  plant("battle/cutin/sbn_efc2_2.bin", 2, /*frames0=*/21);  // slot 0's script: 20 frames
  KwlnTask* t = h_sbnefect2CreateSbnEfect2DrawTask(nullptr, ids(1, 2, 0));
  to_ready(t);
  h_sbnefect2StartSbnEfect2(t);
  h_sbnefect2UpdateSbnEfect2DrawTask(t);
  ASSERT_EQ(work(t)->frameCounts[0], 20);

  constexpr uint32_t kBlue = 0x0F395600;
  std::vector<std::vector<DrawCall>> frames;
  std::vector<int> advances;
  GuestAddress end = 0;
  // The addresses are saved now because the effect zeroes its own fields when it destroys the
  // tasks.
  const GuestAddress draws[2] = {work(t)->drawTasks[0], work(t)->drawTasks[1]};
  // n = 0 is the first update after the one that started playing. The bound of 82 passes stops the
  // loop if the end never comes.
  for (int n = 0; n <= 81 && end != kKwlnTaskEnd; ++n) {
    gDraws.clear(), gCalls.clear();
    end = h_sbnefect2UpdateSbnEfect2DrawTask(t);
    frames.push_back(gDraws);
    int a = 0;
    for (const std::string& c : gCalls) a += c == "advance";
    advances.push_back(a);
  }
  ASSERT_EQ(frames.size(), 82u);
  EXPECT_EQ(end, kKwlnTaskEnd);
  EXPECT_TRUE(frames[81].empty());
  EXPECT_EQ(advances[81], 0);
  for (int n = 0; n < 10; ++n) EXPECT_TRUE(frames[size_t(n)].empty()) << n;
  // The layer fades in by 255 / 5 = 51 a frame: 0 at frame 10, 204 at frame 14, and full from
  // frame 15 on.
  const uint32_t alphas[] = {0, 51, 102, 153, 204, 255};
  for (int n = 10; n <= 39; ++n) {
    ASSERT_EQ(frames[size_t(n)].size(), 1u) << n;
    const DrawCall& d = frames[size_t(n)][0];
    EXPECT_EQ(d.what, "rect");
    EXPECT_EQ(d.depth, 100.0f);
    EXPECT_EQ(d.colour, kBlue | (n < 15 ? alphas[n - 10] : 255u)) << n;
    // The patterns are 640.0 and 448.0, so the rectangle covers the area from the origin to 640 by
    // 448.
    EXPECT_EQ(d.bits, (std::vector<uint32_t>{0, 0, 0x44200000u, 0x43E00000u}));
  }
  for (int n = 40; n <= 80; ++n) {
    // 24 pieces span 400 degrees, about 16.7 each, so the last ones overlap the first and the ring
    // has no gap.
    ASSERT_EQ(frames[size_t(n)].size(), 24u) << n;
    for (const DrawCall& d : frames[size_t(n)]) EXPECT_EQ(d.colour, kBlue | 255u);
  }
  // Corners worked out from the console float rules: radius 0 (frame 40, piece 0: 0 to 16
  // degrees), 36 (frame 41, piece 1: 16 to 33) and 360 (frame 50, piece 23: 383 to 400).
  EXPECT_EQ(frames[40][0].bits, (std::vector<uint32_t>{0x44A50000u, 0x43600000u, 0x44A02860u, 0x43F9D194u,
                                                       0x43A00000u, 0x43600000u, 0x43A00000u, 0x43600000u}));
  EXPECT_EQ(frames[41][1].bits, (std::vector<uint32_t>{0x44A02860u, 0x43F9D194u, 0x4490D575u, 0x444028E5u,
                                                       0x43B14D7Eu, 0x4369EC46u, 0x43AF1898u, 0x43739B64u}));
  EXPECT_EQ(frames[50][23].bits, (std::vector<uint32_t>{0x449B1028u, 0x4419AEC7u, 0x4487C16Cu, 0x4458B268u,
                                                        0x4422D86Eu, 0x43B654E1u, 0x4414F1A9u, 0x43E3B3A7u}));
  // Both draw tasks advance on the first 20 playing updates and are then destroyed.
  for (int n = 0; n < 81; ++n) EXPECT_EQ(advances[size_t(n)], n < 20 ? 2 : 0) << n;
  EXPECT_EQ(work(t)->drawTasks[0] | work(t)->drawTasks[1], 0u);
  for (GuestAddress d : draws) EXPECT_EQ(kwlnTaskGetState(qz_guest_ptr<KwlnTask>(d)), int(kKwlnTaskEnding));
}

TEST_F(SbnEfect2, TheMarkSlidesZoomsSwingsRestsAndFades) {
  struct Case {
    int32_t lastSlot;
    int32_t quiet;  // updates after the start before the first drawing
    // 4096 is natural size. The steps are even: 13516 down to 4096 in four steps of 2355, or in
    // two of 4710 when the slide has three drawings. The angles are whole numbers, so -42.5 is
    // expected as -43.
    std::vector<uint16_t> scales;
    std::vector<float> angles;
    float endX, endY;
  };
  const Case cases[] = {
      {0, 3, {13516, 11161, 8806, 6451, 4096}, {-50, -43, -35, -28, -20}, 264, 141},
      {1, 7, {13516, 8806, 4096}, {-50, -35, -20}, 227, 76},
      {2, 12, {13516, 8806, 4096}, {-50, -35, -20}, 264, 141},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastSlot);
    gSprites.clear();
    KwlnTask* m = h_sbnefect2CreateSMark2SprDrawTask(nullptr, c.lastSlot, 0x5E7000);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "H_sMark2SprDraw");
    int updates = 0;
    GuestAddress r = 0;
    for (; updates < 100 && r != kKwlnTaskEnd; ++updates) r = h_sbnefect2UpdateSMark2SprDrawTask(m);
    const size_t slide = c.scales.size();
    ASSERT_EQ(gSprites.size(), slide + 3 + 2 + 18);
    // One starting update, the quiet ones and one per drawing: 1 + 3 + 28 = 32 for slot 0. The
    // task therefore ends in the same update that draws its last sprite.
    EXPECT_EQ(updates, 1 + c.quiet + int(gSprites.size()));
    for (size_t i = 0; i < slide; ++i) {
      const CampD8Sprite& s = gSprites[i];
      EXPECT_EQ(s.scaleX, c.scales[i]);
      EXPECT_EQ(s.scaleY, c.scales[i]);
      // The pivot grows with the scale, in integer arithmetic: at 13516 it is 16 * 13516 / 4096 =
      // 52 and 96 * 13516 / 4096 = 316.
      EXPECT_EQ(s.pivotX, 16 * c.scales[i] / 4096);
      EXPECT_EQ(s.pivotY, 96 * c.scales[i] / 4096);
      EXPECT_EQ(s.angle, c.angles[i]);
      EXPECT_EQ(s.depth, 100.0f);
      EXPECT_EQ(s.fade, 0);
    }
    EXPECT_EQ(gSprites[slide - 1].x, c.endX);
    EXPECT_EQ(gSprites[slide - 1].y, c.endY);
    const float swing[] = {-10, 0, 10, 7, 4};
    for (size_t i = 0; i < 5 + 18; ++i) {
      const CampD8Sprite& s = gSprites[slide + i];
      // After the slide the scale is 0 and goes with the unscaled pivot (16, 96), the same pivot
      // that the slide reached at 4096.
      EXPECT_EQ(s.scaleX, 0);
      EXPECT_EQ((std::vector<int>{s.pivotX, s.pivotY}), (std::vector<int>{16, 96}));
      EXPECT_EQ(s.angle, i < 5 ? swing[i] : 0.0f) << i;
      // Five swing drawings and fifteen at rest have fade 0; the last three give 85, 170 and 255.
      EXPECT_EQ(s.fade, i < 5 + 15 ? 0 : int(i - 19) * 85) << i;
      EXPECT_EQ(s.x, c.endX);
    }
    kwlnTaskDestroy(m);
  }
}

}  // namespace
