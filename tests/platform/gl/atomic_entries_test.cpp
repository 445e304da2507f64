// The atomic entry points' guest handles: registered in the host-function table with their
// signatures, and callable as game code calls them.
#include <cstdlib>

#include "atomic_gl_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

using AtomicEntries = AtomicGl;

TEST_F(AtomicEntries, TheEntryPointsHaveGuestHandlesWithTheirSignatures) {
  struct Entry {
    QzFnPtr fn;
    const char* sig;
  };
  const Entry entries[] = {
      {reinterpret_cast<QzFnPtr>(&qzgl_atomic_draw), "ip"},
      {reinterpret_cast<QzFnPtr>(&qzgl_atomic_set_viewer_light), "ii"},
      {reinterpret_cast<QzFnPtr>(&qzgl_atomic_model_scope_begin), "v"},
      {reinterpret_cast<QzFnPtr>(&qzgl_atomic_context_lost), "v"},
      {reinterpret_cast<QzFnPtr>(&qzgl_atomic_test_gpu_skin), "ii"},
      {reinterpret_cast<QzFnPtr>(&qzgl_atomic_test_gpu_skin_draws), "i"},
  };
  for (const Entry& e : entries) {
    const QzHostFnRow* row = nullptr;
    for (size_t i = 0; i < qzpc_hostfn_count; ++i)
      if (qzpc_hostfn_table[i]->host == e.fn) row = qzpc_hostfn_table[i];
    ASSERT_NE(row, nullptr) << e.sig;
    EXPECT_STREQ(row->signature, e.sig);
  }
  // The viewer light through its handle.
  auto* set = qz_fn_call_target<int(int)>(qz_fn_h2g(reinterpret_cast<const void*>(&qzgl_atomic_set_viewer_light)),
                                          qz_fn_sig_parse("ii"));
  EXPECT_EQ(set(5), 1);
  EXPECT_EQ(sViewerLight, 1);
  EXPECT_EQ(set(0), 0);
}

}  // namespace
