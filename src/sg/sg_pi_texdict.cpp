// Platform-independent texture dictionaries: the images of each texture read level by level,
// gamma-corrected, brought to the raster the device chooses (resampled when it chooses another
// size), uploaded and filed with their names and modes in a new dictionary.
#include "sg/sg_pi_texdict.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_image.h"
#include "sg/sg_memory.h"
#include "sg/sg_stream.h"
#include "sg/sg_texture.h"
#include "sg/sg_texture_read.h"

namespace {

SgStream* S(GuestAddress a) { return a ? qz_guest_ptr<SgStream>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgPluginRegistry* texture_registry() { return qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry); }

bool read_all(SgStream* s, void* to, uint32_t n) { return qzsg_SgStreamRead(s, to, n) == n; }

// The images of one texture, released on every path that does not hand them on.
struct Levels {
  GuestAddress* images = nullptr;
  int32_t count = 0;
  ~Levels() { release(); }
  void release() {
    if (!images) return;
    for (int32_t i = 0; i < count; ++i)
      if (images[i]) qzsg_SgImageDestroy(qz_g2h(images[i]));
    sg_free(images);
    images = nullptr;
  }
  SgImage* at(int32_t i) const { return images[i] ? qz_guest_ptr<SgImage>(images[i]) : nullptr; }
};

// Skips the rest of an image chunk of `length` body bytes whose body started at `start`; false
// when the stream cannot tell where it stands.
bool skip_to(SgStream* s, bool told, uint64_t start, uint32_t length) {
  uint64_t now;
  if (!told || !sg_stream_tell(s, &now) || now < start) return false;
  return now - start >= length || qzsg_SgStreamSkip(s, uint32_t(length - (now - start))) != nullptr;
}

// Skips up to n image chunks; false when one is missing.
bool skip_images(SgStream* s, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    uint32_t length = 0;
    if (!qzsg_SgStreamFindChunk(s, kSgChunkImage, &length, nullptr) || !qzsg_SgStreamSkip(s, length)) return false;
  }
  return true;
}

// Whether the stream of the last failed first-layout texture stands at the texture's end.
bool gInStep = true;

// Reads `count` image chunks; false when one is missing or cannot be read.
bool read_levels(SgStream* s, int32_t count, Levels& lv) {
  lv.images = static_cast<GuestAddress*>(sg_malloc(4u * uint32_t(count), kSgPiLevelHint));
  if (!lv.images) {
    sg_error(kSgPiTexDictPlugin, kSgErrNoMemory);
    gInStep = skip_images(s, count);
    return false;
  }
  std::memset(lv.images, 0, 4u * uint32_t(count));
  lv.count = count;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!qzsg_SgStreamFindChunk(s, kSgChunkImage, &length, nullptr)) return gInStep = false;
    uint64_t start = 0;
    const bool told = sg_stream_tell(s, &start);
    SgImage* im = qzsg_SgImageStreamRead(s);
    if (!im) {
      // Mended: a failed image leaves the stream after the texture's image chunks where it can.
      gInStep = skip_to(s, told, start, length) && skip_images(s, count - i - 1);
      return false;
    }
    lv.images[i] = g(im);
    if (!(im->flags & kSgImageFlagGamma)) qzsg_SgImageGammaCorrect(im);
  }
  return true;
}

