// The antique background's set rows: groups of sprites that slide in and out together, the low
// layer's back sets (rows 0 to 2) and the panel sets of the buy, trade and arms-combine screens
// (rows 3 and 4, one of which shows the item under the arms-combine cursor). Each element of a set
// draws its group through a callback bound to a guest function.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "Event/Fcl/fcl_shop_antique.h"
#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Event/Fcl/fcl_shop_bg_kit.h"
#include "Event/Fcl/fcl_shop_item.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

using namespace fclbg;
using Key = FclShopBgKeyElement;


// The work of a set row: elements, then (rows 3 and 4) the copied item, then state, counter, mode.
struct SetWork {
  // Six is the largest set, the second of kPanelSets. A smaller set uses the first n elements and
  // leaves the others as they were.
  Key e[6];
  uint8_t unused[48];
  FclShopItem item;  // rows 3 and 4: the item under the arms-combine cursor
  // state is 0 while the set moves and 1 once it has settled. counter is the progress handed to
  // fclShopBgKeyStep and goes back to 0 at both ends of a move.
  int16_t state, counter;
  // Mode 5, for example, is set 2 going out: mode >> 1 gives the set and mode & 1 the direction.
  int32_t mode;  // set * 2 + direction (0 in, 1 out)
};
// The work is reached through a guest address, so these offsets must hold whatever happens to the
// fields: 72 bytes of elements and 48 unused put the item at 120.
static_assert(sizeof(SetWork) == 156 && offsetof(SetWork, item) == 120 && offsetof(SetWork, state) == 148 &&
              offsetof(SetWork, counter) == 150 && offsetof(SetWork, mode) == 152);
// The row holds a guest address, which is turned into a host pointer here. The address is not
// tested, so the row must already have its work.
SetWork* work_of(void* row) { return qz_guest_ptr<SetWork>(static_cast<FclShopBgRow*>(row)->work); }

// A sprite of a group: the plain draw, the draw at 2.5 times the size with half the alpha, or
// the plain draw at a fifth of the alpha.
enum class Look : uint8_t { Plain, Large, Faint };
struct Piece {
  int16_t sprite;
  Look look;
};
struct Group {
  // Offset from the element's position; all pieces of a group are drawn at that one point.
  int16_t dx, dy;
  // Number of entries of piece in use, at most six. It is written by hand beside the list and must
  // match it, as draw_group stops there.
  int32_t count;
  Piece piece[6];
};

// The element's alpha is scaled by the look: at 255 a Large piece is drawn with 127, a Faint one
// with 51 and a Plain one with 255.
void draw_piece(int32_t x, int32_t y, int32_t alpha, const Piece& p) {
  if (p.look == Look::Large)
    c().spriteEx(static_cast<float>(x), static_cast<float>(y), 0.0f,
                 static_cast<int32_t>(static_cast<float>(alpha) * 0.5f), p.sprite, 0, pack(), 0, 0, 0.0f, 2.5f, 2.5f);
  else
    c().sprite(x, y, 0.0f, p.look == Look::Faint ? static_cast<int32_t>(static_cast<float>(alpha) * 0.2f) : alpha,
               p.sprite, 0, pack());
}
void draw_group(int32_t x, int32_t y, int32_t alpha, const Group& g) {
  for (int32_t i = 0; i < g.count; ++i) draw_piece(x + g.dx, y + g.dy, alpha, g.piece[i]);
}
constexpr Piece P(int16_t s) { return {s, Look::Plain}; }
constexpr Piece L(int16_t s) { return {s, Look::Large}; }

}  // namespace

// ---- The groups' draw callbacks: (manager, row, x, y, depth, alpha) ----
#define FCL_BG_GROUP(name, ...)                                                                    \
  int32_t name(void*, void*, int32_t x, int32_t y, int32_t, int32_t alpha) {                        \
    static constexpr Group kGroups[] = {__VA_ARGS__};                                              \
    for (const Group& g : kGroups) draw_group(x, y, alpha, g);                                     \
    return 0;                                                                                      \
  }

