// Model loading, creation, copies and destruction over a recording file service (whose destroy
// frees the file's image), a fake worker that finishes a request after a chosen number of polls,
// reading the request's stream then as the worker does, or refuses requests while its pool is
// full, and stand-in engine readers.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Graphics/Model/mdl_mat_anim.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_reader.h"
#include "Graphics/Model/mdl_setup.h"
#include "Kernel/h_cdvd.h"
#include "chunk_builder.h"
#include "fresh_process.h"
#include "model_fixture.h"
#include "rmd_builder.h"
#include "sg/sg_stream.h"

namespace mdltest {
namespace {

struct World {
  std::vector<std::string> calls;
  std::map<std::string, std::vector<uint8_t>> files;  // what the disc holds
  std::map<int32_t, int> polls_by_kind;                 // polls a request of a kind needs
  std::map<std::pair<int32_t, int>, int> polls_by_request;  // by kind and ordinal, over the kind's
  struct Job {
    int32_t kind;
    int polls;
    int ordinal = 0;  // 1 for the first request of its kind, 2 for the next
    GuestAddress stream = 0;
    bool taken = false;
    GuestAddress result = 0;
  };
  std::map<GuestAddress, Job> jobs;
  std::map<int32_t, int> queued_by_kind;
  bool sync_loads = false;    // the file is loaded when requested
  bool refuse_clump = false;  // the worker's clump read gives none
  int full_for = 0;           // requests the worker refuses first (its pool full)
  int uv_reads = 0;           // synchronous UV dictionary reads
  GuestAddress cues = 0;      // a packed file's cue data, made at its first read
};
World& w() {
  static World s;
  return s;
}
// Whether the n bytes at a lie inside one block of the test arena that is still live (freed
// blocks are never handed out again, so a block freed before it is read shows here).
bool inside_live_block(GuestAddress a, uint32_t n) {
  for (GuestAddress h = sgtest::kArenaBase; h < sgtest::arena().top;) {
    const uint32_t* head = static_cast<const uint32_t*>(qz_g2h(h));
    const GuestAddress body = h + 16;
    if (a >= body && uint64_t(a) + n <= uint64_t(body) + head[0]) return head[1] == sgtest::kLive;
    h += (head[0] + 16 + 15) & ~15u;
  }
  return false;
}
// Memory streams of the engine still open.
int memory_streams_open() {
  static int n;
  n = 0;
  void (*count)(void*, void*) = [](void* s, void*) { n += static_cast<SgStream*>(s)->type == kSgStreamMemory; };
  const GuestAddress list = qz_guest_read32(kSgEngineGlobals + qz_guest_read32(kSgStreamOffsetWord));
  if (list) qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(list), sgtest::fn(count, "vpp"), nullptr);
  return n;
}
// The worker's read of a request's object from its stream: the chunk the stream starts at, read
// from the file's image, which must still be there.
void worker_reads(const World::Job& j) {
  if (!j.stream) return;
  SgStream* s = qz_guest_ptr<SgStream>(j.stream);
  const uint32_t at = s->kind[0], size = s->kind[1];
  if (at >= size) return;  // nothing left to read
  if (!inside_live_block(s->kind[2] + at, size - at)) {
    ADD_FAILURE() << "the worker read request " << j.ordinal << " of kind " << j.kind << " from freed memory";
    return;
  }
  SgChunkHeaderInfo info{};
  qzsg_SgStreamReadChunkHeaderInfo(s, &info);
}

GuestAddress arena_block(uint32_t n) {
  const GuestAddress a = qz_h2g(sgtest::arena_alloc(n, 0));
  std::memset(qz_g2h(a), 0, n);
  return a;
}
// A clump with no atomics (its atomic list is an empty ring).
GuestAddress empty_clump() {
  const GuestAddress c = arena_block(sizeof(SgpClump));
  const GuestAddress head = c + offsetof(SgpClump, atomics);
  qz_guest_write32(head, head);
  qz_guest_write32(head + 4, head);
  return c;
}

class Loading : public Models {
 protected:
  void SetUp() override {
    Models::SetUp();
    w() = World{};
    MdlCalls& c = mdl_calls();
    c.cdvd_request = [](const char* path, int32_t) -> HCdvdRequest* {
      w().calls.push_back(std::string("request ") + path);
      const GuestAddress r = arena_block(sizeof(HCdvdRequest));
      HCdvdRequest* q = qz_guest_ptr<HCdvdRequest>(r);
      std::snprintf(q->name, sizeof q->name, "%s", path);
      auto f = w().files.find(path);
      if (f == w().files.end()) {
        q->state = kCdvdFailed;
      } else {
        q->data = arena_block(uint32_t(f->second.size()) + 1);
        std::memcpy(qz_g2h(q->data), f->second.data(), f->second.size());
        q->size = uint32_t(f->second.size());
        q->state = kCdvdWait;
      }
      return q;
    };
    c.cdvd_read_sync = [](HCdvdRequest* r) {
      w().calls.push_back("read sync");
      if (r->state != kCdvdFailed) r->state = kCdvdDone;
    };
    // A file requested without the synchronous read arrives by the second poll.
    c.cdvd_loaded = [](HCdvdRequest* r) -> int32_t {
      if (r->state == kCdvdWait) {
        r->state = kCdvdDone;
        return 0;
      }
      return r->state == kCdvdDone;
    };
    // Like the file service, the destroy frees the file's image with the request.
    c.cdvd_destroy = [](HCdvdRequest* r) -> int32_t {
      w().calls.push_back("drop file");
      if (r->data) sgtest::arena_free(qz_g2h(r->data));
      sgtest::arena_free(r);
      return 1;
    };
    c.clump_read = [](void*) -> void* {
      w().calls.push_back("clump");
      return qz_g2h(empty_clump());
    };
    c.clump_clone = [](GuestAddress) {
      w().calls.push_back("clone");
      return empty_clump();
    };
    c.clump_destroy = [](SgpClump*) -> int {
      w().calls.push_back("destroy clump");
      return 1;
    };
    c.texdict_read = [](void*) -> void* { return nullptr; };
    c.texdict_destroy = [](void*) -> int32_t { return 1; };
    c.texture_list_destroy = [](GuestAddress) {};
    c.anim_read = [](GuestAddress) { return arena_block(16); };
    c.anim_release = [](GuestAddress) -> int32_t { return 1; };
    c.uv_dict_read = [](GuestAddress, GuestAddress) { return arena_block(16); };
    c.uv_dict_current = [](GuestAddress, GuestAddress d) { return d; };
    c.dict_destroy = [](GuestAddress) -> int32_t { return 1; };
    c.buckets_create = [](GuestAddress) { return arena_block(4); };
    c.buckets_free = [](GuestAddress) {};
    c.update_objects = [](GuestAddress, GuestAddress) {};
    c.pack_release_by_owner = [](GuestAddress) {};
    c.anim_set = [](void* m, int32_t slot, int32_t id, int32_t, int32_t) {
      w().calls.push_back("anim " + hex(qz_h2g(m)) + " " + std::to_string(slot) + " " + std::to_string(id));
    };
    c.async_request = [](int32_t kind, const char*, const char*, int32_t, void* stream, void*, int32_t, const char*,
                         void*, void*, const char*, int32_t) -> GuestAddress {
      if (w().full_for > 0) {
        --w().full_for;
        w().calls.push_back("refused " + std::to_string(kind));
        return 0;
      }
      // The worker's readers read through the stream: a request without one is a fault.
      if (!stream) ADD_FAILURE() << "a request of kind " << kind << " queued without a stream";
      w().calls.push_back("queue " + std::to_string(kind));
      const GuestAddress r = arena_block(4);
      const int ordinal = ++w().queued_by_kind[kind];
      int polls = w().polls_by_kind.count(kind) ? w().polls_by_kind[kind] : 1;
      if (auto it = w().polls_by_request.find({kind, ordinal}); it != w().polls_by_request.end()) polls = it->second;
      w().jobs[r] = {kind, polls, ordinal, stream ? qz_h2g(stream) : 0};
      return r;
    };
    // Like the worker, a record is gone once its result is taken: a take of a record the worker
    // never gave, or of one already taken, is a fault of the model's poll. The request's object is
    // read from its stream when it is done, and the stream handed back.
    c.async_take = [](GuestAddress r, int32_t* done, uint32_t* stream) -> GuestAddress {
      *stream = 0;
      *done = 0;
      auto it = w().jobs.find(r);
      if (it == w().jobs.end() || it->second.taken) {
        ADD_FAILURE() << "a take of " << (it == w().jobs.end() ? "a record the worker never gave" : "a taken record")
                      << " at " << hex(r);
        return 0;
      }
      World::Job& j = it->second;
      *done = --j.polls <= 0;
      if (!*done) return 0;
      j.taken = true;
      w().calls.push_back("done " + std::to_string(j.kind));
      worker_reads(j);
      *stream = j.stream;
      // Texture dictionaries come back empty-handed (0): the readers are the engine's. A UV
      // dictionary's first word is its request's ordinal.
      if (j.kind == kMdlRequestClump) j.result = w().refuse_clump ? 0 : empty_clump();
      if (j.kind == kMdlRequestUvDict) {
        j.result = arena_block(16);
        qz_guest_write32(j.result, uint32_t(j.ordinal));
      }
      return j.result;
    };
  }
  // Requests of destroyed models still out are taken by later polls: a few models of an empty
  // file take them, so that none is left for the next test.
  void TearDown() override {
    drain_orphans();
    Models::TearDown();
  }
  static void drain_orphans() {
    for (int i = 0; i < 16; ++i) mdlDestroy(qz_g2h(from_memory({})));
  }
  static bool ready(GuestAddress m) { return mdl_at(m)->flags & kMdlFlagReady; }
  // A model made from a copy of the file in guest memory, asynchronously unless `flags` says.
  static GuestAddress from_memory(const std::vector<uint8_t>& file, uint32_t flags = 0) {
    const GuestAddress image = arena_block(uint32_t(file.size()) + 1);
    if (!file.empty()) std::memcpy(qz_g2h(image), file.data(), file.size());  // an empty file has no data
    return mdlCreateFromRmdMemory(kMdlTypeWeapon, 9, image, uint32_t(file.size()), flags);
  }
  // Polls until ready, at most `bound` times; whether it became ready.
  static bool poll_until_ready(GuestAddress m, int bound = 16) {
    for (int i = 0; i < bound && !ready(m); ++i) mdlStreamRead(m);
    return ready(m);
  }
  // Requests the worker was given that nobody took.
  static int untaken() {
    int n = 0;
    for (const auto& [record, job] : w().jobs) n += !job.taken;
    return n;
  }
};

TEST_F(Loading, SynchronousLoadIsReadyInItsFirstPoll) {
  rmd::Builder b;
  b.clump().anim();
  w().files["model/weapon/wp014.RMD"] = b.build();
  const GuestAddress m = mdlCreateAndResolvePath(kMdlTypeWeapon, 20, kMdlCreateSync);
  EXPECT_TRUE(ready(m));
  EXPECT_NE(mdl_at(m)->clump, 0u);
  EXPECT_EQ(mdl_at(m)->load_stream, 0u);
  EXPECT_EQ(w().calls, (std::vector<std::string>{"request model/weapon/wp014.RMD", "read sync", "clump", "drop file",
                                                 "anim " + hex(m) + " 0 0"}));
  EXPECT_EQ(mdlStreamRead(m), 1);
  mdlDestroy(qz_g2h(m));
  EXPECT_EQ(mdl_list_head(kMdlTypeWeapon), 0u);
}

// With the program's own animation start a finished load starts id 0 looped on slot 0.
TEST_F(Loading, AFinishedLoadStartsTheFirstAnimationOnSlotZero) {
  mdl_calls().anim_set = mdlAnimSet;
  rmd::Builder b;
  b.clump().anim();
  w().files["model/weapon/wp014.RMD"] = b.build();
  const GuestAddress m = mdlCreateAndResolvePath(kMdlTypeWeapon, 20, kMdlCreateSync);
  ASSERT_TRUE(ready(m));
  EXPECT_EQ(mdl_at(m)->slots[0].anim_id, 0);
  EXPECT_EQ(mdl_at(m)->slots[0].flags & 1, 1);
  mdlDestroy(qz_g2h(m));
}

TEST_F(Loading, AsynchronousClumpWaitsForTheDictionaries) {
  rmd::Builder b;
  b.tex_dict().uv_dict().clump();
  w().files["model/weapon/wp001.RMD"] = b.build();
  w().polls_by_kind = {{kMdlRequestTexDict, 3}, {kMdlRequestUvDict, 1}, {kMdlRequestClump, 2}};
  const GuestAddress m = mdlCreateAndResolvePath(kMdlTypeWeapon, 1, 0);
  std::vector<int> ready_at;
  for (int poll = 0; poll < 8 && !ready(m); ++poll) {
    w().calls.push_back("poll");
    mdlStreamRead(m);
  }
  ASSERT_TRUE(ready(m));
  EXPECT_EQ(w().calls, (std::vector<std::string>{"request model/weapon/wp001.RMD", "poll", "queue 8", "queue 7", "done 7", "poll",
                                                 "poll", "done 8", "queue 2", "poll", "poll", "done 2", "drop file"}));
  EXPECT_NE(mdl_at(m)->clump, 0u);
  mdlDestroy(qz_g2h(m));
}

TEST_F(Loading, AsynchronousAliasesInLaterSlotsAliasOnlyTheSlotTable) {
  rmd::Builder b;
  b.clump().anim().effect(4, 4, 4).next_slot().anim().next_entry().alias(0).next_slot().next_slot();
  w().files["model/weapon/wp002.RMD"] = b.build();
  const GuestAddress m = mdlCreateAndResolvePath(kMdlTypeWeapon, 2, 0);
  for (int poll = 0; poll < 4 && !ready(m); ++poll) mdlStreamRead(m);
  ASSERT_TRUE(ready(m));
  const MdlAnimTable* t = qz_guest_ptr<MdlAnimTable>(mdl_at(m)->slots[1].table);
  const MdlAnimEntry* e = qz_guest_ptr<MdlAnimEntry>(t->entries);
  EXPECT_EQ(e[1].animation, e[0].animation);
  EXPECT_EQ(e[1].flags & 1, 1u);
  mdlDestroy(qz_g2h(m));
}

// A material-animation payload of channel 0 (transparency) over "skin": two keys over `duration`.
std::vector<uint8_t> transparency(float duration) {
  ChunkBuilder b;
  b.u32(2).f32(duration).u32(8).u32(4).u32(0);
  b.bytes({'s', 'k', 'i', 'n'});
  b.f32(0).f32(0.0f).f32(duration).f32(0.5f);
  return b.build();
}
bool live(GuestAddress a) { return a && sgtest::arena_header(qz_g2h(a))[1] == sgtest::kLive; }

// Deferred material-animation chunks are applied newest first: each read puts its node at the
// list's head, so the list holds the entry's nodes in file order.
TEST_F(Loading, DeferredMaterialAnimationChunksAreAppliedInReverseFileOrder) {
  rmd::Builder b;
  b.clump().placeholder().mat_anim(0, transparency(10.0f)).mat_anim(0, transparency(20.0f));
  w().files["model/weapon/wp006.RMD"] = b.build();
  const GuestAddress m = mdlCreateAndResolvePath(kMdlTypeWeapon, 6, 0);
  for (int poll = 0; poll < 4 && !ready(m); ++poll) mdlStreamRead(m);
  ASSERT_TRUE(ready(m));
  const MdlMatAnimTable* t = qz_guest_ptr<MdlMatAnimTable>(mdl_at(m)->mat_anim_table);
  const GuestAddress list = qz_guest_ptr<MdlMatAnimEntry>(t->entries)->list;
  std::vector<float> durations;
  for (GuestAddress n = qz_guest_read32(list); n; n = qz_guest_ptr<MdlMatAnimNode>(n)->next)
    durations.push_back(qz_guest_ptr<MdlMatAnimNode>(n)->tracks[0].duration);
  EXPECT_EQ(durations, (std::vector<float>{10.0f, 20.0f}));
  mdlDestroy(qz_g2h(m));
}

// Aliases resolved in entry order after the whole file: entry 1 takes entry 2's data, then entry 2
// takes entry 0's. What entry 2 gives up is still entry 1's (its animation, material-animation list
// and UV dictionary stay alive while the model lives) and each is released once with the model.
TEST_F(Loading, AnAliasKeepsAliveWhatAnEarlierAliasBorrowsFromIt) {
  release_into_arena();
  rmd::Builder b;
  b.clump().anim().uv_dict().mat_anim(0, transparency(10.0f));
  b.next_entry().placeholder().alias(2);
  b.next_entry().anim().uv_dict().mat_anim(0, transparency(20.0f)).alias(0);
  w().files["model/weapon/wp007.RMD"] = b.build();
  const GuestAddress m = mdlCreateAndResolvePath(kMdlTypeWeapon, 7, 0);
  for (int poll = 0; poll < 4 && !ready(m); ++poll) mdlStreamRead(m);
  ASSERT_TRUE(ready(m));
  const MdlModel* model = mdl_at(m);
  const MdlAnimEntry* e = qz_guest_ptr<MdlAnimEntry>(qz_guest_ptr<MdlAnimTable>(model->slots[0].table)->entries);
  const MdlMatAnimEntry* mat =
      qz_guest_ptr<MdlMatAnimEntry>(qz_guest_ptr<MdlMatAnimTable>(model->mat_anim_table)->entries);
  const MdlUvAnimEntry* uv = qz_guest_ptr<MdlUvAnimEntry>(
      qz_guest_ptr<MdlUvAnimTable>(reinterpret_cast<const MdlUvAnimSlot*>(model->uv_slot)->table)->entries);
  struct Held {
    const char* name;
    GuestAddress entry0, entry1, entry2;
  } held[] = {{"animation", e[0].animation, e[1].animation, e[2].animation},
              {"material-animation list", mat[0].list, mat[1].list, mat[2].list},
              {"UV dictionary", uv[0].dictionary, uv[1].dictionary, uv[2].dictionary}};
  for (const Held& h : held) {
    EXPECT_EQ(h.entry2, h.entry0) << h.name;
    EXPECT_NE(h.entry1, h.entry0) << h.name << ": entry 1 took entry 2's own before entry 2's alias";
    EXPECT_TRUE(live(h.entry1)) << h.name;
    EXPECT_TRUE(live(h.entry0)) << h.name;
  }
  // The material animation entry 1 plays reads its list.
  EXPECT_EQ(qz_guest_ptr<MdlMatAnimNode>(qz_guest_read32(mat[1].list))->tracks[0].duration, 20.0f);
  const uint32_t bad_before = sgtest::arena().bad_frees;
  mdlDestroy(qz_g2h(m));
  EXPECT_EQ(sgtest::arena().bad_frees, bad_before);
  for (const Held& h : held) {
    EXPECT_FALSE(live(h.entry0)) << h.name << " of entry 0 released";
    EXPECT_FALSE(live(h.entry1)) << h.name << " of entry 1 released";
  }
}

TEST_F(Loading, AMissingFileEndsReadyWithoutAClump) {
  testing::internal::CaptureStderr();
  const GuestAddress m = mdlCreateAndResolvePath(kMdlTypeEnemy, 0x1A, 0);
  const GuestAddress twin = mdlCreateAndResolvePath(kMdlTypeEnemy, 0x1A, 0);
  EXPECT_TRUE(ready(m));
  EXPECT_EQ(mdl_at(m)->clump, 0u);
  EXPECT_EQ(mdlStreamRead(twin), 1);  // the copy-pending twin does not wait for ever
  EXPECT_EQ(mdl_at(twin)->clump, 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qzmdl: model model/pack/em01A.pac did not load\n");
  mdlDestroy(qz_g2h(twin));
  mdlDestroy(qz_g2h(m));
}

// A packed file's cue data goes to the cue set-up, which notes it ("cue data") and is ready at
// once; the cue bank slots a packed enemy takes are put back as they were when the case ends,
// whichever way it ends.
class PackedCueData {
 public:
  PackedCueData() {
    MdlCalls& c = mdl_calls();
    c.load_bank = [](int32_t, GuestAddress, uint32_t, GuestAddress, uint32_t, GuestAddress, uint32_t) -> int32_t {
      w().calls.push_back("cue data");
      return 1;
    };
    c.bank_ready = [](int32_t) -> int32_t { return 1; };
    std::memcpy(slots_, qz_g2h(kMdlBankSlotTable), sizeof slots_);
    stamp_ = qz_guest_read32(kMdlBankStampCounter);
  }
  ~PackedCueData() {
    std::memcpy(qz_g2h(kMdlBankSlotTable), slots_, sizeof slots_);
    qz_guest_write32(kMdlBankStampCounter, stamp_);
  }

 private:
  uint8_t slots_[24];
  uint32_t stamp_ = 0;
};

// A packed file whose archive gives no model file (member 0 missing, or empty): the model ends
// ready without a clump, as the file service's cue data still goes to the cue set-up, and one
// line says why, once for the load, synchronous or not.
TEST_F(Loading, APackWithoutItsModelFileEndsReadyWithoutAClumpAndSaysSo) {
  struct Case {
    const char* name;
    bool member;  // member 0 is there, empty
    uint32_t flags;
  } cases[] = {
      {"no member 0", false, 0},
      {"no member 0, synchronous", false, kMdlCreateSync},
      {"an empty member 0", true, 0},
  };
  MdlCalls& c = mdl_calls();
  static bool member;
  c.cdvd_member = [](HCdvdRequest* r, int32_t i, uint32_t* size) -> void* {
    if (i == 0) {
      *size = 0;
      return member ? qz_g2h(r->data) : nullptr;
    }
    if (!w().cues) w().cues = arena_block(3 * 256);
    *size = 3 * 256;
    return qz_g2h(w().cues);
  };
  const PackedCueData cue_data;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    w() = World{};
    member = k.member;
    rmd::Builder b;
    b.clump();
    w().files["model/pack/em01A.pac"] = b.build();
    const int streams = memory_streams_open();
    testing::internal::CaptureStderr();
    const GuestAddress m = mdlCreateAndResolvePath(kMdlTypeEnemy, 0x1A, k.flags);
    const bool done = poll_until_ready(m);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done);
    EXPECT_EQ(mdl_at(m)->clump, 0u);
    EXPECT_EQ(err, "qzmdl: model model/pack/em01A.pac holds no model file (its member 0); the model has no clump\n");
    EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "cue data"), 1);
    EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "drop file"), 1);
    mdlDestroy(qz_g2h(m));
    EXPECT_EQ(untaken(), 0);
    EXPECT_EQ(memory_streams_open(), streams) << "a stream left open";
  }
}

