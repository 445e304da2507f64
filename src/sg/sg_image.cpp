// Images: records from the image free list, pixel blocks with their palettes, depth copies,
// masks, gamma tables and the image chunk; the module's open and close.
#include "sg/sg_image.h"

#include <algorithm>
#include <cstring>

#include "platform/guestlib/dmath.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"

namespace {

// Manages image records and their pixels. A record comes from a free list made at module open; its
// pixels and palette share one allocated block, and a flag marks ownership so that borrowed pixels
// survive the record. Rows are padded to four bytes, and both palettised depths store one index
// per byte. The module's state is found through an offset that qzsg__sgImageOpen stores, so
// creation, gamma correction and destruction need the module open. Reading a chunk checks the
// stored header first, then creates, allocates and fills an image.
uint8_t* bytes(GuestAddress a) { return a ? static_cast<uint8_t*>(qz_g2h(a)) : nullptr; }
// The reverse of bytes: null becomes guest address 0, which the records use for "none".
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgPluginRegistry* registry() { return qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry); }
SgFreeList* list_at(GuestAddress a) { return a ? qz_guest_ptr<SgFreeList>(a) : nullptr; }

// Rounds up to whole bytes, so depth 4 takes a full byte per pixel just as depth 8 does, and depth
// 24 takes three.
int32_t bytes_per_pixel(int32_t depth) { return (depth + 7) / 8; }
// Rows are rounded up to a multiple of four bytes: width 5 at depth 24 needs 15 and gets 16.
int32_t stride_of(int32_t width, int32_t depth) { return (bytes_per_pixel(depth) * width + 3) & ~3; }
// Four bytes per entry, with 256 entries at depth 8 and 16 at depth 4; other depths have no
// palette.
uint32_t palette_bytes(int32_t depth) { return depth == 8 ? 1024u : depth == 4 ? 64u : 0u; }

void no_memory(uint32_t size) {
  (void)size;
  sg_error(kSgCorePlugin, kSgErrNoMemory);
}

// The pixel block's size, or 0 when it does not fit the engine's 32-bit sizes.
uint32_t block_size(int32_t stride, int32_t height, int32_t depth) {
  // Computed in 64 bits because a stride and height of 65,536 would multiply to 0 in 32 and pass
  // for a tiny block. An empty image without a palette also yields 0, which callers report as out
  // of memory.
  const int64_t n = int64_t(stride) * height + palette_bytes(depth);
  return n > 0 && n <= 0x7FFFFFFF ? static_cast<uint32_t>(n) : 0;
}

uint8_t max3(uint8_t a, uint8_t b, uint8_t c) { return std::max(a, std::max(b, c)); }

}  // namespace

SgImageGlobals* sg_image_globals() {
  // Resolved afresh on each call from the offset word that qzsg__sgImageOpen writes.
  return qz_guest_ptr<SgImageGlobals>(kSgEngineGlobals + qz_guest_read32(kSgImageOffsetWord));
}

// ---- Records and pixels ----

void* qzsg_SgImageCreate(int32_t width, int32_t height, int32_t depth) {
  // Makes a header without pixels. The stride is not set here; it gets its value in
  // qzsg_SgImageAllocatePixels.
  auto* im = static_cast<SgImage*>(sg_free_list_entry_alloc(list_at(sg_image_globals()->imageFreeList), kSgImageHint));
  if (!im) return nullptr;
  im->width = width;
  im->height = height;
  im->depth = depth;
  im->pixels = im->palette = 0;
  im->flags = 0;
  // Runs last, so plug-in constructors find the image's own fields already set.
  qzsg__sgPluginRegistryInitObject(registry(), im);
  return im;
}

