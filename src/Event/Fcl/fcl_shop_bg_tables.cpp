// The shop backgrounds' tables: per shop type a layout of row definitions and tracks of timed
// events. They are statics of the program's image; the handler, path and table words are filled
// with guest addresses once guest memory exists.
#include "Event/Fcl/fcl_shop_bg.h"
#include "platform/runtime/registry.h"

namespace {

// Describes each shop's background as data and turns it into guest tables. Every shop has a list
// of RowSpec entries, event arrays that address those rows by index, and a list of event counts.
// The constructor of kRegistration queues the fill functions: fill_defs looks up each row's
// handlers in kHandlers by its RowKind, fill_tracks pairs event arrays with their counts, and the
// last one stores the addresses and lengths of the results in sFclShopBgLayouts. The order of
// RowKind must match kHandlers, and the order of rows must match the indices in the events.
enum RowKind {
  kMaestro,
  kMoneySync,
  kSubtitleSync,
  kMenuRelease,
  kSaleBanner,
  kDisc,
  kEmblem,
  kSign,
  kFadeQuad,
  kDriftBlink,
  kDrugstoreKeys,
  kSpinSet,
  kCompanyKeys,
  kBackSets,
  kPanelSets,
  kSwing,
  kAntiqueKeys,
  kOrderPanel,
};

// A row's handlers: body and signature string of each (null for none).
struct Handler {
  // The function's type is erased here, so sig is the only record of how it must be called.
  const void* fn;
  const char* sig;
};
// The members are filled by position in kHandlers, in the order advance, draw, setup, which
// differs from the word order of a row definition.
struct Handlers {
  Handler advance, draw, setup;
};
// Takes any function type, so handlers with different parameters fit in one table. The compiler
// does not compare sig with F; a wrong letter would go unnoticed here.
template <class F>
constexpr Handler h(F* fn, const char* sig) {
  return {reinterpret_cast<const void*>(fn), sig};
}
// fn_word turns this into a 0 word, which marks the slot as having no handler.
constexpr Handler kNone{nullptr, nullptr};

// Indexed directly by RowKind, so each line must stand at its enumerator's position. Only the
// Maestro kind has a setup handler, and the synchronisation and release kinds have neither draw
// nor setup.
const Handlers kHandlers[] = {
    {h(fclShopBgAdvanceMaestroRow, "ippp"), h(fclShopBgDrawNone, "ipp"), h(fclShopBgSetupMaestroRow, "ipp")},
    {h(fclShopBgAdvanceMoneySync, "iipp"), kNone, kNone},
    {h(fclShopBgAdvanceSubtitleSync, "iipp"), kNone, kNone},
    {h(fclShopBgAdvanceMenuRelease, "iipp"), kNone, kNone},
    {h(fclShopBgAdvanceSaleBanner, "ippp"), h(fclShopBgDrawSaleBanner, "ipp"), kNone},
    {h(fclShopBgAdvanceDisc, "ippp"), h(fclShopBgDrawDisc, "iip"), kNone},
    {h(fclShopBgAdvanceEmblem, "ippp"), h(fclShopBgDrawEmblem, "iip"), kNone},
    {h(fclShopBgAdvanceSign, "ippp"), h(fclShopBgDrawSign, "ipp"), kNone},
    {h(fclShopBgAdvanceFadeQuad, "iipp"), h(fclShopBgDrawFadeQuad, "iip"), kNone},
    {h(fclShopBgAdvanceDriftBlink, "iipp"), h(fclShopBgDrawDriftBlink, "iip"), kNone},
    {h(fclShopBgAdvanceDrugstoreKeys, "iipp"), h(fclShopBgDrawDrugstoreKeys, "iip"), kNone},
    {h(fclShopBgAdvanceSpinSet, "ippp"), h(fclShopBgDrawSpinSet, "iip"), kNone},
    {h(fclShopBgAdvanceCompanyKeys, "iipp"), h(fclShopBgDrawCompanyKeys, "iip"), kNone},
    {h(fclShopBgAdvanceBackSets, "ippp"), h(fclShopBgDrawBackSets, "ipp"), kNone},
    {h(fclShopBgAdvancePanelSets, "ippp"), h(fclShopBgDrawPanelSets, "ipp"), kNone},
    {h(fclShopBgAdvanceSwing, "iipp"), h(fclShopBgDrawSwing, "iip"), kNone},
    {h(fclShopBgAdvanceAntiqueKeys, "iipp"), h(fclShopBgDrawAntiqueOrbit, "iip"), kNone},
    {h(fclShopBgAdvanceOrderPanel, "ippp"), h(fclShopBgDrawOrderPanel, "ipp"), kNone},
};
// Catches a kind that was added without a handler line, or the reverse, as long as kOrderPanel
// stays the last enumerator. It compares only the number of lines, so two swapped lines would
// still pass.
static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == kOrderPanel + 1);

