// The pause menu's system page "H_CampSystemMenuDraw": its six-entry menu, the five pages it opens
// (calendar, requests, fusion spells, old documents, configuration) and the quit question; and the
// title menu's configuration task "H_ConfigMenuDraw", which runs the configuration page alone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Camp/h_camp.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;
struct MixTransition;

// The work of both tasks (380 bytes of guest memory, zeroed at allocation).
struct CampSystemWork {
  int32_t state;              // 0 to 33
  int32_t cursor;             // menu entry 0 to 5
  GuestAddress sprSetupTask;  // the configuration task's camp sprite set-up task
  GuestAddress menuSlots;     // 10 MixTransition
  GuestAddress pageSlots;     // 100 MixTransition, shared by every page
  GuestAddress sets[2];       // sprite sets A and B (members 0 and 1 of camp/camp_sys.pak)
  GuestAddress pictureLoad;   // background load of the menu picture
  GuestAddress picture;       // the menu picture's texture, 0 until delivered
  GuestAddress helpFile;      // "camp/datMixraidHelp.bmd"
  GuestAddress questFile;     // "facility/msg_quest.bmd"
  GuestAddress archive;       // "camp/camp_sys.pak"
  int32_t settled;            // every active slot of the shown array ended in the last input frame
  int32_t documents[64];      // old documents found, ascending
  int32_t documentCount;
  int32_t documentTop;
  int32_t documentRow;  // 0 to 7
  int32_t spellTop;     // 0 to 10
  int32_t spellRow;     // 0 to 7
  int32_t questCursor;  // 0 to 2
  int32_t month;        // calendar: shown month
  int32_t day;          // calendar: shown day
  int32_t configCursor;  // 0 to 7, 7 the exit row
  int32_t values[7];     // the options being edited (event flags 387 to 393)
  int32_t backdrop;      // configuration task's backdrop step, 0 to 10
  int32_t quitFade;      // 0 to 10
};
static_assert(sizeof(CampSystemWork) == kCampSystemWorkSize &&
              offsetof(CampSystemWork, cursor) == kCampSystemCursorOffset &&
              offsetof(CampSystemWork, sets) == 20 && offsetof(CampSystemWork, settled) == 48 &&
              offsetof(CampSystemWork, documents) == 52 && offsetof(CampSystemWork, documentCount) == 308 &&
              offsetof(CampSystemWork, spellTop) == 320 && offsetof(CampSystemWork, month) == 332 &&
              offsetof(CampSystemWork, configCursor) == 340 && offsetof(CampSystemWork, values) == 344 &&
              offsetof(CampSystemWork, backdrop) == 372 && offsetof(CampSystemWork, quitFade) == 376);

constexpr int32_t kCampSystemMenuSlots = 10, kCampSystemPageSlots = 100;
// Game options: event flags 387 to 393; the quit path's flag; the first old-document flag.
constexpr int32_t kCampOptionFlag = 387, kCampOptionCount = 7;
constexpr int32_t kCampFlagQuitting = 5149, kCampFlagOldDocument = 656;

// The tasks.
void* h_campSystemUpdateMenuDrawTask(KwlnTask* task);
void h_campSystemDestroyMenuDrawTask(KwlnTask* task);
GuestAddress h_campSystemUpdateConfigMenuDrawTask(KwlnTask* task);
// 1 when the calendar marks the date (a dated entry or an invitation), else 0.
int32_t h_campIsSocialLinkAvailable(int32_t month, int32_t day);

// The menu's showing and hiding transition sets.
int32_t h_campDrawItemFrame(CampSystemWork* work);
int32_t h_campDrawItemFrameSelected(CampSystemWork* work);

// Element drawers: the slot, the address of the work's sprite set words, the element number and
// the page's words.
int32_t h_campSystemDrawMenuRecord(MixTransition* slot, GuestAddress* sets, int32_t element, void* picture,
                                   int32_t cursor);
int32_t h_campSystemDrawOldDocumentRecord(MixTransition* slot, GuestAddress* sets, int32_t element,
                                          int32_t* documents, int32_t count, int32_t top, int32_t row);