SgImage* qzsg_SgImageAllocatePixels(SgImage* im) {
  // Any block the image already has is not released here, so the caller must free it beforehand.
  im->stride = stride_of(im->width, im->depth);
  const uint32_t size = block_size(im->stride, im->height, im->depth);
  // Mended: a size beyond 32 bits is refused as out of memory instead of wrapping round.
  void* block = size ? sg_malloc(size, kSgImageHint) : nullptr;
  if (!block) {
    no_memory(size);
    return nullptr;
  }
  im->pixels = g(block);
  // The palette follows the last row inside the same block. An 8-bit image of 100 by 50 takes 5000
  // + 1024 bytes, with its palette at offset 5000.
  im->palette = palette_bytes(im->depth) ? im->pixels + static_cast<uint32_t>(im->stride * im->height) : 0;
  im->flags |= kSgImageFlagOwnsPixels;
  return im;
}

void* qzsg_func_003ea3e0(void* image) { return qzsg_SgImageAllocatePixels(static_cast<SgImage*>(image)); }

SgImage* qzsg_SgImageFreePixels(SgImage* im) {
  // One call releases the palette as well, since an owned palette lies in the pixel block.
  // Dropping the flag keeps qzsg_SgImageDestroy from freeing the block a second time.
  sg_free_guest(im->pixels);
  im->pixels = im->palette = 0;
  im->flags &= ~kSgImageFlagOwnsPixels;
  return im;
}

int qzsg_SgImageDestroy(void* image) {
  auto* im = static_cast<SgImage*>(image);
  if (im->flags & kSgImageFlagOwnsPixels) qzsg_SgImageFreePixels(im);
  // Plug-in destructors must run while the record is still valid, before it returns to the free
  // list.
  qzsg__sgPluginRegistryDeInitObject(registry(), im);
  sg_free_list_entry_free(list_at(sg_image_globals()->imageFreeList), im);
  return 1;
}

SgImage* qzsg_SgImageResize(SgImage* im, int32_t w, int32_t h) {
  // An image that does not own its pixels just takes the new width and height; its stride and
  // pixels stay as they are.
  if ((im->flags & kSgImageFlagOwnsPixels) && im->pixels) {
    const int32_t stride = stride_of(w, im->depth);
    const uint32_t pal = palette_bytes(im->depth);
    const uint32_t size = block_size(stride, h, im->depth);
    uint8_t* block = size ? static_cast<uint8_t*>(sg_malloc(size, kSgImageHint)) : nullptr;
    if (!block) {
      no_memory(size);
      return nullptr;
    }
    if (pal && im->palette) std::memcpy(block + stride * h, bytes(im->palette), pal);
    const int32_t rows = std::min(h, im->height);
    // Copies the part both sizes share. Going from 10 by 4 to 6 by 8 at depth 24, four rows of 18
    // bytes move from a stride of 32 to one of 20, and the added rows are not filled.
    const int32_t row = std::min(w, im->width) * bytes_per_pixel(im->depth);
    for (int32_t y = 0; y < rows; ++y) std::memcpy(block + y * stride, bytes(im->pixels) + y * im->stride, row);
    // The old block goes after the copy, so a failed allocation above leaves the image unchanged.
    sg_free_guest(im->pixels);
    im->pixels = g(block);
    im->palette = pal ? im->pixels + static_cast<uint32_t>(stride * h) : 0;
    im->stride = stride;
  }
  im->width = w;
  im->height = h;
  return im;
}

