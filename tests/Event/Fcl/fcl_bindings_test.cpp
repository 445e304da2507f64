// The facilities' bindings whose signature strings were once bound otherwise than their tables give
// them: each body at its guest address under its name, with its string, and the registry holding the
// table's signature word for it.
#include <string>

#include "Event/Fcl/fcl.h"
#include "fcl_fixture.h"
#include "binding_rows.h"
#include "platform/runtime/adapters.h"
#include "platform/runtime/registry.h"

namespace fclbindings {

// A destroy, the two screen-panel functions and the snapshot routine give no result: they are bound
// with "v" where their tables say "i" (the same signature word).
constexpr BindingRow kBindings[] = {
    {0x3E8E20, "fclShopRootNodeStart", "pp", "pp"},
    {0x3E97F0, "fclShopBuyNodeStart", "pp", "pp"},
    {0x3EA600, "fclShopSellNodeStart", "pp", "pp"},
    {0x3EAD10, "fclShopArmsCombineNodeStart", "pp", "pp"},
    {0x3EBA10, "fclShopTradeNodeStart", "pp", "pp"},
    {0x3EC090, "fclShopQuestNodeStart", "pp", "pp"},
    {0x3EC6F0, "fclShopQuestCancelNodeStart", "pp", "pp"},
    {0x3ECD30, "fclShopBookNodeStart", "pp", "pp"},
    {0x3ED380, "fclShopBookRegistNodeStart", "pp", "pp"},
    {0x3EDDD0, "fclShopHelpNodeStart", "pp", "pp"},
    {0x3EE310, "fclShopTalkNodeStart", "pp", "pp"},
    {0x417410, "W_Misc_UpdateFclCmbEffCalcTask", "pp", "pp"},
    {0x417540, "W_Misc_UpdateFclCmbEffDrawTask", "pp", "pp"},
    {0x417590, "W_Misc_UpdateFclCmbEffDraw3DTask", "pp", "pp"},
    {0x4175E0, "W_Misc_UpdateFclCmbEffDraw2DLowTask", "pp", "pp"},
    {0x417630, "W_Misc_UpdateFclCmbEffDrawSpTask", "pp", "pp"},
    {0x417680, "W_Misc_DestroyFclCmbEffCalcTask", "ip", "vp"},
    {0x3CF080, "psModelDestroyTask", "ip", "vp"},
    {0x3CA6B0, "psStatusDestroyTask", "ip", "vp"},
    {0x3E0C20, "fclShopPlayScreenPanel", "ipii", "vpii"},
    {0x3E6400, "fclShopDrawScreenPanel", "ippp", "vppp"},
    {0x3EFF00, "FUN_003eff00", "iip", "vip"},
    {0x3EFEF0, "FUN_003efef0", "p", "p"},
    {0x4173E0, "FUN_004173e0", "ip", "ip"},
    {0x3C9840, "psStatusUpdateNop", "i", "i"},
};

class FclBindings : public fcltest::Guest {};

}  // namespace fclbindings

using namespace fclbindings;

TEST_F(FclBindings, EachBodyIsBoundWithItsTablesSignature) {
  qzpc_apply_patches();
  for (const BindingRow& b : kBindings) {
    expect_bound_as_its_table_says(b);
  }
}

// The empty kind slots of the status preview take no argument, as their body.
TEST_F(FclBindings, TheStatusPreviewsEmptyKindSlotsAreBoundWithoutAnArgument) {
  qzpc_apply_patches();
  for (uint32_t slot : {0x6A4060u, 0x6A406Cu, 0x6A4078u, 0x6A4084u, 0x6A4090u}) {
    bool found = false;
    for (size_t i = 0; i < qzpc_patch_count; ++i) {
      const QzPatchRow& r = *qzpc_patch_table[i];
      if (r.location != slot) continue;
      found = true;
      EXPECT_EQ(reinterpret_cast<const void*>(r.native), reinterpret_cast<const void*>(native_row(0x3C9840)->native));
      EXPECT_EQ(std::string(r.signature), "i") << std::hex << slot;
    }
    EXPECT_TRUE(found) << std::hex << slot;
  }
}

// The memory-card screen's sprite-set lookup gives a pointer; a guest call site gets its guest word.
TEST_F(FclBindings, TheSpriteSetLookupGivesAGuestCallSiteItsDataAsAGuestWord) {
  qzpc_apply_patches();
  EXPECT_EQ(FUN_003efef0(), qz_g2h(0x6A99C0));
  EXPECT_EQ(qz_fn_call_target<GuestAddress()>(0x3EFEF0, qz_fn_sig_parse("i"))(), 0x6A99C0u);
}
