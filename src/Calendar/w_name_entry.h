// The hero's name entry: "M_NameEntry" (sprite set, music, the full-screen flag) and its child
// "M_Name_KeyProc", the on-screen keyboard with its opening reveal, the input over the two name
// fields (family name, given name; eight glyphs each), the confirmation question and the closing
// fade. Scripts open it with command 447 and wait for it with command 448.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Calendar/w_time_track.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// ---- Game data of the console executable ----
constexpr GuestAddress kNameEntryBlankGlyph = 0x7CDB14;  // two-byte string
constexpr GuestAddress kNameEntryGlyphRows = 0x6B4DE0;   // 6 guest pointers to 20 two-byte glyphs
constexpr GuestAddress kNameEntryLayout = 0x7BC730;      // 6 x 20 int16: < 0 a hole, else label frame - 32
constexpr GuestAddress kNameEntryMessages = 0x6B4C00;    // message file image of the question
constexpr GuestAddress kNameEntryTextBuffer = 0x7CE6FC;  // one glyph and a terminator, for the font
constexpr GuestAddress kNameEntryRevealTable = 0x6B4E60; // the executable's copy of the reveal steps

constexpr int32_t kNameEntryRows = 6, kNameEntryColumns = 20, kNameEntryBlocks = 4, kNameEntryTiles = 24;
constexpr int32_t kNameEntryFieldGlyphs = 8, kNameEntryNameBytes = 18, kNameEntryLastCursor = 15;
constexpr int32_t kNameEntryFlag = 5127;  // a full-screen scene runs
constexpr uint32_t kNameEntryTaskPriority = 5256, kNameEntryKeyBasePriority = 4207;
constexpr int32_t kNameEntryMusic = 79;
constexpr const char* kNameEntrySpriteFile = "camp/i_nameent01.spr";

// ---- Module state (shared by the tasks and the drawing) ----
extern GuestAddress sTimeLimitTask;     // "M_NameEntry", until the wait command sees it end
extern GuestAddress sTimeLimitMaestro;  // the sprite set while the keyboard runs, else 0
extern char sNameEntryRow0[kNameEntryNameBytes];  // family name
extern char sNameEntryRow1[kNameEntryNameBytes];  // given name
extern int32_t sNameEntryCursor;                  // 0 to 7 family name, 8 to 15 given name
extern int32_t sMesAnimCache;                     // the answer at the question
extern int32_t sRowIndex;                         // the next keyboard row of the reveal
extern GuestAddress gNameEntryReveal[3];          // reveal steps, guest handles with signature "ip"

// The record of "M_NameEntry" (20 bytes, zeroed).
struct NameEntryTaskWork {
  int32_t state;  // 0, 1, 2, 3, 5, 6
  int32_t word1;
  GuestAddress spriteSet;
  int32_t word3;  // cleared in state 3
  GuestAddress keyboard;  // "M_Name_KeyProc"
};
static_assert(sizeof(NameEntryTaskWork) == 20 && offsetof(NameEntryTaskWork, keyboard) == 16);

// Button slots.
constexpr int32_t kNameButtonErase = 0, kNameButtonEnter = 1, kNameButtonPrevious = 2, kNameButtonNone = 3,
                  kNameButtonNext = 4, kNameButtonConfirm = 5, kNameButtons = 6;
constexpr int16_t kNameButtonUnavailable = 0, kNameButtonAvailable = 1, kNameButtonNotShown = 3;
// Phases and input modes.
constexpr int32_t kNamePhaseSetUp = 0, kNamePhaseReveal = 1, kNamePhaseInput = 2, kNamePhaseEnd = 3;
constexpr int32_t kNameModeReveal = 0, kNameModeEditing = 1, kNameModeConfirming = 3;

struct NameEntryButton {
  int16_t state;  // kNameButton*: 0 unavailable, 1 available, 3 not shown yet
  int16_t shown;
};
struct NameEntryButtonTracks {
  TimeTrack slide;  // slide in, or dim
  TimeTrack flash;
};