// The raster of a texture's images (filter mode from its word); null on failure. The images are
// all released either way.
SgRaster* build_raster(Levels& lv, uint32_t filter) {
  SgImage* first = lv.at(0);
  const int32_t type = lv.count >= 2 ? (kSgRasterFlagMipmap | kSgTextureReadRasterFlags)
                       : (filter == 1 || filter == 2) ? kSgTextureReadRasterFlags
                                                      : (kSgRasterFlagMipmap | kSgRasterFlagAutoMipmap | kSgTextureReadRasterFlags);
  int32_t w = first->width, h = first->height, d = first->depth, format = 0;
  qzsg_SgImageFindRasterFormat(first, type, &w, &h, &d, &format);
  auto* r = static_cast<SgRaster*>(qzsg_SgRasterCreate(w, h, d, type | format));
  if (!r) return nullptr;
  // Mended: every failure after the create destroys the raster too.
  auto fail = [&]() -> SgRaster* {
    qzsg_SgRasterDestroy(r);
    return nullptr;
  };
  if (r->width != first->width || r->height != first->height) {
    if (d == 8) {
      const int32_t rw = r->width, rh = r->height;
      qzsg_SgRasterDestroy(r);
      r = static_cast<SgRaster*>(qzsg_SgRasterCreate(rw, rh, 32, type | 0x500));
      if (!r) r = static_cast<SgRaster*>(qzsg_SgRasterCreate(rw, rh, 16, type | 0x100));
      if (!r) return nullptr;
    }
    const int32_t levels = qzsg_SgRasterGetNumLevels(r);
    int32_t W = r->width, H = r->height;
    for (int32_t j = 0; j < levels && j < lv.count; ++j) {
      SgImage* resampled = qzsg_SgImageCreateResample(lv.at(j), W, H);
      if (!resampled) return fail();
      qzsg_SgImageDestroy(lv.at(j));
      lv.images[j] = g(resampled);
      if (W >= 2) W /= 2;
      if (H >= 2) H /= 2;
    }
  }
  const int32_t levels = qzsg_SgRasterGetNumLevels(r);
  if (levels < 1) return fail();
  const uint8_t autoBit = r->format & kSgRasterFormatAutoMipmap;
  if (lv.count >= 2) r->format &= uint8_t(~kSgRasterFormatAutoMipmap);
  bool ok = true;
  for (int32_t k = 0; ok && k < levels && k < lv.count; ++k) {
    ok = qzsg_SgRasterLock(r, uint32_t(k), 1) != nullptr;
    if (ok) {
      ok = qzsg_SgRasterSetFromImage(r, lv.at(k)) != nullptr;
      ok = qzsg_SgRasterUnlock(r) != nullptr && ok;
    }
    qzsg_SgImageDestroy(lv.at(k));
    lv.images[k] = 0;
  }
  if (lv.count >= 2) r->format = uint8_t((r->format & ~kSgRasterFormatAutoMipmap) | autoBit);
  lv.release();
  return ok ? r : fail();
}

// A name field of the first layout, terminated (the stored 32 bytes need not hold a NUL).
void take_name(char (&to)[kSgTextureNameSize + 1], const uint8_t* from) {
  std::memcpy(to, from, kSgTextureNameSize);
  to[kSgTextureNameSize] = 0;
}

// A string chunk's text into a 128-byte buffer. Mended: a text of more than 127 bytes is
// refused instead of cut.
bool read_string(SgStream* s, char (&to)[kSgStringChunkBuffer]) {
  char* text = qzsg__sgStringStreamFindAndRead(nullptr, s);
  if (!text) return false;
  const size_t n = std::strlen(text);
  const bool fits = n < kSgStringChunkBuffer;
  if (fits) std::memcpy(to, text, n + 1);
  sg_free(text);
  return fits;
}

// Skips what remains of first-layout textures after a failed one: the headers and their image
// chunks. Mended: the read stops at the first failure and leaves the stream at the chunk's end.
void skip_first_layout(SgStream* s, uint32_t textures) {
  for (uint32_t t = 0; t < textures; ++t) {
    uint8_t head[kSgPiFirstHeaderBytes];
    if (!read_all(s, head, sizeof head)) return;
    int32_t count;
    std::memcpy(&count, head + 64, 4);
    if (!skip_images(s, count)) return;
  }
}

}  // namespace

GuestAddress func_004bd260(GuestAddress stream) {
  SgStream* s = S(stream);
  uint32_t length = 0, version = 0;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, &version)) return 0;
  if (version < kSgPiOldestVersion || version > kSgPiNewestVersion) {
    sg_error(kSgPiTexDictPlugin, kSgErrBadVersion);
    return 0;
  }
  // Mended: a struct shorter than its 4 bytes is refused; a longer one is read as 4 and the rest
  // skipped.
  if (length < 4) return 0;
  uint32_t w;
  if (!read_all(s, &w, 4)) return 0;
  if (length > 4 && !qzsg_SgStreamSkip(s, length - 4)) return 0;
  if (!(w & 0xF000)) w |= (w & 0xF00) << 4;
  char name[kSgStringChunkBuffer], mask[kSgStringChunkBuffer];
  if (!read_string(s, name) || !read_string(s, mask)) return 0;
  SgTexture* t = qzsg_SgTextureCreate(nullptr);
  if (!t) {
    qzsg__sgPluginRegistrySkipDataChunks(texture_registry(), s);
    return 0;
  }
  qzsg_func_003ef470(t, name);
  qzsg_func_003ef510(t, mask);
  t->filterAddressing = w & 0xFFFF;
  return g(t);
}
QZ_NATIVE(0x4BD260, func_004bd260, "ii");