// Commas inside the braces split the macro's arguments, but __VA_ARGS__ puts them back together,
// so one use can list several groups. This one draws sprite 90 at the element's position and
// sprite 91 216 lower, both enlarged.
FCL_BG_GROUP(FUN_004154e0, {0, 0, 1, {L(90)}}, {0, 216, 1, {L(91)}})
FCL_BG_GROUP(FUN_00415650, {0, 0, 1, {L(92)}}, {0, 406, 1, {L(93)}})
FCL_BG_GROUP(FUN_004157c0, {44, 100, 1, {P(94)}}, {-20, 50, 1, {P(95)}}, {-26, 184, 1, {P(96)}})
FCL_BG_GROUP(FUN_00415880, {0, 0, 1, {L(97)}}, {0, 306, 1, {L(98)}}, {0, 407, 1, {L(99)}})
FCL_BG_GROUP(FUN_00415a70, {91, 49, 1, {P(101)}}, {-20, 47, 1, {P(102)}}, {-38, 149, 1, {P(103)}})
FCL_BG_GROUP(FUN_00415b30, {401, 150, 1, {P(100)}})
FCL_BG_GROUP(FUN_00415b70, {352, 92, 3, {P(105), P(106), P(107)}})
FCL_BG_GROUP(FUN_00414100, {-6, -10, 5, {P(35), P(36), P(37), P(39), P(41)}})
FCL_BG_GROUP(FUN_004141e0, {0, 0, 2, {P(129), P(130)}})
FCL_BG_GROUP(FUN_00414280, {249, 298, 2, {P(47), P(48)}})
FCL_BG_GROUP(FUN_00414320,
             {32, 101, 6, {P(146), P(141), {142, Look::Faint}, {143, Look::Faint}, P(144), P(145)}})
FCL_BG_GROUP(FUN_00414500, {376, 92, 4, {P(153), P(154), P(155), P(156)}})
FCL_BG_GROUP(FUN_004145f0, {-12, -14, 3, {P(147), P(148), P(149)}})
FCL_BG_GROUP(FUN_004146b0, {248, -1, 3, {P(150), P(151), P(152)}})
FCL_BG_GROUP(FUN_004148b0, {249, 285, 2, {P(45), P(46)}})
FCL_BG_GROUP(FUN_00414950, {249, 303, 2, {P(43), P(44)}})
FCL_BG_GROUP(FUN_004149f0, {-6, -10, 5, {P(35), P(36), P(38), P(40), P(41)}})
FCL_BG_GROUP(FUN_00414ad0, {-6, -10, 6, {P(35), P(36), P(37), P(39), P(41), P(215)}})
FCL_BG_GROUP(FUN_00414bd0, {290, 222, 2, {P(43), P(44)}})
FCL_BG_GROUP(FUN_00414c70, {-6, -10, 6, {P(35), P(36), P(37), P(39), P(42), P(215)}})
FCL_BG_GROUP(FUN_00414d70, {290, 222, 2, {P(43), P(44)}})
#undef FCL_BG_GROUP

// The item under the arms-combine cursor: its sprites, its icon and its name.
int32_t FUN_00414770(void*, void* row, int32_t x, int32_t y, int32_t, int32_t alpha) {
  // The three sprites share one position. All offsets in this callback are relative to the
  // element, so sprites, icon and name slide in and fade together.
  for (int16_t s : {138, 139, 140}) c().sprite(x + 313, y + 39, 0.0f, alpha, s, 0, pack());
  // Reads the copy kept in the row's work, not the list, so the item drawn stays the same until
  // fclShopBgAdvancePanelSets copies another.
  const FclShopItem& item = work_of(row)->item;
  const int32_t b = static_cast<int32_t>(item.userClass & 0xFF);
  // The low byte of the class picks the icon, at odd indices: class 3 uses 7.
  c().sprite(x + 362, y + 42, 0.0f, alpha, 0, 2 * b + 1, pack());
  // With no name for the id only the text is left out. The text colour is white with the element's
  // alpha in its lowest byte.
  if (const char* name = c().itemName(item.id, 2))
    c().text(static_cast<float>(x + 394), static_cast<float>(y + 44), 0.0f, 0xFFFFFF00u | static_cast<uint32_t>(alpha & 0xFF),
             6, 1, name, 0);
  return 0;
}