// Host-side form of a row, holding what fill_defs cannot derive from the kind. The number after
// each row in the lists is the index that events use, so inserting a row in the middle means
// renumbering that shop's events.
struct RowSpec {
  RowKind kind;
  // The value is 0 for the money, subtitle and release rows, whose advance handlers ignore the row
  // they are given.
  int32_t work;
  // Read by the Maestro setup. A row with 0 keeps its defaults: no loop, not frozen, stay and keep
  // on.
  uint32_t options;
  int32_t layer;
  // Set for Maestro rows only; null becomes a 0 word in the definition.
  const char* anm;
};

// ---- Weapon ----
constexpr RowSpec kRowsWeapon[] = {
    {kFadeQuad, 84, 0, 3, nullptr},                               // 0
    {kDriftBlink, 104, 0, 2, nullptr},                            // 1
    {kMoneySync, 0, 0, 3, nullptr},                               // 2
    {kSubtitleSync, 0, 0, 3, nullptr},                            // 3
    {kSaleBanner, 48, 0, 2, nullptr},                             // 4
    {kMenuRelease, 0, 0, 3, nullptr},                             // 5
    {kMaestro, 16, 0, 1, "facility/weapon/anm/if_s_pol_01.anm"},  // 6
    {kMaestro, 16, 0, 1, "facility/weapon/anm/if_s_pol_02.anm"},  // 7
    {kMaestro, 16, 0, 1, "facility/weapon/anm/if_s_pol_03.anm"},  // 8
    {kMaestro, 16, 0, 1, "facility/weapon/anm/if_s_pol_04.anm"},  // 9
};
// In each event the second number is the row index and the third the kind that the row's handler
// switches on. The first is its timing; it does not rise along a track, so entries must keep their
// order. Here {0, 6, 1} and {0, 7, 1} show two animations at full alpha, {0, 2, 3} sets money bit
// 0x1, {0, 3, 5} sets subtitle bit 0x1, and {1, 5, 5} finally releases the root node.
const FclShopBgEvent sFclShopBgEventsWeaponTrack0[] = {{5, 0, 1}, {5, 1, 5}, {0, 6, 1}, {0, 7, 1},
                                                       {0, 2, 3}, {0, 3, 5}, {1, 5, 5}};
// Kind 4 fades both animations out and sets money bit 0x2, and subtitle kind 10 sets bit 0x2. No
// event goes to row 5, so this track releases no menu.
const FclShopBgEvent sFclShopBgEventsWeaponTrack1[] = {{0, 0, 4}, {0, 1, 10}, {0, 6, 4},
                                                       {0, 7, 4}, {0, 2, 4},  {0, 3, 10}};
// Row 7 is hidden at once by kind 36 while row 8 starts at full alpha, so one replaces the other
// without a fade. The subtitle gets kind 10 and later kind 6, bits 0x2 and 0x4, and row 5 with
// kind 6 releases the buy node.
const FclShopBgEvent sFclShopBgEventsWeaponTrack2[] = {{0, 0, 4},  {0, 1, 10}, {5, 1, 6}, {0, 6, 4},
                                                       {0, 7, 36}, {0, 8, 1},  {0, 2, 5}, {0, 3, 10},
                                                       {6, 3, 6},  {0, 5, 6},  {0, 4, 1}};
// Same pattern as the track before, with row 9 in place of row 8. Subtitle kind 7 sets 0x10,
// release kind 7 frees the sell node, and the sale banner gets no event.
const FclShopBgEvent sFclShopBgEventsWeaponTrack3[] = {{0, 0, 4}, {0, 1, 10}, {5, 1, 7},  {0, 6, 4}, {0, 7, 36},
                                                       {0, 9, 1}, {0, 2, 5},  {0, 3, 10}, {8, 3, 7}, {0, 5, 7}};
// The way back from row 8: row 7 fades in with kind 3 as row 8 fades out with kind 4. Subtitle
// kind 11 sets 0x8, then kind 5 sets 0x1, and the root node is released again.
const FclShopBgEvent sFclShopBgEventsWeaponTrack4[] = {{5, 0, 1}, {5, 1, 5}, {0, 1, 11}, {0, 6, 1},
                                                       {0, 7, 3}, {0, 8, 4}, {0, 2, 6},  {0, 3, 11},
                                                       {8, 3, 5}, {0, 5, 5}, {0, 4, 4}};
