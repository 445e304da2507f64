// The field's developer tools: the framed debug window ("hrl window") with its screen-aligned
// quads in the main camera's space, the debug list box ("hrl list box") of editable entries, the
// wire markers drawn in the scene (point, camera cylinder, position, colour-box editor) and the
// tiled screenshot. None of it is reached in normal play.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/fld_collision.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

struct KwlnTask;
struct SgpAtomic;
struct SgpMaterial;

// ---- Console data the tools read (game data of the executable) ----
constexpr GuestAddress kHrlQuadPrelitColour = 0x7CC14C;  // every prelit colour of the quads
constexpr GuestAddress kHrlStyleColours = 0x7CC150;      // frame, background: 8 bytes a style
constexpr GuestAddress kHrlToggleLabel = 0x7CC180;       // its length widens toggle entries
constexpr GuestAddress kHrlCursorMaterialColour = 0x7CC1B0;
constexpr GuestAddress kHrlCursorBarColour = 0x7CC1B4;   // written when a box is built
constexpr GuestAddress kHrlHoldL2 = 0x7CE140, kHrlHoldR2 = 0x7CE144;
// The camera cylinder's colour (R, G, B, A) and the colour box task's name: fixed words of the
// console's data whose values are ours to choose (0x7CC300/0x7CC304 hold the editors' answers).
inline constexpr uint8_t kDrawCylinderColour[4] = {0x00, 0xFF, 0x00, 0xFF};
inline constexpr char kDrawColorBoxName[] = "color box";
constexpr GuestAddress kShotCounter = 0x7CE2C4;
constexpr GuestAddress kHostFsReady = 0x7CDF38;          // set by the file-system set-up
constexpr GuestAddress kShotTileFormat = 0x7CC350;       // debug line of the tile render callback
constexpr GuestAddress kShotWriteFormat = 0x7CC348;      // debug line of the archive callback

constexpr uint32_t kHrlBasePriority = 4207;
constexpr uint32_t kHrlQuadFormat = 0x48;
constexpr uint32_t kDevAllocHint = 0x40000;

// 16-bit depth values of the quads.
constexpr int32_t kHrlDepthEdgeGrowing = 0xFFD0, kHrlDepthBackGrowing = 0xFFC0;
constexpr int32_t kHrlDepthEdge = 0xFFF0, kHrlDepthBack = 0xFFE0;

// ---- Debug window ----

enum HrlWindowState : uint32_t {
  kHrlWinBuild = 0,
  kHrlWinTop = 1,
  kHrlWinRight = 2,
  kHrlWinBottom = 3,
  kHrlWinLeft = 4,
  kHrlWinFade = 5,
  kHrlWinSteady = 6,
};

struct HrlRect {
  int32_t x, y, width, height;
};
static_assert(sizeof(HrlRect) == 16);

struct HrlWindowWork {
  uint32_t state;
  uint32_t request;  // 1: drawn
  uint32_t spare0;
  HrlRect rect;
  uint8_t frameColour[4];
  uint8_t backgroundColour[4];  // its A byte is the animated alpha
  GuestAddress atomic;
  GuestAddress frameMaterial;
  GuestAddress backgroundMaterial;
  float edge[4];  // top, right, bottom, left
  float targetAlpha;
  uint32_t scratchSize;
  GuestAddress scratch;
  GuestAddress scratchCopy;
  float spare1;
};
static_assert(sizeof(HrlWindowWork) == 84 && offsetof(HrlWindowWork, frameColour) == 28 &&
              offsetof(HrlWindowWork, atomic) == 36 && offsetof(HrlWindowWork, edge) == 48 &&
              offsetof(HrlWindowWork, targetAlpha) == 64 && offsetof(HrlWindowWork, scratchSize) == 68);

KwlnTask* Q_SceneDraw_CreateHrlWindowTask(KwlnTask* parent, const HrlRect* rect, const uint8_t* frameColour,
                                          const uint8_t* backgroundColour);
GuestAddress Q_SceneDraw_UpdateHrlWindowTask(KwlnTask* task);
void Q_SceneDraw_DestroyHrlWindowTask(KwlnTask* task);
void Q_SceneDraw_LayoutHrlWindow(KwlnTask* window, const HrlRect* rect);
void Q_SceneDraw_SetHrlWindowRequest(KwlnTask* window, int32_t value);
// 1 until the window is steady, then 0.
int32_t func_001a2390(KwlnTask* window);
// The developer tools' message hook: shows nothing.
int32_t Q_SceneDraw_ShowDebugText(GuestAddress owner, int32_t x, int32_t y, const char* message);

