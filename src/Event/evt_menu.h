// The event editor: a stack of pages over the stand-alone event viewer. Each page is a page
// function (draws the page and, while it is the current page, reads the pad) and an optional
// commit function (acts on what the page returned); both are rows of one page table.
#pragma once
#include <cstdint>

#include "Event/evt_work.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

using EvtMenuPageFn = int32_t (*)(int32_t x, int32_t y, EvtWork* work);
using EvtMenuCommitFn = int32_t (*)(int32_t code, int32_t parentPage, EvtWork* work);
using EvtMenuTitleFn = int32_t (*)(int32_t x, int32_t y, EvtWork* work);
using EvtMenuRowFn = void (*)(int32_t x, int32_t y, int32_t row, EvtWork* work);

constexpr int32_t kEvtMenuPageCount = 48;  // ids 1 to 47; 0 no page
constexpr int32_t kEvtMenuStackCapacity = 7;

// Pad bits of the editor's pages.
namespace evt_pad {
constexpr uint16_t kL2 = 0x1, kR2 = 0x2, kL1 = 0x4, kR1 = 0x8, kTriangle = 0x10, kCircle = 0x20, kCross = 0x40,
                   kSquare = 0x80, kSelect = 0x100, kL3 = 0x200, kR3 = 0x400, kStart = 0x800, kUp = 0x1000,
                   kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;
}

// The page table: id, page function, commit function.
#define EVT_MENU_PAGES(X)                                                                    \
  X(1, evtMenuProjectPage, evtMenuProjectCommit)                                             \
  X(2, evtMenuChoicePage, evtMenuChoiceCommit)                                               \
  X(4, evtMenuNodeListPage, evtMenuNodeListCommit)                                           \
  X(5, evtMenuChildListPage, evtMenuChildListCommit)                                         \
  X(6, evtMenuFrameValuePage, evtMenuFrameValueCommit)                                       \
  X(7, evtMenuIntValuePage, evtMenuValueCommit)                                              \
  X(8, evtMenuFloatValuePage, evtMenuValueCommit)                                            \
  X(9, evtMenuEventSelectPage, evtMenuEventSelectCommit)                                     \
  X(10, evtMenuResourcePickPage, evtMenuResourcePickCommit)                                  \
  X(11, FUN_00373590, FUN_00367440)                                                          \
  X(13, evtMenuMessagePage, evtMenuMessageCommit)                                            \
  X(14, evtMenuConditionPage, evtMenuConditionCommit)                                        \
  X(15, evtMenuNodeOffsetPage, FUN_00366ea0)                                                 \
  X(16, evtMenuMotionChangePage, evtMenuMotionChangeCommit)                                  \
  X(17, evtMenuSlightTargetPage, evtMenuSlightTargetCommit)                                  \
  X(23, evtMenuPosChangePage, evtMenuPosChangeCommit)                                        \
  X(24, FUN_0037b5d0, FUN_00367190)                                                          \
  X(25, evtMenuRotChangePage, evtMenuRotChangeCommit)                                        \
  X(26, FUN_00373700, FUN_003674b0)                                                          \
  X(27, evtMenuDirectMovePage, evtMenuDirectMoveCommit)                                      \
  X(28, evtMenuBezierEditPage, evtMenuBezierEditCommit)                                      \
  X(29, evtMenuIconPage, evtMenuIconCommit)                                                  \
  X(30, evtMenuKomaPage, evtMenuKomaCommit)                                                  \
  X(31, evtMenuKubiPage, evtMenuKubiCommit)                                                  \
  X(32, evtMenuRandomJumpPage, evtMenuRandomJumpCommit)                                      \
  X(33, evtMenuCustomEventPage, evtMenuCustomEventCommit)                                    \
  X(34, evtMenuCondJumpPage, evtMenuCondJumpCommit)                                          \
  X(35, evtMenuAttachModelPage, evtMenuAttachModelCommit)                                    \
  X(36, evtMenuComuLvRandomJumpPage, evtMenuComuLvRandomJumpCommit)                          \
  X(37, evtMenuParamUpDownPage, evtMenuParamUpDownCommit)                                    \
  X(38, evtMenuCountJumpPage, evtMenuCountJumpCommit)                                        \
  X(39, evtMenuHolidayJumpPage, evtMenuHolidayJumpCommit)                                    \
  X(40, evtMenuFunctionCurvePage, evtMenuFunctionCurveCommit)                                \
  X(41, evtMenuPresentReceivePage, evtMenuPresentReceiveCommit)                              \
  X(42, evtMenuFieldObjAnimPage, evtMenuFieldObjAnimCommit)                                  \
  X(43, evtMenuPresentGivePage, evtMenuPresentGiveCommit)                                    \
  X(44, evtMenuDebugPage, FUN_003689c0)                                                      \
  X(45, evtMenuCardEffectPage, evtMenuCardEffectCommit)                                      \
  X(46, evtMenuFootstepPage, evtMenuFootstepCommit)                                          \
  X(47, evtMenuSpuSePage, evtMenuSpuSeCommit)