// draw_sets calls the callbacks through guest addresses, so each body named in kBackSets or
// kPanelSets is bound to one here. A new callback needs its own line.
QZ_NATIVE_NOSIG(0x4154E0, FUN_004154e0);
QZ_NATIVE_NOSIG(0x415650, FUN_00415650);
QZ_NATIVE_NOSIG(0x4157C0, FUN_004157c0);
QZ_NATIVE_NOSIG(0x415880, FUN_00415880);
QZ_NATIVE_NOSIG(0x415A70, FUN_00415a70);
QZ_NATIVE_NOSIG(0x415B30, FUN_00415b30);
QZ_NATIVE_NOSIG(0x415B70, FUN_00415b70);
QZ_NATIVE_NOSIG(0x414100, FUN_00414100);
QZ_NATIVE_NOSIG(0x4141E0, FUN_004141e0);
QZ_NATIVE_NOSIG(0x414280, FUN_00414280);
QZ_NATIVE_NOSIG(0x414320, FUN_00414320);
QZ_NATIVE_NOSIG(0x414500, FUN_00414500);
QZ_NATIVE_NOSIG(0x4145F0, FUN_004145f0);
QZ_NATIVE_NOSIG(0x4146B0, FUN_004146b0);
QZ_NATIVE_NOSIG(0x414770, FUN_00414770);
QZ_NATIVE_NOSIG(0x4148B0, FUN_004148b0);
QZ_NATIVE_NOSIG(0x414950, FUN_00414950);
QZ_NATIVE_NOSIG(0x4149F0, FUN_004149f0);
QZ_NATIVE_NOSIG(0x414AD0, FUN_00414ad0);
QZ_NATIVE_NOSIG(0x414BD0, FUN_00414bd0);
QZ_NATIVE_NOSIG(0x414C70, FUN_00414c70);
QZ_NATIVE_NOSIG(0x414D70, FUN_00414d70);
// The console's callback tables hold the same bodies.
QZ_PATCH_NOSIG(0x6B1490, FUN_00414100);
QZ_PATCH_NOSIG(0x6B1494, FUN_004141e0);
QZ_PATCH_NOSIG(0x6B1498, FUN_00414280);
QZ_PATCH_NOSIG(0x6B14A0, FUN_00414320);
QZ_PATCH_NOSIG(0x6B14A4, FUN_00414500);
QZ_PATCH_NOSIG(0x6B14A8, FUN_004145f0);
QZ_PATCH_NOSIG(0x6B14AC, FUN_004146b0);
QZ_PATCH_NOSIG(0x6B14B0, FUN_00414770);
QZ_PATCH_NOSIG(0x6B14B4, FUN_004148b0);
QZ_PATCH_NOSIG(0x7CDA10, FUN_00414950);
QZ_PATCH_NOSIG(0x7CDA14, FUN_004149f0);
QZ_PATCH_NOSIG(0x7CDA18, FUN_00414ad0);
QZ_PATCH_NOSIG(0x7CDA1C, FUN_00414bd0);
QZ_PATCH_NOSIG(0x7CDA20, FUN_00414c70);
QZ_PATCH_NOSIG(0x7CDA24, FUN_00414d70);
QZ_PATCH_NOSIG(0x7CDA28, FUN_004154e0);
QZ_PATCH_NOSIG(0x7CDA30, FUN_00415650);
QZ_PATCH_NOSIG(0x7CDA34, FUN_004157c0);
QZ_PATCH_NOSIG(0x7CDA38, FUN_00415b70);
QZ_PATCH_NOSIG(0x6B16C8, FUN_00415880);
// FUN_00415880 and FUN_00415a70 each fill two table entries, since back sets 2 and 4 both use
// them.
QZ_PATCH_NOSIG(0x7CDA40, FUN_00415880);
QZ_PATCH_NOSIG(0x6B16CC, FUN_00415a70);
QZ_PATCH_NOSIG(0x7CDA44, FUN_00415a70);
QZ_PATCH_NOSIG(0x6B16D0, FUN_00415b30);