// Counterpart for row 9. Subtitle kind 12 sets 0x20, the partner bit of the 0x10 that kind 7 set
// in track 3.
const FclShopBgEvent sFclShopBgEventsWeaponTrack5[] = {{5, 0, 1}, {5, 1, 5}, {0, 1, 12}, {0, 6, 1}, {0, 7, 3},
                                                       {0, 9, 4}, {0, 2, 6}, {0, 3, 12}, {8, 3, 5}, {0, 5, 5}};
// The position in this list is the track number, so its order must stay fixed.
constexpr const FclShopBgEvent* kEventsWeapon[] = {sFclShopBgEventsWeaponTrack0, sFclShopBgEventsWeaponTrack1,
                                                   sFclShopBgEventsWeaponTrack2, sFclShopBgEventsWeaponTrack3,
                                                   sFclShopBgEventsWeaponTrack4, sFclShopBgEventsWeaponTrack5};
// Written by hand and not checked against the arrays: an event added to a track needs its count
// raised here, or it is left out. A count that is too high would reach past the array.
constexpr int32_t kCountsWeapon[] = {7, 6, 11, 10, 11, 10};
// Only the length is fixed here. It must equal the number of RowSpec entries, which the shared N
// in fill_defs enforces at compile time.
FclShopBgRowDef sFclShopBgDefsWeapon[10];
FclShopBgTrack sFclShopBgTracksWeapon[6];

// ---- Accessory ----
constexpr RowSpec kRowsAccessory[] = {
    {kDisc, 28, 0, 0, nullptr},                                     // 0
    {kDisc, 28, 0, 0, nullptr},                                     // 1
    {kDisc, 28, 0, 0, nullptr},                                     // 2
    {kEmblem, 20, 0, 2, nullptr},                                   // 3
    {kEmblem, 20, 0, 2, nullptr},                                   // 4
    {kSign, 64, 0, 3, nullptr},                                     // 5
    {kMoneySync, 0, 0, 3, nullptr},                                 // 6
    {kSubtitleSync, 0, 0, 3, nullptr},                              // 7
    {kSaleBanner, 48, 0, 3, nullptr},                               // 8
    {kMenuRelease, 0, 0, 3, nullptr},                               // 9
    {kMaestro, 16, 0, 1, "facility/accessory/anm/if_s_acc01.anm"},  // 10
    {kMaestro, 16, 0, 1, "facility/accessory/anm/if_s_acc02.anm"},  // 11
    {kMaestro, 16, 0, 1, "facility/accessory/anm/if_s_acc03.anm"},  // 12
};
// Rows 10 to 12 are the animations here and rows 6, 7 and 9 the money, subtitle and release rows.
// The same kinds as in the weapon layout therefore appear with other indices.
const FclShopBgEvent sFclShopBgEventsAccessoryTrack0[] = {{0, 10, 1}, {7, 3, 1}, {8, 0, 5}, {0, 5, 1},
                                                          {0, 6, 3},  {0, 7, 5}, {1, 9, 5}};
const FclShopBgEvent sFclShopBgEventsAccessoryTrack1[] = {{0, 10, 4}, {0, 3, 4}, {0, 0, 4},
                                                          {0, 5, 4},  {0, 6, 4}, {0, 7, 10}};
// Row 10 is cut by kind 36 and row 11 takes over. The release event sits near the end with kind 6,
// so the buy node stays held until the events before it have been handled.
const FclShopBgEvent sFclShopBgEventsAccessoryTrack2[] = {{0, 10, 36}, {0, 11, 1}, {0, 3, 2}, {0, 4, 5},
                                                          {0, 0, 4},   {6, 1, 6},  {0, 5, 4}, {0, 6, 5},
                                                          {0, 7, 10},  {6, 7, 6},  {0, 9, 6}, {0, 8, 1}};
// Differs from track 2 in using row 12, subtitle kind 7 and release kind 7 for the sell node, and
// in sending nothing to the sale banner.
const FclShopBgEvent sFclShopBgEventsAccessoryTrack3[] = {{0, 10, 36}, {0, 12, 1}, {0, 3, 2}, {0, 4, 6},
                                                          {0, 0, 4},   {8, 2, 7},  {0, 5, 4}, {0, 6, 5},
                                                          {0, 7, 10},  {8, 7, 7},  {0, 9, 7}};
// Row 10 fades in while row 11 fades out. Both take ten steps, so after three steps each their
// alphas are 0.3 and 0.7, and together they stay at 1.
const FclShopBgEvent sFclShopBgEventsAccessoryTrack4[] = {{0, 10, 3}, {0, 11, 4}, {0, 3, 1}, {0, 4, 2},
                                                          {8, 0, 5},  {0, 1, 4},  {0, 5, 1}, {0, 6, 6},
                                                          {0, 7, 11}, {8, 7, 5},  {0, 9, 5}, {0, 8, 4}};
