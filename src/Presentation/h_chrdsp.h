// Bust-up portraits: three portrait slots that load a character's picture with its eye and mouth
// bands from a portrait archive, and draw the shown ones every update with a blinking eye band.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

struct HCdvdRequest;
struct KwlnTask;

constexpr int kChrdspSlots = 3;
constexpr int kChrdspTextures = 3;       // picture, eye band, mouth band
constexpr int kChrdspQuadBlocks = 5;     // vertex blocks of the picture; the first is drawn
constexpr int kChrdspPathBytes = 256;

// Slot states.
constexpr int16_t kChrdspFree = 0, kChrdspLoading = 1, kChrdspReading = 2, kChrdspHidden = 3, kChrdspShown = 4;

// A portrait slot (1,648 bytes of guest memory).
struct ChrdspSlot {
  int16_t state;        // kChrdsp*
  int16_t showArg;      // stored by func_00106f60, not read
  int16_t character;
  uint8_t unused0[2];
  int16_t outfit;       // hexadecimal in file names
  int16_t expression;   // one decimal digit in file names
  float x, y;           // the picture's centre is (x + 256, y + 256)
  GuestAddress textures[kChrdspTextures];  // SgTexture: picture, eye band, mouth band
  SgIm2DVertex quad[kChrdspQuadBlocks][4];
  uint8_t red, green, blue, alpha;
  float depth;          // subtracted from the near screen z
  GuestAddress archive; // HCdvdRequest of the portrait archive while it is needed
  float widthScale;     // 0.75 in widescreen at the request, else 1
  float heightScale;
  uint8_t unused1[20];
  GuestAddress textureRequest;  // pending asynchronous texture read, 0 when none
  int32_t textureCount;         // archive entries read
  int32_t middleLayer;          // draw the blinking eye band
  int32_t topLayer;             // draw the mouth band
  int32_t blinkShown;
  int32_t blinkCountdown;
  int32_t blinkStep;            // 0 to 5
  int32_t requestMark;
  char path[kChrdspPathBytes];  // the archive's game path, later the texture being read
  uint8_t unused2[8];
};
static_assert(sizeof(ChrdspSlot) == 1648 && offsetof(ChrdspSlot, outfit) == 8 && offsetof(ChrdspSlot, x) == 12 &&
              offsetof(ChrdspSlot, textures) == 20 && offsetof(ChrdspSlot, quad) == 32 &&
              offsetof(ChrdspSlot, red) == 1312 && offsetof(ChrdspSlot, depth) == 1316 &&
              offsetof(ChrdspSlot, archive) == 1320 && offsetof(ChrdspSlot, widthScale) == 1324 &&
              offsetof(ChrdspSlot, textureRequest) == 1352 && offsetof(ChrdspSlot, middleLayer) == 1360 &&
              offsetof(ChrdspSlot, blinkShown) == 1368 && offsetof(ChrdspSlot, requestMark) == 1380 &&
              offsetof(ChrdspSlot, path) == 1384);

// The list of portraits that exist: guest addresses of "i_bust_CC_xxx.tmx" names, an empty string
// last (filled once the guest memory exists).
constexpr int kBustupTextureNameCount = 575;
extern GuestAddress sBustupTextureNames[kBustupTextureNameCount + 1];

// The slot record (0 to 2), in guest memory; null for any other number.
ChrdspSlot* H_Chrdsp_Slot(int32_t slot);

// Start-up: every slot free, with no layers and no textures.
void H_Chrdsp_Init();
// The "drawBustupProc" update: the render states, then slots 0, 1 and 2.
void H_Chrdsp_Main();
void H_Chrdsp_UpdateWork(int16_t slot);
// Replaces what the slot held by the portrait of the character in that outfit and expression.
void H_Chrdsp_RequestBust(int16_t slot, int32_t character, int32_t outfit, int32_t expression);
void H_Chrdsp_Release(int16_t slot);
// A loaded, hidden slot is shown; the value is kept in every case.
void func_00106f60(int16_t slot, int16_t value);
// 1 when the slot is loaded and hidden, else 0.
int32_t func_00106ff0(int16_t slot);
void H_Chrdsp_SetAlpha(int16_t slot, uint8_t alpha);
void H_Chrdsp_SetPosition(int16_t slot, float x, float y);
// A non-zero flag restarts the blink.
void H_Chrdsp_SetDrawMiddleLayer(int16_t slot, int32_t flag);
void H_Chrdsp_SetDrawTopLayer(int16_t slot, int32_t flag);

// Calls of the portraits into the file service, the asynchronous worker, the engine, the pause
// menu and the platform; tests put stand-ins in their place.
struct ChrdspServices {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*entry_name)(HCdvdRequest* request, int32_t index);
  int32_t (*destroy_request)(HCdvdRequest* request);
  GuestAddress (*async_request)(int32_t kind, const char* name, const char* path, int32_t fileFlags, void* stream,
                                void* buffer, int32_t size, const char* imagePath, void* target, void* uvDictionary,
                                const char* sourceFile, int32_t sourceLine);
  GuestAddress (*take_result)(GuestAddress job, int32_t* done, uint32_t* streamOut);
  int (*texture_destroy)(void* texture);
  KwlnTask* (*free_later)(GuestAddress job, HCdvdRequest* request);
  int (*widescreen)();
};
void chrdspUseServices(const ChrdspServices* services);  // null: the program's own