namespace {

using Callback = int32_t(void*, void*, int32_t, int32_t, int32_t, int32_t);
// Must describe the same shape as Callback: an integer result, two pointers and four integers.
// Changing one means changing the other and the macro above.
constexpr FnSignature kCallbackSignature = 0x80000606;  // "ippiiii"

struct KeySet {
  // Number of elements, at most 6. It bounds the copy in start_set, the stepping and the drawing.
  int32_t n;
  // Indexed by direction * 2 for the start and direction * 2 + 1 for the end. The fourth field of
  // a key is a delay in a start group and a duration in an end group.
  Key group[4][6];  // in-start, in-end, out-start, out-end
  // draw[j] draws the group that follows element j, so its order must match the keys.
  Callback* draw[6];
};

// y is fixed at 0 and the scale at 1, so sets slide only sideways.
constexpr Key K(int16_t x, int16_t a, int16_t t) { return {x, 0, a, t, 1.0f}; }
constexpr Key kShown = K(0, 255, 0);

// Set 0 slides back out to x = -100; the other four fade where they stand. Staggered delays make
// the elements of the larger sets arrive one after another.
constexpr KeySet kBackSets[5] = {
    {1, {{K(-100, 0, 0)}, {K(0, 255, 5)}, {kShown}, {K(-100, 0, 5)}}, {FUN_004154e0}},
    {2,
     {{K(-48, 0, 0), K(-80, 0, 1)}, {K(0, 255, 5), K(0, 255, 4)}, {kShown, kShown}, {K(0, 0, 5), K(0, 0, 5)}},
     {FUN_00415650, FUN_004157c0}},
    {3,
     {{K(-48, 0, 0), K(-80, 0, 1), K(60, 0, 2)},
      {K(0, 255, 5), K(0, 255, 4), K(0, 255, 4)},
      {kShown, kShown, kShown},
      {K(0, 0, 5), K(0, 0, 5), K(0, 0, 5)}},
     {FUN_00415880, FUN_00415a70, FUN_00415b30}},
    {1, {{K(100, 0, 0)}, {K(0, 255, 5)}, {kShown}, {K(0, 0, 5)}}, {FUN_00415b70}},
    {2,
     {{K(-48, 0, 0), K(-80, 0, 1)}, {K(0, 255, 5), K(0, 255, 4)}, {kShown, kShown}, {K(0, 0, 5), K(0, 0, 5)}},
     {FUN_00415880, FUN_00415a70}},
};
// Set 1 is the arms-combine panel: its fifth element draws the copied item through FUN_00414770.
// That element waits 5 frames at x = 80 and then takes 5 to reach 0.
constexpr KeySet kPanelSets[6] = {
    {3,
     {{K(60, 0, 0), K(60, 0, 2), K(100, 0, 0)},
      {K(0, 255, 4), K(0, 255, 5), K(0, 255, 5)},
      {kShown, kShown, kShown},
      {K(-50, 0, 5), K(-100, 0, 5), K(-100, 0, 5)}},
     {FUN_00414100, FUN_004141e0, FUN_00414280}},
    {6,
     {{K(0, 0, 0), K(50, 0, 0), K(60, 0, 1), K(40, 0, 4), K(80, 0, 5), K(100, 0, 2)},
      {K(0, 255, 5), K(0, 255, 5), K(0, 255, 4), K(0, 255, 5), K(0, 255, 5), K(0, 255, 5)},
      {kShown, kShown, kShown, kShown, kShown, kShown},
      {K(-100, 0, 5), K(-100, 0, 5), K(-100, 0, 5), K(-100, 0, 5), K(-100, 0, 5), K(-100, 0, 5)}},
     {FUN_00414320, FUN_00414500, FUN_004145f0, FUN_004146b0, FUN_00414770, FUN_004148b0}},
    {1, {{K(100, 0, 0)}, {K(0, 255, 5)}, {kShown}, {K(-100, 0, 5)}}, {FUN_00414950}},
    {1, {{K(60, 0, 0)}, {K(0, 255, 4)}, {kShown}, {K(-50, 0, 5)}}, {FUN_004149f0}},
    {2,
     {{K(60, 0, 0), K(100, 0, 1)}, {K(0, 255, 4), K(0, 255, 5)}, {kShown, kShown}, {K(-50, 0, 5), K(-100, 0, 5)}},
     {FUN_00414ad0, FUN_00414bd0}},
    {2,
     {{K(60, 0, 0), K(100, 0, 1)}, {K(0, 255, 4), K(0, 255, 5)}, {kShown, kShown}, {K(-50, 0, 5), K(-100, 0, 5)}},
     {FUN_00414c70, FUN_00414d70}},
};
// These size the callback tables and the range check in draw_sets, so they must follow the lengths
// of the two arrays.
constexpr int32_t kBackSetCount = 5, kPanelSetCount = 6;
// The back rows' mode for event kinds 5 to 14.
constexpr int32_t kBackModeOfKind[10] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};

