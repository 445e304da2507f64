// The variant-table instance layer shared by the lightning, ring and flash-quad kinds.
#include "Graphics/Effect/eff_variant.h"

#include "Graphics/Effect/eff_tree_internal.h"
#include "platform/guestlib/memstr.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

// Turns a function word of a row into something callable. The type F and the signature string
// describe the same call and must be changed together; word 0 gives null, which the callers take
// as "this row has no such function".
template <class F>
F* row_fn(GuestAddress word, const char* site) {
  return word ? qz_fn_call_target<F>(word, qz_fn_sig_parse(site)) : nullptr;
}

uint32_t word_at(GuestAddress instance, uint32_t offset) { return qz_guest_read32(instance + offset); }

// The test for instance 0 has to come first, since finding the variant already reads guest memory
// through the instance.
bool row_of(const EffKindLayout& layout, const EffVariantTable& table, GuestAddress instance, EffVariantRow* row) {
  return instance != 0 && effVariantRowRead(table, effKindInstanceVariant(layout, instance), row);
}

void count_tick(const EffKindLayout& layout, GuestAddress instance) {
  qz_guest_write32(instance + layout.frameAt, word_at(instance, layout.frameAt) + 1);
}

}  // namespace

// The row may already be filled in when the result is false, because the last test runs after the
// words are read. Callers must therefore go by the result and not by the contents.
bool effVariantRowRead(const EffVariantTable& table, uint32_t variant, EffVariantRow* row) {
  if (variant >= table.rowCount) return false;
  const uint32_t words = table.hasClone ? 7 : 6;
  // A row takes 24 bytes, or 28 with the clone word: variant 2 of a table with clones starts at
  // base + 56.
  const GuestAddress at = table.base + 4 * words * variant;
  auto word = [&](uint32_t i) { return qz_guest_read32(at + 4 * i); };
  // The clone word sits after free and pushes the last three words back by one, so advance is word
  // 3 without it and word 4 with it.
  const uint32_t after_free = table.hasClone ? 1 : 0;
  *row = EffVariantRow{word(0), word(1), word(2), table.hasClone ? word(3) : 0, word(3 + after_free),
                       word(4 + after_free), word(5 + after_free)};
  return row->rowCreate != 0 && row->paramSize <= kEffVariantParamCap;
}

GuestAddress effVariantRowCreate(const EffVariantRow& row, void* block) {
  auto* f = row_fn<void*(void*)>(row.rowCreate, "pp");
  return f ? qz_h2g(f(block)) : 0;
}

// The source goes over as a guest address, whereas create gets a host pointer; the signature "pi"
// reflects that.
GuestAddress effVariantRowClone(const EffVariantRow& row, GuestAddress source) {
  auto* f = row_fn<void*(GuestAddress)>(row.rowClone, "pi");
  return f ? qz_h2g(f(source)) : 0;
}

void effVariantRowInit(const EffVariantRow& row, GuestAddress instance) {
  if (auto* f = row_fn<int32_t(void*)>(row.rowInit, "ip")) f(qz_g2h(instance));
}
// Target 0 is handed on as null, so a row's free function may be called with no target.
void effVariantRowFree(const EffVariantRow& row, GuestAddress target) {
  if (auto* f = row_fn<int32_t(void*)>(row.rowFree, "ip")) f(target ? qz_g2h(target) : nullptr);
}
void effVariantRowAdvance(const EffVariantRow& row, GuestAddress instance) {
  if (auto* f = row_fn<int32_t(void*)>(row.rowAdvance, "ip")) f(qz_g2h(instance));
}
void effVariantRowQueue(const EffVariantRow& row, GuestAddress instance) {
  if (auto* f = row_fn<int32_t(void*)>(row.rowQueue, "ip")) f(qz_g2h(instance));
}

