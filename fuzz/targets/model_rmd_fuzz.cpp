// The model file reader: the input is a whole .RMD file, loaded synchronously from memory into a
// fresh model (stand-in engine readers give an empty clump, and animations and UV dictionaries
// that are blocks of their own; effect trees and after-image packs are stand-ins), set up, then
// every entry's animation of every slot started and stepped for three updates (slots, UV
// animation, effect and shared data) with the material animation of the draw;
// the model is copied, destroyed, the copy played again and destroyed. Every animation,
// material-animation list and UV dictionary the tables hold is live while the model lives, and
// nothing may stay allocated.
// The same file is then loaded on the asynchronous road, from memory and through a stand-in file
// service whose destroy frees the file's image, over a stand-in worker that answers each request
// at its first take or at its third, reads the request's chunk from its stream when it answers it
// (as the worker reads a request when its queue gets to it), and refuses the first requests of a
// load while its pool is "full": two loads are polled to their end (within a bound of polls) and
// played, two are destroyed while their requests are out. Every request the worker was given must
// be taken or dropped (the polls of later models take the dropped ones), and fails: a take of a
// record the worker never gave or of one already taken, a read of a request's stream over a freed
// image or outside the file's image, a load ready without the clump its file holds (the
// synchronous load found one), a memory stream over the image left open at the end, and a file
// request not destroyed exactly once.
// A fifth load runs out of engine streams while its file is parsed (after the file's own stream
// and one more, memory is back only after the first poll): every sub-stream the engine could not
// open is asked again or left, never queued without a stream, and the load still ends, with the
// clump its file holds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "../fuzz_target.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Graphics/Model/mdl_reader.h"
#include "Graphics/Model/mdl_setup.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_clump.h"
#include "sg/sg_stream.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {
void* tree_stand_in(const void*) { return arena_alloc(16, 0); }
void* tree_share(void*) { return arena_alloc(16, 0); }
void tree_free(void* t) { arena_free(t); }
void tree_nothing(void*) {}
int32_t no_helper(GuestAddress, uint16_t, SgMatrix*) { return 0; }
// An empty clump: its atomic list is an empty ring.
void* clump_read(void*) {
  auto* c = static_cast<uint8_t*>(arena_alloc(sizeof(SgpClump), 0));
  if (!c) return nullptr;
  std::memset(c, 0, sizeof(SgpClump));
  const GuestAddress head = qz_h2g(c) + offsetof(SgpClump, atomics);
  qz_guest_write32(head, head);
  qz_guest_write32(head + 4, head);
  return c;
}
int clump_free(SgpClump* c) {
  arena_free(c);
  return 1;
}
// Animations and UV dictionaries: blocks of the model's hint, so that the leak check counts them.
GuestAddress own_block(GuestAddress) { return qz_h2g(arena_alloc(16, kMdlHint)); }
int32_t free_block(GuestAddress a) {
  arena_free(qz_g2h(a));
  return 1;
}

// A word a table holds is 0, the placeholder mark or a block of the arena that is still live
// (plain builds have no fences, so a freed block is found by its header).
void check_held(GuestAddress a, const char* what) {
  if (!a || a == kMdlPlaceholderMark) return;
  if (a < kArenaBase || a >= arena().top || arena_header_word(qz_g2h(a), 1) != kLive) {
    std::fprintf(stderr, "model_rmd: a table holds a freed or foreign %s at 0x%X\n", what, a);
    abort();
  }
}
void check_tables(const MdlModel* m) {
  for (const MdlAnimSlotState& s : m->slots) {
    if (!s.table) continue;
    const MdlAnimTable* t = qz_guest_ptr<MdlAnimTable>(s.table);
    for (uint32_t i = 0; i < t->count; ++i) check_held(qz_guest_ptr<MdlAnimEntry>(t->entries + 80 * i)->animation, "animation");
  }
  if (m->mat_anim_table) {
    const MdlMatAnimTable* t = qz_guest_ptr<MdlMatAnimTable>(m->mat_anim_table);
    for (uint32_t i = 0; i < t->count; ++i) check_held(qz_guest_ptr<MdlMatAnimEntry>(t->entries + 8 * i)->list, "material list");
  }
  if (const GuestAddress u = reinterpret_cast<const MdlUvAnimSlot*>(m->uv_slot)->table) {
    const MdlUvAnimTable* t = qz_guest_ptr<MdlUvAnimTable>(u);
    check_held(t->dictionary, "UV dictionary");
    for (uint32_t i = 0; i < t->count; ++i) check_held(qz_guest_ptr<MdlUvAnimEntry>(t->entries + 8 * i)->dictionary, "UV dictionary");
  }
}

