// The command panel: the picture of the battle command menu, driven by the menu's logic. The
// logic writes the row data, the command enables, the help fields and the fade alpha straight
// into the panel's record; the operations below set the quads' frames and start the animations.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"

struct BpIFontOrigin;

// A skill row (also the confirmed skill).
struct BcmPanelSkillRow {
  int32_t state;      // 0 usable, 1 not usable now, 2 the fusion spell, 3 the fusion spell not usable now
  GuestAddress name;  // glyph list
  int32_t costKind;   // 0 HP, 1 SP
  int32_t cost;
  BpQuad costIcon;    // frame 48 (HP) or 49 (SP)
  BpQuad costDigits[3];
  BpQuad mark;        // frame 43 of texture set 6
};
static_assert(sizeof(BcmPanelSkillRow) == 1296 && offsetof(BcmPanelSkillRow, mark) == 1040);

// An item row (also the confirmed item).
struct BcmPanelItemRow {
  GuestAddress name;
  int32_t stock;
  uint32_t reserved[2];
  BpQuad countMark;  // frame 40
  BpQuad countDigits[2];
  BpQuad mark;       // frame 26 of texture set 6
};
static_assert(sizeof(BcmPanelItemRow) == 1040 && offsetof(BcmPanelItemRow, mark) == 784);

struct BcmPanelSemblanRow {
  BpQuad mark;  // frame 68
  BpQuad levelDigits[2];
  GuestAddress name;
  int32_t level;
  uint32_t reserved[2];
};
static_assert(sizeof(BcmPanelSemblanRow) == 784 && offsetof(BcmPanelSemblanRow, name) == 768);

// A row of the tactics list: kind 0 a member, 1 all members, 2 support.
struct BcmPanelOperationRow {
  int32_t kind;
  uint32_t reserved0;
  GuestAddress name;
  GuestAddress tactic;  // kinds 0 and 2
  BpQuad quads[4];      // kind 1: frames 41, 41, 42, 42; kinds 0 and 2: the first only, frame 47
  int32_t dimmed;       // nonzero: a locked row
  uint32_t reserved[3];
};
static_assert(sizeof(BcmPanelOperationRow) == 1056 && offsetof(BcmPanelOperationRow, dimmed) == 1040);

struct BcmPanelSubRow {
  int32_t state;  // 0 plain, 1 not available, 2 in progress
  GuestAddress name;
  uint32_t reserved[2];
  BpQuad mark;    // frame 41
};
static_assert(sizeof(BcmPanelSubRow) == 272);

// The row area: four skill, item or Semblan rows or six operation rows; the Semblan list keeps
// two mark quads beyond its rows.
constexpr uint32_t kBcmPanelRowAreaSize = 6336;
union BcmPanelRows {
  BcmPanelSkillRow skills[4];
  BcmPanelItemRow items[4];
  BcmPanelSemblanRow semblans[4];
  BcmPanelOperationRow operations[6];
  struct {
    uint8_t before[3920];
    BpQuad semblanMarks[2];  // frame 19 of texture set 3, frame 75 of texture set 1
  } marks;
};
static_assert(sizeof(BcmPanelRows) == kBcmPanelRowAreaSize);

union BcmPanelConfirmed {
  BcmPanelSkillRow skill;
  BcmPanelItemRow item;
};
static_assert(sizeof(BcmPanelConfirmed) == 1296);

// Flag bits.
constexpr uint32_t kBcmPanelRootOpen = 0x1;
constexpr uint32_t kBcmPanelListMoving = 0x2;
constexpr uint32_t kBcmPanelMarkerShown = 0x4;
constexpr uint32_t kBcmPanelSubMoving = 0x8;
constexpr uint32_t kBcmPanelRushHidden = 0x10;
// List bits.
constexpr uint32_t kBcmPanelItems = 1, kBcmPanelSkills = 2, kBcmPanelTactics = 4, kBcmPanelSemblans = 8;
// Animation kinds.
enum : int32_t {
  kBcmPanelAnimNone = 0,
  kBcmPanelAnimNext = 1,
  kBcmPanelAnimPrevious = 2,
  kBcmPanelAnimList = 3,
  kBcmPanelAnimSubOpen = 4,
  kBcmPanelAnimSubClose = 5,
  kBcmPanelAnimReset = 8,
};
// Counter ends.
constexpr int32_t kBcmPanelCursorTicks = 4, kBcmPanelListTicks = 3, kBcmPanelSubTicks = 6;

