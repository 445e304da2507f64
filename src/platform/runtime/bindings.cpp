// Applies the binding tables once, after the executable is loaded: the patch table reads the
// function addresses that the executable's data holds.
#include "platform/runtime/bindings.h"

#include "platform/guestlib/hooks.h"
#include "platform/runtime/registry.h"

size_t qzpc_apply_tables(const QzBindingTables& t) {
  // Another edition's content may carry a debug policy that omits some fix-ups; this game has none.
  const void* policy = nullptr;
  if (qz_game_mode() != 0) policy = qz_sunvel_debug_policy();

  for (size_t i = 0; i < t.native_count; ++i) {
    const QzNativeRow& r = *t.native[i];
    qz_fn_register_sig(static_cast<GuestAddress>(r.guest), reinterpret_cast<const void*>(r.native), r.signature);
  }
  for (size_t i = 0; i < t.alias_count; ++i) {
    const QzAliasRow& r = t.alias[i];
    qz_fn_alias(static_cast<GuestAddress>(r.guest), reinterpret_cast<const void*>(r.stub));
  }
  for (size_t i = 0; i < t.hostfn_count; ++i) {
    const QzHostFnRow& r = *t.hostfn[i];
    qz_fn_h2g_sig(reinterpret_cast<const void*>(r.host), r.signature);
  }
  size_t count = 0;
  for (size_t i = 0; i < t.patch_count; ++i, ++count) {
    const QzPatchRow& r = *t.patch[i];
    auto location = static_cast<GuestAddress>(r.location);
    if (policy && qz_sunvel_debug_omit_fixup(policy, location)) continue;
    GuestAddress fn = qz_guest_read32(location);
    if (fn != 0) qz_fn_register_sig(fn, reinterpret_cast<const void*>(r.native), r.signature);
  }
  return count;
}

size_t qzpc_apply_patches() {
  return qzpc_apply_tables({qzpc_native_table, qzpc_native_count, qzpc_alias_table, qzpc_alias_count,
                            qzpc_hostfn_table, qzpc_hostfn_count, qzpc_patch_table, qzpc_patch_count});
}
