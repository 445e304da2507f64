// The start-up of the text system from a disc image of the test's own (a builder font and a
// sprite file served by the file service), in a fresh process with the console kernel, with
// recording stand-ins for the portrait bank manager, the message assist and the sprite set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../platform/runtime/kernel_test_helpers.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "font_builder.h"
#include "fresh_process.h"
#include "text_disc.h"
#include "platform/runtime/registry.h"
#include "temp_dir.h"

namespace {

constexpr GuestAddress kHeap = 0x1800000, kBank = 0x1B00000, kSprites = 0x1B01000;

std::vector<std::string> gCalls;
GuestAddress bank_create() {
  gCalls.push_back("bank");
  return kBank;
}
GuestAddress bank_update(KwlnTask*) { return 0; }
void assist_create() { gCalls.push_back("assist"); }
GuestAddress sprite_set(const char* file) {
  gCalls.push_back(std::string("sprites ") + file);
  return kSprites;
}
const FrStartServices kDoubles = {bank_create, bank_update, assist_create, sprite_set};

void start_scenario() {
  const std::string font = fontbuild::build(fontbuild::pattern_spec(6, true)).bytes;
  TempDir dir;
  CHILD_CHECK(fonttest::serve_disc(dir, {{"FONT/FONT0.FNT", font}, {"FACILITY/I_MES_WIN01.SPR", std::string(96, 's')}}));
  std::memset(qz_g2h(0x7CE040), 0, 0x100);
  H_Malloc_Init(qz_g2h(kHeap), 1 << 20);
  std::memset(qz_g2h(kNmMesWindowCurrent), 0x5A, 16);
  qz_fn_h2g_sig(reinterpret_cast<const void*>(&bank_update), "ip");
  frFontUseStartServices(&kDoubles);

  const std::string out = stdout_of([] { func_003b4ee0(); });
  std::string want;
  for (int i = 0; i < 6; ++i) want += "load clut data for font :frFont.c\n";
  want += "clear texarea  :frFont.c\n[itfMesManager] init mes manage\n";
  CHILD_CHECK(out.find("font trans ADDR=0x") == 0);
  CHILD_CHECK(out.size() > want.size() && out.compare(out.size() - want.size(), want.size(), want) == 0);
  // The current window was cleared.
  const auto* w = qz_guest_ptr<NmMesWindowState>(kNmMesWindowCurrent);
  CHILD_CHECK(w->handle == -1 && w->state == 0 && w->held == 0 && w->pendingChoice == -1 && w->startCursor == 1 &&
              w->chosen == 1);
  // The four tasks with their priorities; the bank manager holds its task.
  const std::pair<const char*, uint32_t> tasks[] = {
      {"fclBank", 6320}, {"fontMan", 4196}, {"CalcMsgMng", 4207}, {"DrawMsgMng", 7359}};
  for (auto [name, priority] : tasks) {
    const KwlnTask* t = kwlnTaskGetTaskByName(name);
    CHILD_CHECK(t != nullptr && t->priority == priority);
  }
  CHILD_CHECK(qz_guest_read32(kBank) == qz_h2g(kwlnTaskGetTaskByName("fclBank")));
  CHILD_CHECK((gCalls == std::vector<std::string>{"bank", "assist", "sprites facility/i_mes_win01.spr"}));
  CHILD_CHECK(qz_guest_read32(kMesWindowSprites) == kSprites);
  // The sprite file was read through the file service; the font manager stands.
  uint32_t size = 0;
  CHILD_CHECK(H_Cdvd_CacheFindFile(kMesWindowSpriteFile, &size) != nullptr && size == 96);
  CHILD_CHECK(frFontSlot(0)->compressed != 0 && qz_guest_read32(kFrNodeRing) != 0 && qz_guest_read32(kFrListRing) != 0);
  CHILD_CHECK(qz_guest_read32(kFrAreaRows) == 1024 && qz_guest_read32(kFrAreaShift) == 10 &&
              qz_guest_read32(kFrAreaHeight) == 256);
  // The fontMan task's end takes the manager down with it.
  kwlnTaskDestroy(const_cast<KwlnTask*>(kwlnTaskGetTaskByName("fontMan")));
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  CHILD_CHECK(qz_guest_read32(kFrNodeRing) == 0 && qz_guest_read32(kFrListRing) == 0);
  CHILD_CHECK(qz_guest_read32(kFrSlotRequests) == 0);
  frFontUseStartServices(nullptr);
}

TEST(TextStart, StartsTheFontAndMessageManagersWithTheirTasksAndLoadsTheWindowSprites) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(start_scenario());
}

}  // namespace