TEST_F(Loading, TwinsAreCopiesAndOutliveTheirSource) {
  rmd::Builder b;
  b.clump().anim().effect(4, 5, 4).helpers({rmd::Helper{}});
  w().files["model/weapon/wp003.RMD"] = b.build();
  const GuestAddress first = mdlCreateAndResolvePath(kMdlTypeWeapon, 3, 0);
  const GuestAddress second = mdlCreateAndResolvePath(kMdlTypeWeapon, 3, 0);
  EXPECT_TRUE(mdl_at(second)->flags & kMdlFlagCopyPending);
  EXPECT_EQ(mdlStreamRead(second), 0);  // the first is not ready yet
  for (int i = 0; i < 4 && !ready(first); ++i) mdlStreamRead(first);
  ASSERT_TRUE(ready(first));
  w().calls.clear();
  EXPECT_EQ(mdlStreamRead(second), 1);  // the first poll after the twin is ready
  EXPECT_EQ(w().calls, (std::vector<std::string>{"clone", "anim " + hex(second) + " 0 0"}));
  const MdlModel* a = mdl_at(first);
  const MdlModel* c = mdl_at(second);
  EXPECT_NE(c->clump, a->clump);
  EXPECT_EQ(c->slots[0].table, a->slots[0].table);
  EXPECT_EQ(qz_guest_ptr<MdlAnimTable>(a->slots[0].table)->refs, 2);
  EXPECT_EQ(c->helpers, a->helpers);
  EXPECT_NE(c->slots[0].resources, a->slots[0].resources);
  const MdlAnimResourceSet* rc = qz_guest_ptr<MdlAnimResourceSet>(c->slots[0].resources);
  const MdlAnimResourceSet* ra = qz_guest_ptr<MdlAnimResourceSet>(a->slots[0].resources);
  EXPECT_NE(qz_guest_read32(rc->lists), qz_guest_read32(ra->lists));
  int files = 0;
  for (const auto& s : w().calls) files += s.rfind("request", 0) == 0;
  EXPECT_EQ(files, 0);
  // The source goes; the copy keeps its references.
  mdlDestroy(qz_g2h(first));
  EXPECT_EQ(qz_guest_ptr<MdlAnimTable>(c->slots[0].table)->refs, 1);
  EXPECT_EQ(qz_guest_ptr<MdlHelperTable>(c->helpers)->refs, 1);
  EXPECT_EQ(mdlSearch(kMdlTypeWeapon, 3, kMdlFlagReady), second);
  // Destroying a model destroys its attachments.
  const GuestAddress child = mdlClone(second);
  EXPECT_TRUE(ready(child));
  mdl_at(second)->attach[0] = {1, {}, child, -1};
  w().calls.clear();
  mdlDestroy(qz_g2h(second));
  EXPECT_EQ(w().calls, (std::vector<std::string>{"destroy clump", "destroy clump"}));
  EXPECT_EQ(mdl_list_head(kMdlTypeWeapon), 0u);
}

