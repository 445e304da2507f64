// The event message window: an eight-word record, embedded in the work of its user, that wraps a
// message handle, places its text in one of three ways, and steps one request (a message, then an
// optional choice whose answer can land in an event cut flag) one stage a frame.
#pragma once
#include <cstddef>
#include <cstdint>

// The record, as the users' work records embed it (all zero: closed). Every operation takes the
// address of its first word.
struct EvtMessageWindow {
  int32_t open;      // 1 while open
  int32_t openType;  // 0 framed window, 1 and 2 frameless centred rows
  int32_t handle;    // the message manager's handle
  int32_t state;     // 0 idle, 1 requested, 2 showing, 3 text read, 4 choosing, 5 closing
  int32_t message;   // record to show; negative: straight to the choice
  int32_t choice;    // selection record to offer; negative: none
  int32_t cutFlag;   // cut flag 0..9 that receives the chosen row; other values: none
  int32_t result;    // the chosen row, -1 until a choice is decided
};
static_assert(sizeof(EvtMessageWindow) == 32 && offsetof(EvtMessageWindow, handle) == 8 &&
              offsetof(EvtMessageWindow, state) == 12 && offsetof(EvtMessageWindow, result) == 28);

enum : int32_t {
  kEvtMesIdle = 0,
  kEvtMesRequested = 1,
  kEvtMesShowing = 2,
  kEvtMesTextRead = 3,
  kEvtMesChoosing = 4,
  kEvtMesClosing = 5,
};
constexpr uint32_t kEvtMesFramedFlag = 0x200000;       // the manager opens the window with its frame
constexpr uint32_t kEvtMesCloseClearFlags = 0x900000;  // 0x800000 | 0x100000
constexpr int32_t kEvtMesWindowType = 4;

// ---- Opening and closing ----
// Each opens the window on a message file image with its placement; the message handle.
int32_t evtMessageWindowOpenType0(uint32_t* window, void* messageFile);
int32_t evtMessageWindowOpenType1(uint32_t* window, void* messageFile);
int32_t evtMessageWindowOpenType2(uint32_t* window, void* messageFile);
void evtMessageWindowClose(uint32_t* window);
int32_t evtMessageWindowIsOpen(uint32_t* window);

// ---- Arguments of the next message (variable slot n) ----
void evtMessageWindowSetNumberArg(uint32_t* window, int32_t index, int32_t number);
void evtMessageWindowSetTextArg(uint32_t* window, int32_t index, const char* text);
void evtMessageWindowSetLinkTitleArg(uint32_t* window, int32_t index, int32_t link);
void evtMessageWindowSetLinkArcanaNameArg(uint32_t* window, int32_t index, int32_t link);
void evtMessageWindowSetLinkLevelArg(uint32_t* window, int32_t index, int32_t link);
void evtMessageWindowSetEventPlaceArg(uint32_t* window, int32_t index, int32_t place);
// The title of the link at the given rank.
void FUN_0039f120(uint32_t* window, int32_t index, int32_t link, int32_t rank);
void evtMessageWindowSetUltimateSemblanNameArg(uint32_t* window, int32_t index, int32_t link);

// ---- Requests and queries ----
void evtMessageWindowRequest(uint32_t* window, int32_t message, int32_t choice, int32_t cutFlag);
void evtMessageWindowUpdate(uint32_t* window);
int32_t evtMessageWindowIsDone(uint32_t* window);
int32_t evtMessageWindowGetResult(uint32_t* window);
void evtMessageWindowReset(uint32_t* window);
void evtMessageWindowResetTyped(uint32_t* window);
int32_t evtMessageWindowRecordCount(uint32_t* window);
// The kind word of record n of the window's file (0 a message, nonzero a selection).
uint32_t FUN_0039f750(uint32_t* window, int32_t n);
void evtMessageWindowSetHiddenMask(uint32_t* window, uint32_t mask);

// What the window calls of the message manager and of the name helpers; tests put recorders here.
struct EvtMessageWindowCalls {
  int32_t (*initialize)(void* messageFile);                           // itfMesMngInitializeLoaded
  void (*change_window_type)(int32_t handle, int32_t type, int32_t option);  // itfMesMngChangeWindowType
  void (*destroy)(int32_t handle);                                    // itfMesMngDestroyHandle
  void (*set_variable)(int32_t handle, int32_t slot, int32_t value, int32_t kind);  // itfMesMngSetVariable
  void (*set_variable_text)(int32_t handle, int32_t slot, const char* text);       // itfMesMngSetVariableText
  int32_t (*request_message)(int32_t handle, int32_t record, int32_t page);        // itfMesMngRequestMessage
  void (*set_flag_bits)(int32_t handle, uint32_t bits);               // itfMesMngSetFlagBits
  void (*clear_flag_bits)(int32_t handle, uint32_t bits);             // itfMesMngClearFlagBits
  int32_t (*get_row_state)(int32_t handle);                           // itfMesMngGetRowState
  void (*set_row_state)(int32_t handle, int32_t state);               // itfMesMngSetRowState
  void (*close_window)(int32_t handle);                               // itfMesMngCloseWindow
  void (*release_row_text)(int32_t handle, int32_t row);              // itfMesMngReleaseRowText
  int32_t (*measure_text)(int32_t handle, int32_t record, int32_t page);  // itfMesMngMeasureText
  void (*set_row_position)(int32_t handle, int32_t x, int32_t y);     // itfMesMngSetRowPosition
  void (*set_choice_cursor)(int32_t handle, int32_t row);             // itfMesMngSetChoiceCursor
  void (*open_choice)(int32_t handle, int32_t record);                // itfMesMngOpenChoice
  int32_t (*get_choice_state)(int32_t handle);                        // itfMesMngGetChoiceState
  void (*set_choice_state)(int32_t handle, int32_t state);            // itfMesMngSetChoiceState
  int32_t (*get_choice_cursor_alt)(int32_t handle);                   // itfMesMngGetChoiceCursorAlt
  void (*set_choice_hidden_mask)(int32_t handle, uint32_t mask);      // itfMesMngSetChoiceHiddenMask
  int32_t (*record_count)(int32_t handle);                            // itfMesMngGetRecordCount
  uint32_t (*record_kind)(int32_t handle, int32_t n);                 // itfMesMngGetRecordKind
  void (*set_cut_flag)(int32_t index, int32_t value);                 // evtSetCutFlag
  const char* (*link_title)(int32_t link);                            // comuGetLinkTitle
  const char* (*arcana_name)(int32_t arcana);                         // datCalcGetArcanaName
  int32_t (*link_arcana)(int32_t link);                               // datGetSocialLinkArcana
  int32_t (*link_level)(int32_t link);                                // datGetSocialLinkLevel
  const char* (*place_name)(int32_t place);                           // comuGetEventPlaceName
  const char* (*rank_title)(int32_t link, int32_t rank);              // h_campGetSocialLinkTitle
  const char* (*ultimate_name)(int32_t arcana);                       // comuDataGetUltimateSemblanName
};
void evtMessageWindowUseCalls(const EvtMessageWindowCalls* calls);  // null: the real calls
const EvtMessageWindowCalls& evtMessageWindowCalls();               // the calls in use