#define EVT_MENU_DECLARE(id, page, commit)                   \
  int32_t page(int32_t x, int32_t y, EvtWork* work);         \
  int32_t commit(int32_t code, int32_t parentPage, EvtWork* work);
EVT_MENU_PAGES(EVT_MENU_DECLARE)
#undef EVT_MENU_DECLARE
// Page 3, the name keyboard, has no commit function.
int32_t evtMenuNameKeyboardPage(int32_t x, int32_t y, EvtWork* work);

// Pages 1 to 4 (project, choice, name keyboard, node list): their title and row functions.
void evtMenuProjectDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
int32_t evtMenuChoiceDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuChoiceDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
int32_t evtMenuNameKeyboardDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuNameKeyboardDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
void evtMenuNodeListDrawRow(int32_t x, int32_t y, int32_t index, EvtWork* work);
// Releases the scene resource 1024 (the hero unit) and its model.
void FUN_0036efb0();
// The node kind names (51 texts of 30 bytes) and the name keyboard's grid (4 rows of 12 bytes),
// console executable data whose place is not known to this build (0: named defaults are used).
extern GuestAddress gEvtNodeKindNames;
extern GuestAddress gEvtKeyboardGrid;

// Value window openers of the project page: each returns the list box task (guest address).
GuestAddress evtMenuOpenFieldNoWindow(EvtWork* work);
GuestAddress evtMenuOpenPcControlWindow(EvtWork* work);
GuestAddress evtMenuOpenUseCounterWindow(EvtWork* work);
GuestAddress evtMenuOpenSpuFileWindow(EvtWork* work, int32_t flag);

// Page 5, the child list.
int32_t evtMenuChildListDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuChildListDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
void evtMenuDrawChildRow(int32_t x, int32_t y, int32_t colour, const EvtChild* key, EvtWork* work);
// The child list's column titles (30 guest text addresses), the title of column kind 21, the
// custom-event names and the field object and field effect label tables: console executable
// data whose place is not known to this build (0: named defaults are used).
extern GuestAddress gEvtColumnTitles;
extern GuestAddress gEvtColumn21Title;
extern GuestAddress gEvtCustomEventNames;
extern GuestAddress gEvtFieldObjParamNames;
extern GuestAddress gEvtFieldEffectModeNames;

// Scratch words of single pages, in the work's page scratch stretch.
struct EvtMenuScratch {
  int32_t word, word2, word3;
  GuestAddress resource;  // the scene resource a page works on
  float angles[3];        // its rotation when the page opened
  GuestAddress lightList; // the light-edit list the light window previews
  int32_t cameraRow;       // the control camera page's row
};
// (word: the message page's row; word2: the condition page's; word3: the position change page's.)
EvtMenuScratch& evt_menu_scratch(EvtWork* work);

// Value window openers of the child list: each returns the list box task (guest address).
GuestAddress evtMenuOpenLightWindow(EvtWork* work);
GuestAddress evtMenuOpenBustupWindow(EvtWork* work, GuestAddress parent);
GuestAddress evtMenuOpenEffectCreateWindow(EvtWork* work);
GuestAddress evtMenuOpenEffectMoveWindow(EvtWork* work);
GuestAddress evtMenuOpenEffectAlphaWindow(EvtWork* work, int32_t bank, int32_t length, int32_t alpha);
GuestAddress evtMenuOpenUnitPickWindow(EvtWork* work, int32_t resId, int32_t value);
GuestAddress evtMenuOpenUnitAlphaWindow(EvtWork* work, int32_t length, int32_t alpha, int32_t special);
GuestAddress evtMenuOpenUnitScaleWindow(EvtWork* work, int32_t length, float scale);
GuestAddress evtMenuOpenPadActWindow(EvtWork* work, int32_t a, int32_t b, int32_t c, int32_t d);
GuestAddress FUN_00386130(EvtWork* work, const float* from, const float* to);  // the pad position editor
// The pad position editor's drop ray, replaceable for tests (null: Q_FldFrame_Raycast again).
void evtMenuUsePadRaycast(int32_t (*raycast)(const float* segment, float* out));
GuestAddress FUN_00386310(EvtWork* work);                                      // the camera position window