// The destination's width and height set the amount copied, so the source must be at least that
// large and both must already have pixels.
SgImage* qzsg_SgImageCopy(SgImage* d, const SgImage* s) {
  uint8_t* dp = bytes(d->pixels);
  const uint8_t* sp = bytes(s->pixels);
  if (d->depth == s->depth) {
    if (d->palette && s->palette && d->depth <= 8)
      std::memcpy(bytes(d->palette), bytes(s->palette), 4u << d->depth);
    const int32_t row = d->width * bytes_per_pixel(d->depth);
    for (int32_t y = 0; y < d->height; ++y) std::memcpy(dp + y * d->stride, sp + y * s->stride, row);
  } else if (s->depth == 4 && d->depth == 8) {
    // Depth 4 already holds one index per byte, so no repacking is needed.
    for (int32_t y = 0; y < d->height; ++y) std::memcpy(dp + y * d->stride, sp + y * s->stride, d->width);
  } else if ((s->depth == 4 || s->depth == 8) && d->depth == 32) {
    const uint8_t* pal = bytes(s->palette);
    // Mended: a 4-bit image's index is masked to its 16 palette entries (a stored byte may hold more).
    const uint8_t mask = s->depth == 4 ? 0x0F : 0xFF;
    for (int32_t y = 0; y < d->height; ++y)
      for (int32_t x = 0; x < d->width; ++x)
        std::memcpy(dp + y * d->stride + 4 * x, pal + 4 * (sp[y * s->stride + x] & mask), 4);
  } else {
    sg_error(kSgCorePlugin, kSgErrInvImageFormat);
    return nullptr;
  }
  // The gamma flag describes the colours just copied, so it is taken from the source while the
  // destination's other flags stay.
  d->flags = (d->flags & ~kSgImageFlagGamma) | (s->flags & kSgImageFlagGamma);
  return d;
}

SgImage* qzsg_SgImageMakeMask(SgImage* im) {
  // Alpha becomes the strongest of the three colours: 10, 200, 30 gives 200. For palettised images
  // changing the palette is enough; depths other than 4, 8 and 32 come back untouched and without
  // an error.
  if (im->depth == 4 || im->depth == 8) {
    uint8_t* p = bytes(im->palette);
    for (int32_t i = 0; i < (1 << im->depth); ++i, p += 4) p[3] = max3(p[0], p[1], p[2]);
  } else if (im->depth == 32) {
    for (int32_t y = 0; y < im->height; ++y) {
      uint8_t* p = bytes(im->pixels) + y * im->stride;
      for (int32_t x = 0; x < im->width; ++x, p += 4) p[3] = max3(p[0], p[1], p[2]);
    }
  }
  return im;
}

SgImage* qzsg_SgImageApplyMask(SgImage* im, const SgImage* mask) {
  if (im->width != mask->width || im->height != mask->height) {
    sg_error(kSgCorePlugin, kSgErrInvImageMask);
    return nullptr;
  }
  // A palette entry is shared by many pixels and cannot carry a separate alpha for each, so
  // palettised images are first widened to 32 bits in place, with a temporary copy keeping the
  // indices and palette.
  if (im->depth == 4 || im->depth == 8) {
    auto* t = static_cast<SgImage*>(qzsg_SgImageCreate(im->width, im->height, im->depth));
    if (!t) return nullptr;
    if (!qzsg_SgImageAllocatePixels(t)) {
      qzsg_SgImageDestroy(t);
      return nullptr;
    }
    qzsg_SgImageCopy(t, im);
    // Mended: the 32-bit pixels are allocated before the palettised ones are given up, so a
    // failed allocation leaves the image as it was and the temporary is freed.
    SgImage wide = *im;
    // This local header just borrows the allocator to get a block and stride; it never passes
    // through the plug-in registry, and its block is handed to the image below.
    wide.depth = 32;
    wide.pixels = wide.palette = 0;
    if (!qzsg_SgImageAllocatePixels(&wide)) {
      qzsg_SgImageDestroy(t);
      return nullptr;
    }
    // Borrowed pixels are left to their owner; the image owns its new block in either case.
    if (im->flags & kSgImageFlagOwnsPixels) qzsg_SgImageFreePixels(im);
    im->depth = 32;
    im->stride = wide.stride;
    im->pixels = wide.pixels;
    im->palette = 0;
    im->flags |= kSgImageFlagOwnsPixels;
    // Expands the saved indices through the temporary's palette, and brings the gamma flag back
    // with them.
    qzsg_SgImageCopy(im, t);
    qzsg_SgImageDestroy(t);
  }
  if (im->depth != 32) {
    sg_error(kSgCorePlugin, kSgErrInvImageFormat);
    return nullptr;
  }
  // A mask of another depth has no effect and is not an error.
  if (mask->depth != 4 && mask->depth != 8 && mask->depth != 32) return im;
  for (int32_t y = 0; y < im->height; ++y) {
    uint8_t* p = bytes(im->pixels) + y * im->stride;
    const uint8_t* m = bytes(mask->pixels) + y * mask->stride;
    // A 32-bit mask gives its own alpha byte; a palettised one gives the alpha of the entry it
    // names, so index 5 reads palette byte 23.
    for (int32_t x = 0; x < im->width; ++x)
      p[4 * x + 3] = mask->depth == 32 ? m[4 * x + 3] : bytes(mask->palette)[4 * m[x] + 3];
  }
  return im;
}

