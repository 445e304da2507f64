// The mini-map's direction icon: a small draw task that shows the hero on the floor mini-map as an
// arrow turned by the hero model's yaw (plus a rotation of the mini-map's own), a 26 x 26
// textured square drawn through the engine's immediate-mode 2D path.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

struct KwlnTask;

// The icon's work (336 bytes, zeroed, owned by the task).
struct SmapSymbolDirp {
  uint8_t dirpState;  // kDirp*
  uint8_t unused1[3];
  GuestAddress dirpRequest;  // a file request released at the end, 0 for none
  GuestAddress dirpTexture;  // a texture destroyed at the end, 0 for none
  uint8_t unused12[4];
  SgIm2DVertex dirpVertices[4];  // strip order: top-left, top-right, bottom-left, bottom-right
  uint8_t unused272[8];
  int32_t dirpWidth;   // kept from creation; the drawn size is fixed
  int32_t dirpHeight;  // kept from creation; the drawn size is fixed
  float dirpX;         // screen centre
  float dirpY;
  float dirpDepth;  // subtracted from the engine's near screen z
  uint8_t dirpByte300;  // stored for the mini-map, not read here
  uint8_t unused301[3];
  uint64_t dirpValue304;  // stored for the mini-map, not read here
  float dirpRotation;     // degrees added to the hero's yaw
  float dirpU;            // texture's right edge
  float dirpV;            // texture's bottom edge
  GuestAddress dirpHeroRes;  // the hero's character scene resource, once looked up
  uint8_t dirpVisible;       // 0: the task does nothing
  uint8_t unused329[7];
};
static_assert(sizeof(SmapSymbolDirp) == 336);
static_assert(offsetof(SmapSymbolDirp, dirpRequest) == 4 && offsetof(SmapSymbolDirp, dirpTexture) == 8 &&
              offsetof(SmapSymbolDirp, dirpVertices) == 16 && offsetof(SmapSymbolDirp, dirpWidth) == 280 &&
              offsetof(SmapSymbolDirp, dirpHeight) == 284 && offsetof(SmapSymbolDirp, dirpX) == 288 &&
              offsetof(SmapSymbolDirp, dirpY) == 292 && offsetof(SmapSymbolDirp, dirpDepth) == 296 &&
              offsetof(SmapSymbolDirp, dirpByte300) == 300 && offsetof(SmapSymbolDirp, dirpValue304) == 304 &&
              offsetof(SmapSymbolDirp, dirpRotation) == 312 && offsetof(SmapSymbolDirp, dirpU) == 316 &&
              offsetof(SmapSymbolDirp, dirpV) == 320 && offsetof(SmapSymbolDirp, dirpHeroRes) == 324 &&
              offsetof(SmapSymbolDirp, dirpVisible) == 328);

// States.
constexpr uint8_t kDirpNew = 0, kDirpLookup = 1, kDirpReady = 2;
// The hero's character scene resource.
constexpr uint32_t kDirpHeroResId = 0x400;
constexpr uint32_t kDirpPriority = 6310;

// The task "smap_symbol_dirp" under the parent, hidden, or null when the work cannot be allocated.
KwlnTask* W_StParts_CreateSmapSymbolDirpTask(KwlnTask* parent, float x, float y, int32_t width, int32_t height,
                                             float depth);
GuestAddress W_StParts_UpdateSmapSymbolDirpTask(KwlnTask* task);  // always 0
void W_StParts_DestroySmapSymbolDirpTask(KwlnTask* task);
// Places the four vertices around the icon's centre for the hero's yaw (degrees).
void W_StParts_UpdateIconVertices(KwlnTask* task, float yaw);
void W_StParts_SetIconPosition(KwlnTask* task, float x, float y);
void W_StParts_SetIconRotation(KwlnTask* task, float degrees);
void FUN_004563c0(KwlnTask* task, uint8_t value);   // the byte at 300
void FUN_004563d0(KwlnTask* task, uint64_t value);  // the value at 304
void W_StParts_SetIconVisible(KwlnTask* task, uint8_t visible);
