// The model file reader: the input is a whole .RMD file, loaded synchronously from memory into a
// fresh model (stand-in engine readers give an empty clump, and animations and UV dictionaries
// that are blocks of their own; effect trees and after-image packs are stand-ins), set up, then
// every entry's animation of every slot started and stepped for three updates (slots, UV
// animation, effect and shared data) with the material animation of the draw;
// the model is copied, destroyed, the copy played again and destroyed. Every animation,
// material-animation list and UV dictionary the tables hold is live while the model lives, and
// nothing may stay allocated.
// The same file is then loaded on the asynchronous road, over a stand-in worker that answers each
// request at its first take and, in a second load, at its third: each load is polled to its end
// (within a bound of polls) and played, and a third load is destroyed while its requests are out.
// Every request the worker was given must be taken or dropped (the polls of later models take the
// dropped ones), and a take of a record the worker never gave, or of one already taken, fails.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "../fuzz_target.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Graphics/Model/mdl_reader.h"
#include "Graphics/Model/mdl_setup.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_clump.h"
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

// Every id of every slot started (slot 0 also up to its material-animation and UV counts) and
// played for three updates, with the material animation the draw applies.
void play_every_entry(GuestAddress model) {
  MdlModel* m = mdl_at(model);
  check_tables(m);
  for (int32_t slot = 0; slot < 4; ++slot) {
    uint32_t n = m->slots[slot].table ? qz_guest_ptr<MdlAnimTable>(m->slots[slot].table)->count : 0;
    if (slot == 0 && m->mat_anim_table) n = std::max<uint32_t>(n, qz_guest_ptr<MdlMatAnimTable>(m->mat_anim_table)->count);
    for (uint32_t id = 0; id < n; ++id) {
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

// The stand-in worker: a request is a record of its own, done after `takes` takes.
struct Job {
  int32_t kind;
  GuestAddress stream;
  int takes;
  bool taken;
};
struct Worker {
  std::map<GuestAddress, Job> jobs;
  int takes = 1;
};
Worker& worker() {
  static Worker w;
  return w;
}
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "model_rmd: %s\n", what);
  abort();
}
GuestAddress worker_request(int32_t kind, const char*, const char*, int32_t, void* stream, void*, int32_t, const char*,
                            void*, void*, const char*, int32_t) {
  void* r = arena_alloc(8, 0);
  if (!r) return 0;  // a refused request, as from a full pool
  worker().jobs[qz_h2g(r)] = {kind, stream ? qz_h2g(stream) : 0, worker().takes, false};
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
  if (stream) *stream = j.stream;
  if (j.kind == kMdlRequestClump) {
    void* k = clump_read(nullptr);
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
  if (arena_live_with_hint(kMdlHint) != 0) abort();
}

// One asynchronous load over an engine base of its own (the arena reuses no block, and the
// synchronous pass's play fills much of it).
void load_asynchronously(const uint8_t* data, size_t size, int takes, bool destroy_early) {
  close_engine_base(true);
  open_engine_base(true);
  mdlClearListTails();
  uint8_t* input = input_block(data, size);
  worker() = Worker{};
  worker().takes = takes;
  const GuestAddress m = mdlCreateFromRmdMemory(kMdlTypeWeapon, 1, qz_h2g(input), static_cast<uint32_t>(size), 0);
  if (!m) abort();  // a fresh arena has room for a model
  if (!destroy_early) {
    // Each request needs `takes` polls; a load has a handful of rounds (dictionaries, then the
    // clump), so a load that has not ended by then never will.
    for (int poll = 0; poll < 16 * takes && !model_ready(m); ++poll) mdlStreamRead(m);
    if (!model_ready(m)) fail("an asynchronous load did not end");
  } else {
    mdlDestroy(qz_g2h(m));
  }
  // Taken before the play, which fills the arena (it reuses no block).
  drain_dropped_requests();
  for (const auto& [record, job] : worker().jobs)
    if (!job.taken) fail("a request was never taken nor dropped");
  if (!destroy_early) {
    play_every_entry(m);
    mdlDestroy(qz_g2h(m));
  }
  for (const auto& [record, job] : worker().jobs) arena_free(qz_g2h(record));
  worker() = Worker{};
  free_input(input, size);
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
  play_every_entry(m);
  const GuestAddress copy = mdlClone(m);
  mdlDestroy(qz_g2h(m));
  if (copy) play_every_entry(copy);  // none when the arena is full
  mdlDestroy(qz_g2h(copy));
  free_input(input, size);
  c.async_request = worker_request;
  c.async_take = worker_take;
  load_asynchronously(data, size, 1, false);
  load_asynchronously(data, size, 3, false);
  load_asynchronously(data, size, 3, true);
  mdl_calls() = saved;
  close_engine_base(true);
  return 0;
}
