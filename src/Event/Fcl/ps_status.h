// The Semblan status preview panel ("psStatus"): a task that shows one Semblan's status card and
// picture over the screen that started it. Five kinds (battle, shuffle, combine, antique, book),
// each with its own archive and draw functions; two child tasks draw the low and high layers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Camp/h_camp.h"
#include "Main/dat_record.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;

// State bits of the panel.
constexpr uint32_t kPsStatusShown = 0x01, kPsStatusNoValues = 0x02, kPsStatusPictureReload = 0x04,
                   kPsStatusFadeIn = 0x08, kPsStatusFadeOut = 0x10, kPsStatusLoaded = 0x20,
                   kPsStatusSliding = 0x40;
constexpr int32_t kPsStatusKindCount = 5;
// The kind table {update, draw low, draw high} in the executable's data (12 bytes a row).
constexpr GuestAddress kPsStatusKindTable = 0x6A4060;

// The Semblan entry that lists and callers hand to the panel.
struct PsStatusEntry {
  uint32_t header;
  DatSemblan semblan;
  CampStatPreview preview;  // the per-stat bonus bytes the card drawing reads first
  uint16_t pad78;
  uint32_t bonusExp;  // social-link bonus experience (the combine kind shows it)
};
static_assert(sizeof(PsStatusEntry) == 84 && offsetof(PsStatusEntry, semblan) == 4 &&
              offsetof(PsStatusEntry, preview) == 56 && offsetof(PsStatusEntry, bonusExp) == 80);

struct PsStatusWork {
  uint32_t kind;
  uint32_t state;  // 1 created, 2 archive to request, 3 requested, 4 running
  uint32_t flags;  // kPsStatus*
  int16_t fadeInFrames;
  int16_t fadeOutFrames;
  int16_t fadeCount;
  int16_t alpha;
  int16_t slideFrames;
  int16_t slidePos;
  uint32_t pictureTint;  // 0xRRGGBBAA
  PsStatusEntry entry;
  PsStatusEntry compareEntry;
  GuestAddress pictureControl;  // KwlnTask of the Semblan display control
  GuestAddress request;         // HCdvdRequest of the kind's archive
  GuestAddress archivePath;
  GuestAddress sprites3;
  GuestAddress sprites4;
  GuestAddress sprites4b;
  GuestAddress updateFn;
  GuestAddress drawLowFn;
  GuestAddress drawHighFn;
  int8_t index;
  int8_t count;
  int16_t labelMode;
};
static_assert(sizeof(PsStatusWork) == 236 && offsetof(PsStatusWork, pictureTint) == 24 &&
              offsetof(PsStatusWork, entry) == 28 && offsetof(PsStatusWork, compareEntry) == 112 &&
              offsetof(PsStatusWork, pictureControl) == 196 && offsetof(PsStatusWork, sprites3) == 208 &&
              offsetof(PsStatusWork, updateFn) == 220 && offsetof(PsStatusWork, index) == 232 &&
              offsetof(PsStatusWork, labelMode) == 234);

// A new panel of `kind` under `parent` (or top-level), with its fade frame counts (0 or below: 1).
// A kind above 4 is reported and gives null.
KwlnTask* psStatusStart(KwlnTask* parent, int32_t kind, int16_t fadeInFrames, int16_t fadeOutFrames);
// Fills the entry from `entry` (null: zeros), then puts `semblan` over its Semblan (null: kept).
void psStatusSetPreview(KwlnTask* panel, const DatSemblan* semblan, const void* entry);
void psStatusSetSemblanTint(KwlnTask* panel, int32_t tint);
void psStatusSetStateON(KwlnTask* panel, uint32_t bits);
void psStatusSetLabelMode(KwlnTask* panel, int32_t mode);
// Whether the panel's archive is in and its sprite sets made (a task without work: reported, 0).
int32_t psStatusIsLoaded(KwlnTask* panel);
// Copies the Semblan record into the panel (a null record is reported and nothing is copied).
void psStatusSetPreviewSemblan(KwlnTask* panel, const DatSemblan* semblan);
void psStatusSetStateOFF(KwlnTask* panel, uint32_t bits);
// Starts the comparison of `a` (entry) with `b` (compare entry): 1, or 0 when either is null.
int32_t fclMisc003c9c10(KwlnTask* panel, const DatSemblan* a, const DatSemblan* b);
void FUN_003c9e30(KwlnTask* panel, int32_t count, int32_t index);  // count and index
void FUN_003c9e70(KwlnTask* panel, int32_t index);                 // index, clamped to the count
uint32_t FUN_003c9ee0(KwlnTask* panel);                            // index as an unsigned byte
void psStatusSetFadeInFrames(KwlnTask* panel, int32_t frames);
void psStatusSetFadeOutFrames(KwlnTask* panel, int32_t frames);
void FUN_003c9fb0(KwlnTask* panel, int32_t unused1, int32_t unused2);  // the 15-frame comparison slide
void psStatusSpriteInit(PsStatusWork* work);