// Expects mode to be set already. (mode & 1) * 2 selects group 0, the in-start keys, or group 2,
// the out-start keys.
void start_set(SetWork* w, const KeySet& set) {
  std::memcpy(w->e, set.group[(w->mode & 1) * 2], sizeof(Key) * static_cast<size_t>(set.n));
  w->state = 0;
  w->counter = 0;
}

// Returns 0 while the set moves, 1 once it has settled, and 2 on the one call that completes a
// slide out.
int32_t step_set(SetWork* w, const KeySet& set) {
  if (w->state != 0) return 1;
  const int32_t dir = w->mode & 1;
  if (!fclShopBgKeyStep(w->e, w->counter, set.group[dir * 2], set.group[dir * 2 + 1], set.n, true)) return 0;
  // Settling stops the stepping until start_set clears state again; the elements keep their last
  // positions and are still drawn.
  w->state = 1;
  w->counter = 0;
  return dir == 1 ? 2 : 0;
}

// The guest functions of every set's callbacks, taken once.
template <int32_t N>
struct CallbackTable {
  // Entries past a set's n are never filled, so a reader has to stop at n as draw_sets does.
  GuestAddress fn[N][6];
  explicit CallbackTable(const KeySet* sets) {
    for (int32_t s = 0; s < N; ++s)
      for (int32_t j = 0; j < sets[s].n; ++j) fn[s][j] = qz_fn_h2g(reinterpret_cast<QzHostFn>(sets[s].draw[j]));
  }
};

template <int32_t N>
void draw_sets(void* manager, void* row, const KeySet* sets, const CallbackTable<N>& table) {
  const SetWork* w = work_of(row);
  const int32_t s = w->mode >> 1;
  // A mode outside the known sets draws nothing instead of indexing past the tables.
  if (s < 0 || s >= N) return;
  // manager and row are passed on because a callback may need the row's work, as FUN_00414770 does
  // for the item. The depth argument is 0.
  for (int32_t j = 0; j < sets[s].n; ++j)
    qz_fn_call_target<Callback>(table.fn[s][j], kCallbackSignature)(manager, row, w->e[j].x, w->e[j].y, 0,
                                                                     w->e[j].alpha);
}

// The item record under the cursor of the arms-combine node's source list, or null.
const FclShopItem* combine_cursor_item() {
  const FclShopContext* shop = fclShopRecord();
  // Each link of this chain may be 0: the shop record, the node, its work, the list, the cursor
  // and the payload. A 0 carries through the remaining lines and ends as null.
  const GuestAddress work = shop && shop->armsCombineNode ? nmSeqNodeGetWork(shop->armsCombineNode) : 0;
  const GuestAddress list = work ? qz_guest_read32(work + offsetof(FclShopArmsCombineWork, sources)) : 0;
  const GuestAddress node = list ? qz_guest_read32(list + kNmListCursor) : 0;
  const GuestAddress payload = node ? qz_guest_read32(node + kNmNodeData) : 0;
  // The item record starts 4 bytes into the node's payload. The pointer leads into the list's own
  // data, so the caller copies the item instead of keeping the pointer.
  return payload ? qz_guest_ptr<FclShopItem>(payload + 4) : nullptr;
}

}  // namespace