// The effect nodes of a model's lists (its own and its slots' resource sets'): each update poses
// every node of the active lists, and one effect chunk shares its node over up to 65,535 helper ids.
uint64_t effect_nodes(const MdlModel* m) {
  const auto length = [](GuestAddress list) {
    uint64_t n = 0;
    if (list)
      for (GuestAddress k = qz_guest_read32(list); k; k = qz_guest_ptr<MdlEffectNode>(k)->next) ++n;
    return n;
  };
  uint64_t n = length(m->effects);
  for (const MdlAnimSlotState& s : m->slots) {
    if (!s.resources) continue;
    const MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(s.resources);
    for (uint32_t i = 0; i < r->count; ++i) n += length(qz_guest_read32(r->lists + 4 * i));
  }
  return n;
}
// The updates of a play pose at most this many effect nodes in all (about 25 ms in a plain build).
constexpr uint64_t kPoseBudget = 1u << 18;

// The ids of an entry count of a slot (slot 0 also up to its material-animation count).
uint32_t ids_of(const MdlModel* m, int32_t slot) {
  uint32_t n = m->slots[slot].table ? qz_guest_ptr<MdlAnimTable>(m->slots[slot].table)->count : 0;
  if (slot == 0 && m->mat_anim_table) n = std::max<uint32_t>(n, qz_guest_ptr<MdlMatAnimTable>(m->mat_anim_table)->count);
  return n;
}

// Every id of every slot started (slot 0 also up to its material-animation count) and played for
// three updates, with the material animation the draw applies. A file whose ids times its effect
// nodes pass the budget has its ids played with a stride (every update costs the same poses).
void play_every_entry(GuestAddress model) {
  MdlModel* m = mdl_at(model);
  check_tables(m);
  uint64_t ids = 0;
  for (int32_t slot = 0; slot < 4; ++slot) ids += ids_of(m, slot);
  const uint64_t stride = 1 + ids * 3 * (effect_nodes(m) + 1) / kPoseBudget;
  for (int32_t slot = 0; slot < 4; ++slot) {
    const uint32_t n = ids_of(m, slot);
    for (uint64_t id = 0; id < n; id += stride) {
      mdlAnimSet(m, slot, static_cast<int32_t>(id), 0, 1);
      for (int frame = 0; frame < 3; ++frame) {
        // The update's animation steps (its model matrix needs a clump frame, which the stand-in
        // clump has not), then the material animation the draw applies.
        MdlAnimSlotState* previous = nullptr;
        if (m->slots[0].table || m->mat_anim_table) previous = func_00313490(&m->slots[0], nullptr);
        for (int i = 1; i < 4; ++i)
          if (m->slots[i].table) previous = func_00313490(&m->slots[i], previous);
        func_00314d30(reinterpret_cast<MdlUvAnimSlot*>(m->uv_slot));
        for (MdlAnimSlotState& s : m->slots)
          if (s.resources) mdlAnimResourceSetUpdate(s.resources, model);
        mdlTrackPlayerUpdate(&m->mat_anim_table, &m->slots[0]);
      }
    }
  }
  check_tables(m);
}

// The stand-in worker: a request is a record of its own, done after `takes` takes; while its pool
// is "full" (the first `full_for` requests) it refuses (0).
struct Job {
  int32_t kind;
  GuestAddress stream;
  int takes;
  bool taken;
};
struct Image {
  GuestAddress data;
  uint32_t size;  // with the fenced byte after the file
};
struct Worker {
  std::map<GuestAddress, Job> jobs;
  int takes = 1;
  int full_for = 0;
  std::vector<Image> images;  // the file images the loads read
  const uint8_t* file = nullptr;  // the file the stand-in file service reads
  uint32_t file_size = 0;
  int files_made = 0, files_destroyed = 0;
  bool clump_failed = false;  // a clump the worker could not make (the arena full)
};
Worker& worker() {
  static Worker w;
  return w;
}
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "model_rmd: %s\n", what);
  abort();
}
// The allocations of the arena that failed since its reset (the arena full, or the streams run out).
size_t failed_allocations() { return arena().hints.size() - arena().allocations; }

