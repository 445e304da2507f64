// The support module's small field presentation services: the field icon textures and the
// "field icon draw" task, the party panel's decision and refresh, the area name, the mini-map's
// field rule and the developer free camera ("set free camera proc").
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

struct KwlnTask;

// ---- Field icons ----
inline constexpr char kFldIconArchive[] = "field/icon/ficon.bin";
constexpr int kFldIconTextureCount = 9;
constexpr float kFldIconSize = 32.0f;
constexpr uint32_t kFldIconOwnCameraPriority = 4184;  // enemy icons; the hero's icon uses 4207
constexpr int32_t kFldIconHeroKind = 0, kFldIconEnemyKind = 5;

// The nine texture names, by index (0 the base of kinds 0 to 3, 7 and 8 the bases of kinds 4
// and 5, kind + 1 the overlay of each kind).
extern const char* const kFldIconTextureNames[kFldIconTextureCount];
// sFldIconTextures: the textures read at start-up (guest addresses, 0 for one not read).
GuestAddress* fld_icon_textures();

// The work of a "field icon draw" task (560 bytes, zeroed).
struct FldIconWork {
  int32_t visible;
  int32_t ownCamera;  // 1: the task opens the main camera's update itself
  int32_t kind;       // 0 to 5
  float x, y, z;      // screen corner (640 x 448) and depth
  uint8_t unused24[8];
  SgIm2DVertex base[4];
  SgIm2DVertex overlay[4];
  int32_t counter;
  GuestAddress model;  // 0: placed by the caller
  uint8_t unused552[8];
};
static_assert(sizeof(FldIconWork) == 560 && offsetof(FldIconWork, x) == 12 && offsetof(FldIconWork, base) == 32 &&
              offsetof(FldIconWork, overlay) == 288 && offsetof(FldIconWork, counter) == 544 &&
              offsetof(FldIconWork, model) == 548);

void Q_Support_LoadFieldIconTextures();
// The nine texture reads into sFldIconTextures (while the archive's members are readable by path).
void fld_icon_read_textures();
KwlnTask* Q_Support_CreateFieldIconDrawTask(KwlnTask* parent, int32_t kind, uint32_t priority);
void Q_Support_SetFieldIconVisible(KwlnTask* task, int32_t visible);
void Q_Support_SetFieldIconModel(KwlnTask* task, GuestAddress model);
// Projects a world position through the main camera's view matrix into the icon's corner and
// depth; the view depth, 0 without a task or camera.
float Q_Support_ProjectFieldIconDepth(KwlnTask* task, const float* position);
// The same, as the field event task calls it.
void Q_Support_ProjectFieldIcon(KwlnTask* task, const float* position);
GuestAddress Q_Support_UpdateFieldIconTask(KwlnTask* task);
void Q_Support_DestroyFieldIconTask(KwlnTask* task);

// ---- Party panel, area name, mini-map fields ----
int32_t Q_Support_FieldHasPartyPanel();
void Q_Support_RefreshPartyPanel();
// Area name tables of the console executable's data (26-byte names).
constexpr GuestAddress kFldAreaMinorTables = 0x6791A0;  // per major: address of u16 indices by minor
constexpr GuestAddress kFldAreaNames = 0x6792E0;
constexpr GuestAddress kFldFloorNamesMain = 0x67B160;
constexpr GuestAddress kFldFloorNamesEpilogue = 0x67CFE0;
constexpr uint32_t kFldAreaNameSize = 26;
constexpr int32_t kFldAreaMajors = (kFldAreaNames - kFldAreaMinorTables) / 4;
GuestAddress Q_Support_GetCurrentAreaName();
void Q_Support_ShowAreaName(int32_t index);
int32_t func_001ddd30();

// ---- The free camera ----
struct FldFreeCameraWork {
  int32_t state;  // 0 start, 1 running, 2 ended
  uint8_t unused4[12];
  SgMatrix saved;  // the camera frame's matrix when the tool started
  GuestAddress camera;
  uint8_t unused84[12];
};
static_assert(sizeof(FldFreeCameraWork) == 96 && offsetof(FldFreeCameraWork, saved) == 16);
KwlnTask* Q_Support_CreateSetFreeCameraProcTask(KwlnTask* parent, void* camera);
GuestAddress Q_Support_UpdateFreeCameraTask(KwlnTask* task);

// ---- Neighbours, behind one replaceable table (tests put recorders in their place) ----
struct FldSupportIconCalls {
  // Drawing.
  void (*state_set)(uint32_t state, uint32_t value);
  uint32_t (*state_get)(uint32_t state);
  int (*gs_state)(int32_t state, uint32_t value);
  void (*draw_strip)(SgIm2DVertex* vertices, int32_t count);
  void* (*camera_begin)(void* camera);
  void* (*camera_end)(void* camera);
  float (*near_screen_z)();
  float (*far_screen_z)();
  int32_t (*helper_position)(GuestAddress model, uint16_t helper, float* out);
  void* (*texture_read)(const char* name);
  // The panels.
  void (*panel_mode)(KwlnTask* panel, int32_t character, int32_t mode);
  void (*area_label)(KwlnTask* panel, const char* text);
  // Data and field state.
  int32_t (*floor)();
  int32_t (*tower_field)();
  uint32_t (*scenario_mode)();
  int32_t (*defeated)(GuestAddress genus);
  int32_t (*level)(int32_t character);
  int32_t (*semblan_level)(int32_t character);
  KwlnTask* (*script_task)(GuestAddress image, uint32_t size, int32_t procedure);
};
const FldSupportIconCalls& fld_support_icon_calls();
const FldSupportIconCalls& fld_support_icon_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_Support_UseIconCalls(const FldSupportIconCalls* calls);
