// The birth scene's work block: allocated from the engine, its card-game and result-resource
// parts bound in the scene's order, its flag words cleared and its address published.
#include "Main/Battle/Cmd/bsa_main_birth.h"

#include <cstdio>
#include <cstring>

#include "Main/Battle/Result/btl_result.h"
#include "Main/Social/card_game.h"
#include "Main/Social/sfl_ground.h"
#include "Main/Social/sfl_res.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

// The card game's records fit their places in the block.
static_assert(birth_work::kCardResources + sizeof(SflResWork) <= birth_work::kGround &&
              birth_work::kGround + sizeof(SflGroundWork) <= birth_work::kModelTask);

constexpr BirthWorkCalls kModuleCalls = {gcResInit, sflResInit, brpRes0024ba30, sflGroundInit};
const BirthWorkCalls* sCalls = &kModuleCalls;

}  // namespace

void birthWorkUseCalls(const BirthWorkCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }

GuestAddress func_0024a7f0() {
  auto* b = static_cast<uint8_t*>(sg_malloc(kBirthWorkSize, kBirthWorkAllocHint));
  // Choice: with no block from the allocator nothing is bound and the global says there is none.
  if (!b) {
    std::fprintf(stderr, "jqpc: birth scene: no memory for its %u-byte work block\n", kBirthWorkSize);
    qz_guest_write32(kBirthWorkWord, 0);
    return 0;
  }
  sCalls->card_textures(b + birth_work::kCardTextures);
  sCalls->card_resources(b + birth_work::kCardResources);
  sCalls->result_resources(b + birth_work::kResultResources);
  sCalls->ground(b + birth_work::kGround);
  std::memset(b + birth_work::kFlags, 0, 8);  // the flags word and the word after it
  const GuestAddress g = qz_h2g(b);
  qz_guest_write32(kBirthWorkWord, g);
  return g;
}
QZ_NATIVE(0x24A7F0, func_0024a7f0, "i");
