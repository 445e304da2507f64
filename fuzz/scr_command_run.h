// What the script command targets share: the program's own script commands, bound in the
// command table's rows a target names, run with script-given arguments. Byte 0 of an input chooses
// the procedure to start (bit 7: the script's user data is a left-over action of a battle), the
// rest is a .bf image placed in guest memory with the bytes after it fenced; the script runs frame
// by frame until it ends or 32 frames pass. Each input starts from the same lists and gives back
// every engine block it took.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "command_rows.h"
#include "fuzz_target.h"
#include "script_standins.h"
#include "Calendar/w_name_entry.h"
#include "platform/guestlib/heap.h"
#include "Graphics/Model/mdl.h"
#include "Battle/btl_action.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_sfdply.h"
#include "Main/dat.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "Text/itfMesMng.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace scr_command_fuzz {

// The game heap above the guest library's heap, whose blocks the engine memory functions hand out
// (the hero's bag among them): inside it, the game heap's set-up fenced and overwrote the
// library's chunks (script_standins.h lays the places out).
using script_standins::kArena;
using script_standins::kArenaSize;
constexpr int kFrames = 32;
constexpr int32_t kCommandEntries = command_rows::kEntries;

// The command table: each of the units' entries holds a guest function address of its own, as
// the executable's data does, and the binding tables bind the program's bodies there; every other
// entry is empty, and every argument count (executable data) is 0.
using script_standins::kCommandFns;
template <class Rows>
void bind_commands(const Rows& rows) {
  for (int32_t id = 0; id < kCommandEntries; ++id) {
    const GuestAddress e = kScrCommandTable + static_cast<GuestAddress>(id) * sizeof(ScrCommandEntry);
    bool kept = false;
    for (GuestAddress want : rows) kept = kept || want == e;
    qz_guest_write32(e, kept ? kCommandFns + 8u * static_cast<uint32_t>(id) : 0);
    qz_guest_write32(e + 4, 0);
  }
  qz_guest_write32(kScrCommandCount, kCommandEntries);
  qzpc_apply_patches();
}

// The engine blocks an input holds. The commands' tasks keep their work in engine memory, and no
// task pass runs here to end them (the next input empties the kernel's task lists): what an input
// still holds when it ends is given back then, so that every input starts from the same guest
// library heap, which otherwise grew with every input that started a task.
// A failed allocation grows the engine's byte total all the same, as the console's does: what
// the failures added is counted, so that the check at the end of an input allows for it.
inline std::set<GuestAddress> held;
inline uint32_t failed_bytes = 0;
template <class Call>
void* counted(Call call) {
  const uint32_t before = qz_guest_read32(kSgByteTotal);
  void* p = call();
  if (!p) failed_bytes += qz_guest_read32(kSgByteTotal) - before;
  return p;
}
inline void* held_malloc(uint32_t size, uint32_t hint) {
  void* p = counted([&] { return H_ChkMem_SgMalloc(size, hint); });
  if (p) held.insert(qz_h2g(p));
  return p;
}
inline void held_free(void* p) {
  if (p) held.erase(qz_h2g(p));
  H_ChkMem_SgFree(p);
}
inline void* held_realloc(void* p, uint32_t size, uint32_t hint) {
  void* q = counted([&] { return H_ChkMem_SgRealloc(p, size, hint); });
  if (q) {
    if (p) held.erase(qz_h2g(p));
    held.insert(qz_h2g(q));
  }
  return q;
}
inline void* held_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  void* p = counted([&] { return H_ChkMem_SgCalloc(count, size, hint); });
  if (p) held.insert(qz_h2g(p));
  return p;
}
// The engine memory functions of the start-up, through the record above.
inline void install_held_functions() {
  static const GuestAddress fns[4] = {
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&held_malloc), "pii"),
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&held_free), "vp"),
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&held_realloc), "ppii"),
      qz_fn_h2g_sig(reinterpret_cast<const void*>(&held_calloc), "piii"),
  };
  qz_guest_write32(kSgMallocWord, fns[0]);
  qz_guest_write32(kSgFreeWord, fns[1]);
  qz_guest_write32(kSgReallocWord, fns[2]);
  qz_guest_write32(kSgCallocWord, fns[3]);
}
inline void release_held() {
  for (GuestAddress b : held) H_ChkMem_SgFree(qz_g2h(b));
  held.clear();
}

// The lists the units keep from one input to the next still link the blocks an input gave back
// (release_held): each input starts with them empty, as a fresh start-up has them.
inline void reset_unit_lists() {
  mdlClearListTails();  // the models, newest of each type
  HCdvdRequest* head = qz_guest_ptr<HCdvdRequest>(kCdvdListHead);  // the file requests
  head->prev = head->next = 0;
  head->caller_buffer = head->data = 0;
  head->size = 0;
  head->handle = 0;
  for (int i = 0; i < kCdvdCacheEntries; ++i)
    qz_guest_ptr<HCdvdCacheEntry>(kCdvdCache + static_cast<GuestAddress>(i) * sizeof(HCdvdCacheEntry))->in_use = 0;
  sSfdPlayTask = 0;  // the movie task
  sSfdFrameImage = 0;
}