// The record of "M_Name_KeyProc" (7,272 bytes, zeroed).
struct NameEntryWork {
  int32_t word0;
  int32_t phase;       // kNamePhase*
  int32_t stepFlag;    // reveal: the step is set up; input: the names are accepted
  int32_t revealStep;  // 0 to 3
  int32_t questionStage;
  int32_t inputMode;     // kNameMode*
  int32_t frameCounter;  // of the last reveal step, then of the closing fade
  int32_t column, row, cell;
  int32_t startColumn, startRow, startCell;    // at the start of the last grid-cursor step
  int32_t beforeColumn, beforeRow, beforeCell;  // before the last cursor move
  uint8_t reserved[160];
  TimeTrack pulse, background, banner, fieldLabel;
  TimeTrack tiles[kNameEntryTiles];  // tile i: block i / 6, row i % 6
  TimeTrack keyRows[kNameEntryRows];
  NameEntryButtonTracks buttonTracks[kNameButtons];
  int32_t idleFrames;
  int32_t fieldTransition;  // 0 none yet, 1 towards the given name, 2 towards the family name
  NameEntryButton buttons[kNameButtons];
  int32_t pressed[kNameButtons];
};
static_assert(sizeof(NameEntryWork) == 7272 && offsetof(NameEntryWork, column) == 28 &&
              offsetof(NameEntryWork, beforeCell) == 60 && offsetof(NameEntryWork, pulse) == 224 &&
              offsetof(NameEntryWork, tiles) == 832 && offsetof(NameEntryWork, keyRows) == 4480 &&
              offsetof(NameEntryWork, buttonTracks) == 5392 && offsetof(NameEntryWork, idleFrames) == 7216 &&
              offsetof(NameEntryWork, buttons) == 7224 && offsetof(NameEntryWork, pressed) == 7248);

// ---- Script commands 447 and 448 ----
int32_t W_TimeLimit_CreateMNameEntryTask();
int32_t W_TimeLimit_IsMNameEntryDone();

// ---- The tasks ----
GuestAddress W_TimeLimit_UpdateMNameEntryTask(KwlnTask* task);
void W_TimeLimit_DestroyMNameEntryTask(KwlnTask* task);
GuestAddress W_TimeLimit_UpdateMNameKeyProcTask(KwlnTask* task);
void W_TimeLimit_DestroyMNameKeyProcTask(KwlnTask* task);

// ---- Input ----
void wTimeLimitReset();
void wTimeLimitUpdateInput(KwlnTask* task);
void wTimeLimitMoveGridCursor(KwlnTask* task);
void wTimeLimitInsertGlyph(KwlnTask* task, const char* glyph);
void wTimeLimitStartRowTransition(KwlnTask* task, int32_t kind);
int32_t wTimeNameConfirm(KwlnTask* task);  // -1 while the question is open, then the answer

// ---- Drawing and the reveal ----
void wTimeNameDrawKeyboard(KwlnTask* task);
void wTimeNameDrawReveal(KwlnTask* task, int32_t step);
int32_t wTimeNameRevealBackground(KwlnTask* task);  // 1 on the frame it completes
int32_t wTimeNameRevealOrigin(KwlnTask* task);
int32_t wTimeNameRevealRows(KwlnTask* task);
void wTimeNameDrawSelections(KwlnTask* task, int32_t keep);
void wTimeLimitDrawButton(KwlnTask* task, int32_t slot);
void wTimeLimitDrawIdlePulse(KwlnTask* task);
void wTimeLimitDrawScaledSprite(int32_t frame, int32_t x, int32_t y, float scaleX, float scaleY, uint8_t alpha,
                                int32_t centred);

// Key positions: column c (block c / 5) and row r.
inline int32_t wNameEntryKeyX(int32_t column) { return 30 + 148 * (column / 5) + 27 * (column % 5); }
inline int32_t wNameEntryKeyY(int32_t row) { return 229 + 25 * row; }
inline int32_t wNameEntryCell(int32_t column, int32_t row) { return 30 * (column / 5) + 5 * row + column % 5; }

// The calls of the name entry into other subsystems; tests put recording stand-ins in their place.
struct WNameEntryCalls {
  GuestAddress (*createSpriteSet)(const char* file);
  int (*spriteSetLoaded)(GuestAddress set);
  void (*destroySpriteSet)(GuestAddress set);
  void (*drawSprite)(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth);
  void (*drawTinted)(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, uint8_t red,
                     uint8_t green, uint8_t blue, float depth);
  GuestAddress (*makeSprite)(GuestAddress predecessor, GuestAddress set, int32_t frame);
  float (*spriteWidth)(GuestAddress sprite);
  float (*spriteHeight)(GuestAddress sprite);
  void (*setSprite)(GuestAddress sprite, int32_t setStates);
  void (*submitSprite)(GuestAddress sprite);
  void (*fillRect)(float depth, uint32_t colour, float x, float y, float width, float height);
  int32_t (*drawText)(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                      int32_t flags);
  int32_t (*playMusic)(int32_t track);
  void (*stopMusic)();
  void (*stopMusicFade)(int32_t frames);
  void (*cue)(int32_t slot, int32_t channel, int32_t set, int32_t cue);
  int32_t (*destroyMessage)();
  int32_t (*openWindow)(void* image);
  int32_t (*requestMessage)(int32_t record);
  int32_t (*queueChoice)(int32_t id);
  void (*defaultChoice)(int32_t choice);
  int32_t (*windowOpenState)();
  void (*updateWindow)();
  int32_t (*latchChoice)();
  int32_t (*choiceCursor)();
};
void wNameEntryUseCalls(const WNameEntryCalls* calls);  // null: the program's own
const WNameEntryCalls& wNameEntryCalls();