// The worker's read of a request: the object its stream starts at, from the file's image, which
// must still be there (plain builds do not fence freed blocks; their headers say it).
void read_request(const Job& j) {
  SgStream* s = qz_guest_ptr<SgStream>(j.stream);
  const uint32_t at = s->kind[0], size = s->kind[1];
  if (at >= size) return;  // nothing left to read
  const GuestAddress block = s->kind[2];
  const Image* image = nullptr;
  for (const Image& i : worker().images)
    if (block + at >= i.data && uint64_t(block) + size <= uint64_t(i.data) + i.size) image = &i;
  if (!image) fail("a request's stream reads outside the file's image");
  if (arena_header_word(qz_g2h(image->data), 1) != kLive) fail("the worker read a request's stream over a freed image");
  SgChunkHeaderInfo info{};
  if (!qzsg_SgStreamReadChunkHeaderInfo(s, &info)) return;
  uint8_t body[256];
  uint64_t left = 0;
  sg_stream_left(s, &left);
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>({left, info.length, sizeof body}));
  if (n) qzsg_SgStreamRead(s, body, n);
}

GuestAddress worker_request(int32_t kind, const char*, const char*, int32_t, void* stream, void*, int32_t, const char*,
                            void*, void*, const char*, int32_t) {
  if (!stream) fail("a request without a stream (the worker's readers read through it)");
  if (worker().full_for > 0) {
    --worker().full_for;
    return 0;
  }
  void* r = arena_alloc(8, 0);
  if (!r) return 0;  // a refused request, as from a full pool
  worker().jobs[qz_h2g(r)] = {kind, qz_h2g(stream), worker().takes, false};
  return qz_h2g(r);
}
GuestAddress worker_take(GuestAddress record, int32_t* done, uint32_t* stream) {
  *done = 1;
  if (stream) *stream = 0;
  if (!record) return 0;  // a refused request reads as done with nothing
  auto it = worker().jobs.find(record);
  if (it == worker().jobs.end()) fail("a take of a record the worker never gave");
  Job& j = it->second;
  if (j.taken) fail("a take of a record already taken");
  if (--j.takes > 0) {
    *done = 0;
    return 0;
  }
  j.taken = true;
  read_request(j);
  if (stream) *stream = j.stream;
  if (j.kind == kMdlRequestClump) {
    void* k = clump_read(nullptr);
    if (!k) worker().clump_failed = true;
    return k ? qz_h2g(k) : 0;
  }
  if (j.kind == kMdlRequestUvDict) return own_block(0);
  return 0;  // texture dictionaries: the engine's reader, none here
}
bool model_ready(GuestAddress m) { return mdl_at(m)->flags & kMdlFlagReady; }

// Models of an empty file, each made and destroyed: their polls take what destroyed models left.
void drain_dropped_requests() {
  for (int i = 0; i < 4; ++i) {
    const GuestAddress e = mdlCreateFromRmdMemory(kMdlTypeWeapon, 2, 0, 0, 0);
    if (!e) return;
    mdlDestroy(qz_g2h(e));
  }
}

// The input in a block of the arena, with the byte past it fenced.
uint8_t* input_block(const uint8_t* data, size_t size) {
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) abort();
  if (size) std::memcpy(input, data, size);
  FUZZ_POISON(input + size, 1);
  return input;
}
void free_input(uint8_t* input, size_t size) {
  FUZZ_UNPOISON(input + size, 1);
  arena_free(input);
}

// The stand-in file service: the file is loaded at once into a block of the arena, which the
// request's destroy frees.
HCdvdRequest* file_request(const char* path, int32_t) {
  auto* r = static_cast<HCdvdRequest*>(arena_alloc(sizeof(HCdvdRequest), 0));
  if (!r) abort();  // a fresh arena has room for one request
  std::memset(r, 0, sizeof *r);
  std::snprintf(r->name, sizeof r->name, "%s", path);
  uint8_t* image = input_block(worker().file, worker().file_size);
  r->data = qz_h2g(image);
  r->size = worker().file_size;
  r->state = kCdvdDone;
  worker().images.push_back({r->data, r->size + 1});
  ++worker().files_made;
  return r;
}
int32_t file_destroy(HCdvdRequest* r) {
  ++worker().files_destroyed;
  free_input(static_cast<uint8_t*>(qz_g2h(r->data)), r->size);
  arena_free(r);
  return 1;
}

