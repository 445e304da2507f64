// The editor's label tables: arrays of guest text addresses naming key modes and prompt answers.
// They are static data of the program; their slots get the guest addresses of their texts once
// guest memory exists, and never change afterwards. Slots past the filled rows stay 0.
#include <cstddef>

#include "Event/evt_menu.h"

// Fourteen of the 16 slots are filled; slots 14 and 15 stay 0 and give no label.
GuestAddress gEvtCEventModeNames[16];
GuestAddress sAdxSeCommandNames[4];
GuestAddress sYesNoDeleteAllNames[3];
GuestAddress sNormalAddSubNames[3];
// Seven texts in eight slots, so slot 7 stays 0.
GuestAddress sAdxBgmCommandNames[8];
// All 11 slots are filled, so no zero slot marks the end; code that walks this table needs the
// count.
GuestAddress sUnitModeNames[11];
// LOAD stands at both 0 and 4, so the index tells the modes apart, not the text.
GuestAddress sBUpModeNames[7];
GuestAddress sKomaModeNames[5];
GuestAddress sJQeffModeNames[4];
GuestAddress sCondOnNames[6];
// The index is the stored meaning: 0 is OFF here but ON in sOnOffNames. Using the wrong one of
// such a pair shows the opposite of the value. The YES/NO and fade tables come in both orders too.
GuestAddress sOffOnNames[2];
GuestAddress sOnOffNames[2];
GuestAddress sFadeInOutNames[4];
GuestAddress sCtlCamModeNames[5];
GuestAddress sStartStopNames[2];
GuestAddress sSlightDrawNames[2];
GuestAddress sDownUpNames[2];
GuestAddress sCaptureDrawNames[2];
GuestAddress sBistaInOutNames[2];
GuestAddress sHighLowNames[2];
GuestAddress sFadeOutInNames[2];
GuestAddress sNormalEndStopNames[2];
GuestAddress sMessageFadesyncWaitNames[2];
GuestAddress sStopNoStopNames[2];
GuestAddress sNoKeyfreeKeyfreeNames[4];
GuestAddress sKuchiMepachiOffOnNames[2];
GuestAddress sYesNoNames[2];
GuestAddress sNoYesNames[2];
GuestAddress sNormalGameoverNames[2];
GuestAddress sAdxBgmRowNames[8];
// Shorter texts in the same order as sUnitModeNames, so one mode number fits both tables. A change
// to the order of one has to be made in the other.
GuestAddress sUnitRowNames[11];
GuestAddress sFadeRowNames[2];
GuestAddress sPathApplyModes[2];

