// The field editor (a developer tool opened from the event editor): editor records mirroring the
// field's NPCs and position points byte for byte as FBN records, their save as a new FBN file,
// the editor's menu task, and the NPC and position editors it starts. Not reached in normal play.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

struct KwlnTask;
struct SceneRes;

// ---- Editor records (engine memory, zeroed; the FBN file's record layouts) ----
constexpr GuestAddress kFldEditNpcHead = 0x7CE2B8;  // first NPC record, newest first
constexpr GuestAddress kFldEditPosHead = 0x7CE2BC;  // first position record, newest first

struct FldEditNpcNode {
  GuestAddress model;
  uint16_t modelType, modelId;
  uint16_t resId;  // type 3: 0x0C00 + index
  uint8_t byteA;   // NPC resource byte carried unchanged
  uint8_t flags;   // bit 0: separate light
  float radius;
  uint32_t wordB;  // NPC resource word carried unchanged
  uint8_t zero20[12];
  SgMatrix matrix;  // the model's world matrix
  uint8_t shadowType;
  uint8_t isVirtual;
  uint8_t zero98[2];
  float ringRadius;
  GuestAddress previous, next;
};
static_assert(sizeof(FldEditNpcNode) == 112 && offsetof(FldEditNpcNode, resId) == 8 &&
              offsetof(FldEditNpcNode, radius) == 12 && offsetof(FldEditNpcNode, wordB) == 16 &&
              offsetof(FldEditNpcNode, matrix) == 32 && offsetof(FldEditNpcNode, shadowType) == 96 &&
              offsetof(FldEditNpcNode, ringRadius) == 100 && offsetof(FldEditNpcNode, previous) == 104);

struct FldEditPosNode {
  GuestAddress marker;  // the position marker task
  uint8_t zero4[12];
  SgMatrix matrix;
  uint16_t resId;  // type 8: 0x2000 + index
  uint8_t zero82[2];
  GuestAddress previous, next;
  uint32_t zero92;
};
static_assert(sizeof(FldEditPosNode) == 96 && offsetof(FldEditPosNode, matrix) == 16 &&
              offsetof(FldEditPosNode, resId) == 80 && offsetof(FldEditPosNode, previous) == 84);

constexpr uint32_t kFldEditNpcSize = 112, kFldEditPosSize = 96, kFldEditHeaderSize = 24;
constexpr uint32_t kFldEditResNpcBase = 0x0C00, kFldEditResPosBase = 0x2000, kFldEditIndexMask = 0x3FF;

// The address of the pair of list heads.
GuestAddress* Q_VPad_GetFieldEditorNodes();
FldEditNpcNode* Q_VPad_AllocFieldResourceNode();
FldEditPosNode* Q_VPad_AllocFieldTaskNode();
FldEditNpcNode* Q_VPad_FindFieldResourceNode(uint16_t id);
FldEditPosNode* Q_VPad_FindFieldTaskNode(uint16_t id);
void Q_VPad_FreeFieldResourceNode(FldEditNpcNode* node, int32_t destroyResource);
void Q_VPad_FreeFieldTaskNode(FldEditPosNode* node, int32_t destroyResource);
void func_001e2930(int32_t destroyResource);  // every NPC record
void func_001e2b10(int32_t destroyResource);  // every position record
void Q_VPad_BuildFieldEditorNodes();
// The save under `name` in the editor's folder: 1 saved, 0 refused or failed.
int32_t func_001e2bd0(const char* name);
// The folder the save writes to: QZPC_FIELD_EDIT_DIR, or the working directory.
const char* fld_edit_save_dir();

// ---- The field editor task ----
struct FldEditorWork {
  uint32_t state;
  GuestAddress subTask;
  GuestAddress statusBox;
  GuestAddress menuBox;
  GuestAddress dialogBox;
  int32_t saveNumber;  // 0 to 255
};
static_assert(sizeof(FldEditorWork) == 24);
constexpr uint32_t kFldEditorPriority = 10;
// The no and yes answers of the confirmation boxes (strings of the game data).
constexpr GuestAddress kFldEditNoText = 0x7CC300, kFldEditYesText = 0x7CC304;

KwlnTask* Q_VPad_CreateFieldEditorTask(KwlnTask* parent);
GuestAddress Q_VPad_UpdateFieldEditorTask(KwlnTask* task);
void Q_VPad_DestroyFieldEditorTask(KwlnTask* task);