TEST_F(Loading, DestroyingALoadingModelDrainsItsRequests) {
  rmd::Builder b;
  b.tex_dict().clump();
  w().files["model/weapon/wp004.RMD"] = b.build();
  w().polls_by_kind = {{kMdlRequestTexDict, 3}};
  const GuestAddress m = mdlCreateAndResolvePath(kMdlTypeWeapon, 4, 0);
  mdlStreamRead(m);  // parsed: the dictionary request is out
  EXPECT_FALSE(ready(m));
  w().calls.clear();
  mdlDestroy(qz_g2h(m));
  // The stream's sub-streams closed; the file is kept while the worker may still read it.
  EXPECT_EQ(w().calls, (std::vector<std::string>{}));
  // The outstanding dictionary request is taken by later polls and its result released, and then
  // the file dropped.
  rmd::Builder other;
  other.clump();
  w().files["model/weapon/wp005.RMD"] = other.build();
  const GuestAddress n = mdlCreateAndResolvePath(kMdlTypeWeapon, 5, 0);
  for (int i = 0; i < 3 && !ready(n); ++i) mdlStreamRead(n);
  const auto done = std::find(w().calls.begin(), w().calls.end(), "done 8");
  ASSERT_NE(done, w().calls.end());
  EXPECT_EQ(std::find(w().calls.begin(), done, "drop file"), done) << "the file was dropped before its last request";
  EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "drop file"), 2) << "each model's file dropped once";
  mdlDestroy(qz_g2h(n));
}

