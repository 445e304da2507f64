// Cut-ins: the "H_CutInDraw" task that turns a frame script of up to 40 layers into filled,
// outlined and textured 2D toolkit paths frame by frame, and the "H_CutInPlayer" task that loads a
// cut-in archive (.cpk), reads its textures and script, starts its sound cues and plays it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;
struct KwlnTask;

constexpr int kCutInLayers = 40;
constexpr int kCutInTextures = 40;

// ---- The frame script (read in place, little-endian) ----
constexpr uint32_t kCutInScriptHeaderSize = 42;
struct CutInScriptHeader {
  uint8_t unused0[6];
  int16_t holdFrame;   // the player waits here until released; 0 none
  int16_t layerCount;  // 1 to 40
  int16_t red[3];      // offsets of layers 3, 4 and 1
  uint8_t unused16[2];
  int16_t green[3];
  uint8_t unused24[2];
  int16_t blue[3];
  uint8_t unused32[10];
};
static_assert(sizeof(CutInScriptHeader) == kCutInScriptHeaderSize && offsetof(CutInScriptHeader, holdFrame) == 6 &&
              offsetof(CutInScriptHeader, red) == 10 && offsetof(CutInScriptHeader, green) == 18 &&
              offsetof(CutInScriptHeader, blue) == 26);
// The layers the header's three offset columns belong to.
constexpr int kCutInHeaderOffsetLayers[3] = {3, 4, 1};

// Entry kinds and commands.
constexpr uint8_t kCutInMask = 0, kCutInColoured = 1, kCutInTextured = 2;
constexpr uint8_t kCutInMove = 0, kCutInLine = 1, kCutInCurve = 2, kCutInFrameEnd = 0xFF, kCutInLayerEnd = 0xFE;
struct CutInScriptEntry {
  uint8_t kind;
  uint8_t command;
  uint16_t red, green, blue, alpha;  // above 255 counts as 255
  int16_t x, y;                      // y downward from the top; a curve's second control point
  int16_t x2, y2;                    // a curve's end point
};
static_assert(sizeof(CutInScriptEntry) == 18 && offsetof(CutInScriptEntry, x) == 10 &&
              offsetof(CutInScriptEntry, x2) == 14);

// ---- "H_CutInDraw" ----
constexpr int32_t kCutInDrawCreated = 0, kCutInDrawBuilt = 1, kCutInDrawReady = 2, kCutInDrawPlaying = 3;
struct CutInDrawWork {
  int32_t state;
  GuestAddress script;                      // first CutInScriptEntry
  GuestAddress layerStart[kCutInLayers];    // first entry of each layer
  GuestAddress path[kCutInLayers];          // 2D toolkit paths
  GuestAddress brush[kCutInLayers];         // 2D toolkit brushes
  int32_t position[kCutInLayers];           // entry index of the current frame, from the layer start
  int32_t layerKind[kCutInLayers];          // kind of the last point entry drawn; -1 after building
  GuestAddress texture[kCutInLayers];       // SgTexture slots (not owned); slots 0 and 1 are drawn
  uint8_t unused968[16];
  float x, y;                               // screen offset (truncated to whole units)
  uint8_t unused992[8];
  int32_t framesAdvanced;
  uint8_t unused1004[4];
  int16_t redOffset[kCutInLayers];
  int16_t greenOffset[kCutInLayers];
  int16_t blueOffset[kCutInLayers];
  int32_t layerCount;
  int32_t additive;                         // 0 alpha blending, else additive
  int32_t hidden;
};
static_assert(sizeof(CutInDrawWork) == 1260 && offsetof(CutInDrawWork, path) == 168 &&
              offsetof(CutInDrawWork, position) == 488 && offsetof(CutInDrawWork, texture) == 808 &&
              offsetof(CutInDrawWork, x) == 984 && offsetof(CutInDrawWork, framesAdvanced) == 1000 &&
              offsetof(CutInDrawWork, redOffset) == 1008 && offsetof(CutInDrawWork, layerCount) == 1248 &&
              offsetof(CutInDrawWork, hidden) == 1256);