// Quad atomics: N screen-aligned quads attached to the main camera's frame, geometry left locked.
SgpAtomic* func_001e78c0(int32_t quadCount, uint32_t formatFlags);
void func_001e7aa0(SgpAtomic* atomic, int32_t quad, SgpMaterial* material);
// The view depth of a 16-bit depth value (0xFFFF the near plane, 0 the far plane).
float func_001e7c20(int32_t depth16);
// The four vertices of one quad from screen pixels (x, y read) to camera space at depth z.
void func_001e7b10(SgV3d* quadVertices, float z);
void func_001e7a60(SgpAtomic* atomic);
// One quad's screen corners (x0, y0) to (x1, y1) placed at the view depth of a 16-bit depth.
void hrl_put_quad(SgpAtomic* atomic, int32_t quad, float x0, float y0, float x1, float y1, int32_t depth16);
// Draws an atomic at once through its render callback: depth test as given, no depth write,
// blended, with the default alpha test.
void hrl_draw_atomic(SgpAtomic* atomic, uint32_t depthTest);

// ---- Debug list box ----

enum HrlEntryKind : uint32_t { kLboxPlain = 0, kLboxText = 1, kLboxToggle = 2, kLboxInt = 3, kLboxFloat = 4 };

struct HrlListBoxWork {
  uint32_t state;    // 0 waiting, 1 build, 2 wait for the window, 3 active
  uint32_t flags;    // bit 0: no cursor bar
  uint32_t style;    // 0 to 3
  uint32_t request;  // 1: shown and taking the pad
  HrlRect rect;
  GuestAddress cursorAtomic;
  GuestAddress cursorMaterial;
  GuestAddress window;
  int32_t cursorRow;
  int32_t scroll;
  int32_t rows;
  int32_t count;
  GuestAddress first;
  int32_t nextId;
};
static_assert(sizeof(HrlListBoxWork) == 68 && offsetof(HrlListBoxWork, cursorAtomic) == 32 &&
              offsetof(HrlListBoxWork, cursorRow) == 44 && offsetof(HrlListBoxWork, first) == 60);

struct HrlLboxEntry {
  int32_t id;
  uint32_t kind;
  char name[256];
  char text[256];
  int32_t value;
  float floatValue;
  int32_t minimum, maximum;
  uint32_t hex;
  GuestAddress callback;  // "vp"
  uint32_t spare;
  GuestAddress previous, next;
};
static_assert(sizeof(HrlLboxEntry) == 556 && offsetof(HrlLboxEntry, value) == 520 &&
              offsetof(HrlLboxEntry, callback) == 540 && offsetof(HrlLboxEntry, previous) == 548);

struct HrlLboxDescriptor {
  GuestAddress name;
  uint32_t kind;
  GuestAddress text;
  int32_t value, minimum, maximum;
  uint32_t hex;
  GuestAddress callback;
};
static_assert(sizeof(HrlLboxDescriptor) == 32);

constexpr int32_t kLboxRows = 10;
constexpr int32_t kLboxSide = 128;
constexpr uint32_t kLboxValueColour = 0xFF80FF80u;

KwlnTask* sdkLboxCreate(KwlnTask* parent, int32_t x, int32_t y);
KwlnTask* Q_SceneDraw_CreateHrlListBoxTask(KwlnTask* parent, int32_t x, int32_t y, uint32_t style);
GuestAddress Q_SceneDraw_UpdateHrlListBoxTask(KwlnTask* task);
void Q_SceneDraw_DestroyHrlListBoxTask(KwlnTask* task);
void Q_SceneDraw_DrawHrlListBoxEntries(KwlnTask* box);
void sdkLboxSetRequest(KwlnTask* box, int32_t value);
void func_001a3be0(KwlnTask* box, uint32_t flags);
void sdkLboxFitToEntries(KwlnTask* box);
int32_t sdkLboxAddEntry(KwlnTask* box, const char* name);
void sdkLboxSetEntryText(KwlnTask* box, int32_t id, const char* text);
void sdkLboxSetEntryToggle(KwlnTask* box, int32_t id, int32_t value);
void sdkLboxSetEntryInt(KwlnTask* box, int32_t id, int32_t value, int32_t minimum, int32_t maximum, uint32_t hex);
void sdkLboxSetEntryFloat(KwlnTask* box, int32_t id, int32_t value, int32_t minimum, int32_t maximum);
void sdkLboxSetCallback(KwlnTask* box, int32_t id, GuestAddress function);
void sdkLboxAddDescriptors(KwlnTask* box, const HrlLboxDescriptor* table, int32_t count);
HrlLboxEntry* sdkLboxFindEntry(KwlnTask* box, int32_t id);
char* sdkLboxGetEntryName(KwlnTask* box, int32_t id);
int32_t* sdkLboxGetValuePtr(KwlnTask* box, int32_t id);
float* sdkLboxGetFloatValuePtr(KwlnTask* box, int32_t id);
int32_t sdkLboxGetSelectedId(KwlnTask* box);
void sdkLboxRemoveEntry(KwlnTask* box, int32_t id);
void sdkLboxClearEntries(KwlnTask* box);