// A model whose slot 0 has an animation table but whose clump has no skeleton: the load ends
// ready without handing the objects' update a null hierarchy (the update read through it and
// crashed: the field's enemy symbols are such models).
TEST_F(Loading, ATableWithoutASkeletonLoadsWithoutUpdatingObjectsOfNoHierarchy) {
  mdl_calls().update_objects = [](GuestAddress, GuestAddress h) { w().calls.push_back("update objects " + hex(h)); };
  mdl_calls().anim_set = mdlAnimSet;
  rmd::Builder b;
  b.clump().placeholder();
  w().files["model/weapon/wp014.RMD"] = b.build();
  const GuestAddress m = mdlCreateAndResolvePath(kMdlTypeWeapon, 20, kMdlCreateSync);
  ASSERT_TRUE(ready(m));
  for (const std::string& call : w().calls) EXPECT_EQ(call.rfind("update objects", 0), std::string::npos) << call;
  EXPECT_EQ(mdl_at(m)->slots[0].hierarchy, 0u);
  mdlDestroy(qz_g2h(m));
}

// A model with UV animation whose load ends while the engine's memory is full (its clump's read
// took the last of it): the set-up cannot make the table's material list and the model goes on
// without UV animation (an id binds nothing); once memory is back, the next set-up of the table
// (a copy's) makes the list.
TEST_F(Loading, AModelWhoseSetUpMeetsAFullEngineHeapGoesOnWithoutUvAnimation) {
  mdl_calls().clump_read = [](void*) -> void* {
    const GuestAddress c = empty_clump();
    sgtest::arena().fail_after = 0;  // every later allocation fails
    return qz_g2h(c);
  };
  mdl_calls().buckets_create = [](GuestAddress) -> GuestAddress { return 0; };  // the engine's, out of memory too
  rmd::Builder b;
  b.uv_dict().clump();
  const GuestAddress m = from_memory(b.build(), kMdlCreateSync);
  sgtest::arena().fail_after = -1;
  ASSERT_TRUE(ready(m));
  ASSERT_NE(mdl_at(m)->clump, 0u);
  MdlUvAnimSlot* slot = reinterpret_cast<MdlUvAnimSlot*>(mdl_at(m)->uv_slot);
  ASSERT_NE(slot->table, 0u);
  const MdlUvAnimTable* t = qz_guest_ptr<MdlUvAnimTable>(slot->table);
  EXPECT_EQ(t->materials, 0u) << "a material list the engine could not make";
  EXPECT_EQ(mdlUvAnimSet(mdl_at(m)->clump, slot, 0, 0, 1), 0);
  EXPECT_EQ(slot->anim_id, 0);
  const GuestAddress copy = mdlClone(m);
  ASSERT_NE(copy, 0u);
  EXPECT_NE(t->materials, 0u) << "the copy's set-up with memory back made the list";
  mdlDestroy(qz_g2h(copy));
  mdlDestroy(qz_g2h(m));
}


uint32_t block_size(GuestAddress a) { return sgtest::arena_header(qz_g2h(a))[0]; }

// Files whose count chunks leave the load's word arrays (the per-entry UV requests, the alias
// maps) made with one count and walked or written with another: each array holds at least as many
// words as its poll walks (slot 0's count for the UV requests, each slot's own count for its alias
// map), and the poll takes only records the worker gave.
TEST_F(Loading, AnAsynchronousLoadsWordArraysHoldEveryEntryItsCountsReach) {
  struct Case {
    const char* name;
    rmd::Builder file;
  };
  std::vector<Case> cases(4);
  cases[0].name = "clump, next slot, count 1, UV dictionary";
  cases[0].file.clump().next_slot().count(1).uv_dict();
  cases[1].name = "count 1, clump, UV, count 2, next entry, UV";
  cases[1].file.count(1).clump().uv_dict().count(2).next_entry().uv_dict();
  cases[2].name = "clump, count 1, next slot, animation, alias 0";
  cases[2].file.clump().count(1).next_slot().anim().alias(0);
  cases[3].name = "count 1, clump, animation, alias 0, count 2, next entry, alias 0";
  cases[3].file.count(1).clump().anim().alias(0).count(2).next_entry().alias(0);
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    w() = World{};
    w().polls_by_kind = {{kMdlRequestClump, 3}};  // the load is still waiting after its parse
    const GuestAddress m = from_memory(k.file.build());
    ASSERT_FALSE(ready(m));
    const MdlLoadStream* l = qz_guest_ptr<MdlLoadStream>(mdl_at(m)->load_stream);
    if (l->uv_requests) {
      EXPECT_GE(block_size(l->uv_requests), 4u * l->counts[0]) << "UV request array";
    }
    for (int s = 0; s < 4; ++s) {
      if (l->alias_maps[s]) {
        EXPECT_GE(block_size(l->alias_maps[s]), 2u * l->counts[s]) << "alias map of slot " << s;
      }
    }
    EXPECT_TRUE(poll_until_ready(m));
    mdlDestroy(qz_g2h(m));
    EXPECT_EQ(untaken(), 0);
  }
}

