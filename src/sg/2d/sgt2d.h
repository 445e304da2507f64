// The 2D vector toolkit (open and close, device and view, the transformation stack, paths, the
// font module) and the 2D animation player's calls of the game kernel's start-up.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

// ---- The toolkit's static words in guest memory (zero at load) ----
constexpr GuestAddress kToolkit2dState = 0x95E800;
constexpr GuestAddress kToolkit2dStateEnd = 0x95FB00;  // nothing else uses the range up to here

struct Toolkit2dState {
  // Brushes.
  SgFreeList brushFreeListHeader;  // 0x000
  GuestAddress brushFreeList;      // 0x024
  GuestAddress vertexScratch;      // 0x028
  uint32_t pad02c;
  // Fonts.
  SgFreeList fontFreeListHeader;       // 0x030
  SgFreeList fontEntryFreeListHeader;  // 0x054
  uint16_t quadIndices[384];           // 0x078
  GuestAddress fontFreeList;           // 0x378
  GuestAddress fontPath;
  uint32_t fontPathSize;
  GuestAddress fontEntryFreeList;
  GuestAddress fontEntries;
  GuestAddress fontTexDictionary;
  GuestAddress fontReadTexDictionary;
  GuestAddress fontReadFn;  // Font2dReadFn
  GuestAddress fontCodes;
  uint32_t fontCodeCapacity;
  // Paths.
  SgFreeList pathFreeListHeader;  // 0x3A0
  GuestAddress pathFreeList;      // 0x3C4
  GuestAddress scratchPath;
  int32_t pathEntriesPerBlock;  // sPathEntriesPerBlock
  int32_t pathPreallocBlocks;   // sPathPreallocBlocks
  // The polygon triangulator's free lists (vertex nodes, polygons), their handles and its output
  // record; then the object reader's words (owned by the object system).
  SgFreeList triVertexListHeader;   // 0x3D4
  SgFreeList triPolygonListHeader;  // 0x3F8
  GuestAddress triVertexList;       // 0x41C
  GuestAddress triPolygonList;      // 0x420
  uint32_t triOutput[2];            // 0x424: Sgt2dTriOutput {index count, index buffer}
  uint8_t pad42c[0x58C - 0x42C];
  GuestAddress objectFreeList;  // 0x58C
  uint8_t pad590[0x5F0 - 0x590];
  // Transformation stack.
  GuestAddress ctmStack[32];  // 0x5F0
  int32_t ctmTop;             // 0x670
  uint8_t pad674[0x680 - 0x674];
  // Device and view.
  SgMatrix metricMatrix;   // 0x680
  float viewWidth;         // 0x6C0
  float viewHeight;
  float rasterWidth;
  float rasterHeight;
  SgMatrix deviceMatrix;   // 0x6D0
  SgMatrix deviceInverse;  // 0x710
  int32_t deviceValid;     // 0x750
  float flatDepth;
  float toleranceScale;
  float toleranceSq;
  int32_t curveSubdivision;  // 0x760
  int32_t toleranceValid;    // 0x764
  GuestAddress savedEndUpdate;
  uint8_t pad76c[0x784 - 0x76C];
  GuestAddress camera;  // 0x784
  uint8_t pad788[0x790 - 0x788];
  SgMatrix deviceToWorld;  // 0x790
  // Platform render pipelines: four pairs, the first cleared, then 0x1001A, 0x1001C and 0x1001E
  // twice each.
  uint8_t pad7d0[0x834 - 0x7D0];
  GuestAddress pipelines[4][2];  // 0x834
  char fontNameBuffer[1024];     // 0x854
  // Platform render scratch.
  uint8_t padC54[0xD7C - 0xC54];
  // Shape geometry.
  GuestAddress indexScratch;      // 0xD7C
  int32_t indexScratchCapacity;   // 0xD80
  uint8_t padD84[0x1030 - 0xD84];
  // The 2D animation toolkit's eleven pools, back to back.
  SgFreeList animPools[11];  // 0x1030
  uint8_t pad11bc[0x11C0 - 0x11BC];
  SgFreeList objectFreeListHeader;  // 0x11C0
};
static_assert(offsetof(Toolkit2dState, ctmStack) == 0x95EDF0 - kToolkit2dState);
static_assert(offsetof(Toolkit2dState, ctmTop) == 0x95EE70 - kToolkit2dState);
static_assert(offsetof(Toolkit2dState, deviceValid) == 0x95EF50 - kToolkit2dState);
static_assert(offsetof(Toolkit2dState, toleranceValid) == 0x95EF64 - kToolkit2dState);
static_assert(offsetof(Toolkit2dState, camera) == 0x95EF84 - kToolkit2dState);
static_assert(offsetof(Toolkit2dState, objectFreeList) == 0x95ED8C - kToolkit2dState);
static_assert(offsetof(Toolkit2dState, objectFreeListHeader) == 0x95F9C0 - kToolkit2dState);
static_assert(offsetof(Toolkit2dState, pipelines) == 0x95F034 - kToolkit2dState);
static_assert(offsetof(Toolkit2dState, triOutput) == 0x424 && offsetof(Toolkit2dState, animPools) == 0x1030);
static_assert(offsetof(Toolkit2dState, indexScratch) == 0x95F57C - kToolkit2dState);
static_assert(offsetof(Toolkit2dState, indexScratchCapacity) == 0x95F580 - kToolkit2dState);
static_assert(offsetof(Toolkit2dState, fontPath) == 0x37C && offsetof(Toolkit2dState, pathFreeListHeader) == 0x3A0);
static_assert(kToolkit2dState + sizeof(Toolkit2dState) <= kToolkit2dStateEnd);