static int32_t standard_function(uint32_t slot, void* out, void* inout, int32_t n) {
  // The table entry is read at each call, so a replaced function takes effect at once. Slot 3 lies
  // 12 bytes into the table.
  const GuestAddress fn = qz_guest_read32(kSgStandardFunctions + 4 * slot);
  return qz_fn_call_target<int32_t(void*, void*, int32_t)>(fn, qz_fn_sig_parse("ippi"))(out, inout, n);
}

uint32_t qzsg_SgRGBAToPixel(const uint8_t* colour, int32_t format) {
  // The pixel word lives in guest memory so that guest standard functions can write it.
  auto* word = static_cast<uint32_t*>(sg_malloc(4, kSgImageHint | kSgHintFreedInCall));
  // A result of 0 can thus mean a failed allocation as well as a pixel whose value is 0.
  if (!word) return 0;
  *word = 0;
  standard_function(2, word, const_cast<uint8_t*>(colour), format);
  const uint32_t v = *word;
  sg_free(word);
  return v;
}

uint8_t* qzsg_SgRGBASetFromPixel(uint8_t* colour, uint32_t pixel, int32_t format) {
  auto* word = static_cast<uint32_t*>(sg_malloc(4, kSgImageHint | kSgHintFreedInCall));
  // Without memory the colour is returned as it was passed in.
  if (!word) return colour;
  *word = pixel;
  standard_function(3, colour, word, format);
  sg_free(word);
  return colour;
}

// ---- Gamma ----

int qzsg_func_003ebff0(float gamma) {
  SgImageGlobals* m = sg_image_globals();
  m->gamma = gamma;
  // gammaTable raises k/255 to 1/gamma and inverseGammaTable raises it to gamma, so gamma must not
  // be 0. With gamma 2, entry 64 becomes 128 in the first and 16 in the second; the added 0.5
  // rounds to nearest.
  const float e = sgf::div(1.0f, gamma);
  m->gammaTable[0] = m->inverseGammaTable[0] = 0;
  for (int k = 1; k < 256; ++k) {
    const float x = sgf::div(static_cast<float>(k), 255.0f);
    const float a = static_cast<float>(qzpc_ee_pow(x, e));
    const float b = static_cast<float>(qzpc_ee_pow(x, gamma));
    m->gammaTable[k] = static_cast<uint8_t>(static_cast<int32_t>(sgf::add(255.0f * a, 0.5f)));
    m->inverseGammaTable[k] = static_cast<uint8_t>(static_cast<int32_t>(sgf::add(255.0f * b, 0.5f)));
  }
  return 1;
}

float qzsg_SgImageGetGamma() { return sg_image_globals()->gamma; }

// Replaces the three colours in place and leaves the fourth byte, alpha, alone.
static void correct_rgb(uint8_t* p, const uint8_t* table) {
  p[0] = table[p[0]];
  p[1] = table[p[1]];
  p[2] = table[p[2]];
}

