// The keeper's menu drawing: the panel decorations of the Drugstore and the Antique shop, the
// press-effect queue every panel steps, the command rows while the menu opens, stands and closes;
// and the background rows' command codes for a 2D animation.
#include "Event/Fcl/fcl_shop_menu_panel.h"

#include <initializer_list>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop_root.h"
#include "Presentation/presentation.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_engine.h"

namespace {

const FclShopMenuPanelCalls kOwn = {fclSpritePackDrawSprite, H_Maestro_00111c50, H_Maestro_RequestDraw,
                                    H_Maestro_SetAlphaMult, qzsg_SgpRandom};
const FclShopMenuPanelCalls* sCalls = &kOwn;

GuestAddress item_data(GuestAddress node) { return qz_guest_read32(node + kNmNodeData); }
const FclShopMenu* menu_of(GuestAddress list) { return qz_guest_ptr<const FclShopMenu>(nmCmdListUserArea(list)); }
const FclShopMenuRow* row_of(GuestAddress node) {
  return qz_guest_ptr<const FclShopMenuRow>(qz_guest_read32(item_data(node) + kNmItemUser));
}
GuestAddress record_of(GuestAddress list) { return qz_guest_read32(list + kNmListExtra); }
int16_t record_i16(GuestAddress list, uint32_t field) { return *qz_guest_ptr<int16_t>(record_of(list) + field); }

void sprite(int32_t x, int32_t y, int32_t alpha, int32_t entry) {
  sCalls->drawSprite(x, y, 1.0f, alpha, entry, 0, qz_guest_read32(kFclCurrentPackWord));
}

// An unavailable command's alpha: times the dimming factor, truncated.
int32_t dimmed(int32_t alpha, const FclShopMenuRow* row) {
  if (!(row->flags & kFclRowUnavailable)) return alpha;
  return static_cast<int32_t>(static_cast<float>(alpha) * *qz_guest_ptr<const float>(kFclDimFactorWord));
}

void draw_label(int32_t x, int32_t y, int32_t alpha, GuestAddress list, GuestAddress node) {
  const uint32_t selection = node == qz_guest_read32(list + kNmListCursor) ? 3 : 2;
  // The menu adds each command with its number as the node id.
  const int32_t key = static_cast<int32_t>(qz_guest_read32(node + kNmNodeId));
  fclShopDrawMenuLabel(x, y, 0, alpha, 1.0f, static_cast<int16_t>(menu_of(list)->type), key - 1, selection);
}

// Steps and draws every queued press effect; a finished one leaves the queue at once.
void step_effects(GuestAddress list) {
  const GuestAddress effects = menu_of(list)->effects;
  if (!effects) return;
  GuestAddress node = qz_guest_read32(effects + kNmListHead);
  while (node) {
    const GuestAddress next = qz_guest_read32(node + kNmNodeNext);
    auto* e = qz_guest_ptr<FclShopMenuEffect>(item_data(node));
    if (fclShopDrawMenuLabelPop(e->x, e->y, e)) nmListRemoveAndFreeNode(effects, effects + kNmListHeader, node);
    node = next;
  }
}

}  // namespace

void fclShopUseMenuPanelCalls(const FclShopMenuPanelCalls* calls) { sCalls = calls ? calls : &kOwn; }
const FclShopMenuPanelCalls& fclShopMenuPanelCalls() { return *sCalls; }

// ---- Panels ----

int32_t fclShopMenuDrawPanelDefault(int32_t, int32_t, int32_t, void* list) {
  step_effects(qz_h2g(list));
  return 0;
}

int32_t fclShopMenuDrawPanelDrugstore(int32_t x, int32_t y, int32_t alpha, void* list) {
  for (int32_t dx : {0, 349}) {
    sprite(x + dx, y, alpha, 21);
    sprite(x + dx, y, alpha, 22);
  }
  for (int32_t dx : {112, 224}) {
    sprite(x + dx, y, alpha, 23);
    sprite(x + dx, y, alpha, 24);
  }
  step_effects(qz_h2g(list));
  return 0;
}

int32_t fclShopMenuDrawPanelAntique(int32_t x, int32_t y, int32_t alpha, void* list) {
  const GuestAddress l = qz_h2g(list);
  int32_t first = 0;
  switch (*qz_guest_ptr<uint16_t>(l + kNmListCount)) {
    case 6: first = 79; break;
    case 5: first = 81; break;
    case 4: first = 83; break;
    default: break;
  }
  if (first) {  // at the callback's alpha
    sprite(x, y, alpha, first);
    sprite(x, y, alpha, first + 1);
  }
  step_effects(l);
  return 0;
}

// ---- Rows ----

int32_t fclShopMenuDrawRow(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  switch (nmCmdListGetDisplayState(qz_h2g(list))) {
    case 1:
    case 12: return FclShopDrawBadge(x, y, alpha, list, node);
    case 20: return FUN_00400a90(x, y, alpha, list, node);
    default: return 0;
  }
}

int32_t FclShopDrawBadge(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  const GuestAddress n = qz_h2g(node);
  draw_label(x, y, dimmed(alpha, row_of(n)), qz_h2g(list), n);
  return 0;
}

// While the menu closes the chosen label flies 600 pixels to the right at full alpha.
int32_t FUN_00400a90(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  const GuestAddress l = qz_h2g(list), n = qz_h2g(node);
  int32_t dx = 0, a = alpha;
  if (n == qz_guest_read32(l + kNmListCursor)) {
    const int32_t length = record_i16(l, kNmCmdFadeOutLength);
    // Mend: a close length of 0 would divide by zero; the label then stays where it is.
    dx = length ? 600 * record_i16(l, kNmCmdFadeCounter) / length : 0;
    a = 255;
  }
  draw_label(x + dx, y, dimmed(a, row_of(n)), l, n);
  return 0;
}

// ---- Background command codes ----

int32_t FUN_00401600(void*, KwlnTask* animation, int32_t code) {
  switch (code) {
    case 1:
    case 3:
      sCalls->rebuild(animation);
      sCalls->play(animation);
      break;
    case 2:
    case 35: sCalls->rebuild(animation); break;
    case 36:
      sCalls->setAlpha(animation, 0.0f);
      sCalls->rebuild(animation);
      break;
    default: break;
  }
  return code;
}

QZ_NATIVE(0x4006C0, fclShopMenuDrawPanelDefault, "iiiip");
QZ_NATIVE(0x400740, fclShopMenuDrawPanelDrugstore, "iiiip");
QZ_NATIVE(0x4008F0, fclShopMenuDrawPanelAntique, "iiiip");
QZ_NATIVE(0x400B90, fclShopMenuDrawRow, "iiiipp");
QZ_NATIVE(0x400A90, FUN_00400a90, "iiiipp");
QZ_NATIVE(0x401600, FUN_00401600, "ippi");
