// Small helpers shared by the effect tree sources.
#pragma once
#include <cstdint>

#include "Graphics/Effect/eff_tree.h"
#include "platform/guestlib/engine_shims.h"

namespace efftree {

EffNodeHeader* header(GuestAddress a);
EffNode* node(GuestAddress a);
EffNodeKind* kind_object(GuestAddress a);
GuestAddress alloc(uint32_t size);
void release(GuestAddress a);

// Whether a kind may read `bytes` of parameters at `params`: not null, inside guest memory and,
// while the kind makes its instance from an effect file's node data, inside that file (the file's
// offsets place it).
bool params_readable(GuestAddress params, uint32_t bytes);

constexpr GuestAddress kScratchTopWord = engine_words::kScratchTop;

// 16-byte aligned floats on the engine scratch stack for vectors handed to kind slots, given back
// when it goes out of scope; floats() is null when the stack is full.
class Scratch {
 public:
  explicit Scratch(uint32_t bytes);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  float* floats() const;

 private:
  uint32_t top_;
  GuestAddress at_;
};

}  // namespace efftree