// Palettised images are corrected through their palette, so their indices stay as they are. The
// gamma flag is set at the end but not tested first: a second call applies the curve again.
SgImage* qzsg_SgImageGammaCorrect(SgImage* im) {
  const uint8_t* table = sg_image_globals()->gammaTable;
  if (im->depth == 4 || im->depth == 8) {
    if (!im->palette) {
      sg_error(kSgCorePlugin, kSgErrNullPointer);
      return nullptr;
    }
    for (int32_t i = 0; i < (1 << im->depth); ++i) correct_rgb(bytes(im->palette) + 4 * i, table);
  } else if (im->depth == 32) {
    if (!im->pixels) {
      sg_error(kSgCorePlugin, kSgErrNullPointer);
      return nullptr;
    }
    for (int32_t y = 0; y < im->height; ++y)
      for (int32_t x = 0; x < im->width; ++x) correct_rgb(bytes(im->pixels) + y * im->stride + 4 * x, table);
  } else {
    sg_error(kSgCorePlugin, kSgErrInvImageDepth);
    return nullptr;
  }
  im->flags |= kSgImageFlagGamma;
  return im;
}

uint8_t* qzsg_SgRGBAGammaCorrect(uint8_t* colour) {
  correct_rgb(colour, sg_image_globals()->gammaTable);
  return colour;
}

static void table_copy(uint8_t* d, const uint8_t* s, int32_t count, const uint8_t* table) {
  // Each byte is read before its counterpart is written, so source and destination may be the same
  // array.
  for (int32_t i = 0; i < count; ++i, d += 4, s += 4) {
    d[0] = table[s[0]];
    d[1] = table[s[1]];
    d[2] = table[s[2]];
    d[3] = s[3];
  }
}

void qzsg__sgImageGammaCorrectArrayOfRGBA(uint8_t* d, const uint8_t* s, int32_t count) {
  table_copy(d, s, count, sg_image_globals()->gammaTable);
}
void qzsg__sgImageGammaUnCorrectArrayOfRGBA(uint8_t* d, const uint8_t* s, int32_t count) {
  // Rounding to bytes makes this an inexact inverse: with gamma 2 the value 11 becomes 0, and
  // correcting that again gives 0.
  table_copy(d, s, count, sg_image_globals()->inverseGammaTable);
}

// ---- The image chunk ----

uint32_t qzsg_SgImageStreamGetSize(const SgImage* im) {
  // The 28 covers the four header words, 16 bytes, and the inner struct chunk's 12-byte header. An
  // 8-bit image of 100 by 50 gives 28 + 5000 + 1024 = 6052.
  return 28 + static_cast<uint32_t>(im->stride * im->height) + (im->depth <= 8 ? 4u << im->depth : 0u);
}

SgImage* qzsg_SgImageStreamWrite(const SgImage* im, SgStream* s) {
  // The size announced here must equal what follows: struct chunk, rows with their padding, then
  // the palette. qzsg_SgImageStreamRead relies on the same order.
  if (!qzsg__sgStreamWriteVersionedChunkHeader(s, kSgChunkImage, qzsg_SgImageStreamGetSize(im), 0x37002, 0x37))
    return nullptr;
  if (!qzsg__sgStreamWriteVersionedChunkHeader(s, kSgChunkStruct, 16, 0x37002, 0x37)) return nullptr;
  const int32_t head[4] = {im->width, im->height, im->depth, im->stride};
  qzsg_SgStreamWriteInt32(s, head, sizeof head);
  qzsg_SgStreamWrite(s, bytes(im->pixels), static_cast<uint32_t>(im->stride * im->height));
  if (im->depth <= 8) qzsg_SgStreamWrite(s, bytes(im->palette), 4u << im->depth);
  return const_cast<SgImage*>(im);
}

