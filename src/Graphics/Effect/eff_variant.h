// The instance layer of the geometry kinds that work through a variant table (lightning, ring and
// flash quads): one guest block per running node, a kind-specific header followed by a private
// copy of the variant's parameter block; the kind's slots forward to the functions of one row of
// the kind's variant table in console data, chosen by the variant number of the node's data.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A kind's variant table in console data: rows of six words (init, create, free, advance, queue,
// parameter size) or, with a clone word after free, of seven.
struct EffVariantTable {
  GuestAddress base;
  uint32_t rowCount;
  bool hasClone;
};

// One row, read from the table; function words are guest function addresses, 0 for none.
struct EffVariantRow {
  GuestAddress rowInit;
  GuestAddress rowCreate;
  GuestAddress rowFree;
  GuestAddress rowClone;  // 0 in tables without the clone word
  GuestAddress rowAdvance;
  GuestAddress rowQueue;
  uint32_t paramSize;
};

// Where a kind keeps the layer's fields in its header.
struct EffKindLayout {
  uint32_t headerBytes;  // the parameter copy follows at this offset
  uint32_t frameAt;      // s32 ticks since creation or reset
  uint32_t variantAt;    // u32
  uint32_t stateAt;      // u32, what rowCreate (or rowClone) returned
  uint32_t paramsAt;     // u32, the copy's address
};

// The largest parameter block the layer copies: real blocks are a few hundred bytes.
constexpr uint32_t kEffVariantParamCap = 0x10000;

// Reads row `variant`. Departure: false for a variant past the table, a row without a create
// function and a parameter size above the cap (the console used them as they were).
bool effVariantRowRead(const EffVariantTable& table, uint32_t variant, EffVariantRow* row);

// The row calls, through the function registry with the instance layer's call-site signatures.
GuestAddress effVariantRowCreate(const EffVariantRow& row, void* block);  // "pp"
GuestAddress effVariantRowClone(const EffVariantRow& row, GuestAddress source);  // "pi"
void effVariantRowInit(const EffVariantRow& row, GuestAddress instance);
void effVariantRowFree(const EffVariantRow& row, GuestAddress target);
void effVariantRowAdvance(const EffVariantRow& row, GuestAddress instance);
void effVariantRowQueue(const EffVariantRow& row, GuestAddress instance);

// Allocates header + paramSize bytes (engine allocate word, not cleared) and sets frame 0, the
// variant and params (the copy's address); the kind sets its own header fields. 0 when the
// allocation fails, or when paramSize bytes of `block` (the parameters the copy is taken from)
// leave guest memory or the effect file being instanced.
GuestAddress effKindInstanceAlloc(const EffKindLayout& layout, uint32_t variant, uint32_t param_size,
                                  const void* block);
// Copies paramSize bytes of `block` into the instance's copy (guest memory copy).
void effKindInstanceCopyParams(const EffKindLayout& layout, GuestAddress instance, const void* block,
                               uint32_t param_size);
// Releases the instance block through the engine free word.
void effKindInstanceRelease(GuestAddress instance);

// Field access.
int32_t effKindInstanceFrame(const EffKindLayout& layout, GuestAddress instance);
uint32_t effKindInstanceVariant(const EffKindLayout& layout, GuestAddress instance);
GuestAddress effKindInstanceState(const EffKindLayout& layout, GuestAddress instance);
GuestAddress effKindInstanceParams(const EffKindLayout& layout, GuestAddress instance);
void effKindInstanceSetState(const EffKindLayout& layout, GuestAddress instance, GuestAddress state);

// The per-tick slots shared by the kinds; each returns at once for instance 0 and for an
// instance whose variant row cannot be read.
// rowAdvance, then frame + 1.
void effKindInstanceAdvance(const EffKindLayout& layout, const EffVariantTable& table, GuestAddress instance);
// rowQueue when frame > 0.
void effKindInstanceQueueIfActive(const EffKindLayout& layout, const EffVariantTable& table, GuestAddress instance);
// rowAdvance, frame + 1, then rowQueue when the new frame > 0.
void effKindInstanceAdvanceAndQueue(const EffKindLayout& layout, const EffVariantTable& table,
                                    GuestAddress instance);
// rowInit, then frame 0; state and geometry stay.
void effKindInstanceStop(const EffKindLayout& layout, const EffVariantTable& table, GuestAddress instance);
// rowFree with `free_target` (the instance or its state, as the kind's row expects), then the
// instance block.
void effKindInstanceDestroy(const EffKindLayout& layout, const EffVariantTable& table, GuestAddress instance,
                            GuestAddress free_target);