int32_t fclShopBgAdvanceBackSets(void*, void* row, void* event) {
  SetWork* w = work_of(row);
  if (event) {
    const int16_t kind = static_cast<const FclShopBgEvent*>(event)->kind;
    // Kinds 5 to 9 bring in sets 0 to 4 and kinds 10 to 14 take them out. Kind 11 is entry 6, mode
    // 3: set 1 going out.
    if (kind >= 5 && kind <= 14) w->mode = kBackModeOfKind[kind - 5];
    // Runs for every event: a kind outside 5 to 14 restarts the current set in its current
    // direction. The first step then follows in the same call.
    start_set(w, kBackSets[w->mode >> 1]);
  }
  return step_set(w, kBackSets[w->mode >> 1]);
}
QZ_NATIVE(0x414FE0, fclShopBgAdvanceBackSets, "ippp");

int32_t fclShopBgDrawBackSets(void* manager, void* row) {
  // Built on the first draw and kept, since the callbacks' guest addresses are the same for all
  // rows that share these sets.
  static const CallbackTable<kBackSetCount> table(kBackSets);
  draw_sets(manager, row, kBackSets, table);
  return 0;
}
QZ_NATIVE(0x415C30, fclShopBgDrawBackSets, "ipp");

int32_t fclShopBgAdvancePanelSets(void*, void* row, void* event) {
  SetWork* w = work_of(row);
  if (event) {
    const int16_t kind = static_cast<const FclShopBgEvent*>(event)->kind;
    // Mend: only kinds 23 to 34 set the mode (any other kind would name a set that does not exist).
    if (kind >= 23 && kind <= 34) {
      // In and out alternate here, unlike the back rows: 23 and 24 are set 0 in and out, 25 and 26
      // set 1, up to 34, mode 11, for set 5 going out.
      w->mode = kind - 23;
      // These are the two directions of the arms-combine set. Copying on both means the panel also
      // leaves with the item that is under the cursor at that moment.
      if (kind == 25 || kind == 26) {
        // Mend: without the arms-combine node's list the previous copy stays.
        if (const FclShopItem* item = combine_cursor_item()) w->item = *item;
      }
      // Inside the range check, so an event of another kind leaves a running slide undisturbed,
      // where the back rows would restart theirs.
      start_set(w, kPanelSets[w->mode >> 1]);
    }
  }
  // The set index comes straight from the stored mode, which therefore has to be 0 to 11 before
  // the first call without an event.
  return step_set(w, kPanelSets[w->mode >> 1]);
}
QZ_NATIVE(0x413B70, fclShopBgAdvancePanelSets, "ippp");

int32_t fclShopBgDrawPanelSets(void* manager, void* row) {
  static const CallbackTable<kPanelSetCount> table(kPanelSets);
  draw_sets(manager, row, kPanelSets, table);
  return 0;
}
QZ_NATIVE(0x414E10, fclShopBgDrawPanelSets, "ipp");

// The console's copy of the antique row definitions holds the same bodies.
QZ_PATCH(0x6B18B0, fclShopBgAdvanceBackSets, "ippp");
// Rows 0 to 2 share the back bodies and rows 3 and 4 the panel bodies. What tells them apart is
// each row's own SetWork, so the functions must keep no per-row state elsewhere.
QZ_PATCH(0x6B18CC, fclShopBgAdvanceBackSets, "ippp");
QZ_PATCH(0x6B18E8, fclShopBgAdvanceBackSets, "ippp");
QZ_PATCH(0x6B18B4, fclShopBgDrawBackSets, "ipp");
QZ_PATCH(0x6B18D0, fclShopBgDrawBackSets, "ipp");
QZ_PATCH(0x6B18EC, fclShopBgDrawBackSets, "ipp");
QZ_PATCH(0x6B1904, fclShopBgAdvancePanelSets, "ippp");
QZ_PATCH(0x6B1920, fclShopBgAdvancePanelSets, "ippp");
QZ_PATCH(0x6B1908, fclShopBgDrawPanelSets, "ipp");
QZ_PATCH(0x6B1924, fclShopBgDrawPanelSets, "ipp");