int32_t h_campSystemDrawFusionSpellRecord(MixTransition* slot, GuestAddress* sets, int32_t element, int32_t top,
                                          int32_t row);
int32_t h_campSystemDrawConfigRecord(MixTransition* slot, GuestAddress* sets, uint32_t element, int32_t cursor,
                                     int32_t* values);
int32_t h_campSystemDrawQuestRecord(MixTransition* slot, GuestAddress* sets, uint32_t element, int32_t cursor);
int32_t h_campSystemDrawCalendarRecord(MixTransition* slot, GuestAddress* sets, uint32_t element, int32_t month,
                                       int32_t day);
// Step the menu's 10 or the old documents' 100 slots and draw the visible ones; 1 when every
// active slot has ended.
int32_t h_campSystemUpdateMenuRecords(MixTransition* slots, GuestAddress* sets, void* picture, int32_t cursor);
// Step the fusion spells', the requests' or the calendar's 100 page slots and draw the visible ones;
// 1 when every active slot has ended.
int32_t h_campSystemUpdateFusionSpellRecords(MixTransition* slots, GuestAddress* sets, int32_t top, int32_t row);
int32_t h_campSystemUpdateQuestRecords(MixTransition* slots, GuestAddress* sets, int32_t cursor);
int32_t h_campSystemUpdateCalendarRecords(MixTransition* slots, GuestAddress* sets, int32_t month, int32_t day);
int32_t h_campSystemUpdateOldDocumentRecords(MixTransition* slots, GuestAddress* sets, int32_t* documents,
                                             int32_t count, int32_t top, int32_t row);
// The guest address of the old-document text table (entries 7d to 7d + 6 of document d: its
// title and six body lines). Its place in the executable's data is not known: an empty table (0),
// the page lists no text.
GuestAddress h_campSystemGetOldDocumentTable();
// The configuration page's elements 3 to 6 and 99 while the program's settings rows are listed.
int32_t h_campSystemDrawConfigSettingsRecord(MixTransition* slot, GuestAddress* sets, uint32_t element,
                                             int32_t cursor, int32_t* values);
// Steps the page's 100 slots and draws the visible ones with the configuration drawer; 1 when
// every active slot has ended.
int32_t h_campSystemUpdateConfigRecords(MixTransition* slots, GuestAddress* sets, int32_t cursor, int32_t* values);

// The settings rows' cursor record (cursor, top, saved cursor, saved top), cleared at every
// opening of the configuration page; and their input, which goes before the page's own (1 when
// it took the frame's input).
extern int32_t sJQCfg[4];
int32_t jqcfgInput(CampSystemWork* work);
// The settings rows' drawing helpers: the settings screen's pending sound cue played once; a label
// drawn word by word in the game font, squeezed to max_chars characters at `width` (flags bit 3
// centres it on x); the selected row's help line in a box, at most three lines of 35 characters.
// The record gives depth and fade.
void jqcfgSound();
void jqcfgBoldText(const char* text, float x, float y, const MixTransition* record, uint32_t colour, int32_t flags,
                   int32_t width, int32_t max_chars);
void jqcfgHelpText(const char* text, float x, float y, const MixTransition* record);

// The loads both tasks make: the picture's background load, the two slot arrays and the three
// file requests; then, once a frame, the picture's result, the files (message slots 12 and 8 and
// sprite sets A and B made once all three are in: true) and the sets' loading.
void h_campSystemStartLoads(CampSystemWork* work);
bool h_campSystemCollectLoads(CampSystemWork* work);
bool h_campSystemSetsLoaded(const CampSystemWork* work);

// The configuration page shared by both tasks: its opening set-up (first cursor and settings rows,
// then transitions and values), its input (`standalone`: the title menu's task, which also confirms the options
// for the next new game), its closing transitions.
void h_campSystemBeginConfigPage(CampSystemWork* work);
void h_campSystemOpenConfigPage(CampSystemWork* work);
void h_campSystemConfigInput(CampSystemWork* work, bool standalone);
void h_campSystemCloseConfigPage(CampSystemWork* work);