namespace {

// Mended: the stored struct is checked before anything is made from it: a depth the pixel
// storage knows, a positive size and stride whose rows and pixel block fit 32-bit sizes, and a
// struct chunk long enough to hold the four words.
bool struct_sane(uint32_t length, const int32_t* h) {
  const int32_t w = h[0], ht = h[1], depth = h[2], stride = h[3];
  if (length < 16) return false;
  if (depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
  if (w <= 0 || ht <= 0 || stride <= 0) return false;
  // Keeps the 32-bit arithmetic in stride_of from overflowing: width 600,000,000 at depth 32 would
  // need 2,400,000,000 bytes a row.
  if (int64_t(w) * bytes_per_pixel(depth) + 3 > 0x7FFFFFFF) return false;
  // The stored stride can differ from the computed one, so its product with the height is checked
  // separately.
  if (int64_t(stride) * ht > 0x7FFFFFFF) return false;
  return block_size(stride_of(w, depth), ht, depth) != 0;
}

bool read_all(SgStream* s, void* buffer, uint32_t n) { return qzsg_SgStreamRead(s, buffer, n) == n; }

SgImage* refuse_read(SgImage* im) {
  // The image is null when reading failed before one was made; otherwise the half-filled image is
  // destroyed with its pixels.
  if (im) qzsg_SgImageDestroy(im);
  sg_error(kSgCorePlugin, kSgErrRead);
  return nullptr;
}

}  // namespace

SgImage* qzsg_SgImageStreamRead(SgStream* s) {
  uint32_t length = 0;
  // Looks for the struct chunk directly, so the caller must already have entered the image chunk.
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, nullptr)) return nullptr;
  int32_t head[4];
  if (!read_all(s, head, sizeof head)) return refuse_read(nullptr);
  if (!struct_sane(length, head)) return refuse_read(nullptr);
  // A longer struct chunk carries words this reader does not know.
  if (length > 16 && !qzsg_SgStreamSkip(s, length - 16)) return refuse_read(nullptr);
  auto* im = static_cast<SgImage*>(qzsg_SgImageCreate(head[0], head[1], head[2]));
  if (!im) return nullptr;
  if (!qzsg_SgImageAllocatePixels(im)) {
    qzsg_SgImageDestroy(im);
    return nullptr;
  }
  const int32_t stored = head[3];
  if (stored == im->stride) {
    if (!read_all(s, bytes(im->pixels), static_cast<uint32_t>(stored * im->height))) return refuse_read(im);
  } else {
    // Rows are converted to the image's own stride. For width 5 at depth 24 that is 16: a stored
    // stride of 15 reads 15 bytes a row, and one of 32 reads 16 and skips 16.
    const uint32_t row = static_cast<uint32_t>(std::min(stored, im->stride));
    for (int32_t y = 0; y < im->height; ++y) {
      if (!read_all(s, bytes(im->pixels) + y * im->stride, row)) return refuse_read(im);
      if (static_cast<uint32_t>(stored) > row && !qzsg_SgStreamSkip(s, static_cast<uint32_t>(stored) - row))
        return refuse_read(im);
    }
  }
  // struct_sane let through no depth up to 8 but 4 and 8, so this reads 64 or 1024 bytes, exactly
  // the room allocated.
  if (im->depth <= 8 && !read_all(s, bytes(im->palette), 4u << im->depth)) return refuse_read(im);
  return im;
}

// ---- Module and plug-ins ----

