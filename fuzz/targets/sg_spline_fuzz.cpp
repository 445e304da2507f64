// The spline chunk (12) body in a memory stream, read with the plug-in open. A spline that reads
// is evaluated in both path modes with a direction at parameters in and out of range (and NaN),
// has a point set and read back, and is destroyed; nothing of it may stay allocated, and closing
// the plug-in frees its tables and matrices.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_spline.h"
#include "sg_test_arena.h"

using namespace sgtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  QzpcEeFloatModeScope mode;
  if (!SplineOpen(globals, 0, 0)) abort();
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) abort();
  if (size) std::memcpy(input, data, size);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size)};
  if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
    if (void* spline = SgpSplineStreamRead(s)) {
      const auto& rec = *static_cast<const SgSpline*>(spline);
      if (std::memchr(rec.name, 0, sizeof rec.name) == nullptr) abort();
      const float ts[] = {0.0f, 0.3f, -0.6f, 1.0f, 1.75f, -1e30f, 3e9f, NAN, INFINITY};
      for (float t : ts)
        for (int m : {kSgSplinePathDirect, kSgSplinePathEased}) {
          float p[3], d[3];
          if (func_0048d480(spline, m, t, p, d) != p) abort();
        }
      const int32_t n = func_0048d200(spline);
      float point[3] = {1, 2, 3}, back[3];
      if (n > 0) {
        qzsg_func_003bb4a0(spline, n - 1, point);
        if (func_0048d270(spline, n - 1, back) != back || std::memcmp(back, point, 12) != 0) abort();
      }
      qzsg_func_003bbb60(spline);
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  if (arena_live_with_hint(kSgSplineHint) != 0 || arena_live_with_hint(kSgSplineBufferHint) != 0) abort();
  SplineClose(globals, 0, 0);
  if (arena_live_with_hint(kSgSplineTableHint) != 0 || arena_live_with_hint(kSgSplineMatrixHint) != 0) abort();
  close_engine_base(true);
  return 0;
}