GuestAddress effKindInstanceAlloc(const EffKindLayout& layout, uint32_t variant, uint32_t param_size,
                                  const void* block) {
  // Mend: the block's place comes from the file, and one near the file's end was copied from
  // past it; such a block gives no instance.
  if (!efftree::params_readable(block ? qz_h2g(block) : 0, param_size)) return 0;
  const GuestAddress a = sg_malloc_guest(layout.headerBytes + param_size, kSgHintEngine);
  if (!a) return 0;  // Departure: a failed allocation gives no instance.
  // The parameter copy lies in the same allocation, right behind the header, so releasing the
  // instance releases it too. The state word is not written here and holds whatever the memory
  // held, so the kind must set it before anything reads it.
  qz_guest_write32(a + layout.paramsAt, a + layout.headerBytes);
  qz_guest_write32(a + layout.frameAt, 0);
  qz_guest_write32(a + layout.variantAt, variant);
  return a;
}

// Must get the size that was given to effKindInstanceAlloc; nothing here checks it against the
// allocation.
void effKindInstanceCopyParams(const EffKindLayout& layout, GuestAddress instance, const void* block,
                               uint32_t param_size) {
  func_00521250(qz_g2h(instance + layout.headerBytes), block, param_size);
}

// Frees this one block only. Whatever the state word refers to has to be freed beforehand, as its
// address is lost with the instance.
void effKindInstanceRelease(GuestAddress instance) { sg_free_guest(instance); }

int32_t effKindInstanceFrame(const EffKindLayout& layout, GuestAddress instance) {
  return static_cast<int32_t>(word_at(instance, layout.frameAt));
}
uint32_t effKindInstanceVariant(const EffKindLayout& layout, GuestAddress instance) {
  return word_at(instance, layout.variantAt);
}
GuestAddress effKindInstanceState(const EffKindLayout& layout, GuestAddress instance) {
  return word_at(instance, layout.stateAt);
}
GuestAddress effKindInstanceParams(const EffKindLayout& layout, GuestAddress instance) {
  return word_at(instance, layout.paramsAt);
}
void effKindInstanceSetState(const EffKindLayout& layout, GuestAddress instance, GuestAddress state) {
  qz_guest_write32(instance + layout.stateAt, state);
}

// The row function runs before the count, so on the first tick it still sees frame 0.
void effKindInstanceAdvance(const EffKindLayout& layout, const EffVariantTable& table, GuestAddress instance) {
  EffVariantRow row;
  if (!row_of(layout, table, instance, &row)) return;
  effVariantRowAdvance(row, instance);
  count_tick(layout, instance);
}

void effKindInstanceQueueIfActive(const EffKindLayout& layout, const EffVariantTable& table, GuestAddress instance) {
  EffVariantRow row;
  if (!row_of(layout, table, instance, &row)) return;
  // Frame 0 means no advance since creation or the last stop, so there is nothing to show yet.
  if (effKindInstanceFrame(layout, instance) > 0) effVariantRowQueue(row, instance);
}

// One tick in a fixed order: starting from frame 0, advance sees 0, the count becomes 1, and queue
// runs in the same tick and sees 1.
void effKindInstanceAdvanceAndQueue(const EffKindLayout& layout, const EffVariantTable& table,
                                    GuestAddress instance) {
  EffVariantRow row;
  if (!row_of(layout, table, instance, &row)) return;
  effVariantRowAdvance(row, instance);
  count_tick(layout, instance);
  if (effKindInstanceFrame(layout, instance) > 0) effVariantRowQueue(row, instance);
}

// With the frame back at 0 the instance is no longer queued until it has been advanced again.
void effKindInstanceStop(const EffKindLayout& layout, const EffVariantTable& table, GuestAddress instance) {
  EffVariantRow row;
  if (!row_of(layout, table, instance, &row)) return;
  effVariantRowInit(row, instance);
  qz_guest_write32(instance + layout.frameAt, 0);
}

void effKindInstanceDestroy(const EffKindLayout& layout, const EffVariantTable& table, GuestAddress instance,
                            GuestAddress free_target) {
  EffVariantRow row;
  if (!row_of(layout, table, instance, &row)) return;
  // Must come before the release, because the target can be the instance itself and the row
  // function may still read it.
  effVariantRowFree(row, free_target);
  effKindInstanceRelease(instance);
}