// Deferred material-animation chunks wait only while a clump is still coming; without one they
// are applied as the synchronous road applies them (matching no material) and the load ends.
TEST_F(Loading, DeferredMaterialAnimationEndsWhenNoClumpIsComing) {
  struct Case {
    const char* name;
    bool clump_chunk, refused;
  } cases[] = {{"no clump chunk", false, false}, {"a clump the engine refuses", true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    w() = World{};
    w().refuse_clump = k.refused;
    rmd::Builder b;
    if (k.clump_chunk) b.clump();
    b.placeholder().mat_anim(0, transparency(10.0f));
    const GuestAddress m = from_memory(b.build());
    ASSERT_TRUE(poll_until_ready(m));
    EXPECT_EQ(mdl_at(m)->clump, 0u);
    ASSERT_NE(mdl_at(m)->mat_anim_table, 0u);
    const GuestAddress list =
        qz_guest_ptr<MdlMatAnimEntry>(qz_guest_ptr<MdlMatAnimTable>(mdl_at(m)->mat_anim_table)->entries)->list;
    ASSERT_NE(list, 0u);
    EXPECT_NE(qz_guest_read32(list), 0u) << "the chunk was read into the entry's list";
    mdlDestroy(qz_g2h(m));
    EXPECT_EQ(untaken(), 0);
  }
}

// A second UV dictionary for an entry (of the same slot or of a later one, since the UV table is
// the model's), or one made while a larger count was in force: every request the worker was given
// is taken, the entry keeps the later dictionary and the earlier one is released.
TEST_F(Loading, EveryUvDictionaryRequestIsTakenAndTheLaterOneKept) {
  struct Case {
    const char* name;
    rmd::Builder file;
    uint32_t entry;  // the entry that keeps a dictionary, or past the table for none
  };
  std::vector<Case> cases(3);
  cases[0].name = "two for entry 0";
  cases[0].file.clump().uv_dict().uv_dict();
  cases[0].entry = 0;
  cases[1].name = "entry 0 of slot 0 and of slot 1";
  cases[1].file.clump().uv_dict().next_slot().uv_dict();
  cases[1].entry = 0;
  cases[2].name = "entry 3 under count 4, then count 1";
  cases[2].file.count(4).clump().next_entry(3).uv_dict().count(1);
  cases[2].entry = 99;
  for (const int polls : {1, 3}) {  // done at the first take, and at a later one
    for (Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + ", done at take " + std::to_string(polls));
      w() = World{};
      w().polls_by_kind = {{kMdlRequestUvDict, polls}};
      release_into_arena();
      const GuestAddress m = from_memory(k.file.build());
      ASSERT_TRUE(poll_until_ready(m));
      EXPECT_EQ(untaken(), 0) << "a request was never taken";
      const MdlUvAnimTable* t =
          qz_guest_ptr<MdlUvAnimTable>(reinterpret_cast<const MdlUvAnimSlot*>(mdl_at(m)->uv_slot)->table);
      const int requests = w().queued_by_kind[kMdlRequestUvDict];
      for (const auto& [record, job] : w().jobs) {
        if (job.kind != kMdlRequestUvDict) continue;
        const bool kept = t && k.entry < t->count && job.ordinal == requests;
        EXPECT_EQ(live(job.result), kept) << "dictionary of request " << job.ordinal;
        if (kept) {
          EXPECT_EQ(qz_guest_ptr<MdlUvAnimEntry>(t->entries + 8 * k.entry)->dictionary, job.result);
        }
      }
      mdlDestroy(qz_g2h(m));
    }
  }
}

// Two model-wide UV dictionaries: both roads keep the later one, the model-wide dictionary and the
// schema's current one.
TEST_F(Loading, BothRoadsKeepTheLaterModelWideUvDictionary) {
  mdl_calls().uv_dict_read = [](GuestAddress, GuestAddress) {
    const GuestAddress d = arena_block(16);
    qz_guest_write32(d, uint32_t(++w().uv_reads));
    return d;
  };
  static GuestAddress current;
  mdl_calls().uv_dict_current = [](GuestAddress, GuestAddress d) { return current = d; };
  for (const uint32_t flags : {0u, uint32_t(kMdlCreateSync)}) {
    SCOPED_TRACE(flags ? "synchronous" : "asynchronous");
    w() = World{};
    current = 0;
    rmd::Builder b;
    b.uv_dict().uv_dict().clump();
    const GuestAddress m = from_memory(b.build(), flags);
    ASSERT_TRUE(poll_until_ready(m));
    const MdlUvAnimTable* t =
        qz_guest_ptr<MdlUvAnimTable>(reinterpret_cast<const MdlUvAnimSlot*>(mdl_at(m)->uv_slot)->table);
    ASSERT_NE(t->dictionary, 0u);
    EXPECT_EQ(qz_guest_read32(t->dictionary), 2u) << "the second chunk's dictionary";
    EXPECT_EQ(current, t->dictionary);
    EXPECT_EQ(untaken(), 0);
    mdlDestroy(qz_g2h(m));
  }
}

// Two texture dictionaries on the asynchronous road: the later chunk's request is the load's, the
// earlier one is taken and released, and the clump waits for the later one.
TEST_F(Loading, TheLaterTextureDictionaryRequestIsTheLoads) {
  w().polls_by_kind = {{kMdlRequestTexDict, 2}};
  rmd::Builder b;
  b.tex_dict().tex_dict().clump();
  const GuestAddress m = from_memory(b.build());
  const MdlLoadStream* l = qz_guest_ptr<MdlLoadStream>(mdl_at(m)->load_stream);
  GuestAddress later = 0;
  for (const auto& [record, job] : w().jobs)
    if (job.kind == kMdlRequestTexDict && job.ordinal == 2) later = record;
  EXPECT_EQ(l->tex_request, later);
  ASSERT_TRUE(poll_until_ready(m));
  EXPECT_EQ(untaken(), 0);
  const auto at = [](const std::string& call) {
    return std::find(w().calls.begin(), w().calls.end(), call) - w().calls.begin();
  };
  EXPECT_LT(at("done 8"), at("queue 2"));
  mdlDestroy(qz_g2h(m));
}

// A model destroyed while its UV requests are out: each is dropped, and the later polls of another
// model take it.
TEST_F(Loading, DestroyingALoadingModelDropsEveryUvRequest) {
  w().polls_by_kind = {{kMdlRequestUvDict, 3}, {kMdlRequestClump, 3}};
  rmd::Builder b;
  b.count(4).clump().next_entry(3).uv_dict().count(1);
  const GuestAddress m = from_memory(b.build());
  ASSERT_FALSE(ready(m));
  mdlDestroy(qz_g2h(m));
  drain_orphans();
  EXPECT_EQ(untaken(), 0);
}

// More requests out than a short list of them would hold, at the destroy: each is still taken.
TEST_F(Loading, DestroyingAModelWithManyRequestsOutDropsEveryOne) {
  w().polls_by_kind = {{kMdlRequestUvDict, 3}, {kMdlRequestClump, 3}};
  rmd::Builder b;
  b.count(200).clump();
  for (int i = 0; i < 150; ++i) b.uv_dict().next_entry();
  const GuestAddress m = from_memory(b.build());
  ASSERT_FALSE(ready(m));
  EXPECT_EQ(w().queued_by_kind[kMdlRequestUvDict], 150);
  mdlDestroy(qz_g2h(m));
  drain_orphans();
  EXPECT_EQ(untaken(), 0);
}