// Pages 6 to 10: the value pages, the event select page and the resource pick page.
int32_t evtMenuIntValueDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuIntValueDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
int32_t evtMenuFloatValueDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuFloatValueDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
int32_t evtMenuFrameValueDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuFrameValueDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
void evtMenuResourcePickDrawRow(int32_t x, int32_t y, int32_t entry, EvtWork* work);
int32_t evtMenuEventSelectDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuEventSelectDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
// The resource pick page's highlight colours (console executable data, place not known: 0).
extern GuestAddress gEvtModelHighlightColour;
extern GuestAddress gEvtEffectHighlightColour;

// Pages 15 and 17: node offsets and light target. The part labels (texts by part kind) and the
// part widths (cells by part kind) are console executable data, place not known (0: defaults).
void evtMenuNodeOffsetDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
void evtMenuSlightTargetDrawRow(int32_t x, int32_t y, int32_t entry, EvtWork* work);
extern GuestAddress gEvtOffsetPartLabels;
extern GuestAddress gEvtOffsetPartWidths;

// Pages 13 and 14: message and condition.
int32_t evtMenuMessageDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuMessageDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
int32_t evtMenuConditionDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuConditionDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);

// Pages 23, 27 and 28: position change, direct move and the Bezier path editor.
void evtMenuLoadPathEditor(const EvtPathBlock* path, const float* position, const float* rotation);
void evtMenuAppendBezierSegment();
const EvtPathBlock* evt_menu_path_edit_buffer();  // the editor's working copy
// The position and rotation clipboard the path editor shares with the pad position editor.
float* evt_menu_stored_position();
float* evt_menu_stored_rotation();
// The value windows' page (26): the windows' values read back every frame, Cross or Circle closes.
struct KwlnTask;
// The pad position and rotation editors' point and angles (the window page's commit reads them).
void FUN_00386110(GuestAddress* position, GuestAddress* rotation);
void FUN_00386210(GuestAddress* position, GuestAddress* rotation);
// The unit pick window's ids, count, selection and entry-0 value field.
void FUN_00386390(GuestAddress* ids, GuestAddress* count, GuestAddress* selected, GuestAddress* valueField);
int32_t evtMenuBezierEditDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuBezierEditDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
int32_t evtMenuDirectMoveDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuDirectMoveDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
int32_t FUN_0037b2e0(int32_t x, int32_t y, EvtWork* work);               // the control camera page's title
void FUN_0037b350(int32_t x, int32_t y, int32_t row, EvtWork* work);    // and its rows
int32_t evtMenuRotChangeDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuRotChangeDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
int32_t evtMenuPosChangeDrawTitle(int32_t x, int32_t y, EvtWork* work);
void evtMenuPosChangeDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);

// The node value pages' title and row functions (pages 29 to 32, 34 to 36, 38, 39, 42, 44, 46, 47).
#define EVT_MENU_VALUE_PAGE(name)                                  \
  int32_t evtMenu##name##DrawTitle(int32_t x, int32_t y, EvtWork* work); \
  void evtMenu##name##DrawRow(int32_t x, int32_t y, int32_t row, EvtWork* work);
EVT_MENU_VALUE_PAGE(Icon)
EVT_MENU_VALUE_PAGE(Koma)
EVT_MENU_VALUE_PAGE(Kubi)
EVT_MENU_VALUE_PAGE(AttachModel)
EVT_MENU_VALUE_PAGE(FieldObjAnim)
EVT_MENU_VALUE_PAGE(Debug)
EVT_MENU_VALUE_PAGE(Footstep)
EVT_MENU_VALUE_PAGE(SpuSe)
EVT_MENU_VALUE_PAGE(RandomJump)
EVT_MENU_VALUE_PAGE(CondJump)
EVT_MENU_VALUE_PAGE(ComuLvRandomJump)
EVT_MENU_VALUE_PAGE(CountJump)
EVT_MENU_VALUE_PAGE(HolidayJump)
EVT_MENU_VALUE_PAGE(MotionChange)
EVT_MENU_VALUE_PAGE(CustomEvent)
EVT_MENU_VALUE_PAGE(ParamUpDown)
EVT_MENU_VALUE_PAGE(PresentReceive)
EVT_MENU_VALUE_PAGE(PresentGive)
EVT_MENU_VALUE_PAGE(CardEffect)
EVT_MENU_VALUE_PAGE(FunctionCurve)
#undef EVT_MENU_VALUE_PAGE
// The sprite key editor of page 11: 1 to stay, 0 when the edit ends.
int32_t evtMenuEditSpriteChild(EvtWork* work);
// The pad rotation editor's window (the head page's EDIT ROT).
GuestAddress FUN_00386230(EvtWork* work, const float* position, const float* angles);