GuestAddress func_004bccd0(GuestAddress stream, GuestAddress dictionaryWord) {
  SgStream* s = S(stream);
  gInStep = true;
  uint8_t head[kSgPiFirstHeaderBytes];
  if (!read_all(s, head, sizeof head)) return 0;
  int32_t count;
  uint32_t word;
  std::memcpy(&count, head + 64, 4);
  std::memcpy(&word, head + 68, 4);
  if (count <= 0) return 0;
  if (count > kSgPiMaxLevels) {
    gInStep = skip_images(s, count);
    return 0;
  }
  Levels lv;
  if (!read_levels(s, count, lv)) return 0;
  SgRaster* r = build_raster(lv, word & 0xFF);
  if (!r) return 0;
  SgTexture* t = qzsg_SgTextureCreate(r);
  if (!t) {
    qzsg_SgRasterDestroy(r);
    return 0;
  }
  char name[kSgTextureNameSize + 1], mask[kSgTextureNameSize + 1];
  take_name(name, head);
  take_name(mask, head + 32);
  qzsg_func_003ef470(t, name);
  qzsg_func_003ef510(t, mask);
  uint32_t u = (word >> 8) & 0xF, v = (word >> 12) & 0xF;
  if (u == 0) u = v;
  if (v == 0) v = u;
  if (u == 0 && v == 0) u = v = 1;
  t->filterAddressing = (t->filterAddressing & 0xFFFF0000u) | (word & 0xFF) | u << 8 | v << 12;
  const GuestAddress dictionary = qz_guest_read32(dictionaryWord);
  qzsg_SgTexDictionaryAddTexture(qz_g2h(dictionary), t);
  return dictionary;
}
QZ_NATIVE(0x4BCCD0, func_004bccd0, "iii");

int32_t func_004bd4e0(GuestAddress stream) {
  SgStream* s = S(stream);
  int32_t count;
  if (!read_all(s, &count, 4)) return 0;
  if (count <= 0 || count > kSgPiMaxLevels) return 0;
  Levels lv;
  if (!read_levels(s, count, lv)) return 0;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkTexture, nullptr, nullptr)) return 0;
  auto* t = qz_guest_ptr<SgTexture>(func_004bd260(stream));
  if (!qz_h2g(t)) return 0;
  SgRaster* r = build_raster(lv, t->filterAddressing & 0xFF);
  // Mended: the texture of a failed read is destroyed, with its raster once attached.
  if (!r) {
    qzsg_SgTextureDestroy(t);
    return 0;
  }
  if (!qzsg_SgTextureSetRaster(t, r)) {
    qzsg_SgRasterDestroy(r);
    qzsg_SgTextureDestroy(t);
    return 0;
  }
  if (!qzsg__sgPluginRegistryReadDataChunks(texture_registry(), s, t)) {
    qzsg_SgTextureDestroy(t);
    return 0;
  }
  if (SgTexDictionary* d = qzsg_SgTexDictionaryGetCurrent()) qzsg_SgTexDictionaryAddTexture(d, t);
  return 1;
}
QZ_NATIVE(0x4BD4E0, func_004bd4e0, "ii");

GuestAddress SgtPITexDictionaryStreamRead(GuestAddress stream) {
  SgStream* s = S(stream);
  uint16_t head[2];
  if (!read_all(s, head, 4)) return 0;
  auto* d = static_cast<SgTexDictionary*>(qzsg_SgTexDictionaryCreate());
  if (!d) return 0;
  const uint32_t count = head[0];
  if (head[1] == 0) {
    // The target word lives in guest memory, as the per-texture reader takes its address.
    const GuestAddress word = sg_malloc_guest(4, kSgPiLevelHint);
    if (!word) {
      qzsg_SgTexDictionaryDestroy(d);
      return 0;
    }
    qz_guest_write32(word, g(d));
    for (uint32_t i = 0; i < count; ++i) {
      if (func_004bccd0(stream, word)) continue;
      // Mended: the first failed texture ends the read, at the end of the chunk.
      if (gInStep) skip_first_layout(s, count - i - 1);
      break;
    }
    sg_free_guest(word);
    return g(d);
  }
  SgTexDictionary* previous = qzsg_SgTexDictionaryGetCurrent();
  qzsg_SgTexDictionarySetCurrent(d);
  for (uint32_t i = 0; i < count; ++i) {
    if (!func_004bd4e0(stream)) {
      qzsg_SgTexDictionarySetCurrent(previous);
      // Mended: the partly filled dictionary is destroyed.
      qzsg_SgTexDictionaryDestroy(d);
      return 0;
    }
  }
  qzsg_SgTexDictionarySetCurrent(previous);
  return g(d);
}
QZ_NATIVE(0x4BDA10, SgtPITexDictionaryStreamRead, "ii");