// The one accessor of the toolkit's words.
inline Toolkit2dState& t2d() { return *qz_guest_ptr<Toolkit2dState>(kToolkit2dState); }

// The kernel's renderer start-up writes the shape index scratch directly.
constexpr GuestAddress k2dIndexScratchWord = kToolkit2dState + offsetof(Toolkit2dState, indexScratch);
constexpr GuestAddress k2dIndexScratchCapacityWord = kToolkit2dState + offsetof(Toolkit2dState, indexScratchCapacity);

// Console-data words the toolkit reads: free-list block counts and the default font path.
constexpr GuestAddress kBrushEntriesPerBlockWord = 0x7CDC64, kBrushPreallocBlocksWord = 0x7CDC68;
constexpr GuestAddress kFontEntriesPerBlockWord = 0x7CDCA0, kFontPreallocBlocksWord = 0x7CDCA4;
constexpr GuestAddress kFontEntryEntriesPerBlockWord = 0x7CDCA8, kFontEntryPreallocBlocksWord = 0x7CDCAC;
constexpr GuestAddress kDefaultFontPath = 0x7CDCB0;

// Guest functions the toolkit stores by address.
constexpr GuestAddress kEndUpdateHook = 0x4A9BE0;  // FUN_004a9be0
constexpr GuestAddress kFontReader = 0x4A98A0;     // func_004a98a0
constexpr GuestAddress kTextDrawer = 0x4A6EB0;     // func_004a6eb0

// The widescreen queries the camera binding follows; tests replace them.
struct Toolkit2dQueries {
  int (*widescreen)();
  int (*widescreenFade)();
  int (*menuOpen)();
};
Toolkit2dQueries& t2d_queries();

// ---- Open and close ----
int func_004aa550(void* camera);  // open
int func_004aa5c0();              // close
int func_004a5400();              // brush module open
int func_004a53b0();              // brush module close
int func_004aa6c0();              // device and transformation open
int func_004aa620();              // device and transformation close

// ---- Device, camera and view ----
int func_004aa410(void* camera);  // bind camera
GuestAddress FUN_004aa540();      // the bound camera
int func_004aa3d0(float depth);   // flat depth
int func_004aa390(float scale);   // tolerance scale
int func_004a9f20(float x, float y, float width, float height);  // metric
GuestAddress func_004aae60();     // update device: guest address of deviceToWorld
float func_004a9d80(GuestAddress xStep, GuestAddress yStep, GuestAddress origin);  // pixel steps
float func_004aa2c0();            // squared tolerance
int FUN_004a9be0(GuestAddress camera);  // camera end-update hook