// ---- The position editor ----
struct FldPosEditWork {
  uint32_t state;
  GuestAddress box;      // the list box (the position list: later the action box)
  GuestAddress confirm;  // position list only (spare in "create Pos")
  int32_t count;         // position list only (spare in "create Pos")
  uint16_t resId;
  uint8_t spare[2];
  GuestAddress marker;
};
static_assert(sizeof(FldPosEditWork) == 24 && offsetof(FldPosEditWork, resId) == 16);
constexpr uint32_t kFldPosEditPriority = 10, kFldPosListPriority = 4207;

KwlnTask* Q_FldPosEdit_CreateCreatePosTask(KwlnTask* parent);
GuestAddress Q_FldPosEdit_UpdateCreatePosTask(KwlnTask* task);
void Q_FldPosEdit_DestroyCreatePosTask(KwlnTask* task);
KwlnTask* Q_FldPosEdit_CreateCreateNpcListTask(KwlnTask* parent);
GuestAddress Q_FldPosEdit_UpdateCreateNpcListTask(KwlnTask* task);
void Q_FldPosEdit_DestroyCreateNpcListTask(KwlnTask* task);

// One frame of the editors' steering of a position marker (controller 0) or of an NPC's collision
// controller: 1 when the state's own button handling follows, 0 when the frame ended here.
int32_t fld_edit_steer(KwlnTask* marker, KwlnTask* controller);
// A two-entry list box (style 2) at (x, y) that takes the pad at once: confirmations (no, yes) and
// the position list's action box.
KwlnTask* fld_edit_two_entry_box(KwlnTask* parent, int32_t x, int32_t y, const char* first, const char* second);
// The value word of a list-box entry (0 without one).
int32_t fld_edit_value(KwlnTask* box, int32_t id);
// A list box at (32, 32) with one entry a record from `head` on (named by `name`, the record's
// guest address as its value); the number of entries, the box in `box` (0 when it could not be
// made: -1).
int32_t fld_edit_list_box(KwlnTask* parent, GuestAddress head, GuestAddress& box,
                          void (*name)(GuestAddress record, char* text, size_t size), GuestAddress (*next)(GuestAddress));

// ---- The NPC editor ----
struct FldNpcEditWork {
  uint32_t state;
  GuestAddress box;
  GuestAddress confirm;  // NPC list only
  int32_t count;         // NPC list only
  int16_t modelType, modelId;
  uint16_t resId;
  uint8_t byteA;
  uint8_t flags;  // bit 0: separate light
  float radius;
  uint32_t wordB;
  uint8_t shadowType;
  uint8_t isVirtual;
  uint16_t waitFrames;  // frames the model load has been waited for (the record's spare bytes)
  float ringRadius;
  GuestAddress model;
  GuestAddress controller;
};
static_assert(sizeof(FldNpcEditWork) == 48 && offsetof(FldNpcEditWork, resId) == 20 &&
              offsetof(FldNpcEditWork, radius) == 24 && offsetof(FldNpcEditWork, shadowType) == 32 &&
              offsetof(FldNpcEditWork, ringRadius) == 36 && offsetof(FldNpcEditWork, controller) == 44);
constexpr uint32_t kFldNpcEditPriority = 4207;
// The longest wait for an editor's model load before it gives up.
constexpr uint16_t kFldEditModelWaitFrames = 600;

KwlnTask* Q_VPad_CreateCreateNpcTask(KwlnTask* parent);
GuestAddress Q_VPad_UpdateCreateNpcTask(KwlnTask* task);
void Q_VPad_DestroyCreateNpcTask(KwlnTask* task);
KwlnTask* Q_VPad_CreateCreateNpcListTask(KwlnTask* parent);
GuestAddress Q_VPad_UpdateCreateNpcListTask(KwlnTask* task);
void Q_VPad_DestroyCreateNpcListTask(KwlnTask* task);

// What the editors call of the scene, the models and the support (tests put stand-ins here).
struct FldEditCalls {
  uint32_t (*create_npc)(uint32_t index, int32_t shadow, void* model);
  uint32_t (*create_point)(uint32_t index);
  void (*destroy_res)(uint32_t resId);
  void (*place)(uint32_t resId, const float* position, const float* rotation);
  GuestAddress (*model_create)(uint16_t type, int16_t id, uint32_t flags);
  GuestAddress (*model_create_path)(uint16_t type, int16_t id, const char* path, uint32_t flags);
  int32_t (*model_ready)(GuestAddress model);
  void (*model_destroy)(void* model);
  KwlnTask* (*free_camera)(KwlnTask* parent, void* camera);
};
FldEditCalls& fld_edit_calls();