// Memory streams still open over one of the file images.
bool a_stream_over_an_image_is_open() {
  static bool open;
  open = false;
  void (*check)(void*, void*) = [](void* p, void*) {
    const SgStream* s = static_cast<const SgStream*>(p);
    if (s->type != kSgStreamMemory) return;
    for (const Image& i : worker().images)
      if (s->kind[2] >= i.data && s->kind[2] < i.data + i.size) open = true;
  };
  const GuestAddress list = qz_guest_read32(kSgEngineGlobals + qz_guest_read32(kSgStreamOffsetWord));
  if (list) qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(list), fn(check, "vpp"), nullptr);
  return open;
}

// One asynchronous load over an engine base of its own (the arena reuses no block, and the
// synchronous pass's play fills much of it): from memory or through the file service, each
// request answered at its `takes`th take, the first `full_for` requests refused, polled to its
// end and played or destroyed after its first poll.
struct Load {
  bool through_file;
  int takes, full_for;
  bool destroy_early;
  int streams_left = -1;  // stream opens that succeed while the file is parsed (-1: as many as asked)
};

// The engine's streams run out: the stream list filled with held streams while it cannot grow,
// then `left` given back; `give_back` returns the memory.
constexpr uint32_t kStreamHint = 0x30404;  // the engine's allocations of stream records
std::vector<void*>& held_streams() {
  static std::vector<void*> held;
  return held;
}
void run_out_of_streams(int left) {
  // Mend: the image was made once a process, and every load opens the engine base afresh, so from
  // the second input on it named arena memory that was no longer carved; it is made in each load.
  const GuestAddress image = qz_h2g(arena_alloc(4, 0));
  if (!image) abort();
  std::memset(qz_g2h(image), 0, 4);
  const SgMemory m{image, 4};
  auto& held = held_streams();
  if (void* s = qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m)) held.push_back(s);  // the list grown once
  arena().fail_hint = kStreamHint;
  while (void* s = qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m)) held.push_back(s);
  for (int i = 0; i < left && !held.empty(); ++i) {
    qzsg_SgStreamClose(held.back(), nullptr);
    held.pop_back();
  }
}
void give_back_streams() {
  arena().fail_hint = 0;
  for (void* s : held_streams()) qzsg_SgStreamClose(s, nullptr);
  held_streams().clear();
}
void load_asynchronously(const uint8_t* data, size_t size, const Load& how, bool file_has_clump) {
  close_engine_base(true);
  open_engine_base(true);
  mdlClearListTails();
  worker() = Worker{};
  worker().takes = how.takes;
  worker().full_for = how.full_for;
  worker().file = data;
  worker().file_size = static_cast<uint32_t>(size);
  uint8_t* input = nullptr;
  GuestAddress m;
  if (how.streams_left >= 0) run_out_of_streams(how.streams_left);
  if (how.through_file) {
    m = mdlCreateFromPath(kMdlTypeWeapon, 1, "model/weapon/wp001.RMD", 0);
  } else {
    input = input_block(data, size);
    worker().images.push_back({qz_h2g(input), static_cast<uint32_t>(size) + 1});
    m = mdlCreateFromRmdMemory(kMdlTypeWeapon, 1, qz_h2g(input), static_cast<uint32_t>(size), 0);
  }
  if (!m) abort();  // a fresh arena has room for a model
  size_t refused_streams = 0;  // the streams' refusals while they ran out: no arena full
  if (how.streams_left >= 0) {
    mdlStreamRead(m);  // a poll still without memory
    give_back_streams();
    refused_streams = failed_allocations();
  }
  if (!how.destroy_early) {
    // Each request needs `takes` polls and each refusal one more; a load has a handful of rounds
    // (dictionaries, then the clump), so a load that has not ended by then never will.
    for (int poll = 0; poll < 16 * how.takes + 2 * how.full_for && !model_ready(m); ++poll) mdlStreamRead(m);
    if (!model_ready(m)) fail("an asynchronous load did not end");
    if (file_has_clump && !mdl_at(m)->clump && !worker().clump_failed &&
        failed_allocations() == refused_streams)
      fail("an asynchronous load is ready without the clump its file holds");
  } else {
    mdlDestroy(qz_g2h(m));
  }
  // Taken before the play, which fills the arena (it reuses no block).
  drain_dropped_requests();
  for (const auto& [record, job] : worker().jobs)
    if (!job.taken) fail("a request was never taken nor dropped");
  if (!how.destroy_early) {
    play_every_entry(m);
    mdlDestroy(qz_g2h(m));
  }
  if (a_stream_over_an_image_is_open()) fail("a memory stream over the file's image was left open");
  if (how.through_file && (worker().files_made != 1 || worker().files_destroyed != 1))
    fail("the file request was not destroyed exactly once");
  for (const auto& [record, job] : worker().jobs) arena_free(qz_g2h(record));
  worker() = Worker{};
  if (input) free_input(input, size);
  if (arena_live_with_hint(kMdlHint) != 0) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  QzpcEeFloatModeScope mode;
  mdlClearListTails();
  MdlCalls saved = mdl_calls();
  MdlCalls& c = mdl_calls();
  c.tree_create = tree_stand_in;
  c.tree_share = tree_share;
  c.tree_destroy = tree_free;
  c.tree_step = tree_nothing;
  c.helper_matrix = no_helper;
  c.clump_read = clump_read;
  c.clump_destroy = clump_free;
  c.clump_clone = [](GuestAddress) {
    void* k = clump_read(nullptr);
    return k ? qz_h2g(k) : 0;
  };
  c.texdict_read = [](void*) -> void* { return nullptr; };
  c.anim_read = own_block;
  c.anim_release = free_block;
  c.pi_texdict_read = [](GuestAddress) -> GuestAddress { return 0; };
  c.uv_dict_read = [](GuestAddress, GuestAddress s) { return own_block(s); };
  c.uv_dict_current = [](GuestAddress, GuestAddress d) { return d; };
  c.dict_destroy = free_block;
  c.tree_scale = [](void*, float) {};
  c.tree_pose = [](void*, const SgMatrix*) {};
  c.tree_restart = tree_nothing;
  // After-image packs of shared data are the owner's: released by owner, so left out of the count.
  c.pack_create = [](const void*, uint32_t, GuestAddress) { return arena_alloc(16, 0); };
  c.pack_release = [](void*) {};
  c.pack_refresh = [](void*) {};
  c.pack_hook = [](void*) {};
  c.texture_list_destroy = [](GuestAddress) {};
  c.update_objects = [](GuestAddress, GuestAddress) {};
  c.buckets_create = [](GuestAddress) -> GuestAddress { return 0; };
  c.pack_release_by_owner = [](GuestAddress) {};
  c.anim_set = mdlAnimSet;

  uint8_t* input = input_block(data, size);
  const GuestAddress m = mdlCreateFromRmdMemory(kMdlTypeWeapon, 1, qz_h2g(input), static_cast<uint32_t>(size),
                                                kMdlCreateSync);
  if (!m || !(mdl_at(m)->flags & kMdlFlagReady)) abort();  // a synchronous load is ready at once
  const bool has_clump = mdl_at(m)->clump != 0;
  play_every_entry(m);
  const GuestAddress copy = mdlClone(m);
  mdlDestroy(qz_g2h(m));
  if (copy) play_every_entry(copy);  // none when the arena is full
  mdlDestroy(qz_g2h(copy));
  free_input(input, size);
  if (arena_live_with_hint(kMdlHint) != 0) abort();
  c.async_request = worker_request;
  c.async_take = worker_take;
  c.cdvd_request = file_request;
  c.cdvd_loaded = [](HCdvdRequest* r) -> int32_t { return r->state == kCdvdDone; };
  c.cdvd_destroy = file_destroy;
  load_asynchronously(data, size, {false, 1, 0, false}, has_clump);
  load_asynchronously(data, size, {true, 3, 0, true}, has_clump);
  load_asynchronously(data, size, {true, 3, 2, false}, has_clump);
  load_asynchronously(data, size, {false, 2, 3, true}, has_clump);
  load_asynchronously(data, size, {false, 1, 0, false, 2}, has_clump);
  mdl_calls() = saved;
  close_engine_base(true);
  return 0;
}