// Requests still out when their model goes, or when its load ends (an earlier chunk's request the
// later one replaced): the worker reads each from the file's image when it gets to it, so the file
// is kept until the last of them is taken, and then dropped once.
TEST_F(Loading, TheFileOfARequestStillOutIsKeptUntilTheWorkerHasReadIt) {
  struct Case {
    const char* name;
    rmd::Builder file;
    std::map<int32_t, int> polls;
    bool destroyed_loading;  // else polled until ready, then destroyed
  };
  std::vector<Case> cases(5);
  cases[0].name = "a clump request";
  cases[0].file.clump();
  cases[0].polls = {{kMdlRequestClump, 3}};
  cases[1].name = "a model-wide UV dictionary with no clump before it";
  cases[1].file.uv_dict();
  cases[1].polls = {{kMdlRequestUvDict, 3}};
  cases[2].name = "a texture dictionary";
  cases[2].file.tex_dict().clump();
  cases[2].polls = {{kMdlRequestTexDict, 3}};
  cases[3].name = "a UV dictionary of an entry";
  cases[3].file.clump().uv_dict();
  cases[3].polls = {{kMdlRequestUvDict, 3}, {kMdlRequestClump, 3}};
  cases[4].name = "an earlier texture dictionary still out when the load ends";
  cases[4].file.tex_dict().tex_dict().clump();
  for (int destroyed = 0; destroyed < 4; ++destroyed) cases[destroyed].destroyed_loading = true;
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    w() = World{};
    w().polls_by_kind = k.polls;
    w().polls_by_request = {{{kMdlRequestTexDict, 1}, 10}};  // the replaced one is slow
    w().files["model/test.RMD"] = k.file.build();
    const int streams = memory_streams_open();
    const GuestAddress m = mdlCreateFromPath(kMdlTypeWeapon, 10, "model/test.RMD", 0);
    mdlStreamRead(m);  // parsed: the requests are out
    if (!k.destroyed_loading) {
      EXPECT_TRUE(poll_until_ready(m));
    }
    EXPECT_EQ(ready(m), !k.destroyed_loading);
    EXPECT_GT(untaken(), 0) << "a request is still out";
    mdlDestroy(qz_g2h(m));
    drain_orphans();
    EXPECT_EQ(untaken(), 0);
    // From the end: the last request done and the file's drop.
    const auto last_done = std::find_if(w().calls.rbegin(), w().calls.rend(),
                                        [](const std::string& call) { return call.rfind("done ", 0) == 0; });
    const auto drop = std::find(w().calls.rbegin(), w().calls.rend(), "drop file");
    ASSERT_NE(drop, w().calls.rend());
    EXPECT_LT(drop, last_done) << "the file was dropped before the worker read its last request";
    EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "drop file"), 1);
    EXPECT_EQ(memory_streams_open(), streams) << "a request's stream left open";
  }
}

// A full pool refuses a request for a while: the clump is asked for again at later polls, and the
// load is not ready until it has come.
TEST_F(Loading, ARefusedClumpRequestIsAskedAgainAndTheLoadWaitsForIt) {
  for (const int refusals : {1, 3}) {
    SCOPED_TRACE(std::to_string(refusals) + " refusals");
    w() = World{};
    w().full_for = refusals;
    const int streams = memory_streams_open();
    rmd::Builder b;
    b.clump();
    const GuestAddress m = from_memory(b.build());
    EXPECT_FALSE(ready(m));
    EXPECT_TRUE(poll_until_ready(m));
    EXPECT_NE(mdl_at(m)->clump, 0u) << "ready without its clump";
    EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "refused 2"), refusals);
    EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "queue 2"), 1);
    mdlDestroy(qz_g2h(m));
    EXPECT_EQ(untaken(), 0);
    EXPECT_EQ(memory_streams_open(), streams) << "the clump's stream left open";
  }
}

// The same for the dictionaries: a refused texture, model-wide UV or entry's UV dictionary request
// is asked again at later polls (the clump waits for the first two), and the model ends with the
// dictionary; a refused request that a later chunk replaces, or that its model's destroy finds
// waiting, has its stream closed.
TEST_F(Loading, ARefusedDictionaryRequestIsAskedAgainAndEndsInTheModel) {
  enum Where { kTextures, kModelWide, kEntry };
  struct Case {
    const char* name;
    rmd::Builder file;
    Where where;
    int refusals;
    uint32_t entry = 0;
    bool destroyed_loading = false;
  };
  std::vector<Case> cases(7);
  cases[0] = {"a texture dictionary", {}, kTextures, 1};
  cases[0].file.tex_dict().clump();
  cases[1] = {"a texture dictionary refused again at the next poll", {}, kTextures, 2};
  cases[1].file.tex_dict().clump();
  cases[2] = {"a model-wide UV dictionary", {}, kModelWide, 1};
  cases[2].file.uv_dict().clump();
  cases[3] = {"a UV dictionary of an entry", {}, kEntry, 1};
  cases[3].file.clump().uv_dict();
  cases[4] = {"a UV dictionary of entry 40 under a count of 64", {}, kEntry, 1, 40};
  cases[4].file.count(64).clump().next_entry(40).uv_dict();
  cases[5] = {"a refused texture dictionary a later one replaces", {}, kTextures, 1};
  cases[5].file.tex_dict().tex_dict().clump();
  cases[6] = {"a UV dictionary of an entry still refused when the model goes", {}, kEntry, 2, 0, true};
  cases[6].file.clump().uv_dict();
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    w() = World{};
    w().full_for = k.refusals;
    w().polls_by_kind = {{kMdlRequestClump, 2}};
    const int32_t kind = k.where == kTextures ? kMdlRequestTexDict : kMdlRequestUvDict;
    const int streams = memory_streams_open();
    const GuestAddress m = from_memory(k.file.build());
    EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "refused " + std::to_string(kind)), k.refusals);
    if (k.destroyed_loading) {
      mdlDestroy(qz_g2h(m));
      drain_orphans();  // the clump's request was out
      EXPECT_EQ(memory_streams_open(), streams) << "a waiting request's stream left open";
      EXPECT_EQ(untaken(), 0);
      continue;
    }
    ASSERT_TRUE(poll_until_ready(m));
    EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "done " + std::to_string(kind)), 1)
        << "the dictionary was asked for again and taken";
    const auto at = [](const std::string& call) {
      return std::find(w().calls.begin(), w().calls.end(), call) - w().calls.begin();
    };
    if (k.where != kEntry) {
      EXPECT_LT(at("done " + std::to_string(kind)), at("queue 2")) << "the clump waits for the dictionary";
    }
    if (k.where != kTextures) {
      const MdlUvAnimTable* t =
          qz_guest_ptr<MdlUvAnimTable>(reinterpret_cast<const MdlUvAnimSlot*>(mdl_at(m)->uv_slot)->table);
      ASSERT_NE(t, nullptr);
      const GuestAddress d =
          k.where == kModelWide ? t->dictionary : qz_guest_ptr<MdlUvAnimEntry>(t->entries + 8 * k.entry)->dictionary;
      EXPECT_NE(d, 0u) << "the model ends without the dictionary";
    }
    mdlDestroy(qz_g2h(m));
    EXPECT_EQ(untaken(), 0);
    EXPECT_EQ(memory_streams_open(), streams) << "a request's stream left open";
  }
}

