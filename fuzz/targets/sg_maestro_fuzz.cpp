// The .anm file: the input is a whole file in a memory stream; its maestro chunk (0x1B1) is found
// as the game's 2D animation tasks find it and the maestro read from it on a 64 KB coroutine
// stack, a console file worker's. A read maestro is played as the tasks play it: the scene's
// matrices updated, then 40 updates (the advance by 1/30 s or 0, the state push, message
// processing through a handler in front of the default one, the draw with every shape rendering
// through a counter, the loop on node 0's final time), with cursor and mouse-button messages
// into the scene between them; then destroyed. Every animation pool, maestro, list and frame
// table, every shape piece and node list must be back, and the transformation stack level 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../sg_2d_engine.h"
#include "anim2d_support.h"
#include "platform/runtime/ee_float.h"
#include "sg/anim2d/sgt2d_anim.h"
#include "sg/anim2d/sgt2d_maestro.h"

namespace {

using namespace sgtest;
using namespace fuzz2d;

constexpr int kUpdates = 40;

GuestAddress g_stream;
uint8_t g_salt;

// In front of the default handler: a message whose paramB is 3 mod 8 stops the processing here,
// as a game handler may.
uint32_t handler(GuestAddress m, GuestAddress msg) {
  if ((qz_guest_ptr<Sgt2dMessage>(msg)->paramB & 7) == 3) return 0;
  return func_004b5b50(m, msg);
}

void post(GuestAddress m, GuestAddress msg, int32_t type, int32_t a, int32_t b) {
  *qz_guest_ptr<Sgt2dMessage>(msg) = Sgt2dMessage{type, 0, a, b};
  func_004b5b50(m, msg);
}

void play(GuestAddress m) {
  Sgt2dMaestro* mm = maestro_at(m);
  mm->messageHandler = fn(&handler, "iii");
  // The cursor scales of a 640 x 448 screen (there is no camera here).
  mm->cursorScaleX = qzpc_ee_float(0x3ACCCCCD);  // 1/640
  mm->cursorScaleY = qzpc_ee_float(0x3B124925);  // 1/448
  mm->cursorAspect = qzpc_ee_float(0x3FB6DB6E);  // 0.5/0.35
  const GuestAddress scene = mm->scene;
  const GuestAddress scratch = sg_malloc_guest(24, 0);
  if (!scratch) fail(__LINE__);
  const GuestAddress point = scratch, msg = scratch + 8;
  qz_guest_write32(point, 0x3F000000);  // (0.5, 0.5)
  qz_guest_write32(point + 4, 0x3F000000);
  if (scene) {
    func_004aef60(qz_g2h(scene));
    if (!prepare_scene(scene, point)) fail(__LINE__);
  }
  const float frame = qzpc_ee_float(0x3D088889);
  for (int u = 0; u < kUpdates; ++u) {
    const float dt = (u + g_salt) % 9 == 8 ? 0.0f : frame;
    if (!func_004b5000(m, dt)) break;
    if (!func_004b4c70(m)) break;
    func_004b3cc0(m);
    if (t2d().ctmTop != 0) fail(__LINE__);
    func_004b5330(m);
    if (t2d().ctmTop != 0) fail(__LINE__);
    if (mm->currentNode != -1) fail(__LINE__);
    if (anim2d_node_count(mm) > 0) {
      const GuestAddress node = FUN_004b4a60(m, 0);
      auto* n = qz_guest_ptr<Sgt2dAnimNode>(node);
      if (n->anim.finalCue && Sgt2dAnimGetCurrentTime(&n->anim) >= Sgt2dAnimGetFinalKeyFrameListTime(node + 4))
        Sgt2dAnimGotoKeyFrameListByIndex(&n->anim, node + 32, 0);
    }
    if (u % 5 == 2) post(m, msg, 9, (u * 37 + g_salt) % 640, (u * 53) % 448);
    if (u % 5 == 3) post(m, msg, 10, u & 8, 0);
    if (u % 11 == 10) post(m, msg, 11, 0, 0x10 << (u % 8));
  }
  sg_free_guest(scratch);
}

void read_play_destroy() {
  QzpcEeFloatModeScope mode;
  uint32_t length = 0, version = 0;
  if (!qzsg_SgStreamFindChunk(qz_guest_ptr<SgStream>(g_stream), 0x1B1, &length, &version)) return;
  void* r = func_004b45b0(0, qz_g2h(g_stream));
  if (!r) return;
  const GuestAddress m = qz_h2g(r);
  play(m);
  if (Sgt2dMaestroDestroy(m) != 1) fail(__LINE__);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, false);
  if (!globals) return 0;
  if (!open_2d_engine(globals)) fail(__LINE__);
  qz_guest_write32(kAnimEntriesPerBlockWord, 8);
  qz_guest_write32(kAnimPreallocBlocksWord, 1);
  anim2ddata::plant_message_data(16);
  anim2ddata::plant_handler_dispatch();
  func_004b6350();

  const InputStream in = open_input(data, size);
  g_stream = qz_h2g(in.stream);
  g_salt = size ? data[size / 2] : 0;
  renders() = 0;
  const int pieces = arena_live_with_hint(kPieceHint), nodes = arena_live_with_hint(kShapeNodeHint);
  const int lists = arena_live_with_hint(kAnimListHint), maestros = arena_live_with_hint(kMaestroHint);
  if (!on_worker_stack(&read_play_destroy)) fail(__LINE__);
  drop_index_scratch();
  for (int p = 1; p <= kAnimPoolCount; ++p)
    if (anim2ddata::pool_used(p)) fail(__LINE__);
  if (arena_live_with_hint(kPieceHint) != pieces || arena_live_with_hint(kShapeNodeHint) != nodes) fail(__LINE__);
  if (arena_live_with_hint(kAnimListHint) != lists || arena_live_with_hint(kMaestroHint) != maestros) fail(__LINE__);
  if (t2d().ctmTop != 0) fail(__LINE__);
  if (arena().bad_frees) fail(__LINE__);
  close_input(in);

  func_004b6500();
  close_2d_engine(globals);
  return 0;
}