namespace {

// Ties a slot array to its texts. The two lengths may differ, so the copy needs both the slot
// count and the null that ends rows.
struct Fill {
  GuestAddress* table;
  size_t slots;
  const char* const* rows;  // null-terminated
};

// In the order of the event modules' initialisers: the main module's 29, then the menu module's 4.
const char* const kCEvent[] = {"HIRU SASO", "BASHO2SAS", "PARA UPDW", "HOLYHOGO", "HANDENWA", "UWAKI HAK", "MORAU PRE",
                               "AGERU PRE", "HIDUKEMES", "CARDEFF", "GAMEOVER", "HAVESBNU", "LVUPMES", "SBNUKOE", nullptr};
const char* const kAdxSe[] = {"PLAY CH0", "STOP CH0", "PLAY CH1", "STOP CH1", nullptr};
const char* const kYesNoDeleteAll[] = {"YES", "NO", "YES ALL DELETE", nullptr};
const char* const kNormalAddSub[] = {"NORMAL", "ADD", "SUB", nullptr};
const char* const kAdxBgm[] = {"PLAY", "FADEIN", "FADEOUT", "TRANS", "VOLDOWN", "VOLUP", "ALLSTOP", nullptr};
const char* const kUnitModes[] = {"DISP",       "POS CHANGE D", "MOTION CHANGE", "POS CHANGE",
                                  "ROT CHANGE", "ICON DISP",    "KUBI",          "MODEL ATTACH",
                                  "ALPHA CHANGE", "SHADOW ONOFF", "SCALE CHANGE", nullptr};
const char* const kBUp[] = {"LOAD", "FADEOUT", "KUCHI", "MEPACHI", "LOAD", "START", "RELEASE", nullptr};
const char* const kKoma[] = {"LOAD", "START", "RELEASE", nullptr};
const char* const kJQeff[] = {"CREATE", "MOVE DIRECT", "DELETE", "ALPHA", nullptr};
// The same six names, in the same order, label the rows of jump page 34.
const char* const kCondOn[] = {"KAZE", "KAZEGIMI", "HIROU", "TUUJOU", "KOUTYOU", "ZEKKOUTYOU", nullptr};
const char* const kOffOn[] = {"OFF", "ON", nullptr};
const char* const kOnOff[] = {"ON", "OFF", nullptr};
const char* const kFadeInOut[] = {"FADE IN", "FADE OUT", nullptr};
const char* const kCtlCam[] = {"MOVE DIRECT", "ACTIVE", nullptr};
const char* const kStartStop[] = {"START", "STOP", nullptr};
const char* const kSlightDraw[] = {" --", "1STOP DRAW", nullptr};
const char* const kDownUp[] = {"DOWN", "UP", nullptr};
const char* const kCaptureDraw[] = {"CAPTURE", "DRAW", nullptr};
const char* const kBista[] = {"BISTA IN", "BISTA OUT", nullptr};
const char* const kHighLow[] = {"HIGH", "LOW", nullptr};
const char* const kFadeOutIn[] = {"FADE OUT", "FADE IN", nullptr};
const char* const kNormalEndStop[] = {"NORMAL", "END STOP", nullptr};
const char* const kWaitModes[] = {"MESSAGE WAIT", "FADESYNC WAIT", nullptr};
const char* const kStopNoStop[] = {"STOP", "NO STOP", nullptr};
const char* const kKeyfree[] = {"NO KEYFREE", "KEYFREE", nullptr};
const char* const kKuchiMepachi[] = {"OFF", "ON", nullptr};
const char* const kYesNo[] = {"YES", "NO", nullptr};
const char* const kNoYes[] = {"NO", "YES", nullptr};
const char* const kNormalGameover[] = {"NORMAL", "GAMEOVER", nullptr};
const char* const kBgmRows[] = {"PLAY", "FADEIN", "FADEOUT", "TRANS", "VOLDOWN", "VOLUP", "ALLSTOP", nullptr};
const char* const kUnitRows[] = {"DISP",  "POS CHG D", "MOT CHG", "POS CHG", "ROT CHG",   "ICON DISP",
                                 "KUBI",  "ATTACH",    "ALPHA",   "SHADOW",  "SCALE CHG", nullptr};
const char* const kFadeRows[] = {"FADE IN", "FADE OUT", nullptr};
const char* const kPathApply[] = {"SOUTAI", "ZETTAI", nullptr};

// sizeof counts the slots only while table is a real array; a pointer here would give a wrong
// count.
#define T(table, rows) {table, sizeof table / sizeof table[0], rows}
// A table needs an entry here to get its texts; without one its slots stay 0 and evt_menu_label
// returns null for them.
const Fill kFills[] = {
    T(gEvtCEventModeNames, kCEvent),   T(sAdxSeCommandNames, kAdxSe),       T(sYesNoDeleteAllNames, kYesNoDeleteAll),
    T(sNormalAddSubNames, kNormalAddSub), T(sAdxBgmCommandNames, kAdxBgm),  T(sUnitModeNames, kUnitModes),
    T(sBUpModeNames, kBUp),            T(sKomaModeNames, kKoma),            T(sJQeffModeNames, kJQeff),
    T(sCondOnNames, kCondOn),          T(sOffOnNames, kOffOn),              T(sOnOffNames, kOnOff),
    T(sFadeInOutNames, kFadeInOut),    T(sCtlCamModeNames, kCtlCam),        T(sStartStopNames, kStartStop),
    T(sSlightDrawNames, kSlightDraw),  T(sDownUpNames, kDownUp),            T(sCaptureDrawNames, kCaptureDraw),
    T(sBistaInOutNames, kBista),       T(sHighLowNames, kHighLow),          T(sFadeOutInNames, kFadeOutIn),
    T(sNormalEndStopNames, kNormalEndStop), T(sMessageFadesyncWaitNames, kWaitModes),
    T(sStopNoStopNames, kStopNoStop),  T(sNoKeyfreeKeyfreeNames, kKeyfree), T(sKuchiMepachiOffOnNames, kKuchiMepachi),
    T(sYesNoNames, kYesNo),            T(sNoYesNames, kNoYes),              T(sNormalGameoverNames, kNormalGameover),
    T(sAdxBgmRowNames, kBgmRows),      T(sUnitRowNames, kUnitRows),         T(sFadeRowNames, kFadeRows),
    T(sPathApplyModes, kPathApply),
};
#undef T

// Departure: one initialiser fills all 33 tables in their order, in place of one per table.
// (The texts are in the program's image, which the guest model reaches through its image window.)
void fill_label_tables() {
  // Copying stops at whichever end comes first. kCEvent ends at its null when i is 14, leaving two
  // slots untouched, while kUnitModes fills slot 10 and stops on the slot count before its null is
  // read.
  for (const Fill& f : kFills)
    for (size_t i = 0; i < f.slots && f.rows[i]; ++i) f.table[i] = qz_h2g(f.rows[i]);
}
// The comma expression exists for its side effect: initialising this constant registers the fill
// during static initialisation. The fill itself has to wait, because qz_h2g needs guest memory to
// turn a text pointer into a guest address.
const bool kRegistered = (qz_guest_on_init(fill_label_tables), true);

}  // namespace

// Returns null for a null table, a negative row or an empty slot, so callers must be ready for
// null. There is no upper check, as the table's size is not known here: row must be below its slot
// count. Row 14 of gEvtCEventModeNames gives null, and so does any row read before the tables are
// filled.
const char* evt_menu_label(const GuestAddress* table, int32_t row) {
  if (!table || row < 0) return nullptr;
  const GuestAddress a = table[row];
  return a ? static_cast<const char*>(qz_g2h(a)) : nullptr;
}