// ---- Transformation stack ----
int func_004aaa60();
int func_004aab40(GuestAddress matrix);
int func_004aac70(GuestAddress matrix);
int func_004aad50();
int func_004aada0(float sx, float sy);
int func_004aae00(float tx, float ty);
int func_004a9bf0();
GuestAddress FUN_004ab0c0();

// ---- Brushes ----
struct Brush2d {
  float colourA[4];  // rows of six floats: colour, then texture coordinates
  float uvA[2];
  float colourDeltaA[4];
  float uvDeltaA[2];
  float colourB[4];
  float uvB[2];
  float colourDeltaB[4];
  float uvDeltaB[2];
  uint8_t rgba[4];
  uint32_t flags;
  GuestAddress texture;   // SgTexture, one reference
  GuestAddress material;  // SgpMaterial made by shape building, one reference
  float halfWidth;
  int32_t refCount;
};
static_assert(sizeof(Brush2d) == 120 && offsetof(Brush2d, rgba) == 96 && offsetof(Brush2d, material) == 108);
constexpr uint32_t kBrush2dShaded = 1, kBrush2dTextured = 2;
// The brush chunk's 112-byte body.
struct Brush2dChunk {
  int32_t version;
  float rows[24];
  uint32_t flags;
  float halfWidth;
  int32_t textureFollows;
};
static_assert(sizeof(Brush2dChunk) == 112);
constexpr uint32_t kBrushChunk = 0x1A2;

GuestAddress func_004a5470();
GuestAddress func_004a5dd0(GuestAddress brush, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                           const uint8_t* c3);
GuestAddress func_004a6200(void* brush, const float* t0, const float* t1, const float* t2, const float* t3);
GuestAddress func_004a62e0(GuestAddress brush, GuestAddress texture);
int func_004a5540(void* brush);
GuestAddress func_004a6530(GuestAddress brush, GuestAddress stream);
GuestAddress func_004a6360(void* brush, GuestAddress body, GuestAddress stream);
GuestAddress func_004a6600(GuestAddress path, GuestAddress brush);
void func_004a55b0(void* brush, const float* sB, const float* sdB, const float* sdA, const float* sA,
                   const float* mul, const float* add);
// A brush's four vertex colours (offsets 0, 24, 48 and 72) tinted for one draw: saved, set through
// func_004a55b0 from themselves with the multiplier and offset, and written back at the end.
class Brush2dTint {
 public:
  Brush2dTint(Brush2d* brush, const float* mult, const float* add);
  ~Brush2dTint();
  Brush2dTint(const Brush2dTint&) = delete;
  Brush2dTint& operator=(const Brush2dTint&) = delete;

 private:
  Brush2d* brush_;
  float colourA_[4], deltaA_[4], colourB_[4], deltaB_[4];
};
// A colour component as a byte: low 8 bits of the truncated value, saturated at +-2^31.
uint8_t brush_colour_byte(float v);

// ---- Paths ----
struct Path2d {
  GuestAddress nodes;
  int32_t nodeCount;  // -1: editable (the count is the list's)
  int32_t closed;
  int32_t flat;
  float inset;
  GuestAddress next;
  GuestAddress current;
};
static_assert(sizeof(Path2d) == 28);
struct PathNode2d {
  int32_t type;  // 0 move, 1 line, 2 curve
  float x, y;
  float normalX, normalY;
  float length;
};
static_assert(sizeof(PathNode2d) == 24);

