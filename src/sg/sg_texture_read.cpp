// Texture reading (see sg_texture_read.h). The name, mask name and palette buffers and the
// quantiser record are engine allocations in guest memory, since callbacks and images in guest
// memory point at them.
#include "sg/sg_texture_read.h"

#include <cstring>
#include <vector>

#include "sg/sg_base.h"
#include "sg/sg_image.h"
#include "sg/sg_memory.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_quantise.h"

namespace {

// A zeroed engine allocation for the length of a call.
template <class T>
class Scratch {
 public:
  Scratch() : p_(static_cast<T*>(sg_malloc(sizeof(T), kSgTextureReadHint))) {
    if (p_)
      std::memset(static_cast<void*>(p_), 0, sizeof(T));
    else
      sg_error(0, kSgErrNoMemory);
  }
  ~Scratch() { sg_free(p_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

struct NameBuffers {
  char name[kSgTextureReadNameSize];
  char mask[kSgTextureReadNameSize];
};
struct ReadBuffers {
  NameBuffers names;
  uint8_t palette[256 * 4];
};
struct Palette {
  uint8_t entries[256 * 4];
};

// Copies at most 255 characters and the terminator; a longer text is cut with the engine's
// truncation error.
void fill(char* buffer, const char* text) {
  size_t n = std::strlen(text);
  if (n >= kSgTextureReadNameSize) {
    sg_error(0, kSgErrStringTruncation);
    n = kSgTextureReadNameSize - 1;
  }
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
}
void fill_names(NameBuffers& b, const char* name, const char* mask) {
  fill(b.name, name);
  b.mask[0] = 0;
  if (mask && *mask) fill(b.mask, mask);
}
// Appends what fits of the suffix; a suffix that does not fit is cut with the truncation error.
void append(char* buffer, const char* suffix) {
  const size_t n = std::strlen(buffer), s = std::strlen(suffix);
  size_t take = s;
  if (n + s >= kSgTextureReadNameSize) {
    sg_error(0, kSgErrStringTruncation);
    take = kSgTextureReadNameSize - 1 - n;
  }
  std::memcpy(buffer + n, suffix, take);
  buffer[n + take] = 0;
}

void destroy(SgImage* image) {
  if (image) qzsg_SgImageDestroy(image);
}
void destroy_all(std::vector<SgImage*>& images, size_t from, size_t to, const SgImage* keep = nullptr) {
  for (size_t i = from; i < to; ++i)
    if (images[i] != keep) destroy(images[i]);
}

// A new image with pixels, or null.
SgImage* new_image(int32_t width, int32_t height, int32_t depth) {
  auto* im = static_cast<SgImage*>(qzsg_SgImageCreate(width, height, depth));
  if (!im) return nullptr;
  if (!qzsg_SgImageAllocatePixels(im)) {
    qzsg_SgImageDestroy(im);
    return nullptr;
  }
  return im;
}

bool palettised(const SgRaster* r) { return (r->format & (kSgRasterFormatPal4 | kSgRasterFormatPal8)) != 0; }
int32_t palette_depth(const SgRaster* r) { return (r->format & kSgRasterFormatPal4) ? 4 : 8; }

// Names the new texture on the raster; null (the raster destroyed) when it cannot be made.
SgTexture* make_texture(SgRaster* raster, const char* name, const char* mask) {
  SgTexture* t = qzsg_SgTextureCreate(raster);
  if (!t) {
    qzsg_SgRasterDestroy(raster);
    return nullptr;
  }
  qzsg_func_003ef470(t, name);
  qzsg_func_003ef510(t, mask ? mask : "");
  return t;
}

// The quantiser over the images: a started record, or null.
SgQuantiser* start_quantiser(Scratch<SgQuantiser>& q) {
  if (!q || !qzsg_func_003f24a0(q.get())) return nullptr;
  return q.get();
}

// Fills the working buffers, names level 0, reads its image and creates the raster from what
// the image read chose; false, with nothing left, when either fails.
bool read_level0(ReadBuffers& b, const char* name, const char* mask, int32_t flags, SgImage** image,
                 SgRaster** raster) {
  fill_names(b.names, name, mask);
  qzsg_func_003ef6f0(b.names.name, b.names.mask, 0, flags);
  int32_t w = 0, h = 0, d = 0, f = 0;
  SgImage* im = qzsg_TextureImageReadAndSize(b.names.name, b.names.mask, flags, &w, &h, &d, &f);
  if (!im) return false;
  auto* r = static_cast<SgRaster*>(qzsg_SgRasterCreate(w, h, d, f));
  if (!r) {
    destroy(im);
    return false;
  }
  *image = im;
  *raster = r;
  return true;
}

}  // namespace

void* qzsg_SgTextureRead(const char* name, const char* mask) {
  if (SgTextureFindCallBack find = qzsg_SgTextureGetFindCallBack()) {
    if (SgTexture* t = find(name)) {
      ++t->refCount;
      return t;
    }
  }
  SgTextureReadCallBack read = qzsg_SgTextureGetReadCallBack();
  SgTexture* t = read ? read(name, mask) : nullptr;
  if (!t) {
    sg_error(1, kSgErrTextureNotRead);
    return nullptr;
  }
  if (SgTexDictionary* d = qzsg_SgTexDictionaryGetCurrent()) qzsg_SgTexDictionaryAddTexture(d, t);
  return t;
}

SgTexture* qzsg_TextureDefaultRead(const char* name, const char* mask) {
  return qzsg_SgTextureGetMipmapping() ? qzsg_TextureDefaultMipmapRead(name, mask)
                                       : qzsg_TextureDefaultNormalRead(name, mask);
}

SgTexture* qzsg_TextureDefaultNormalRead(const char* name, const char* mask) {
  Scratch<ReadBuffers> b;
  SgImage* im = nullptr;
  SgRaster* r = nullptr;
  if (!b || !read_level0(*b.get(), name, mask, kSgTextureReadRasterFlags, &im, &r)) return nullptr;
  if (palettised(r)) {
    // Mend: a failed palettising fails the read instead of putting a 32-bit image into a
    // palettised raster.
    if (!qzsg_PalettizeMipmaps(b->palette, nullptr, &im, 1, palette_depth(r))) {
      destroy(im);
      qzsg_SgRasterDestroy(r);
      return nullptr;
    }
    im->palette = qz_h2g(b->palette);
  }
  qzsg_SgImageGammaCorrect(im);
  if (!qzsg_SgRasterSetFromImage(r, im)) {
    qzsg_SgRasterDestroy(r);
    destroy(im);
    return nullptr;
  }
  destroy(im);
  return make_texture(r, name, mask);
}

SgTexture* qzsg_TextureDefaultMipmapRead(const char* name, const char* mask) {
  int32_t flags = kSgTextureReadRasterFlags;
  if (qzsg_SgTextureGetMipmapping()) {
    flags |= kSgRasterFlagMipmap;
    if (qzsg_SgTextureGetAutoMipmapping()) flags |= kSgRasterFlagAutoMipmap;
  }
  Scratch<ReadBuffers> b;
  SgImage* level0 = nullptr;
  SgRaster* r = nullptr;
  if (!b || !read_level0(*b.get(), name, mask, flags, &level0, &r)) return nullptr;
  // One level, or levels the device generates: the level-0 image goes in as it is (gamma-corrected
  // only when there are no levels).
  if (!(r->format & kSgRasterFormatMipmapped) || (r->format & kSgRasterFormatAutoMipmap)) {
    if (!(r->format & kSgRasterFormatMipmapped)) qzsg_SgImageGammaCorrect(level0);
    const bool ok = qzsg_SgRasterSetFromImage(r, level0) != nullptr;
    destroy(level0);
    if (!ok) {
      qzsg_SgRasterDestroy(r);
      return nullptr;
    }
    return make_texture(r, name, mask);
  }
  const int32_t n = qzsg_SgRasterGetNumLevels(r);
  // A device that cannot count the levels fails the read.
  if (n < 1) {
    destroy(level0);
    qzsg_SgRasterDestroy(r);
    return nullptr;
  }
  std::vector<SgImage*> images(static_cast<size_t>(n), nullptr);
  images[0] = level0;
  auto fail = [&](size_t from, size_t to) {
    destroy_all(images, from, to);
    qzsg_SgRasterDestroy(r);
    return nullptr;
  };
  for (int32_t i = 1; i < n; ++i) {
    fill_names(b->names, name, mask);
    qzsg_func_003ef6f0(b->names.name, b->names.mask, static_cast<uint32_t>(i), flags);
    // A level that cannot be locked cannot be sized: it fails like a level that cannot be read.
    if (!qzsg_SgRasterLock(r, static_cast<uint32_t>(i), 5)) return fail(0, static_cast<size_t>(i));
    int32_t lw = r->width, lh = r->height, ld = r->depth, lf = r->type + 256 * r->format;
    qzsg_SgRasterUnlock(r);
    images[i] = qzsg_TextureImageReadAndSize(b->names.name, b->names.mask, flags, &lw, &lh, &ld, &lf);
    if (!images[i]) return fail(0, static_cast<size_t>(i));
  }
  if (palettised(r)) {
    // Mend: as in the normal read, a failed palettising fails the read.
    if (!qzsg_PalettizeMipmaps(b->palette, nullptr, images.data(), n, palette_depth(r))) return fail(0, images.size());
    qzsg_SgImageGammaCorrect(images[0]);
  } else {
    for (SgImage* im : images) qzsg_SgImageGammaCorrect(im);
  }
  for (int32_t j = 0; j < n; ++j) {
    if (qzsg_SgRasterLock(r, static_cast<uint32_t>(j), 5)) {
      const bool ok = qzsg_SgRasterSetFromImage(r, images[j]) != nullptr;
      qzsg_SgRasterUnlock(r);
      if (!ok) return fail(static_cast<size_t>(j), images.size());
    }
    destroy(images[j]);
    images[j] = nullptr;
  }
  return make_texture(r, name, mask);
}

SgImage* qzsg_TextureImageReadAndSize(const char* name, const char* mask, int32_t flags, int32_t* width,
                                      int32_t* height, int32_t* depth, int32_t* format) {
  Scratch<NameBuffers> b;
  if (!b) return nullptr;
  fill(b->name, name);
  if (const char* type = qzsg_SgImageFindFileType(b->name)) append(b->name, type);
  if (mask && *mask) {
    fill(b->mask, mask);
    if (const char* type = qzsg_SgImageFindFileType(b->mask)) append(b->mask, type);
  }
  auto* im = static_cast<SgImage*>(qzsg_SgImageReadMaskedImage(b->name, b->mask));
  if (!im) return nullptr;
  if (!(*width && *height)) {
    if (!qzsg_SgImageFindRasterFormat(im, flags, width, height, depth, format)) {
      destroy(im);
      sg_error(0, kSgErrInvImageFormat);
      return nullptr;
    }
  }
  const int32_t tw = *width, th = *height;
  if (im->width == tw && im->height == th) return im;
  const int32_t d = im->depth;
  if (d != 32) {
    SgImage* full = new_image(im->width, im->height, 32);
    if (!full) {
      destroy(im);
      return nullptr;
    }
    qzsg_SgImageCopy(full, im);
    destroy(im);
    im = full;
  }
  SgImage* out = new_image(tw, th, 32);
  if (!out) {
    destroy(im);
    return nullptr;
  }
  qzsg_SgImageResample(out, im);
  destroy(im);
  // A resampled image that cannot be palettised back ends the read like one that cannot be made.
  if ((d == 4 || d == 8) && !qzsg_PalettizeImage(&out, d)) {
    destroy(out);
    return nullptr;
  }
  return out;
}

int32_t qzsg_TextureDefaultMipmapName(char* name, char* mask, uint32_t level, int32_t) {
  const uint8_t l = static_cast<uint8_t>(level);
  if (l >= 1 && l <= 15) {
    const char suffix[3] = {'m', "0123456789abcdef"[l], 0};
    append(name, suffix);
    if (*mask) append(mask, suffix);
  }
  return 1;
}

SgRaster* qzsg_TextureRasterDefaultBuildMipmaps(SgRaster* r, SgImage* given) {
  SgImage* level0 = given;
  if (!given || given->depth != 32) {
    level0 = new_image(r->width, r->height, 32);
    if (!level0) return nullptr;
    // A raster that cannot be read back gives no level 0.
    if (!given && !qzsg_SgImageSetFromRaster(level0, r)) {
      destroy(level0);
      return nullptr;
    }
    if (given) qzsg_SgImageCopy(level0, given);
  }
  const uint8_t autoBit = r->format & kSgRasterFormatAutoMipmap;
  r->format &= static_cast<uint8_t>(~kSgRasterFormatAutoMipmap);
  const int32_t count = qzsg_SgRasterGetNumLevels(r);
  const size_t n = count < 1 ? 1 : static_cast<size_t>(count);
  std::vector<SgImage*> images(n, nullptr);
  images[0] = level0;
  auto fail = [&] {
    destroy_all(images, 0, n, given);
    r->format |= autoBit;
    return nullptr;
  };
  for (size_t i = 1; i < n; ++i) {
    if (!qzsg_SgRasterLock(r, static_cast<uint32_t>(i), 2)) return fail();
    images[i] = qzsg_SgImageCreateResample(images[i - 1], r->width, r->height);
    qzsg_SgRasterUnlock(r);
    if (!images[i]) return fail();
  }
  Scratch<Palette> palette;
  if (!palette) return fail();
  if (palettised(r)) {
    // Mend: a failed palettising frees every level image it leaves (not only level 0) before
    // the build fails; the quantiser is freed inside.
    if (!qzsg_PalettizeMipmaps(palette->entries, given, images.data(), static_cast<int32_t>(n), palette_depth(r)))
      return fail();
    qzsg_SgImageGammaCorrect(images[0]);
  } else {
    for (SgImage* im : images) qzsg_SgImageGammaCorrect(im);
  }
  for (size_t i = 0; i < n; ++i) {
    if (qzsg_SgRasterLock(r, static_cast<uint32_t>(i), 5)) {
      qzsg_SgRasterSetFromImage(r, images[i]);
      qzsg_SgRasterUnlock(r);
    }
    if (images[i] != given) destroy(images[i]);
  }
  r->format |= autoBit;
  return r;
}

int32_t qzsg_PalettizeImage(SgImage** ref, int32_t d) {
  SgImage* old = *ref;
  Scratch<Palette> palette;
  Scratch<SgQuantiser> record;
  if (!palette) return 0;
  SgQuantiser* q = start_quantiser(record);
  if (!q) return 0;
  qzsg_func_003f07d0(q, old, 1.0f);
  qzsg_func_003f17e0(palette->entries, 1 << d, q);
  SgImage* fresh = new_image(old->width, old->height, d);
  // Mend: the quantiser is freed on the failing path too.
  if (!fresh) {
    qzsg_func_003f26c0(q);
    return 0;
  }
  qzsg_func_003f1ce0(static_cast<uint8_t*>(qz_g2h(fresh->pixels)), fresh->stride, d, 0, q, old);
  std::memcpy(qz_g2h(fresh->palette), palette->entries, 4u << d);
  qzsg_SgImageDestroy(old);
  *ref = fresh;
  qzsg_func_003f26c0(q);
  return 1;
}

int32_t qzsg_PalettizeMipmaps(uint8_t* palette, SgImage* keep, SgImage** levels, int32_t count, int32_t d) {
  if (count >= 1 && levels[0]->palette) {
    const uint8_t* first = static_cast<const uint8_t*>(qz_g2h(levels[0]->palette));
    bool shared = true;
    for (int32_t j = 1; j < count && shared; ++j)
      shared = levels[j]->palette &&
               std::memcmp(qz_g2h(levels[j]->palette), first, 4u << d) == 0;
    if (shared) {
      std::memcpy(palette, first, 4u << levels[0]->depth);
      return 1;
    }
  }
  Scratch<SgQuantiser> record;
  SgQuantiser* q = start_quantiser(record);
  if (!q) return 0;
  for (int32_t j = 0; j < count; ++j) qzsg_func_003f07d0(q, levels[j], 1.0f);
  qzsg_func_003f17e0(palette, 1 << d, q);
  for (int32_t j = 0; j < count; ++j) {
    SgImage* old = levels[j];
    SgImage* fresh = new_image(old->width, old->height, d);
    // Mend: the quantiser is freed on the failing path too.
    if (!fresh) {
      qzsg_func_003f26c0(q);
      return 0;
    }
    qzsg_func_003f1ce0(static_cast<uint8_t*>(qz_g2h(fresh->pixels)), fresh->stride, d, 0, q, old);
    fresh->palette = qz_h2g(palette);
    levels[j] = fresh;
    if (old != keep) qzsg_SgImageDestroy(old);
  }
  qzsg_func_003f26c0(q);
  return 1;
}
