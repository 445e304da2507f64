// Images: device-independent pixel buffers (SgImage, sg/sg.h) with their pixel storage, depth
// copies, masks, the gamma tables, colour and pixel conversion, the image chunk (type 24), image
// files through the registered formats and the search path, and box-filter resampling.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_memory.h"
#include "sg/sg_plugin.h"
#include "sg/sg_stream.h"

// The image module's data in the engine globals.
struct SgImageGlobals {
  GuestAddress imageFreeList;
  GuestAddress searchPath;
  int32_t searchPathCapacity;
  uint8_t gammaTable[256];
  uint8_t inverseGammaTable[256];
  float gamma;
  GuestAddress scratch;
  int32_t scratchCapacity;
  GuestAddress formatFreeList;
  GuestAddress formats;
};
static_assert(sizeof(SgImageGlobals) == 544 && offsetof(SgImageGlobals, gammaTable) == 12 &&
              offsetof(SgImageGlobals, gamma) == 524 && offsetof(SgImageGlobals, formats) == 540);

// A registered image format.
struct SgImageFormat {
  char lowerExtension[20];
  char upperExtension[20];
  GuestAddress read;   // (name) -> image or 0, "pp"
  GuestAddress write;  // (image, name) -> result, "ppp"
  GuestAddress next;
};
static_assert(sizeof(SgImageFormat) == 52 && offsetof(SgImageFormat, read) == 40);

constexpr uint32_t kSgImageFlagOwnsPixels = 0x1;
constexpr uint32_t kSgImageFlagGamma = 0x2;
constexpr uint32_t kSgChunkImage = 24;
constexpr uint32_t kSgImageHint = 0x30018;
constexpr uint32_t kSgImagePathHint = 0x1040406;
constexpr uint32_t kSgImageScratchHint = 0x1040018;

constexpr GuestAddress kSgImageRegistry = 0x77E690;
constexpr uint32_t kSgImageRecordSize = sizeof(SgImage);
// The module's words (data offset, open count, free-list parameters) and its free list's record.
constexpr GuestAddress kSgImageOffsetWord = 0x7CE930;
constexpr GuestAddress kSgImageOpenCount = 0x7CE934;
constexpr GuestAddress kSgImageBlockSize = 0x7CDD6C;
constexpr GuestAddress kSgImageBlocksAtOnce = 0x7CDD70;
constexpr GuestAddress kSgImageFormatBlockSize = 0x7CDD74;
constexpr GuestAddress kSgImageFormatBlocksAtOnce = 0x7CDD78;
constexpr GuestAddress kSgImageFreeListRecord = 0x95DF90;
// The device's standard-function table (29 slots of "ippi").
constexpr GuestAddress kSgStandardFunctions = 0x9600B8;

constexpr int32_t kSgErrInvImageDepth = static_cast<int32_t>(0x80000008u);
constexpr int32_t kSgErrInvImageFormat = static_cast<int32_t>(0x80000009u);
constexpr int32_t kSgErrInvImageMask = static_cast<int32_t>(0x8000000Au);

SgImageGlobals* sg_image_globals();

// Module and plug-ins.
void* qzsg__sgImageOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgImageClose(void* instance, int32_t offset, int32_t size);
void qzsg_SgImageSetFreeListCreateParams(int32_t blockSize, int32_t blocks);
void qzsg_SgImageFormatSetFreeListCreateParams(int32_t blockSize, int32_t blocks);
int32_t qzsg_SgImageRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_SgImageGetPluginOffset(uint32_t id);
int qzsg_SgImageValidatePlugins();

// Records and pixels (create, destroy, allocate pixels: sg/sg.h).
SgImage* qzsg_SgImageAllocatePixels(SgImage* image);
SgImage* qzsg_SgImageFreePixels(SgImage* image);
SgImage* qzsg_SgImageResize(SgImage* image, int32_t width, int32_t height);
SgImage* qzsg_SgImageCopy(SgImage* destination, const SgImage* source);
SgImage* qzsg_SgImageMakeMask(SgImage* image);
SgImage* qzsg_SgImageApplyMask(SgImage* image, const SgImage* mask);
uint32_t qzsg_SgRGBAToPixel(const uint8_t* colour, int32_t format);
uint8_t* qzsg_SgRGBASetFromPixel(uint8_t* colour, uint32_t pixel, int32_t format);

// Gamma.
int qzsg_func_003ebff0(float gamma);
float qzsg_SgImageGetGamma();
SgImage* qzsg_SgImageGammaCorrect(SgImage* image);
uint8_t* qzsg_SgRGBAGammaCorrect(uint8_t* colour);
void qzsg__sgImageGammaCorrectArrayOfRGBA(uint8_t* destination, const uint8_t* source, int32_t count);
void qzsg__sgImageGammaUnCorrectArrayOfRGBA(uint8_t* destination, const uint8_t* source, int32_t count);

// The image chunk.
uint32_t qzsg_SgImageStreamGetSize(const SgImage* image);
SgImage* qzsg_SgImageStreamWrite(const SgImage* image, SgStream* stream);
SgImage* qzsg_SgImageStreamRead(SgStream* stream);

// Image files and the search path (read, set path, register format: sg/sg.h, sg/sg_engine.h).
const char* qzsg_SgImageGetPath();
inline constexpr auto& FUN_004cc6b0 = qzsg_SgImageGetPath;  // its guest entry
GuestAddress qzsg__sgImageSwapPath(GuestAddress* path, int32_t* capacity);
char* ImageGetScratchMem(uint32_t size);
void* qzsg_SgImageReadMaskedImage(const char* name, const char* mask);
int32_t qzsg_SgImageWrite(void* image, const char* name);
const char* qzsg_SgImageFindFileType(const char* name);

// Resampling.
SgImage* qzsg_SgImageResample(SgImage* destination, const SgImage* source);
SgImage* qzsg_SgImageCreateResample(const SgImage* image, int32_t width, int32_t height);
void ImageResampleGetSpan(const SgImage* source, int32_t x0, int32_t x1, int32_t y, float* out);

// Whether a file exists (the game-linked engine part over the console file calls).
int32_t func_004c06c0(const char* name);