// The command panel's record (29,208 bytes) inside the command menu's record.
struct BcmPanelWork {
  uint32_t flags;
  uint32_t listBits;
  uint32_t reserved0[2];
  BpQuad hubDisc;      // frame 16
  BpQuad ring;         // frame 27
  BpQuad hubOrnament;  // frame 28
  BpQuad rushHint;     // frame 14
  BpQuad plates[7];    // frame 17 enabled, 65 disabled
  BpQuad icons[7];     // frames 20 to 26
  uint32_t commandEnabled[7];
  uint32_t reserved1;
  BpQuad currentLabel;
  BpQuad previousLabel;
  BpQuad listOrnament;  // frame 34
  BpQuad listPieces[9];
  BpQuad listScroll[3];
  BpQuad listThumb;
  BpQuad stripes[12];  // six pairs {left, right}
  BpQuad subPieces[6];
  BpQuad subScroll[3];
  BpQuad subThumb;
  BpQuad subStripes[10];
  BpQuad cursorBar[2];
  BpQuad subCursorBar[2];
  int32_t animKind;
  int32_t currentCommand;
  int32_t previousCommand;
  int32_t listKind;  // 0 root, 1 items, 2 skills, 3 tactics, 4 Semblans
  int32_t previousListKind;
  int32_t subState;  // 0 nothing, 1 sub-window open, 3 confirmed skill, 4 confirmed item
  int32_t subKind;
  int32_t cursorTick;
  int32_t listTick;
  int32_t reserved2;
  int32_t subTick;
  int32_t reserved3;
  BcmPanelRows rows;
  int32_t markerRow;
  uint32_t reserved4[7];
  GuestAddress markerTactic;
  uint32_t reserved5[3];
  BpQuad operationMarker;  // frame 47
  float listX, listTop, subX, subTop;
  uint32_t reserved6[2];
  int32_t cursor;
  int32_t scrollTop;
  int32_t rowCount;
  int32_t entryCount;
  uint32_t reserved7[2];
  BcmPanelSubRow subRows[4];
  uint8_t reserved8[272];
  int32_t subEntryCount;
  int32_t subCursor;
  int32_t subScrollTop;
  int32_t subRowCount;
  GuestAddress headerTexts[2];
  uint32_t reserved9[2];
  BpQuad helpBar[3];  // frames 62, 63, 64
  GuestAddress helpText;
  int32_t helpIcon;
  int32_t helpIconShown;
  uint32_t reserved10;
  BpQuad helpIconQuad;
  BpQuad infoBar[3];  // frames 66, 66 mirrored, 67
  BcmPanelConfirmed confirmed;
  int32_t extraRows;
  float alpha;
};
static_assert(sizeof(BcmPanelWork) == 29208);
static_assert(offsetof(BcmPanelWork, hubDisc) == 16 && offsetof(BcmPanelWork, plates) == 1040 &&
              offsetof(BcmPanelWork, icons) == 2832 && offsetof(BcmPanelWork, commandEnabled) == 4624 &&
              offsetof(BcmPanelWork, currentLabel) == 4656 && offsetof(BcmPanelWork, listOrnament) == 5168 &&
              offsetof(BcmPanelWork, listPieces) == 5424 && offsetof(BcmPanelWork, listScroll) == 7728 &&
              offsetof(BcmPanelWork, listThumb) == 8496 && offsetof(BcmPanelWork, stripes) == 8752 &&
              offsetof(BcmPanelWork, subPieces) == 11824 && offsetof(BcmPanelWork, subScroll) == 13360 &&
              offsetof(BcmPanelWork, subThumb) == 14128 && offsetof(BcmPanelWork, subStripes) == 14384 &&
              offsetof(BcmPanelWork, cursorBar) == 16944 && offsetof(BcmPanelWork, subCursorBar) == 17456);
static_assert(offsetof(BcmPanelWork, animKind) == 17968 && offsetof(BcmPanelWork, subTick) == 18008 &&
              offsetof(BcmPanelWork, rows) == 18016 && offsetof(BcmPanelWork, rows.marks.semblanMarks) == 21936 &&
              offsetof(BcmPanelWork, markerRow) == 24352 && offsetof(BcmPanelWork, markerTactic) == 24384 &&
              offsetof(BcmPanelWork, operationMarker) == 24400 && offsetof(BcmPanelWork, listX) == 24656 &&
              offsetof(BcmPanelWork, cursor) == 24680 && offsetof(BcmPanelWork, entryCount) == 24692 &&
              offsetof(BcmPanelWork, subRows) == 24704 && offsetof(BcmPanelWork, subEntryCount) == 26064 &&
              offsetof(BcmPanelWork, headerTexts) == 26080 && offsetof(BcmPanelWork, helpBar) == 26096 &&
              offsetof(BcmPanelWork, helpText) == 26864 && offsetof(BcmPanelWork, helpIconQuad) == 26880 &&
              offsetof(BcmPanelWork, infoBar) == 27136 && offsetof(BcmPanelWork, confirmed) == 27904 &&
              offsetof(BcmPanelWork, extraRows) == 29200 && offsetof(BcmPanelWork, alpha) == 29204);