int func_004ac860(int32_t entriesPerBlock, int32_t preallocBlocks);
int func_004ac870();
int func_004ac7f0();
GuestAddress func_004ac570();
GuestAddress func_004ab0e0(void* record);
int func_004ac390(void* path);
GuestAddress func_004ab1b0(GuestAddress path);
GuestAddress func_004ab8c0();
int FUN_004ab170(void* record);
GuestAddress func_004ac5f0(GuestAddress path);
GuestAddress func_004ac710(GuestAddress path);
GuestAddress func_004ac240(GuestAddress path);
GuestAddress func_004ab200(void* path, float x, float y);
GuestAddress func_004ab2c0(void* path, float x, float y);
GuestAddress func_004ab410(void* path, float x1, float y1, float x2, float y2, float x3, float y3);
GuestAddress func_004ab6a0(void* path);

// Flattening and bounds.
GuestAddress func_004abd50(GuestAddress destination, GuestAddress source);
float func_004aba20(GuestAddress destination, GuestAddress block, int32_t depth);
float func_004ab910(const void* block, void* left, void* right);
GuestAddress func_004ac020(const void* record, GuestAddress box);
GuestAddress func_004ac120(void* path, float* box);
// The path chunk.
constexpr uint32_t kPathChunk = 0x1A1;
struct PathChunkHeader {
  int32_t version;
  int32_t nodeCount;
  uint32_t flags;  // bit 0 closed, bit 1 flat, bit 2 another subpath follows
  float inset;
};
static_assert(sizeof(PathChunkHeader) == 16);
GuestAddress func_004acb10(GuestAddress path, GuestAddress stream);
GuestAddress func_004acb90(GuestAddress stream);
GuestAddress func_004ac920(void* path, GuestAddress header, GuestAddress stream);
int func_004ac410(void* record);

// Shape geometry: the fill and stroke builders (path, brush, geometry, vertex cursor word,
// triangle cursor word).
constexpr GuestAddress kFillColourWord = 0x7CDC6C, kStrokeColourWord = 0x7CDCCC;  // console data
GuestAddress func_004a6630(GuestAddress path, void* brush, GuestAddress geometry, GuestAddress vcursor,
                           GuestAddress tcursor);
GuestAddress func_004ace80(GuestAddress path, void* brush, GuestAddress geometry, GuestAddress vcursor,
                           GuestAddress tcursor);

// ---- Fonts ----
struct Font2d {
  int32_t outline;
  float height;
  float baseline;
  float spacing;
  uint32_t flags;  // bit 1: two-byte codes
  GuestAddress textures[4];
  int16_t directMap[128];
  int32_t firstCode;
  int32_t codeCount;
  GuestAddress codeMap;
  int32_t glyphCount;
  GuestAddress glyphs;
  GuestAddress showFn;
  uint32_t reserved[2];
};
static_assert(sizeof(Font2d) == 324);
struct Font2dGlyph {
  float advance;
  GuestAddress texture;
  float texLeft, texTop, texRight, texBottom;
  GuestAddress path;
  uint8_t page;
  uint8_t pad[3];
};
static_assert(sizeof(Font2dGlyph) == 32);
struct Font2dEntry {
  GuestAddress name;
  GuestAddress font;
  GuestAddress next;
};
static_assert(sizeof(Font2dEntry) == 12);
constexpr uint32_t kFont2dTwoByte = 2;

int func_004a9330();
int func_004a91f0();
GuestAddress func_004a90f0();
int func_004a96b0(GuestAddress font);
GuestAddress func_004a9490(GuestAddress path);
int FUN_004a9550(GuestAddress reader);
GuestAddress func_004a9a80(GuestAddress name);
float func_004a9560(void* font, int32_t string, float height);
int FUN_004a9a70(GuestAddress font, GuestAddress string, GuestAddress position, GuestAddress brush, float height);
int FUN_004a9bd0(GuestAddress font);

// ---- The object system's module steps (sgt2d_object.h) ----
int func_004adb80();  // 2D object module open
int FUN_004adb50();   // 2D object module close
int func_004b1090();  // animation lists open
int FUN_004b1050();   // animation lists close
int FUN_004b1100();   // platform pipeline set-up
int FUN_004b11a0();   // platform pipeline words cleared

// ---- The 2D animation player ----
int func_004b6350();
int func_004b6500();
void* func_004b45b0(int32_t zero, void* stream);