// A left-over action of the last battle, which a script's user data may still name while no battle
// runs (bit 7 of byte 0 gives it the script; the other bits name the procedure): no command may
// read it as the acting action or write into it. It lies beside the command handles, where
// nothing else is stored.
constexpr GuestAddress kStaleAction = script_standins::kCommandFns + 0x8000;
constexpr uint32_t kStaleActionBytes = sizeof(BtlAction);
constexpr uint8_t kStaleActionBit = 0x80;
inline void plant_stale_action() {
  auto* a = static_cast<uint8_t*>(qz_g2h(kStaleAction));
  for (uint32_t i = 0; i < kStaleActionBytes; ++i) a[i] = static_cast<uint8_t>(0x40 + i % 61);
  // An action of a unit in battle, as the last battle left it.
  qz_guest_ptr<BtlAction>(kStaleAction)->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
}
inline bool stale_action_kept() {
  std::vector<uint8_t> want(kStaleActionBytes);
  for (uint32_t i = 0; i < kStaleActionBytes; ++i) want[i] = static_cast<uint8_t>(0x40 + i % 61);
  const uint16_t flags = kBtlActBHasUnit | kBtlActBInBattle;
  std::memcpy(want.data() + offsetof(BtlAction, flagsB), &flags, 2);
  return std::memcmp(qz_g2h(kStaleAction), want.data(), kStaleActionBytes) == 0;
}

// The executable's data, where the commands keep their words (task words of the screens and
// clocks they open, counters, lists), below the guest library's heap: put back as the set-up left
// it before each input, since what an input left there names the blocks it gave back. The heap's
// own allocator state stays as it is, as its blocks do. The units' host-side task words go too.
constexpr GuestAddress kDataStart = 0x100000;
constexpr GuestAddress kHeapStateEnd = kHeapGuardSaved + 4;
inline std::vector<uint8_t> data_image;
inline void keep_data() {
  const auto* p = static_cast<const uint8_t*>(qz_g2h(kDataStart));
  data_image.assign(p, p + (kHeapStartupBase - kDataStart));
}
inline void restore_data() {
  const uint32_t heap_break = qz_guest_read32(kHeapBreakWord);
  std::vector<uint8_t> heap_state(kHeapStateEnd - kHeapStateBase);
  std::memcpy(heap_state.data(), qz_g2h(kHeapStateBase), heap_state.size());
  std::memcpy(qz_g2h(kDataStart), data_image.data(), data_image.size());
  qz_guest_write32(kHeapBreakWord, heap_break);
  std::memcpy(qz_g2h(kHeapStateBase), heap_state.data(), heap_state.size());
  sTimeLimitTask = 0;  // the name entry's keyboard task and its sprite set
  sTimeLimitMaestro = 0;
}

template <class Rows>
bool set_up(const Rows& rows) {
  script_standins::set_up();
  if (!fuzz::guest_library()) abort();  // the game library's heap and files, which commands use
  scrUseCallees(&script_standins::with_messages());
  qzpc_set_stop_hook_for_test(script_standins::stop_input);
  bind_commands(rows);
  keep_data();
  return true;
}


// One input through the commands of `rows` (the first input sets the guest up).
template <class Rows>
int run(const Rows& rows, const uint8_t* data, size_t size) {
  static const bool ready = set_up(rows);
  (void)ready;
  if (size < 1 || size - 1 > script_standins::kMaxImage) return 0;
  restore_data();
  std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel's words, its task lists among them
  reset_unit_lists();
  const uint32_t engine_bytes = qz_guest_read32(kSgByteTotal);
  failed_bytes = 0;
  H_Malloc_Init(qz_g2h(kArena), kArenaSize);
  install_held_functions();  // engine memory from the guest library's heap, as the start-up sets it
  datAllocHeroEquipmentBag();  // the hero's stock, which the start-up allocates (zero-filled)
  std::memset(qz_g2h(kMesLiveHandles), 0, 0x20 + kMesHandleCount * sizeof(MesHandleEntry));
  itfMesMngSetup();
  const bool stale = data[0] & kStaleActionBit;
  if (stale) plant_stale_action();
  script_standins::run_input(data, size, kFrames, stale ? kStaleAction : 0,
                             static_cast<uint8_t>(~kStaleActionBit));
  if (stale && !stale_action_kept()) abort();
  release_held();
  // Every engine block the input made is given back: one made past the record would show here.
  if (qz_guest_read32(kSgByteTotal) != engine_bytes + failed_bytes) abort();
  return 0;
}

}  // namespace scr_command_fuzz
