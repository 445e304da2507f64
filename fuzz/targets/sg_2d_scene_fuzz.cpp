// The 2D object stream's top-level scene reader: the input is a root object header with its
// matrix chunk and a scene body (child count, shape piece table, children of every kind, nested
// scenes) in a memory stream, read by the root scene reader. A read scene has its matrices
// updated, is drawn from the root (a stand-in render callback on each atomic, neutral root
// colours), has its pick regions tested at a point and is destroyed; the free lists, the transformation stack and the arena must come back as they
// were. The read runs on a 64 KB coroutine stack, a console file worker's.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../sg_2d_engine.h"
#include "platform/runtime/ee_float.h"

namespace {

using namespace sgtest;
using namespace fuzz2d;

GuestAddress g_stream;

void read_and_destroy() {
  QzpcEeFloatModeScope mode;
  const GuestAddress root = func_004aeea0(g_stream);
  if (!root) return;
  const GuestAddress point = sg_malloc_guest(8, 0);
  if (!point) fail(__LINE__);
  qz_guest_write32(point, 0x40A00000);  // (5, 5)
  qz_guest_write32(point + 4, 0x40A00000);
  for (int c = 0; c < 4; ++c) {
    qz_guest_write32(kRootColourMult + 4 * c, 0x3F800000);  // 1.0
    qz_guest_write32(kRootColourOffset + 4 * c, 0);
  }
  func_004aef60(qz_g2h(root));
  if (t2d().ctmTop != 0) fail(__LINE__);
  if (!prepare_scene(root, point)) fail(__LINE__);
  func_004ae940(root);
  if (t2d().ctmTop != 0) fail(__LINE__);
  if (!prepare_scene(root, point)) fail(__LINE__);
  sg_free_guest(point);
  func_004ae5a0(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, false);
  if (!globals) return 0;
  if (!open_2d_engine(globals)) fail(__LINE__);

  const InputStream in = open_input(data, size);
  g_stream = qz_h2g(in.stream);
  renders() = 0;
  const int pieces = arena_live_with_hint(kPieceHint), nodes = arena_live_with_hint(kShapeNodeHint);
  if (!on_worker_stack(&read_and_destroy)) fail(__LINE__);
  // Everything the read made in its own blocks went with the destroy: pieces, tables, child and
  // order lists, colour arrays (the fill's index scratch, which stays, aside) and node lists.
  drop_index_scratch();
  if (arena_live_with_hint(kPieceHint) != pieces || arena_live_with_hint(kShapeNodeHint) != nodes) fail(__LINE__);
  if (t2d().ctmTop != 0) fail(__LINE__);
  if (arena().bad_frees) fail(__LINE__);
  close_input(in);

  close_2d_engine(globals);
  return 0;
}
