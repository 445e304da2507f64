// The pause menu's task bodies whose signature strings were once bound otherwise than their tables
// give them: each at its guest address under its name, with its string, the registry holding the
// table's signature word for it, and the kernel's call site reaching a pointer-result update
// through an adapter that hands the kernel its task word.
#include <string>

#include "Camp/h_camp_fr_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "binding_rows.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/adapters.h"
#include "platform/runtime/registry.h"

namespace campbindings {

// The destroys give no result: they are bound "vp" where their tables say "ip" (the same word).
constexpr BindingRow kBindings[] = {
    {0x1675E0, "h_campFrStatusUpdateFrStatusDispTask", "pp", "pp"},
    {0x1678E0, "h_campFrStatusDestroyFrStatusDispTask", "ip", "vp"},
    {0x1618A0, "h_campSystemUpdateFrStatusRootTask", "pp", "pp"},
    {0x161D60, "h_campSystemDestroyFrStatusRootTask", "ip", "vp"},
    {0x166C70, "h_campFrStatusUpdatePartyStatusRootTask", "pp", "pp"},
    {0x1675B0, "h_campFrStatusDestroyPartyStatusRootTask", "ip", "vp"},
    {0x168220, "h_campFrStatusUpdateFrStatusFlashDrawTask", "pp", "pp"},
    {0x168720, "h_campFrStatusDestroyFrStatusFlashDrawTask", "ip", "vp"},
    {0x164920, "h_campFrStatusUpdatePartyStatusDrawTask", "pp", "pp"},
    {0x1669B0, "h_campFrStatusDestroyPartyStatusDrawTask", "ip", "vp"},
    {0x167930, "h_campFrStatusUpdateSemblanDrawTask", "pp", "pp"},
    {0x167EC0, "h_campFrStatusDestroySemblanDrawTask", "ip", "vp"},
    {0x168810, "h_campTradeUpdateEquipmentSwapDrawTask", "pp", "pp"},
    {0x169040, "h_campTradeDestroyEquipmentSwapDrawTask", "ip", "vp"},
    {0x169470, "h_campTradeUpdateItemDiscardDrawTask", "pp", "pp"},
    {0x169AE0, "h_campTradeDestroyItemDiscardDrawTask", "ip", "vp"},
    {0x14F7D0, "h_campSystemUpdateMenuDrawTask", "pp", "pp"},
    {0x154770, "h_campSystemDestroyMenuDrawTask", "ip", "vp"},
};

class CampBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    qzpc_apply_patches();
  }
};

}  // namespace campbindings

using namespace campbindings;

TEST_F(CampBindings, EachTaskBodyIsBoundWithItsTablesSignature) {
  const FnSignature kernel_update = qz_fn_sig_parse("ip");
  for (const BindingRow& b : kBindings) {
    expect_bound_as_its_table_says(b);
    // The kernel calls an update with "ip": a pointer-result body is reached through an adapter.
    if (b.table[0] == 'p') {
      EXPECT_NE(qz_fn_g2h_sig(b.guest, kernel_update), reinterpret_cast<QzHostFn>(native_row(b.guest)->native)) << b.name;
    }
  }
}

// Through the kernel's call site: a task without its work keeps its update (0), and the flash task
// fading out ends on its last frame (the end marker).
TEST_F(CampBindings, AnUpdatesTaskWordReachesTheKernelsCallSite) {
  const auto update = [](GuestAddress guest, KwlnTask* task) {
    return qz_fn_call_target<GuestAddress(KwlnTask*)>(guest, qz_fn_sig_parse("ip"))(task);
  };
  KwlnTask bare{};
  for (const BindingRow& b : kBindings)
    if (b.table[0] == 'p') {
      EXPECT_EQ(update(b.guest, &bare), 0u) << b.name;
    }
  constexpr GuestAddress kWork = 0x1F70000;
  auto* f = qz_guest_ptr<FrStatusFlashWork>(kWork);
  *f = FrStatusFlashWork{};
  f->state = 6, f->counter = 2;
  KwlnTask flash{};
  kwlnTaskSetWorkData(&flash, f);
  EXPECT_EQ(update(0x168220, &flash), 0u);
  EXPECT_EQ(f->counter, 1);
  EXPECT_EQ(update(0x168220, &flash), kKwlnTaskEnd);
  *f = FrStatusFlashWork{};
}