int32_t psStatusUpdateNop();
GuestAddress psStatusUpdateTask(KwlnTask* task);
GuestAddress psStatusUpdateDrawLowTask(KwlnTask* task);
GuestAddress psStatusUpdateDrawHighTask(KwlnTask* task);
void psStatusDestroyTask(KwlnTask* task);

// What the panel calls of the file layer, the sprite sets, the camp resources and the Semblan
// display control (tests put recording stand-ins here).
struct PsStatusServices {
  HCdvdRequest* (*request)(const char* path, int32_t archive);           // H_Cdvd_Request
  int32_t (*isLoaded)(HCdvdRequest* request);                            // H_Cdvd_IsFileLoaded
  void* (*archiveFile)(HCdvdRequest* request, int32_t index, uint32_t* size);  // H_Cdvd_ArchiveGetFile
  int32_t (*release)(HCdvdRequest* request);                             // H_Cdvd_Destroy
  void (*clearCamp)();                                                   // h_sbnefect2ClearCampResources
  void (*setCamp)(int32_t slot, GuestAddress set);                       // h_sbnefect2SetCampResource
  GuestAddress (*getCamp)(int32_t slot);                                 // h_sbnefect2GetCampResource
  GuestAddress (*makeSet)(GuestAddress image);                           // func_00112420
  void (*destroySet)(GuestAddress set);                                  // func_001124b0
  KwlnTask* (*createPicture)(KwlnTask* parent, uint32_t priority, float depth, uint32_t semblan,
                             uint32_t colour);                           // h_campSemblanCreateDispCtlDrawTask
  void (*setPicture)(KwlnTask* control, uint32_t semblan, uint32_t colour);  // h_campSemblanDispCtlSetSemblan
  void (*setPictureAlpha)(KwlnTask* control, uint8_t alpha);             // FUN_00133b40
  uint32_t (*pictureColour)(KwlnTask* control);                          // FUN_00133b70
};
void psStatusUseServices(const PsStatusServices* services);  // null: the program's own

// ---- Drawing ----
// The kinds' low- and high-layer draws (bound in the kind table).
int32_t psStatusDrawLowBattle();
int32_t psStatusDrawHighBattle(PsStatusWork* work);
int32_t psStatusDrawLowShuffle();
int32_t psStatusDrawHighShuffle(PsStatusWork* work);
int32_t psStatusDrawLowCombine(PsStatusWork* work);
int32_t psStatusDrawHighCombine(PsStatusWork* work);
int32_t psStatusDrawLowAntique();
int32_t psStatusDrawHighAntique(PsStatusWork* work);
int32_t psStatusDrawLowBook(PsStatusWork* work);
int32_t psStatusDrawHighBook(PsStatusWork* work);
// Shared steps.
void fclMiscDrawScreenFrame(PsStatusWork* work);
void fclMiscDrawStatusBackdrop(PsStatusWork* work);
void fclMiscDrawStatusDecorations(PsStatusWork* work);
void fclMiscDrawStatusKindLabels(PsStatusWork* work);
void fclMiscDrawSocialLinkBonus(PsStatusWork* work);
int32_t FUN_003ca960(PsStatusWork* work);  // the card, or the two sliding cards of a comparison
int32_t FUN_003cacc0(PsStatusWork* work);  // the page row of the fusion confirmation
// The bonus block's glyph function (the work as user value; font 0 or 1 picks the climb).
void FUN_003cb050(float x, float y, float depth, uint32_t colour, int32_t font, int32_t glyph, int32_t index,
                  int32_t count, GuestAddress user);
// One sprite with every field given (colour 0xRRGGBBAA: fade byte 255 - AA).
int32_t psStatusDrawSprite(int32_t x, int32_t y, float depth, uint32_t colour, int32_t frame, int16_t originX,
                           int16_t originY, float rotation, float scaleX, float scaleY, GuestAddress set);
// The comparison's constants in the executable's data (single precision).
constexpr GuestAddress kPsStatusSlideShare = 0x7CADD0, kPsStatusSlideAngle = 0x7CAE00;

// What the drawing calls of the sprite layer, the card drawing, the picture and the social links.
using PsStatusCardFn = void(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* semblan,
                            uint8_t alpha);
struct PsStatusDrawServices {
  GuestAddress (*makeSprite)(GuestAddress predecessor, GuestAddress set, int32_t frame);  // campD8MakeSprite
  void (*setSprite)(GuestAddress sprite, int32_t set_states);                            // campD8SetSprite
  void (*submitSprite)(GuestAddress sprite);                                             // campD8SubmitSprite
  PsStatusCardFn* card;          // h_campStatusDrawSemblanCard
  PsStatusCardFn* cardNoValues;  // h_campStatusDrawSemblanCardNoValues
  PsStatusCardFn* cardAlt;       // FUN_00133460
  void (*picture)(KwlnTask* control);     // h_campSemblanDispCtlDraw
  int32_t (*findLink)(int32_t arcana);    // datFindSocialLinkByArcana
  int32_t (*linkLevel)(int32_t link);     // datGetSocialLinkLevel
};
void psStatusUseDrawServices(const PsStatusDrawServices* services);  // null: the program's own