// Row 12 is the one that fades out here, and subtitle kind 12 takes the place of kind 11.
const FclShopBgEvent sFclShopBgEventsAccessoryTrack5[] = {{0, 10, 3}, {0, 12, 4}, {0, 3, 1}, {0, 4, 2},
                                                          {8, 0, 5},  {0, 2, 4},  {0, 5, 1}, {0, 6, 6},
                                                          {0, 7, 12}, {8, 7, 5},  {0, 9, 5}};
constexpr const FclShopBgEvent* kEventsAccessory[] = {sFclShopBgEventsAccessoryTrack0, sFclShopBgEventsAccessoryTrack1,
                                                      sFclShopBgEventsAccessoryTrack2, sFclShopBgEventsAccessoryTrack3,
                                                      sFclShopBgEventsAccessoryTrack4, sFclShopBgEventsAccessoryTrack5};
constexpr int32_t kCountsAccessory[] = {7, 6, 12, 11, 12, 11};
// These definitions also serve the layouts from slot 5 upward, so a change to the accessory rows
// shows there as well.
FclShopBgRowDef sFclShopBgDefsAccessory[13];
FclShopBgTrack sFclShopBgTracksAccessory[6];

// ---- Drugstore ----
constexpr RowSpec kRowsDrugstore[] = {
    {kDrugstoreKeys, 64, 0, 3, nullptr},                           // 0
    {kMoneySync, 0, 0, 3, nullptr},                                // 1
    {kSubtitleSync, 0, 0, 3, nullptr},                             // 2
    {kSaleBanner, 48, 0, 3, nullptr},                              // 3
    {kMenuRelease, 0, 0, 3, nullptr},                              // 4
    {kMaestro, 16, 3, 1, "facility/drugstore/anm/i_s_drk06.anm"},  // 5
    {kMaestro, 16, 9, 1, "facility/drugstore/anm/i_s_drk01.anm"},  // 6
    {kMaestro, 16, 3, 1, "facility/drugstore/anm/i_s_drk07.anm"},  // 7
    {kMaestro, 16, 9, 1, "facility/drugstore/anm/i_s_drk03.anm"},  // 8
    {kMaestro, 16, 0, 1, "facility/drugstore/anm/i_s_drk02.anm"},  // 9
    {kMaestro, 16, 3, 1, "facility/drugstore/anm/i_s_drk08.anm"},  // 10
    {kMaestro, 16, 9, 1, "facility/drugstore/anm/i_s_drk05.anm"},  // 11
    {kMaestro, 16, 0, 1, "facility/drugstore/anm/i_s_drk04.anm"},  // 12
};
// Two animations are started one after the other: row 6 with timing 0 and row 5 with timing 19.
// Both use kind 1, so each appears at full alpha without a fade.
const FclShopBgEvent sFclShopBgEventsDrugstoreTrack0[] = {{0, 0, 1}, {0, 6, 1}, {19, 5, 1},
                                                          {0, 1, 3}, {0, 2, 5}, {1, 4, 5}};
const FclShopBgEvent sFclShopBgEventsDrugstoreTrack1[] = {{0, 0, 4}, {0, 5, 4}, {0, 1, 4}, {0, 2, 10}};
// Row 5 fades out, then rows 9, 8 and 7 start in that order. They carry the options 0, 9 and 3, so
// setup has given them different play settings before this track runs.
const FclShopBgEvent sFclShopBgEventsDrugstoreTrack2[] = {{0, 0, 4}, {2, 5, 4},  {0, 9, 1}, {2, 8, 1}, {20, 7, 1},
                                                          {0, 1, 5}, {0, 2, 10}, {6, 2, 6}, {0, 4, 6}, {0, 3, 1}};
// Same course with rows 12, 11 and 10 and the sell node. The last start has timing 17 where track
// 2 has 20.
const FclShopBgEvent sFclShopBgEventsDrugstoreTrack3[] = {{0, 0, 4}, {0, 5, 4},  {0, 12, 1}, {2, 11, 1}, {17, 10, 1},
                                                          {0, 1, 5}, {0, 2, 10}, {8, 2, 7},  {0, 4, 7}};
// Rows 6 and 5 are started afresh as in track 0, while rows 9 and 7 fade out. Subtitle kind 11
// then precedes kind 5, and the root node is released.
const FclShopBgEvent sFclShopBgEventsDrugstoreTrack4[] = {{0, 0, 1}, {0, 6, 1},  {19, 5, 1}, {0, 9, 4}, {0, 7, 4},
                                                          {0, 1, 6}, {0, 2, 11}, {8, 2, 5},  {0, 4, 5}, {0, 3, 4}};