// ---- The frame ----
EvtMenuPageFn evtMenuPageFunction(int32_t id);      // null for an empty entry
EvtMenuCommitFn evtMenuCommitFunction(int32_t id);  // likewise
int32_t evtMenuRunPage(int32_t id, int32_t level, int32_t x, int32_t y, EvtWork* work);
void evtMenuPushPage(int32_t page, int32_t x, int32_t y, EvtWork* work);
int32_t evtMenuPopPage(EvtWork* work);
// Page tests: 0 while the current page runs alone, else 1; the stacked pages' x origin (0 or -6).
int32_t FUN_0036d320(const EvtWork* work);
int32_t FUN_0036d470(const EvtWork* work);
GuestAddress evtMenuUpdateState(KwlnTask* task);
void FUN_00385990(EvtWork* work, int32_t x, int32_t y, int32_t width, int32_t height, float depth);
void evtMenuMoveListCursor(int32_t* scroll, int32_t* cursor, int32_t count, int32_t visible, uint16_t downMask,
                           uint16_t upMask);
void evtMenuDrawList(int32_t x, int32_t y, int32_t width, int32_t height, int32_t first, EvtWork* work,
                     EvtMenuTitleFn title, EvtMenuRowFn row);
int32_t evtMenuGetSelectedOffsetPart(EvtWork* work);
int32_t evtMenuWindowDebugCallback(GuestAddress window);
// The depth a page at the running level draws its panel at.
float evt_menu_panel_depth(const EvtWork* work);

// The per-kind offset part table (console executable data): 51 records {16-bit part count, part
// kinds as signed bytes}. Its place is not known to this build: while the word is 0 no node kind
// has node-level offsets.
struct EvtOffsetParts {
  int16_t count;
  int8_t kinds[10];
};
static_assert(sizeof(EvtOffsetParts) == 12);
extern GuestAddress gEvtOffsetPartTable;
// The offset parts of a node kind, null when it has none or the table is not known.
const EvtOffsetParts* evt_menu_offset_parts(int32_t kind);

// ---- Label tables (arrays of guest text addresses, filled when guest memory exists) ----
extern GuestAddress gEvtCEventModeNames[16];
extern GuestAddress sAdxSeCommandNames[4];
extern GuestAddress sYesNoDeleteAllNames[3];
extern GuestAddress sNormalAddSubNames[3];
extern GuestAddress sAdxBgmCommandNames[8];
extern GuestAddress sUnitModeNames[11];
extern GuestAddress sBUpModeNames[7];
extern GuestAddress sKomaModeNames[5];
extern GuestAddress sJQeffModeNames[4];
extern GuestAddress sCondOnNames[6];
extern GuestAddress sOffOnNames[2];
extern GuestAddress sOnOffNames[2];
extern GuestAddress sFadeInOutNames[4];
extern GuestAddress sCtlCamModeNames[5];
extern GuestAddress sStartStopNames[2];
extern GuestAddress sSlightDrawNames[2];
extern GuestAddress sDownUpNames[2];
extern GuestAddress sCaptureDrawNames[2];
extern GuestAddress sBistaInOutNames[2];
extern GuestAddress sHighLowNames[2];
extern GuestAddress sFadeOutInNames[2];
extern GuestAddress sNormalEndStopNames[2];
extern GuestAddress sMessageFadesyncWaitNames[2];
extern GuestAddress sStopNoStopNames[2];
extern GuestAddress sNoKeyfreeKeyfreeNames[4];
extern GuestAddress sKuchiMepachiOffOnNames[2];
extern GuestAddress sYesNoNames[2];
extern GuestAddress sNoYesNames[2];
extern GuestAddress sNormalGameoverNames[2];
extern GuestAddress sAdxBgmRowNames[8];
extern GuestAddress sUnitRowNames[11];
extern GuestAddress sFadeRowNames[2];
extern GuestAddress sPathApplyModes[2];
// The text at row `row` of a label table, null for an empty slot.
const char* evt_menu_label(const GuestAddress* table, int32_t row);