// A new draw task under the parent over the script; null when no work record or task can be made.
KwlnTask* uttmxCreateCutInDrawTask(KwlnTask* parent, uint32_t priority, GuestAddress script, int32_t layerCount);
GuestAddress uttmxUpdateCutInDrawTask(KwlnTask* task);
void uttmxDestroyCutInDrawTask(KwlnTask* task);
// Texture slot 0..39 (linear filtering set on a texture); other slots are ignored.
void func_001105d0(KwlnTask* task, int32_t slot, GuestAddress texture);
void uttmxSetCutInColorOffset(KwlnTask* task, int32_t layer, int16_t red, int16_t green, int16_t blue);
int32_t uttmxIsCutInLoaded(KwlnTask* task);  // 1 once ready (state 2 or more)
int32_t uttmxStartCutIn(KwlnTask* task);     // 1 when it was ready and now plays
// Every layer one frame on; 0 (and the rest left alone) at the first layer that has reached its
// end; 1 otherwise, and 1 without change unless playing.
int32_t uttmxAdvanceCutInFrame(KwlnTask* task);
// Draws the current frame at once while playing, hidden or not.
void uttmxDrawCutInFrame(KwlnTask* task);
// The texture coordinates that lay layer i's texture, placed by i's box, onto mask layer m's path.
void func_00110650(CutInDrawWork* w, int32_t m, int32_t i);

// The 2D toolkit and engine calls of the drawing; tests put recording stand-ins in their place.
struct CutInDrawServices {
  void (*render_state)(uint32_t state, uint32_t value);  // engine render states
  int (*gs_state)(int32_t state, uint32_t value);        // SgpGsRenderStateSet
  int (*tolerance)(float scale);                         // func_004aa390
  int (*flat_depth)(float depth);                        // func_004aa3d0
  int (*metric)(float x, float y, float width, float height);  // func_004a9f20
  int (*bind_camera)(void* camera);                      // func_004aa410
  int (*push)();                                         // func_004aaa60
  int (*pop)();                                          // func_004aad50
  int (*identity)();                                     // func_004a9bf0
  int (*translate)(float x, float y);                    // func_004aae00
  GuestAddress (*brush_create)();                        // func_004a5470
  int (*brush_destroy)(void* brush);                     // func_004a5540
  GuestAddress (*brush_colours)(GuestAddress brush, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                                const uint8_t* c3);      // func_004a5dd0
  GuestAddress (*brush_uvs)(void* brush, const float* t0, const float* t1, const float* t2,
                            const float* t3);            // func_004a6200
  GuestAddress (*brush_texture)(GuestAddress brush, GuestAddress texture);  // func_004a62e0
  GuestAddress (*fill)(GuestAddress path, GuestAddress brush);              // func_004a6600
  void (*outline)(GuestAddress path, GuestAddress brush);                   // func_004ace70
  GuestAddress (*path_create)();                         // func_004ac570
  int (*path_destroy)(void* path);                       // func_004ac390
  GuestAddress (*path_empty)(GuestAddress path);         // func_004ac5f0
  GuestAddress (*path_open)(GuestAddress path);          // func_004ab1b0
  GuestAddress (*path_finish)(GuestAddress path);        // func_004ac710
  GuestAddress (*move)(void* path, float x, float y);    // func_004ab200
  GuestAddress (*line)(void* path, float x, float y);    // func_004ab2c0
  GuestAddress (*curve)(void* path, float x1, float y1, float x2, float y2, float x3, float y3);  // func_004ab410
  GuestAddress (*close)(void* path);                     // func_004ab6a0
  GuestAddress (*bounds)(void* path, float* box);        // func_004ac120
};
void cutinUseDrawServices(const CutInDrawServices* services);  // null: the program's own

// ---- "H_CutInPlayer" ----
// A cut-in's key: character, code 1, code 2, code 3 (file name "c%02d_%d%x%02d.cpk").
struct CutInKey {
  int16_t part[4];
};
static_assert(sizeof(CutInKey) == 8);

constexpr int32_t kCutInPlayerCreated = 0, kCutInPlayerArchive = 1, kCutInPlayerNextTexture = 2,
                  kCutInPlayerTexture = 4, kCutInPlayerLoaded = 5, kCutInPlayerStarting = 6,
                  kCutInPlayerWaitDraw = 7, kCutInPlayerPlaying = 8;