// What the panel calls outside itself; tests put recording stand-ins in their place.
struct BcmPanelCalls {
  BpTexSet* (*texture_set)(int32_t index);  // the panel resources' shared sets
  int32_t (*rush_allowed)();
  void (*set_number)(BpQuad* quads, int32_t n, int32_t value, int32_t font);
  void (*layout_help)();  // the help bar, laid out first in each frame
  void (*layout_panel)();  // hub, ring, labels, wheel, then the lists, after the counters advance
  // The text service.
  void (*text_color)(GuestAddress list, uint32_t colour);
  void (*text_position)(GuestAddress list, int32_t x, int32_t y);
  int32_t (*text_draw)(GuestAddress list, int32_t mode);
  int32_t (*text_width)(GuestAddress list);  // pixels of one list's text
  // The result number font's field layouts (right-aligned, centred) and its raster.
  void (*number_right)(BpQuad* quads, int32_t n, int32_t value, int32_t font, const BpIFontOrigin* origin);
  void (*number_centred)(BpQuad* quads, int32_t n, int32_t value, int32_t font, const BpIFontOrigin* origin);
  GuestAddress (*number_raster)(int32_t font);
};
void bcmPanelUseCalls(const BcmPanelCalls* calls);  // null: the program's own
BcmPanelWork* bcmPanelWork();                        // the bound record (null when none)

// Life and the root.
void bcmPanelInit(void* work);
void bcmPanelDestroy();
void func_0021f150(int32_t command);  // open the root with that command under the cursor
void func_0021f3c0();                 // close the root
void bcmPanel0022b580();              // help-bar frames
void bcmPanelMoveCursorDown(int32_t command);
void bcmPanelMoveCursorUp(int32_t command);
void bcmPanel00222870();  // cursor back to the first command

// Lists.
void bcmPanelOpenItemList();
void bcmPanelOpenSkillList();
void bcmPanel00222fa0();  // open the tactics list
void bcmPanelOpenSemblanList();
void bcmPanelCloseList();
void FUN_00226320();  // list window frames
void bcmPanelRefreshItemRows();
void bcmPanelRefreshSkillRows();
void bcmPanelRefreshOperationRows();
void bcmPanelRefreshSemblanRows();

// The tactics sub-window.
void FUN_002254A0();  // open
void FUN_00227D10();  // its frames
void FUN_00225670();  // its rows and thumb
void FUN_002255F0();  // start closing

// The confirmed entry in the info bar.
void bcmPanelShowConfirmedSkill();
void FUN_0022C0E0();  // the confirmed item
void FUN_0022C210();  // info bar frames
void FUN_0022C0A0();  // hide the confirmed entry
void FUN_0022C1D0();  //   (the same)

// State queries and the frame.
int32_t bcmPanelIsTransitioning();
int32_t bcmPanel0022b530();  // the sub-window is opening or closing
void bcmPanelDraw();
void func_00221b60();  // submit pass

// Layout of the help bar and of the rest of the panel, and the help bar's submission.
void FUN_0022B630();
void bcmPanelLayoutFrame();
void FUN_0022BCF0();

// The list window and its rows: layout.
void func_002265d0();  // list window
void func_00228e40();  // skill rows and the confirmed skill
void func_0022a2b0();  // item rows and the confirmed item
void func_00224940();  // Semblan rows
void func_0022c2d0();  // info bar
void func_00223290();  // tactics rows and the operation marker
void func_00227f30();  // tactics sub-window frame
void FUN_002257F0();   // tactics sub rows
// The list window and its rows: submission.
void FUN_00227800();  // list window
void FUN_0022C5A0();  // info bar
void func_0022ae80();  // item rows
void func_00229b40();  // skill rows
void FUN_00225040();  // Semblan rows
void func_00224150();  // tactics rows
void FUN_002289B0();  // tactics sub-window