void* qzsg__sgImageOpen(void* instance, int32_t offset, int32_t) {
  // Must come first, because sg_image_globals finds the module's record through this word.
  qz_guest_write32(kSgImageOffsetWord, static_cast<uint32_t>(offset));
  SgImageGlobals* m = sg_image_globals();
  const int32_t block = static_cast<int32_t>(qz_guest_read32(kSgImageBlockSize));
  // The entry size is taken from the registry now, so plug-ins that extend the image record have
  // to be registered before the open.
  m->imageFreeList = g(qzsg_SgFreeListCreateAndPreallocateSpace(
      static_cast<int32_t>(registry()->sizeOfStruct), block, 4, static_cast<int32_t>(qz_guest_read32(kSgImageBlocksAtOnce)),
      qz_g2h(kSgImageFreeListRecord), 0x40018));
  if (!m->imageFreeList) return nullptr;
  // The format list takes the image list's block size, as the open has always done.
  m->formatFreeList = g(qzsg_SgFreeListCreateAndPreallocateSpace(
      sizeof(SgImageFormat), block, 4, static_cast<int32_t>(qz_guest_read32(kSgImageFormatBlocksAtOnce)), nullptr,
      0x40406));
  if (m->formatFreeList) {
    m->searchPath = sg_malloc_guest(256, kSgImagePathHint);
    if (m->searchPath) {
      m->searchPathCapacity = 256;
      *bytes(m->searchPath) = 0;
      qz_guest_write32(kSgImageOpenCount, qz_guest_read32(kSgImageOpenCount) + 1);
      // Gamma 1 fills both tables with the identity, so correction changes nothing until another
      // gamma is set.
      qzsg_func_003ebff0(1.0f);
      m->formats = 0;
      m->scratch = sg_malloc_guest(256, kSgImageScratchHint);
      if (m->scratch) {
        m->scratchCapacity = 256;
        return instance;
      }
      // The count was raised before the scratch buffer was requested, so this failure has to take
      // it back.
      qz_guest_write32(kSgImageOpenCount, qz_guest_read32(kSgImageOpenCount) - 1);
    }
  }
  if (m->searchPath) sg_free_guest(m->searchPath);
  m->searchPath = 0;
  m->searchPathCapacity = 0;
  if (m->formatFreeList) qzsg_SgFreeListDestroy(list_at(m->formatFreeList));
  qzsg_SgFreeListDestroy(list_at(m->imageFreeList));
  m->formatFreeList = m->imageFreeList = 0;
  return nullptr;
}

void* qzsg__sgImageClose(void* instance, int32_t, int32_t) {
  SgImageGlobals* m = sg_image_globals();
  sg_free_guest(m->scratch);
  m->scratch = 0;
  m->scratchCapacity = 0;
  sg_free_guest(m->searchPath);
  m->searchPath = 0;
  m->searchPathCapacity = 0;
  for (GuestAddress f = m->formats; f;) {
    // The link is read before the record goes back to the free list, after which its contents may
    // no longer be relied on.
    const GuestAddress n = qz_guest_ptr<SgImageFormat>(f)->next;
    sg_free_list_entry_free(list_at(m->formatFreeList), qz_g2h(f));
    f = n;
  }
  m->formats = 0;
  // The lists go after the format records have been returned to them.
  if (m->formatFreeList) qzsg_SgFreeListDestroy(list_at(m->formatFreeList));
  if (m->imageFreeList) qzsg_SgFreeListDestroy(list_at(m->imageFreeList));
  m->formatFreeList = m->imageFreeList = 0;
  qz_guest_write32(kSgImageOpenCount, qz_guest_read32(kSgImageOpenCount) - 1);
  return instance;
}

void qzsg_SgImageSetFreeListCreateParams(int32_t blockSize, int32_t blocks) {
  // These words are read when the module opens, so a change does not affect lists that already
  // exist.
  qz_guest_write32(kSgImageBlockSize, static_cast<uint32_t>(blockSize));
  qz_guest_write32(kSgImageBlocksAtOnce, static_cast<uint32_t>(blocks));
}
void qzsg_SgImageFormatSetFreeListCreateParams(int32_t blockSize, int32_t blocks) {
  qz_guest_write32(kSgImageFormatBlockSize, static_cast<uint32_t>(blockSize));
  qz_guest_write32(kSgImageFormatBlocksAtOnce, static_cast<uint32_t>(blocks));
}
int32_t qzsg_SgImageRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(registry(), size, id, ctor, dtor, copy);
}
int32_t qzsg_SgImageGetPluginOffset(uint32_t id) { return qzsg__sgPluginRegistryGetPluginOffset(registry(), id); }
int qzsg_SgImageValidatePlugins() { return 1; }