// The engine's memory streams run out: the stream list is filled with held streams while it cannot
// grow, then `left` of them are given back, so that that many more opens succeed and the next
// fails; `restore` gives memory back.
class StreamsRunOut {
 public:
  static constexpr uint32_t kStreamHint = 0x30404;  // the engine's allocations of stream records
  explicit StreamsRunOut(int left) {
    const GuestAddress image = arena_block(4);
    const SgMemory m{image, 4};
    // One open while the list may grow (it gives back a block once all its entries are free).
    held_.push_back(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m));
    sgtest::arena().fail_hint = kStreamHint;
    while (void* s = qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m)) held_.push_back(s);
    for (int i = 0; i < left && !held_.empty(); ++i) give_back_one();
  }
  ~StreamsRunOut() { restore(); }
  void restore() {
    sgtest::arena().fail_hint = 0;
    while (!held_.empty()) give_back_one();
  }

 private:
  void give_back_one() {
    qzsg_SgStreamClose(held_.back(), nullptr);
    held_.pop_back();
  }
  std::vector<void*> held_;
};

// A dictionary's sub-stream the engine cannot open (out of memory) takes the road of a refused
// request: no request goes to the worker without a stream, later polls open it and ask again while
// the load waits, and the model ends with the dictionary once memory is back; a model destroyed
// while it waits leaves nothing behind.
TEST_F(Loading, ADictionaryWhoseStreamCannotBeOpenedIsAskedAgainOnceMemoryIsBack) {
  enum Where { kTextures, kModelWide, kEntry };
  struct Case {
    const char* name;
    rmd::Builder file;
    Where where;
    int opens;  // stream opens that still succeed: the file's own and a clump's before the dictionary
    int polls_without_memory;
    bool destroyed_waiting = false;
  };
  std::vector<Case> cases(5);
  cases[0] = {"a texture dictionary after the clump", {}, kTextures, 2, 1};
  cases[0].file.clump().tex_dict();
  cases[1] = {"a model-wide UV dictionary", {}, kModelWide, 1, 2};
  cases[1].file.uv_dict();
  cases[2] = {"a UV dictionary of an entry", {}, kEntry, 2, 1};
  cases[2].file.clump().uv_dict();
  cases[3] = {"a UV dictionary of an entry, memory back at once", {}, kEntry, 2, 0};
  cases[3].file.clump().uv_dict();
  cases[4] = {"a UV dictionary of an entry whose model goes while it waits", {}, kEntry, 2, 1, true};
  cases[4].file.clump().uv_dict();
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    w() = World{};
    const int32_t kind = k.where == kTextures ? kMdlRequestTexDict : kMdlRequestUvDict;
    const int streams = memory_streams_open();
    GuestAddress m = 0;
    {
      StreamsRunOut out(k.opens);
      m = from_memory(k.file.build());
      ASSERT_NE(m, 0u);
      EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "queue " + std::to_string(kind)), 0);
      for (int i = 0; i < k.polls_without_memory; ++i) {
        mdlStreamRead(m);
        EXPECT_FALSE(ready(m)) << "ready without the dictionary";
      }
      if (k.destroyed_waiting) {
        mdlDestroy(qz_g2h(m));
        out.restore();
        drain_orphans();  // the clump's request was out
        EXPECT_EQ(memory_streams_open(), streams) << "a stream left open";
        EXPECT_EQ(untaken(), 0);
        EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "queue " + std::to_string(kind)), 0)
            << "the destroyed model's dictionary was asked for";
        continue;
      }
    }
    ASSERT_TRUE(poll_until_ready(m));
    EXPECT_EQ(std::count(w().calls.begin(), w().calls.end(), "done " + std::to_string(kind)), 1)
        << "the dictionary was asked for once memory was back and taken";
    if (k.where == kTextures) {
      const auto at = [](const std::string& call) {
        return std::find(w().calls.begin(), w().calls.end(), call) - w().calls.begin();
      };
      EXPECT_LT(at("done 8"), at("queue 2")) << "the clump waits for the dictionary";
    } else {
      const MdlUvAnimTable* t =
          qz_guest_ptr<MdlUvAnimTable>(reinterpret_cast<const MdlUvAnimSlot*>(mdl_at(m)->uv_slot)->table);
      ASSERT_NE(t, nullptr);
      const GuestAddress d = k.where == kModelWide ? t->dictionary : qz_guest_ptr<MdlUvAnimEntry>(t->entries)->dictionary;
      EXPECT_NE(d, 0u) << "the model ends without the dictionary";
    }
    mdlDestroy(qz_g2h(m));
    EXPECT_EQ(untaken(), 0);
    EXPECT_EQ(memory_streams_open(), streams) << "a request's stream left open";
  }
}

// A material-animation chunk whose sub-stream the engine cannot open (out of memory) is left with
// its line, never kept for the poll to read through a stream that is not there: the load ends
// with its clump and leaves no stream open. In a process of its own, since such a read faults.
TEST_F(Loading, AMaterialAnimationChunkWhoseStreamCannotBeOpenedIsLeft) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        const int streams = memory_streams_open();
        rmd::Builder b;
        b.clump().placeholder().mat_anim(0, transparency(10.0f));
        GuestAddress m = 0;
        {
          StreamsRunOut out(2);  // the file's own stream and the clump's open
          m = from_memory(b.build());
        }
        CHILD_CHECK(poll_until_ready(m));
        CHILD_CHECK(mdl_at(m)->clump != 0);
        mdlDestroy(qz_g2h(m));
        CHILD_CHECK(memory_streams_open() == streams);
        exit(0);
      },
      testing::ExitedWithCode(0),
      "^qzmdl: model file chunk 0xF0F00080 skipped: no memory for the material animation's stream\n$");
}

// A clump's sub-stream the engine cannot open (out of memory): the load waits with a clump coming
// (a UV dictionary after it is still the entry's, an effect chunk still the slot's), later polls
// open the sub-stream and ask for the clump once the textures are there, and the model ends with
// its clump once memory is back; a model destroyed while its clump waits leaves nothing behind.
TEST_F(Loading, AClumpWhoseStreamCannotBeOpenedWaitsUntilMemoryIsBack) {
  struct Case {
    const char* name;
    rmd::Builder file;
    int opens;  // stream opens that still succeed: the file's own and a dictionary's before the clump
    int polls_without_memory;
    bool destroyed_waiting = false;
  };
  std::vector<Case> cases(5);
  cases[0] = {"a clump", {}, 1, 2};
  cases[0].file.clump();
  cases[1] = {"a clump, memory back at once", {}, 1, 0};
  cases[1].file.clump();
  cases[2] = {"a clump after a texture dictionary", {}, 2, 1};
  cases[2].file.tex_dict().clump();
  cases[3] = {"a clump, then an entry's UV dictionary and effect data", {}, 1, 1};
  cases[3].file.clump().uv_dict().effect(4, 4, 4);
  cases[4] = {"a clump whose model goes while it waits", {}, 1, 1, true};
  cases[4].file.clump();
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    w() = World{};
    w().polls_by_kind = {{kMdlRequestTexDict, 3}};  // still out while memory is
    const int streams = memory_streams_open();
    const auto count = [](const std::string& call) { return std::count(w().calls.begin(), w().calls.end(), call); };
    GuestAddress m = 0;
    {
      StreamsRunOut out(k.opens);
      m = from_memory(k.file.build());
      ASSERT_NE(m, 0u);
      for (int i = 0; i < k.polls_without_memory; ++i) {
        mdlStreamRead(m);
        EXPECT_FALSE(ready(m)) << "ready without the clump";
      }
      EXPECT_EQ(count("queue 2"), 0) << "a clump asked for without its stream";
      if (k.destroyed_waiting) {
        mdlDestroy(qz_g2h(m));
        out.restore();
        drain_orphans();
        EXPECT_EQ(memory_streams_open(), streams) << "a stream left open";
        EXPECT_EQ(count("queue 2"), 0) << "the destroyed model's clump was asked for";
        continue;
      }
    }
    ASSERT_TRUE(poll_until_ready(m));
    EXPECT_NE(mdl_at(m)->clump, 0u) << "ready without its clump";
    EXPECT_EQ(count("queue 2"), 1);
    const auto at = [](const std::string& call) {
      return std::find(w().calls.begin(), w().calls.end(), call) - w().calls.begin();
    };
    if (count("done 8")) {
      EXPECT_LT(at("done 8"), at("queue 2")) << "the clump waits for the dictionary";
    }
    if (const GuestAddress u = reinterpret_cast<const MdlUvAnimSlot*>(mdl_at(m)->uv_slot)->table) {
      const MdlUvAnimTable* t = qz_guest_ptr<MdlUvAnimTable>(u);
      EXPECT_EQ(t->dictionary, 0u) << "the UV dictionary after the clump taken as the model's";
      EXPECT_NE(qz_guest_ptr<MdlUvAnimEntry>(t->entries)->dictionary, 0u) << "the entry ends without its UV dictionary";
      EXPECT_EQ(mdl_at(m)->effects, 0u) << "the effect data after the clump taken as the model's";
      EXPECT_NE(mdl_at(m)->slots[0].resources, 0u);
    }
    mdlDestroy(qz_g2h(m));
    EXPECT_EQ(untaken(), 0);
    EXPECT_EQ(memory_streams_open(), streams) << "a request's stream left open";
  }
}