// ---- Debug draw markers ----

struct DrawPointWork {
  int32_t draw;
  SgV3d centre;
  uint8_t colour[4];
};
static_assert(sizeof(DrawPointWork) == 20);
struct DrawCylinderWork {
  int32_t draw;
  SgV3d centre;
  float radius;
  float height;
};
static_assert(sizeof(DrawCylinderWork) == 24);
struct DrawPositionWork {
  SgMatrix matrix;
  uint32_t unused0;
  uint8_t colour[4];
  uint32_t unused1[2];
};
static_assert(sizeof(DrawPositionWork) == 80 && offsetof(DrawPositionWork, colour) == 68);
struct DrawColorBoxWork {
  int32_t state;  // 0 start, 1 editing, 2 done
  GuestAddress box;
  GuestAddress colour;
};
static_assert(sizeof(DrawColorBoxWork) == 12);

constexpr uint32_t kDrawMarkerBasePriority = 2109;
constexpr uint32_t kDrawPositionPriority = 4174;
constexpr uint32_t kDrawColorBoxBasePriority = 10;

KwlnTask* Q_Draw_CreatePointTask(KwlnTask* parent);
KwlnTask* Q_Draw_CreateCylinderTask(KwlnTask* parent);
KwlnTask* Q_Draw_CreatePositionTask(KwlnTask* parent);
KwlnTask* Q_Draw_CreateColorBoxTask(KwlnTask* parent, GuestAddress colourWord);
GuestAddress Q_Draw_UpdatePointTask(KwlnTask* task);
GuestAddress Q_Draw_UpdateCylinderTask(KwlnTask* task);
GuestAddress Q_Draw_UpdatePositionTask(KwlnTask* task);
GuestAddress Q_Draw_UpdateColorBoxTask(KwlnTask* task);
void Q_Draw_DestroyTask(KwlnTask* task);  // every marker: frees the work
void Q_Draw_SetPointDrawEnabled(KwlnTask* task, int32_t value);
void Q_Draw_SetPointCenter(KwlnTask* task, const float* centre);
void Q_Draw_SetPointColor(KwlnTask* task, const uint8_t* colour);
void Q_Draw_SetCylinderDrawEnabled(KwlnTask* task, int32_t value);
void Q_Draw_SetCylinderCenter(KwlnTask* task, const float* centre);
void Q_Draw_SetCylinderRadius(KwlnTask* task, float radius);
void Q_Draw_SetCylinderHeight(KwlnTask* task, float height);
void Q_Draw_SetPositionColor(KwlnTask* task, const uint8_t* colour);
void Q_Draw_CopyPositionCenter(float* destination, KwlnTask* task);
SgMatrix* Q_Draw_GetPositionMatrix(KwlnTask* task);
void Q_Draw_SetPositionPos(KwlnTask* task, const float* position);
void Q_Draw_MovePositionInDir(KwlnTask* task, const float* direction, float distance);
void Q_Draw_RotatePosition(KwlnTask* task, const float* axis, float degrees);
void func_001a5000(KwlnTask* task);  // drops the marker onto the ground

// ---- Tiled screenshot (func_001e7720, the shot: Harlow/Field/field.h) ----

GuestAddress func_001e75b0(GuestAddress tileCamera);
GuestAddress func_001e7540(GuestAddress image, int32_t x, int32_t y, GuestAddress data);

// ---- What the tools call outside the field (tests put recorders in their place) ----
struct QDevToolCalls {
  // The current video mode's pixel size.
  void (*screen_size)(int32_t* width, int32_t* height);
  void (*sphere)(const float* centre, float radius, const uint8_t* rgba, int32_t flag);
  void (*cylinder)(const float* centre, float radius, float height, const uint8_t* rgba, int32_t flag);
  void (*axes)(const SgMatrix* matrix, float length, int32_t flag);
  // A line {start, end} against the field's collision geometry: 1 on a hit (the point in hit).
  int32_t (*raycast)(const float* line, float* hit);
  // Writes an engine image as a BMP file: the image, or 0.
  GuestAddress (*write_bmp)(GuestAddress image, const char* path);
};
QDevToolCalls& q_devtool_calls();