// As track 4, but it fades rows 12 and 10 and uses subtitle kind 12.
const FclShopBgEvent sFclShopBgEventsDrugstoreTrack5[] = {{0, 0, 1}, {0, 6, 1},  {19, 5, 1}, {0, 12, 4}, {0, 10, 4},
                                                          {0, 1, 6}, {0, 2, 12}, {8, 2, 5},  {0, 4, 5}};
constexpr const FclShopBgEvent* kEventsDrugstore[] = {sFclShopBgEventsDrugstoreTrack0, sFclShopBgEventsDrugstoreTrack1,
                                                      sFclShopBgEventsDrugstoreTrack2, sFclShopBgEventsDrugstoreTrack3,
                                                      sFclShopBgEventsDrugstoreTrack4, sFclShopBgEventsDrugstoreTrack5};
// Six entries, as in the weapon and accessory layouts; the shared N in fill_tracks ties this
// length to the event and track lists.
constexpr int32_t kCountsDrugstore[] = {6, 4, 10, 9, 10, 9};
FclShopBgRowDef sFclShopBgDefsDrugstore[13];
FclShopBgTrack sFclShopBgTracksDrugstore[6];

// ---- Company ----
constexpr RowSpec kRowsCompany[] = {
    {kSpinSet, 128, 0, 3, nullptr},                               // 0
    {kSpinSet, 128, 0, 3, nullptr},                               // 1
    {kCompanyKeys, 52, 0, 3, nullptr},                            // 2
    {kMoneySync, 0, 0, 3, nullptr},                               // 3
    {kSubtitleSync, 0, 0, 3, nullptr},                            // 4
    {kMenuRelease, 0, 0, 3, nullptr},                             // 5
    {kMaestro, 16, 0, 1, "facility/company/anm/if_s_kou01.anm"},  // 6
    {kMaestro, 16, 0, 1, "facility/company/anm/if_s_kou02.anm"},  // 7
};
// This layout has only two animations, rows 6 and 7, and no sale banner, so the release row
// directly follows the subtitle row.
const FclShopBgEvent sFclShopBgEventsCompanyTrack0[] = {{0, 2, 1}, {0, 6, 1}, {0, 0, 1},
                                                        {0, 3, 3}, {0, 4, 5}, {1, 5, 5}};
const FclShopBgEvent sFclShopBgEventsCompanyTrack1[] = {{0, 2, 4}, {0, 6, 4}, {0, 0, 4}, {0, 3, 4}, {0, 4, 10}};
// Row 6 is cut and row 7 starts. Money kind 5 sets 0x4, subtitle kinds 10 and 6 set 0x2 and 0x4,
// and kind 6 on row 5 releases the buy node.
const FclShopBgEvent sFclShopBgEventsCompanyTrack2[] = {{0, 2, 4}, {0, 6, 36}, {0, 7, 1}, {0, 0, 4}, {0, 1, 5},
                                                        {0, 3, 5}, {0, 4, 10}, {6, 4, 6}, {0, 5, 6}};
// Unlike the weapon layout, row 6 returns at full alpha with kind 1 instead of fading in, while
// row 7 fades out.
const FclShopBgEvent sFclShopBgEventsCompanyTrack4[] = {{0, 2, 1}, {0, 6, 1},  {0, 7, 4}, {0, 0, 1}, {0, 1, 10},
                                                        {0, 3, 6}, {0, 4, 11}, {8, 4, 5}, {0, 5, 5}};
// The null keeps number 3 occupied so that the last track is still number 4. Closing the gap would
// renumber it.
constexpr const FclShopBgEvent* kEventsCompany[] = {sFclShopBgEventsCompanyTrack0, sFclShopBgEventsCompanyTrack1,
                                                    sFclShopBgEventsCompanyTrack2, nullptr,
                                                    sFclShopBgEventsCompanyTrack4};
// The 0 belongs to the null entry, so track 3 ends up with address 0 and no events.
constexpr int32_t kCountsCompany[] = {6, 5, 9, 0, 9};
FclShopBgRowDef sFclShopBgDefsCompany[8];
FclShopBgTrack sFclShopBgTracksCompany[5];

