// What the script targets share: the guest set-up with stand-ins for the interpreter's callees
// in later subsystems (message windows, battle check, random numbers, event flags).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "Text/itfMesMng.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace script_standins {

inline int32_t mes_init(void*, uint32_t) { return 1; }
inline void mes_window(int32_t, int32_t, int32_t) {}
inline void mes_destroy(int32_t) {}
inline int32_t not_battle(ScrProcessRecord*) { return 0; }
inline uint32_t no_random() { return 0; }
inline int32_t no_flag(int32_t) { return 0; }
inline void flag_change(int32_t) {}
inline const ScrCallees kStandIns = {mes_init, mes_window, mes_destroy, not_battle, no_random, no_flag, flag_change, flag_change};

// Guest memory and the callees, once per process.
inline void set_up() {
  setenv("QZPC_TRAP_CONTINUE", "1", 1);  // the game printf asks the input layer, which has no body yet
  qzpc_trap_configure();
  if (qz_guest_init() != 0) abort();
  scrUseCallees(&kStandIns);
}

// The stand-ins with the message manager's own bind in place of theirs.
inline const ScrCallees& with_messages() {
  static const ScrCallees c = [] {
    ScrCallees t = kStandIns;
    t.mesInitialize = itfMesMngInitialize;
    t.mesChangeWindowType = itfMesMngChangeWindowType;
    t.mesDestroyHandle = itfMesMngDestroyHandle;
    return t;
  }();
  return c;
}

// Stand-in commands bound at ids 0, 1, ... of the command table ({function, argument count}),
// their guest addresses at kCommandFns (below), as the table's only entries.
struct Command {
  int32_t (*fn)();
  int32_t arguments;
};
// The interpreter's orderly stop of the run (qzpc_stop_in_order), taken for one input.
struct Stopped {};
[[noreturn]] inline void stop_input(const char*) { throw Stopped{}; }

// Where the script targets lay out guest RAM above the guest library's heap (which ends at
// 0x1EC0000, and whose chunks the game's commands allocate): the game heap, the guest addresses of
// command functions, then the script image up to the end of guest RAM (the interpreter refuses an
// image outside it).
constexpr GuestAddress kArena = 0x1EC0000;
constexpr uint32_t kArenaSize = 0x80000;
constexpr GuestAddress kCommandFns = 0x1F40000;  // handles only: nothing is stored there
constexpr GuestAddress kImage = 0x1F50000;
constexpr size_t kMaxImage = kGuestRamEnd - kImage;

template <size_t N>
void bind_commands(const Command (&commands)[N]) {
  for (size_t i = 0; i < N; ++i) {
    const GuestAddress fn = kCommandFns + 8u * static_cast<uint32_t>(i);
    qz_fn_register_sig(fn, reinterpret_cast<const void*>(commands[i].fn), "i");
    qz_guest_write32(kScrCommandTable + 8u * static_cast<uint32_t>(i), fn);
    qz_guest_write32(kScrCommandTable + 8u * static_cast<uint32_t>(i) + 4, static_cast<uint32_t>(commands[i].arguments));
  }
  qz_guest_write32(kScrCommandCount, static_cast<uint32_t>(N));
}

// One input of the interpreter's targets: byte 0 the procedure to start, the rest a .bf image at
// kImage with the bytes after it fenced, traced frame by frame for up to `frames` frames (a stop
// ends it), then released. The script lists, globals and current script start empty; the script's
// user data is `userData` (0: none), and `procMask` keeps the bits of byte 0 that name the procedure.
// `after`, when given, is told each frame's result (0 for the run's orderly stop).
using FrameSeen = void (*)(ScrProcessRecord* r, int32_t result, void* context);
inline void run_input(const uint8_t* data, size_t size, int frames, GuestAddress userData = 0,
                      uint8_t procMask = 0xFF, FrameSeen after = nullptr, void* context = nullptr) {
  if (size < 1 || size - 1 > kMaxImage) return;
  const int32_t proc = data[0] & procMask;
  const size_t length = size - 1;
  std::memset(qz_g2h(kScrListCount), 0, 12);
  std::memset(qz_g2h(kScrGlobalArea), 0, 2 * kScrGlobalCount * 4);
  qz_guest_write32(kScrCurrentScript, 0);
  void* image = qz_g2h(kImage);
  qz_fence_unpoison(image, kMaxImage);
  std::memcpy(image, data + 1, length);
  qz_fence_poison(static_cast<uint8_t*>(image) + length, kMaxImage - length);  // nothing past the file
  if (ScrProcessRecord* r = scrStartScript2(image, static_cast<uint32_t>(length), proc)) {
    r->userData = userData;
    try {
      for (int frame = 0; frame < frames; ++frame) {
        const int32_t result = scrTraceCode(r);
        if (after) after(r, result, context);
        if (result == 2) break;
      }
    } catch (const Stopped&) {
      if (after) after(r, 0, context);
    }
    scrReleaseScript(r);
  }
  qz_fence_unpoison(image, kMaxImage);
}

}  // namespace script_standins
