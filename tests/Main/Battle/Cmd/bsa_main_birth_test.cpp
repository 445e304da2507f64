// The birth scene's work block over a recording engine allocator (installed in the engine's
// allocate word) and recording stand-ins for the four binds: the request made of the allocator,
// where each part is bound and in which order, the cleared words, the published address, and a
// guest call of the routine through the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Main/Battle/Cmd/bsa_main_birth.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace bsa_main_birth_test {

constexpr GuestAddress kBlock = 0x1D00000;

std::vector<std::string> calls;
bool give = true;

void* allocate(uint32_t size, uint32_t hint) {
  calls.push_back("allocate " + std::to_string(size) + " " + std::to_string(hint));
  if (!give) return nullptr;
  std::memset(qz_g2h(kBlock), 0xAB, kBirthWorkSize);  // the allocator does not clear
  return qz_g2h(kBlock);
}
void bound(const char* what, void* part) {
  calls.push_back(std::string(what) + " " + std::to_string(qz_h2g(part) - kBlock));
}
const BirthWorkCalls kCalls = {
    [](void* p) { bound("card textures", p); },
    [](void* p) { bound("card resources", p); },
    [](void* p) { bound("result resources", p); },
    [](void* p) { bound("ground", p); },
};

class BirthWork : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    calls.clear();
    give = true;
    qz_guest_write32(kSgMallocWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&allocate), "pii"));
    qz_guest_write32(kBirthWorkWord, 0x12345678);  // a stale block's address
    birthWorkUseCalls(&kCalls);
  }
  void TearDown() override {
    birthWorkUseCalls(nullptr);
    qz_guest_write32(kSgMallocWord, 0);
  }
};

TEST_F(BirthWork, BindsThePartsInTheScenesOrderAndPublishesTheBlock) {
  const GuestAddress got = func_0024a7f0();
  EXPECT_EQ(got, kBlock);
  EXPECT_EQ(qz_guest_read32(kBirthWorkWord), kBlock);
  const std::vector<std::string> want = {"allocate 50544 262144", "card textures 4052", "card resources 14128",
                                         "result resources 14084", "ground 14272"};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(qz_guest_read32(kBlock + birth_work::kFlags), 0u);
  EXPECT_EQ(qz_guest_read32(kBlock + birth_work::kAfterFlags), 0u);
  // Everything else is the scene's to set: the mode word and the model task word keep what the
  // allocator left.
  EXPECT_EQ(qz_guest_read32(kBlock + birth_work::kMode), 0xABABABABu);
  EXPECT_EQ(qz_guest_read32(kBlock + 12), 0xABABABABu);
  EXPECT_EQ(qz_guest_read32(kBlock + birth_work::kModelTask), 0xABABABABu);
}

TEST_F(BirthWork, AGuestCallReachesTheRoutine) {
  const auto call = qz_fn_call_target<int32_t()>(0x24A7F0, qz_fn_sig_parse("i"));
  EXPECT_EQ(static_cast<GuestAddress>(call()), kBlock);
  EXPECT_EQ(qz_guest_read32(kBirthWorkWord), kBlock);
  EXPECT_EQ(calls.size(), 5u);
}

TEST_F(BirthWork, NoBlockFromTheAllocatorBindsNothing) {
  give = false;
  EXPECT_EQ(func_0024a7f0(), 0u);
  EXPECT_EQ(qz_guest_read32(kBirthWorkWord), 0u);
  EXPECT_EQ(calls, std::vector<std::string>{"allocate 50544 262144"});
}

}  // namespace bsa_main_birth_test