// ---- Antique ----
constexpr RowSpec kRowsAntique[] = {
    {kBackSets, 156, 0, 0, nullptr},                               // 0
    {kBackSets, 156, 0, 0, nullptr},                               // 1
    {kBackSets, 156, 0, 0, nullptr},                               // 2
    {kPanelSets, 156, 0, 3, nullptr},                              // 3
    {kPanelSets, 156, 0, 3, nullptr},                              // 4
    {kMoneySync, 0, 0, 3, nullptr},                                // 5
    {kSubtitleSync, 0, 0, 3, nullptr},                             // 6
    {kMenuRelease, 0, 0, 3, nullptr},                              // 7
    {kSwing, 12, 0, 4, nullptr},                                   // 8
    {kAntiqueKeys, 40, 0, 3, nullptr},                             // 9
    {kOrderPanel, 216, 0, 2, nullptr},                             // 10
    {kMaestro, 16, 0, 1, "facility/antique/anm/if_s_kot_01.anm"},  // 11
    {kMaestro, 16, 0, 1, "facility/antique/anm/if_s_kot_02.anm"},  // 12
};
// Row 11 is the opening animation here. Rows 5, 6 and 7 get their money, subtitle and release
// events last, each with timing 5.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack0[] = {{0, 9, 1}, {5, 11, 1}, {9, 0, 5},
                                                        {5, 5, 3}, {5, 6, 5},  {5, 7, 5}};
// Where the other layouts fade their animations in track 1, this one cuts row 11 with kind 36 and
// starts row 12.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack1[] = {{0, 9, 4},  {0, 11, 36}, {0, 12, 1},
                                                        {0, 0, 10}, {0, 5, 4},   {0, 6, 10}};
// Panel row 3 gets kind 29 here and kind 30 in track 4. Tracks 6 and 8 use 31 and 32 in the same
// way, and tracks 7 and 9 use 33 and 34.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack2[] = {{7, 8, 5},  {0, 9, 4},  {0, 11, 36}, {0, 12, 1},
                                                        {8, 3, 29}, {0, 0, 10}, {9, 1, 9},   {0, 5, 5},
                                                        {0, 6, 10}, {10, 6, 6}, {5, 7, 6}};
// Leads back to the root node: money kind 6 sets 0x8, subtitle kind 11 sets 0x8 and kind 5 sets
// 0x1, and row 7 gets release kind 5.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack4[] = {{0, 8, 10}, {0, 9, 1}, {5, 11, 1}, {0, 3, 30}, {9, 0, 5},
                                                        {0, 1, 14}, {0, 5, 6}, {0, 6, 11}, {5, 6, 5},  {5, 7, 5}};
// Subtitle kind 15 is the first of the single-bit range and sets 1 << 10 = 0x400. Release kind 9
// frees the trade node.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack6[] = {{7, 8, 5},  {0, 9, 4}, {0, 11, 36}, {0, 12, 1},  {8, 3, 31},
                                                        {0, 0, 10}, {9, 1, 7}, {0, 6, 10},  {10, 6, 15}, {5, 7, 9}};
// Also ends at the trade node, but with panel kind 33 and subtitle kind 17, which sets 1 << 12 =
// 0x1000.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack7[] = {{7, 8, 5},  {0, 9, 4}, {0, 11, 36}, {0, 12, 1},  {8, 3, 33},
                                                        {0, 0, 10}, {9, 1, 7}, {0, 6, 10},  {10, 6, 17}, {5, 7, 9}};
// Subtitle kind 16 sets 1 << 11 = 0x800, next to the bit that track 6 sets with kind 15; then kind
// 5 follows and the root node is released.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack8[] = {{0, 8, 10}, {0, 9, 1},  {5, 11, 1}, {0, 3, 32}, {9, 0, 5},
                                                        {0, 1, 12}, {0, 6, 16}, {5, 6, 5},  {5, 7, 5}};
// Same steps as track 8 with panel kind 34 and subtitle kind 18, bit 13, which belongs with track
// 7.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack9[] = {{0, 8, 10}, {0, 9, 1},  {5, 11, 1}, {0, 3, 34}, {9, 0, 5},
                                                        {0, 1, 12}, {0, 6, 18}, {5, 6, 5},  {5, 7, 5}};
// Release kind 8 frees the arms combine node, the only place in these tables where that kind
// reaches a release row. Subtitle kind 19 sets 1 << 14 = 0x4000.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack10[] = {{7, 8, 5},  {0, 9, 4},  {0, 11, 36}, {0, 12, 1},
                                                         {8, 3, 23}, {0, 0, 10}, {9, 1, 6},   {0, 5, 4},
                                                         {0, 6, 10}, {5, 6, 19}, {5, 7, 8}};
// Swaps panels without touching an animation or the release row: row 3 gets kind 24 and row 4 kind
// 25, while the subtitle goes from kind 20 to 21, bits 15 and 16.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack11[] = {{0, 8, 10}, {8, 8, 5},  {0, 3, 24},
                                                         {5, 4, 25}, {0, 6, 20}, {10, 6, 21}};