// The engine's streams run out before a model's own chunk stream is open: the load waits without
// parsing, takes its file once (a packed file's cue data handed over once), and reads it once
// memory is back, ending with its clump; a model destroyed while it waits leaves no stream open
// and its file dropped.
TEST_F(Loading, AModelWhoseFileStreamCannotBeOpenedWaitsUntilMemoryIsBack) {
  enum From { kMemory, kPath, kPack };
  struct Case {
    const char* name;
    From from;
    uint32_t flags;
    int polls_without_memory;
    bool destroyed_waiting;
  };
  const Case cases[] = {
      {"made from memory", kMemory, 0, 2, false},
      {"made from memory, memory back at once", kMemory, 0, 0, false},
      {"made from memory, synchronous", kMemory, kMdlCreateSync, 1, false},
      {"from a file", kPath, 0, 2, false},
      {"from a file, synchronous", kPath, kMdlCreateSync, 1, false},
      {"from a file, destroyed while it waits", kPath, 0, 2, true},
      {"made from memory, destroyed while it waits", kMemory, 0, 1, true},
      {"from a packed file", kPack, 0, 2, false},
  };
  // A packed file's members: the model file (the whole file here), then cue data of three empty
  // members, each behind its 256-byte header.
  MdlCalls& c = mdl_calls();
  c.cdvd_member = [](HCdvdRequest* r, int32_t i, uint32_t* size) -> void* {
    if (!w().cues) w().cues = arena_block(3 * 256);
    *size = i == 0 ? r->size : 3 * 256;
    return qz_g2h(i == 0 ? r->data : w().cues);
  };
  const PackedCueData cue_data;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    w() = World{};
    const char* path = k.from == kPack ? "model/pack/em01A.pac" : "model/weapon/wp009.RMD";
    rmd::Builder b;
    b.clump();  // a file of one clump chunk
    w().files[path] = b.build();
    const int streams = memory_streams_open();
    const auto count = [](const std::string& call) { return std::count(w().calls.begin(), w().calls.end(), call); };
    const auto clump_reads = [&] { return count("clump") + count("queue 2"); };
    GuestAddress m = 0;
    {
      StreamsRunOut out(0);
      m = k.from == kPath   ? mdlCreateFromPath(kMdlTypeWeapon, 9, path, k.flags)
          : k.from == kPack ? mdlCreateAndResolvePath(kMdlTypeEnemy, 0x1A, k.flags)
                            : from_memory(b.build(), k.flags);
      ASSERT_NE(m, 0u);
      EXPECT_FALSE(ready(m)) << "ready without its file read";
      for (int i = 0; i < k.polls_without_memory; ++i) {
        mdlStreamRead(m);
        EXPECT_FALSE(ready(m)) << "ready without its file read";
      }
      EXPECT_EQ(clump_reads(), 0) << "a clump read without the file's stream";
      if (k.destroyed_waiting) {
        mdlDestroy(qz_g2h(m));
        out.restore();
        EXPECT_EQ(memory_streams_open(), streams) << "a stream left open";
        EXPECT_EQ(count("drop file"), k.from == kMemory ? 0 : 1);
        EXPECT_EQ(clump_reads(), 0) << "the destroyed model's clump was read";
        continue;
      }
    }
    ASSERT_TRUE(poll_until_ready(m));
    EXPECT_NE(mdl_at(m)->clump, 0u) << "ready without its clump";
    EXPECT_EQ(clump_reads(), 1);
    if (k.from != kMemory) {
      EXPECT_EQ(count(std::string("request ") + path), 1);
      EXPECT_EQ(count("drop file"), 1);
    }
    EXPECT_EQ(count("cue data"), k.from == kPack ? 1 : 0) << "the packed file's cue data handed over again";
    mdlDestroy(qz_g2h(m));
    EXPECT_EQ(untaken(), 0);
    EXPECT_EQ(memory_streams_open(), streams) << "a stream left open";
  }
}

// A load that waits for its chunk stream says so once, however many polls it waits. In a process
// of its own, since the line is said once a process.
TEST_F(Loading, AModelWaitingForItsFileStreamSaysSoOnce) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        rmd::Builder b;
        b.clump();
        GuestAddress m = 0;
        {
          StreamsRunOut out(0);
          m = from_memory(b.build());
          mdlStreamRead(m);
          mdlStreamRead(m);
        }
        CHILD_CHECK(poll_until_ready(m));
        CHILD_CHECK(mdl_at(m)->clump != 0);
        mdlDestroy(qz_g2h(m));
        exit(0);
      },
      testing::ExitedWithCode(0), "^qzmdl: no memory for the model file's stream; the model waits for it\n$");
}

// A file request whose image an owner made models from (an archive, a model packet's file), given
// up while a model's load, or a request a destroyed model left with the worker, still reads it: it
// is dropped once, when the last of them is done, and never under a read; with no reader at once.
TEST_F(Loading, AFileGivenUpWhileAModelReadsItsImageIsDroppedOnceTheReadsAreDone) {
  struct Case {
    const char* name;
    bool model;             // a model made from the file's image
    bool destroyed_loading; // the model goes before its requests are done
  } cases[] = {{"no model reads it", false, false},
               {"a model still loading from it", true, false},
               {"a model destroyed while its requests are out", true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    w() = World{};
    w().polls_by_kind = {{kMdlRequestClump, 3}, {kMdlRequestUvDict, 3}};
    rmd::Builder b;
    b.clump().uv_dict();
    w().files["lmap/archive.bin"] = b.build();
    HCdvdRequest* file = mdl_calls().cdvd_request("lmap/archive.bin", 1);
    file->state = kCdvdDone;
    const GuestAddress m = k.model ? mdlCreateFromRmdMemory(kMdlTypeWeapon, 9, file->data, file->size, 0) : 0;
    if (m) {
      ASSERT_FALSE(ready(m));
    }
    mdlReleaseFileOnceUnread(file);
    const auto drops = [] { return std::count(w().calls.begin(), w().calls.end(), "drop file"); };
    if (!k.model) {
      EXPECT_EQ(drops(), 1) << "a file nothing reads is dropped at once";
      continue;
    }
    EXPECT_EQ(drops(), 0) << "dropped under a model still reading it";
    if (k.destroyed_loading) {
      mdlDestroy(qz_g2h(m));
      EXPECT_EQ(drops(), 0) << "dropped while the destroyed model's requests are out";
      drain_orphans();
    } else {
      ASSERT_TRUE(poll_until_ready(m));
      mdlDestroy(qz_g2h(m));
    }
    EXPECT_EQ(untaken(), 0);
    EXPECT_EQ(drops(), 1) << "the file was not dropped once the reads were done";
  }
}

}  // namespace
}  // namespace mdltest