// What both tasks take from their neighbours; tests put recording stand-ins in their place.
struct CampSystemServices {
  void (*cue)(int32_t bank, int32_t channel, int32_t set, int32_t number);
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  int32_t (*drop)(HCdvdRequest* request);
  GuestAddress (*make_set)(GuestAddress image);  // func_00112420
  int (*set_loaded)(GuestAddress set);           // H_Maestro_00111f30
  void (*destroy_set)(GuestAddress set);         // func_001124b0
  GuestAddress (*texture_request)(const char* name);
  GuestAddress (*take_result)(GuestAddress load, int32_t* done);
  int (*destroy_texture)(void* texture);
  void (*install_handle)(int32_t slot, void* image);
  void (*release_handle)(int32_t slot);
  int32_t (*request_message)(int32_t record);
  int32_t (*queue_choice)(int32_t record);
  void (*default_choice)(int32_t row);
  int32_t (*open_state)();
  int32_t (*choice)();
  int32_t (*release)();
  void (*rect)(float depth, uint32_t colour, float x, float y, float width, float height);  // func_00113a30
  int32_t (*calendar_stop)();
  void (*field_shutdown)();
  int32_t (*rumble)(int32_t total, int32_t intensity, int32_t on, int32_t off);
  void (*stop_rumble)();
  KwlnTask* (*spr_setup)(KwlnTask* parent, int32_t message_flag);
  int (*settings_enabled)();
  void (*settings_begin)();
  void (*settings_end)();
  int32_t (*settings_input)(CampSystemWork* work);
  int32_t (*draw_menu)(MixTransition*, GuestAddress*, int32_t, void*, int32_t);
  int32_t (*draw_document)(MixTransition*, GuestAddress*, int32_t, int32_t*, int32_t, int32_t, int32_t);
  int32_t (*draw_spell)(MixTransition*, GuestAddress*, int32_t, int32_t, int32_t);
  int32_t (*draw_config)(MixTransition*, GuestAddress*, uint32_t, int32_t, int32_t*);
  int32_t (*draw_quest)(MixTransition*, GuestAddress*, uint32_t, int32_t);
  int32_t (*draw_calendar)(MixTransition*, GuestAddress*, uint32_t, int32_t, int32_t);
  // The configuration drawer's sprites: plain (func_001159f0) and turned a quarter left.
  void (*sprite)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);
  void (*turned)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth);
  int32_t (*draw_config_settings)(MixTransition*, GuestAddress*, uint32_t, int32_t, int32_t*);
  // The menu's and the old documents' drawing: the picture quad (func_001140d0), a sprite with a
  // subtracted and a multiplying fade (func_00115ad0), texts (frFontDrawTextWidthScaled), and the
  // old-document text table (seven text addresses per document).
  void (*quad)(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height, GuestAddress texture);
  void (*dimmed)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t multiply, float depth);
  int32_t (*text)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* text,
                  int32_t flags, int32_t width);
  GuestAddress (*document_table)();
  // The other pages' drawing: a sprite with colour factors (func_00115bc0), a text (frFontDrawText),
  // a help record (nmHelpMessageDraw), a request's title and description (dat0017c6c0,
  // dat0017c6e0: x, y, depth, colour, font size, style, request) and a number (fclDrawNumber).
  void (*tinted)(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t red, int32_t green,
                 int32_t blue, float depth);
  int32_t (*plain_text)(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* text,
                        int32_t flags);
  int32_t (*help)(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t size, int32_t style, int32_t kind,
                  int32_t record);
  int32_t (*quest_title)(int32_t x, int32_t y, int32_t depth, int32_t colour, int32_t size, int32_t style,
                         int32_t request);
  int32_t (*quest_text)(int32_t x, int32_t y, int32_t depth, int32_t colour, int32_t size, int32_t style,
                        int32_t request);
  int32_t (*number)(float x, float y, float depth, int32_t alpha, int32_t font, const char* text, int32_t flags);
};
void h_campUseSystemServices(const CampSystemServices* services);  // null: the program's own
const CampSystemServices& h_campSystemServices();