const FclShopBgEvent sFclShopBgEventsAntiqueTrack12[] = {{0, 8, 10}, {15, 8, 5}, {0, 4, 26},  {10, 3, 27},
                                                         {10, 2, 8}, {0, 1, 11}, {10, 10, 1}, {0, 6, 22}};
// Goes straight back to the root node, so it restarts row 11 and sends money kind 3 again, as
// track 0 does.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack13[] = {{0, 8, 10}, {0, 9, 1},  {5, 11, 1}, {0, 3, 24}, {9, 0, 5},
                                                         {0, 1, 11}, {0, 6, 20}, {5, 5, 3},  {5, 6, 5},  {5, 7, 5}};
// Counterpart of track 11: row 3 gets kind 23 again, row 4 gets kind 26, and the subtitle receives
// kinds 22 and 19, bits 17 and 14.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack14[] = {{0, 8, 10}, {8, 8, 5},  {5, 3, 23},
                                                         {0, 4, 26}, {0, 6, 22}, {10, 6, 19}};
const FclShopBgEvent sFclShopBgEventsAntiqueTrack15[] = {{0, 8, 10}, {8, 8, 5}, {0, 3, 28}, {5, 4, 25},
                                                         {0, 2, 13}, {0, 1, 6}, {0, 10, 4}, {10, 6, 21}};
// Also ends by releasing the root node, but row 6 gets only subtitle kind 5, with no other kind
// ahead of it.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack16[] = {{0, 9, 1},  {5, 11, 1}, {0, 8, 10}, {0, 3, 28}, {9, 0, 5},
                                                         {0, 2, 13}, {0, 10, 4}, {5, 5, 3},  {5, 6, 5},  {5, 7, 5}};
// This track and the next address the same rows 1, 4 and 6 with opposite kinds: 11, 26 and 22
// here, then 6, 25 and 21. Neither releases a node.
const FclShopBgEvent sFclShopBgEventsAntiqueTrack17[] = {{0, 8, 10}, {0, 1, 11}, {0, 4, 26}, {0, 6, 22}};
const FclShopBgEvent sFclShopBgEventsAntiqueTrack18[] = {{10, 8, 5}, {0, 1, 6}, {0, 4, 25}, {8, 6, 21}};
// Numbers 3 and 5 have no events; the nulls keep the later tracks at their own numbers.
constexpr const FclShopBgEvent* kEventsAntique[] = {sFclShopBgEventsAntiqueTrack0,  sFclShopBgEventsAntiqueTrack1,
                                                    sFclShopBgEventsAntiqueTrack2,  nullptr,
                                                    sFclShopBgEventsAntiqueTrack4,  nullptr,
                                                    sFclShopBgEventsAntiqueTrack6,  sFclShopBgEventsAntiqueTrack7,
                                                    sFclShopBgEventsAntiqueTrack8,  sFclShopBgEventsAntiqueTrack9,
                                                    sFclShopBgEventsAntiqueTrack10, sFclShopBgEventsAntiqueTrack11,
                                                    sFclShopBgEventsAntiqueTrack12, sFclShopBgEventsAntiqueTrack13,
                                                    sFclShopBgEventsAntiqueTrack14, sFclShopBgEventsAntiqueTrack15,
                                                    sFclShopBgEventsAntiqueTrack16, sFclShopBgEventsAntiqueTrack17,
                                                    sFclShopBgEventsAntiqueTrack18};
constexpr int32_t kCountsAntique[] = {6, 6, 11, 0, 10, 0, 10, 10, 9, 9, 11, 6, 8, 10, 6, 8, 10, 4, 4};
FclShopBgRowDef sFclShopBgDefsAntique[13];
FclShopBgTrack sFclShopBgTracksAntique[19];

// Makes a guest-callable address from the host function and its signature. A missing handler must
// stay 0 and is never passed to the conversion.
GuestAddress fn_word(const Handler& x) { return x.fn ? qz_fn_h2g_sig(x.fn, x.sig) : 0; }

// Both arrays share N, so a definition array whose length differs from its row list fails to
// compile.
template <size_t N>
void fill_defs(FclShopBgRowDef (&defs)[N], const RowSpec (&spec)[N]) {
  for (size_t i = 0; i < N; ++i) {
    const Handlers& k = kHandlers[spec[i].kind];
    // Filled by position in the order of the guest words: setup comes fifth, after work and
    // options, which is the +0x10 slot that the patches of the shared rows use.
    defs[i] = {fn_word(k.advance),
               fn_word(k.draw),
               spec[i].work,
               spec[i].options,
               fn_word(k.setup),
               spec[i].layer,
               spec[i].anm ? qz_h2g(spec[i].anm) : 0};
  }
}