constexpr uint32_t kCutInPathBytes = 256;
struct CutInPlayerWork {
  int32_t state;
  int32_t textureCount;
  GuestAddress textures[kCutInTextures];  // SgTexture, owned
  int16_t key[4];
  GuestAddress drawTask;                  // "H_CutInDraw", from state 6
  int32_t frameCounter;
  int32_t frameCount;
  int32_t held;
  int32_t released;
  GuestAddress textureRequest;            // pending asynchronous texture read
  GuestAddress archive;                   // HCdvdRequest
  CutInScriptHeader header;
  uint8_t pad246[2];
  GuestAddress script;                    // first CutInScriptEntry
  char path[kCutInPathBytes];
  char texturePrefix[kCutInPathBytes];
  float x, y;
  int32_t additive;
  int32_t fixedPriority;
  int32_t priority;
  int32_t ownsArchive;
};
static_assert(sizeof(CutInPlayerWork) == 788 && offsetof(CutInPlayerWork, key) == 168 &&
              offsetof(CutInPlayerWork, drawTask) == 176 && offsetof(CutInPlayerWork, archive) == 200 &&
              offsetof(CutInPlayerWork, header) == 204 && offsetof(CutInPlayerWork, script) == 248 &&
              offsetof(CutInPlayerWork, path) == 252 && offsetof(CutInPlayerWork, x) == 764 &&
              offsetof(CutInPlayerWork, ownsArchive) == 784);

// The cut-ins that exist under "cutin/shape/": guest addresses of their names, an empty one last.
constexpr int kCutinPackNameCount = 224;
extern GuestAddress sCutinPackNames[kCutinPackNameCount + 1];
// The sound cues of cut-ins: {character, code 1, code 2, code 3, cue group, cue number}.
constexpr int kMaestroStreamCueCount = 194;
extern const int8_t sMaestroStreamCues[kMaestroStreamCueCount][6];
// Layer 0's frame count minus 1 (Data model of the script; at most 1,000 entries walked).
int32_t cutinFrameCount(GuestAddress script);

// Creation; null when no work record or task can be made. Choice: a key travels as a pointer to
// its four 16-bit parts (lowest first), as the callers hand it.
// A story cut-in under "cutin/shape/" (checked against the list, with a fixed fallback).
KwlnTask* func_00110f80(KwlnTask* parent, const uint16_t* key);
// A battle cut-in under "battle/cutin/": requested by the player, handed over loaded by the caller,
// or handed over with a fixed priority for player and drawing.
KwlnTask* func_00111150(KwlnTask* parent, const uint16_t* key);
KwlnTask* func_00111260(KwlnTask* parent, const uint16_t* key, HCdvdRequest* archive);
KwlnTask* func_00111380(KwlnTask* parent, uint32_t priority, const uint16_t* key, HCdvdRequest* archive);
GuestAddress H_Maestro_UpdateCutInPlayerTask(KwlnTask* task);
void func_00110e70(KwlnTask* task);  // destroy

// Control.
int32_t func_001114b0(KwlnTask* player);                 // 1 (with a print) while loaded and waiting
// Choice: the start and the release give no result (their callers read none).
void func_00111530(KwlnTask* player);                    // starts the playback once loaded
void func_00111580(KwlnTask* player, float x, float y);  // the screen offset
void func_00111570(KwlnTask* player, int32_t additive);  // blending of the drawing, before the start
void func_00111520(KwlnTask* player, int32_t frame);     // the hold frame
void func_00111500(KwlnTask* player);                    // releases the hold: plays on to the end
void func_001115b0(KwlnTask* player);                    // hides the drawing
void func_001115e0(KwlnTask* player);                    // draws the current frame at once

// The file, texture and sound calls of the player; tests put recording stand-ins in their place.
struct CutInPlayerServices {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*entry_name)(HCdvdRequest* request, int32_t index);
  void* (*entry_file)(HCdvdRequest* request, int32_t index, uint32_t* size_out);
  int32_t (*destroy_request)(HCdvdRequest* request);
  GuestAddress (*async_request)(int32_t kind, const char* name, const char* path, int32_t fileFlags, void* stream,
                                void* buffer, int32_t size, const char* imagePath, void* target, void* uvDictionary,
                                const char* sourceFile, int32_t sourceLine);
  GuestAddress (*take_result)(GuestAddress job, int32_t* done, uint32_t* streamOut);
  int (*texture_destroy)(void* texture);
  KwlnTask* (*free_later)(GuestAddress job, HCdvdRequest* request);
  void (*cue)(int32_t slot, int32_t channel, int32_t set, int32_t number);
};
void cutinUsePlayerServices(const CutInPlayerServices* services);  // null: the program's own