// Events are not copied; the track stores the address of the static array, which must therefore
// live as long as the tables. A null array gives address 0.
template <size_t N>
void fill_tracks(FclShopBgTrack (&tracks)[N], const FclShopBgEvent* const (&events)[N], const int32_t (&counts)[N]) {
  for (size_t i = 0; i < N; ++i) tracks[i] = {events[i] ? qz_h2g(events[i]) : 0, counts[i]};
}

// Takes both lengths from the array types, so the company layout reports 5 tracks and the antique
// one 19 without separate constants.
template <size_t T, size_t R>
FclShopBgLayout layout(FclShopBgTrack (&tracks)[T], FclShopBgRowDef (&defs)[R]) {
  return {qz_h2g(tracks), static_cast<int32_t>(T), qz_h2g(defs), static_cast<int32_t>(R)};
}

void qz_ginit_2() { fill_defs(sFclShopBgDefsAccessory, kRowsAccessory); }
void qz_ginit_3() { fill_tracks(sFclShopBgTracksAccessory, kEventsAccessory, kCountsAccessory); }
void qz_ginit_4() { fill_defs(sFclShopBgDefsWeapon, kRowsWeapon); }
void qz_ginit_5() { fill_tracks(sFclShopBgTracksWeapon, kEventsWeapon, kCountsWeapon); }
void qz_ginit_6() { fill_defs(sFclShopBgDefsDrugstore, kRowsDrugstore); }
void qz_ginit_7() { fill_tracks(sFclShopBgTracksDrugstore, kEventsDrugstore, kCountsDrugstore); }
void qz_ginit_8() { fill_defs(sFclShopBgDefsCompany, kRowsCompany); }
void qz_ginit_9() { fill_tracks(sFclShopBgTracksCompany, kEventsCompany, kCountsCompany); }
void qz_ginit_10() { fill_defs(sFclShopBgDefsAntique, kRowsAntique); }
void qz_ginit_11() { fill_tracks(sFclShopBgTracksAntique, kEventsAntique, kCountsAntique); }
// Uses only the addresses and lengths of the tables, not their contents, so it does not depend on
// the fill functions having run before it.
void qz_ginit_12() {
  sFclShopBgLayouts[0] = layout(sFclShopBgTracksWeapon, sFclShopBgDefsWeapon);
  sFclShopBgLayouts[1] = layout(sFclShopBgTracksAccessory, sFclShopBgDefsAccessory);
  sFclShopBgLayouts[2] = layout(sFclShopBgTracksDrugstore, sFclShopBgDefsDrugstore);
  sFclShopBgLayouts[3] = layout(sFclShopBgTracksCompany, sFclShopBgDefsCompany);
  sFclShopBgLayouts[4] = layout(sFclShopBgTracksAntique, sFclShopBgDefsAntique);
  // Slots without a layout of their own point at the accessory tables themselves, not at copies.
  for (int32_t t = 5; t < kFclShopBgLayoutCount; ++t)
    sFclShopBgLayouts[t] = layout(sFclShopBgTracksAccessory, sFclShopBgDefsAccessory);
}
// These wrappers only hand a fill function over; the tables are not touched at this point.
void qz_gireg_2() { qz_guest_on_init(qz_ginit_2); }
void qz_gireg_3() { qz_guest_on_init(qz_ginit_3); }
void qz_gireg_4() { qz_guest_on_init(qz_ginit_4); }
void qz_gireg_5() { qz_guest_on_init(qz_ginit_5); }
void qz_gireg_6() { qz_guest_on_init(qz_ginit_6); }
void qz_gireg_7() { qz_guest_on_init(qz_ginit_7); }
void qz_gireg_8() { qz_guest_on_init(qz_ginit_8); }
void qz_gireg_9() { qz_guest_on_init(qz_ginit_9); }
void qz_gireg_10() { qz_guest_on_init(qz_ginit_10); }
void qz_gireg_11() { qz_guest_on_init(qz_ginit_11); }
void qz_gireg_12() { qz_guest_on_init(qz_ginit_12); }
struct Registration {
  // Runs during static initialisation. kHandlers and the row lists are defined earlier in this
  // file, so they are initialised before this constructor starts.
  Registration() {
    qz_gireg_2();
    qz_gireg_3();
    qz_gireg_4();
    qz_gireg_5();
    qz_gireg_6();
    qz_gireg_7();
    qz_gireg_8();
    qz_gireg_9();
    qz_gireg_10();
    qz_gireg_11();
    qz_gireg_12();
  }
} const kRegistration;

}  // namespace

// Holds no usable addresses until qz_ginit_12 has run, so it must not be read before guest
// initialisation. The index order is weapon, accessory, drugstore, company, antique, then the
// shared slots.
FclShopBgLayout sFclShopBgLayouts[kFclShopBgLayoutCount];
