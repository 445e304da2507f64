// Material effects: the effect record, its kinds and slots, the setters and getters of each
// effect with counted texture references, the console blend registers, the bumped-texture build,
// the material, atomic and world-sector extensions with their chunks, and the plug-in's attach.
#include "sg/sg_matfx.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_geometry.h"
#include "sg/sg_image.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_pds_lookup.h"
#include "sg/sg_raster.h"
#include "sg/sg_subchunk.h"
#include "sg/sg_texture.h"
#include "sg/sg_texture_read.h"
#include "sg/sg_world.h"

namespace {

// Slot kinds of each effect kind.
constexpr int32_t kSlotKinds[kSgMatFXKinds][2] = {{0, 0}, {1, 0}, {2, 0}, {1, 2}, {4, 0}, {5, 0}, {5, 4}};
// These are the values used in the table above: the row {1, 2} is a bump slot followed by an
// environment slot, {5, 4} a UV slot followed by a dual slot, and 0 marks an unused slot.
constexpr int32_t kSlotBump = 1, kSlotEnvironment = 2, kSlotDual = 4, kSlotUv = 5;
constexpr uint32_t kRecordWords = sizeof(SgpMatFX) / 4;
constexpr uint32_t kDualRegister = 0x01000000;

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
GuestAddress self_of(const void* object) { return qz_h2g(object); }
// Plug-in data sits at an offset that is known only once qzsg_func_003999a0 has registered the
// plug-in and stored it in this word, so the accessors built on it depend on that registration.
uint32_t offset_of(GuestAddress offsetWord) { return word(offsetWord); }

// The result is null both for material 0 and for a material that has not been given a record yet.
SgpMatFX* record_of(GuestAddress material) {
  const GuestAddress r = sg_matfx_record(material);
  return r ? qz_guest_ptr<SgpMatFX>(r) : nullptr;
}
void set_record(GuestAddress material, GuestAddress record) {
  qz_guest_write32(material + offset_of(kSgMatFXMaterialOffsetWord), record);
}

int32_t slot_kind(const SgpMatFXSlot& s) { return static_cast<int32_t>(s.w[kSgMatFXSlotKind]); }
// The slot of that kind: slot 0 when it has it, else slot 1 when that one has it, else none.
SgpMatFXSlot* slot_of(SgpMatFX* r, int32_t kind) {
  // Searching by kind lets one accessor serve several effects: the environment slot is slot 0 when
  // that effect stands alone and slot 1 when it is combined with a bump map.
  if (!r) return nullptr;
  if (slot_kind(r->slot[0]) == kind) return &r->slot[0];
  // A material without the effect has no slot for it: its accessors do nothing.
  if (slot_kind(r->slot[1]) == kind) return &r->slot[1];
  return nullptr;
}
SgpMatFXSlot* slot_of(GuestAddress material, int32_t kind) { return slot_of(record_of(material), kind); }

// Slot words are plain 32-bit integers, so floats are kept in them as bit patterns; these two
// helpers convert each way without changing the value.
float f(uint32_t bits) { return sgf::pattern(bits); }
uint32_t b(float v) { return sgf::bits(v); }

// Counted texture references.
void texture_ref(GuestAddress texture) {
  if (texture) ++qz_guest_ptr<SgTexture>(texture)->refCount;
}
void texture_drop(GuestAddress texture) {
  if (texture) qzsg_SgTextureDestroy(qz_g2h(texture));
}
// Stores a texture into a slot word: the new one is counted before the old one is dropped, so
// setting the texture already held is safe.
void texture_store(uint32_t* slotWord, GuestAddress texture) {
  texture_ref(texture);
  texture_drop(*slotWord);
  *slotWord = texture;
}
// The width of a texture's raster; a texture without a raster counts as width 0.
int32_t raster_width(GuestAddress texture) {
  if (!texture) return 0;
  const GuestAddress raster = qz_guest_ptr<SgTexture>(texture)->raster;
  return raster ? qz_guest_ptr<SgRaster>(raster)->width : 0;
}
// A raster 256 wide gives 0.00390625.
float recip_width(GuestAddress texture) { return sgf::div(1.0f, static_cast<float>(raster_width(texture))); }

SgpMatFX* create_record(GuestAddress material) {
  // The free list exists only between MatFXOpen and MatFXClose; outside that span its word is 0
  // and no record can be made.
  const GuestAddress list = word(kSgMatFXFreeListWord);
  if (!list) return nullptr;
  void* entry = sg_free_list_entry_alloc(qz_g2h(list), kSgMatFXHint);
  if (!entry) return nullptr;
  // A zeroed entry has slot kinds of 0, so a later clean_record finds no textures to drop in words
  // that were never set.
  std::memset(entry, 0, sizeof(SgpMatFX));
  set_record(material, qz_h2g(entry));
  return static_cast<SgpMatFX*>(entry);
}
SgpMatFX* record_or_create(GuestAddress material) {
  SgpMatFX* r = record_of(material);
  return r ? r : create_record(material);
}

// Drops every texture the slots hold and zeroes the record.
void clean_record(SgpMatFX* r) {
  // The slot kind decides which words hold counted textures, so it must still be intact here, and
  // the zeroing comes last. Frames and UV transforms are stored without a reference and are
  // therefore just forgotten.
  for (SgpMatFXSlot& s : r->slot) {
    switch (slot_kind(s)) {
      case kSlotBump:
        texture_drop(s.w[kSgMatFXBumpedTexture]);
        texture_drop(s.w[kSgMatFXBumpTexture]);
        break;
      case kSlotEnvironment:
        texture_drop(s.w[kSgMatFXEnvTexture]);
        break;
      case kSlotDual:
        texture_drop(s.w[kSgMatFXDualTexture]);
        break;
      default:
        break;
    }
  }
  std::memset(r, 0, kRecordWords * 4);
}

// Besides the selector and fix, this zeroes the words from kSgMatFXRegister1 through 15. It is
// meant for a newly chosen effect; later refreshes use set_blend_words, which leaves those words
// alone.
void set_blend(SgpMatFXSlot& s, uint32_t selector, uint32_t fix) {
  s.w[kSgMatFXBlendSelector] = selector;
  s.w[kSgMatFXBlendFix] = fix;
  for (uint32_t i = kSgMatFXRegister1; i < 16; ++i) s.w[i] = 0;
}
void set_blend_words(SgpMatFXSlot& s, uint32_t selector, uint32_t fix) {
  s.w[kSgMatFXBlendSelector] = selector;
  s.w[kSgMatFXBlendFix] = fix;
}
// The selector and fix are not written here, because refresh_dual has already worked them out from
// the blend functions by the time this runs.
void set_dual_register(SgpMatFXSlot& s) {
  s.w[kSgMatFXRegister1] = kDualRegister;
  for (uint32_t i = kSgMatFXRegister1 + 1; i < 16; ++i) s.w[i] = 0;
}

// The environment slot's blend register from its frame-buffer-alpha flag.
void refresh_environment(SgpMatFX* r) {
  // The record's kind, not the slot's, picks the slot, so r->kind must be set and the record must
  // really have an environment slot before this is called.
  SgpMatFXSlot& s = r->slot[r->kind == kSgMatFXBumpEnvironment ? 1 : 0];
  if (s.w[kSgMatFXEnvFbAlpha])
    set_blend_words(s, 0x58, 0);
  else
    set_blend_words(s, 0x68, 0x80);
}


// Blend function classes of the selector table, by function minus 1.
constexpr uint32_t kSourceClass[7] = {0, 1, 5, 5, 2, 3, 4};
// Source classes run from 0 to 5 and destination classes are multiples of 6 up to 30, so their sum
// is a distinct index from 0 to 35 for each pair of classes.
constexpr uint32_t kDestinationClass[7] = {0, 6, 30, 30, 12, 18, 24};

void refresh_dual(SgpMatFX* r) {
  SgpMatFXSlot& s = r->slot[r->kind == kSgMatFXDual ? 0 : 1];
  const int32_t src = static_cast<int32_t>(s.w[kSgMatFXDualSource]);
  const int32_t dst = static_cast<int32_t>(s.w[kSgMatFXDualDestination]);
  // Functions outside 1 to 7 fall into the last classes, 5 and 30, the same as functions 3 and 4.
  // For source 5 and destination 6 the classes are 2 and 18, so the selector is byte 20 of the
  // table.
  const uint32_t sc = src >= 1 && src <= 7 ? kSourceClass[src - 1] : 5;
  const uint32_t dc = dst >= 1 && dst <= 7 ? kDestinationClass[dst - 1] : 30;
  set_blend_words(s, *static_cast<const uint8_t*>(qz_g2h(kSgMatFXBlendSelectors + sc + dc)), 0x80);
}

// ---- The bumped texture ----

// Characters taken alternately from the two names, at most 31, into a zeroed 32-byte buffer.
void interleave(char out[kSgTextureNameSize], const char* first, const char* second) {
  std::memset(out, 0, kSgTextureNameSize);
  // The names "wall" and "bump" give "wbaulmlp". When one name ends, the rest of the other follows
  // without gaps.
  uint32_t i = 0, j = 0, n = 0;
  for (;;) {
    bool any = false;
    if (i < kSgTextureNameSize && first[i]) out[n++] = first[i++], any = true;
    if (j < kSgTextureNameSize && second[j]) out[n++] = second[j++], any = true;
    // A further round starts with at most 29 characters and adds at most two, so the zero that
    // ends the string is kept.
    if (!any || n >= 30) break;
  }
}

// The texture must have a raster, which qzsg_func_00399db0 checks through raster_width before it
// builds anything. The caller owns the returned 32-bit image.
SgImage* image_of(GuestAddress texture) {
  SgRaster* raster = qz_guest_ptr<SgRaster>(qz_guest_ptr<SgTexture>(texture)->raster);
  auto* im = static_cast<SgImage*>(qzsg_SgImageCreate(raster->width, raster->height, 32));
  if (!im) return nullptr;
  if (!qzsg_SgImageAllocatePixels(im) || !qzsg_SgImageSetFromRaster(im, raster)) {
    qzsg_SgImageDestroy(im);
    return nullptr;
  }
  return im;
}

SgImage* white_image(int32_t width, int32_t height) {
  auto* im = static_cast<SgImage*>(qzsg_SgImageCreate(width, height, 32));
  if (!im) return nullptr;
  if (!qzsg_SgImageAllocatePixels(im)) {
    qzsg_SgImageDestroy(im);
    return nullptr;
  }
  for (int32_t y = 0; y < height; ++y) {
    // Rows are filled one at a time because the stride can be larger than the width times 4.
    auto* row = static_cast<uint8_t*>(qz_g2h(im->pixels + static_cast<uint32_t>(y * im->stride)));
    std::memset(row, 0xFF, static_cast<size_t>(width) * 4);
  }
  return im;
}

// Images are released on every path, the failing ones included.
struct Images {
  SgImage* bump = nullptr;
  SgImage* base = nullptr;
  ~Images() {
    if (bump) qzsg_SgImageDestroy(bump);
    if (base) qzsg_SgImageDestroy(base);
  }
};

// Builds a texture whose colours come from a, or are plain white when a is 0, and whose mask comes
// from the bump map. The result carries one reference, which passes to the caller; 0 means that
// some step failed.
GuestAddress create_bumped(GuestAddress a, GuestAddress bump, const char* name) {
  const GuestAddress source = a ? a : bump;
  SgRaster* bumpRaster = qz_guest_ptr<SgRaster>(qz_guest_ptr<SgTexture>(bump)->raster);
  Images im;
  im.bump = image_of(bump);
  if (!im.bump) return 0;
  im.base = a ? image_of(a) : white_image(bumpRaster->width, bumpRaster->height);
  if (!im.base) return 0;
  // The bump image is brought to the size of the base image and not the other way round, so the
  // result keeps the base's dimensions.
  if (im.bump->width != im.base->width || im.bump->height != im.base->height) {
    SgImage* resampled = qzsg_SgImageCreateResample(im.bump, im.base->width, im.base->height);
    if (!resampled) return 0;
    // The old image is destroyed only once its replacement exists. If resampling fails, im.bump
    // still points at the old one and the destructor of Images releases it.
    qzsg_SgImageDestroy(im.bump);
    im.bump = resampled;
  }
  if (!qzsg_SgImageMakeMask(im.bump) || !qzsg_SgImageApplyMask(im.base, im.bump)) return 0;
  int32_t width = 0, height = 0, depth = 0, format = 0;
  if (!qzsg_SgImageFindRasterFormat(im.base, 4, &width, &height, &depth, &format)) return 0;
  SgRaster* sourceRaster = qz_guest_ptr<SgRaster>(qz_guest_ptr<SgTexture>(source)->raster);
  // The raster stores its format shifted down by eight bits, so this tests bit 0x80 of the stored
  // field. The 0x9000 is added rather than or-ed in, which relies on the format found above having
  // neither of those bits set.
  if ((static_cast<uint32_t>(sourceRaster->format) << 8) & 0x8000) format += 0x9000;
  auto* raster = static_cast<SgRaster*>(qzsg_SgRasterCreate(width, height, depth, format));
  if (!raster) return 0;
  if (!qzsg_SgRasterSetFromImage(raster, im.base)) {
    // Until a texture has taken over the raster, each failing path has to destroy it here.
    qzsg_SgRasterDestroy(raster);
    return 0;
  }
  SgTexture* t = qzsg_SgTextureCreate(raster);
  if (!t) {
    qzsg_SgRasterDestroy(raster);
    return 0;
  }
  const uint32_t from = qz_guest_ptr<SgTexture>(source)->filterAddressing;
  // The two addressing fields are carried over only when they are equal. A source value of 0x1106
  // gives 0x1106, while 0x2106 has fields 1 and 2 and gives 0x0006; the upper 16 bits stay those
  // of the new texture.
  const uint32_t u = (from >> 8) & 0xF, v = (from >> 12) & 0xF;
  t->filterAddressing = (t->filterAddressing & 0xFFFF0000u) | (from & 0xFF) | (u == v ? (from & 0xFF00) : 0);
  qzsg_func_003ef470(t, name);
  return qz_h2g(t);
}

// ---- Chunk pieces ----

bool read_i32(SgStream* s, int32_t* v) { return qzsg_SgStreamReadInt32(s, v, 4) != nullptr; }
bool read_f32(SgStream* s, float* v) { return qzsg_SgStreamReadReal(s, v, 4) != nullptr; }
bool write_i32(SgStream* s, int32_t v) { return qzsg_SgStreamWriteInt32(s, &v, 4) != nullptr; }
bool write_f32(SgStream* s, float v) { return qzsg_SgStreamWriteReal(s, &v, 4) != nullptr; }

bool error_is_none_or_missing() {
  // Getting the error also clears it, so an error that is not to be forgiven is put back for the
  // caller to see.
  SgError e{};
  qzsg_SgErrorGet(&e);
  if (e.code == kSgErrorNone || e.code == 0 || e.code == kSgErrTextureNotRead) return true;
  qzsg_SgErrorSet(&e);
  return false;
}

// A has-texture word and, when set, a texture chunk: true with the texture (0 for none, or for a
// named texture that could not be found), false on a failed read.
bool read_optional_texture(SgStream* s, GuestAddress* texture) {
  *texture = 0;
  int32_t has = 0;
  if (!read_i32(s, &has)) return false;
  if (!has) return true;
  uint32_t length = 0, version = 0;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkTexture, &length, &version)) return false;
  // Any error still pending is fetched and discarded first, so that the check after a failed read
  // judges only the error from this texture. On success the caller owns the reference that comes
  // with the texture.
  SgError cleared{};
  qzsg_SgErrorGet(&cleared);
  void* t = qzsg_SgTextureStreamRead(s);
  if (t) {
    *texture = qz_h2g(t);
    return true;
  }
  return error_is_none_or_missing();
}

bool write_optional_texture(SgStream* s, GuestAddress texture) {
  if (!write_i32(s, texture ? 1 : 0)) return false;
  return !texture || qzsg_SgTextureStreamWrite(qz_g2h(texture), s) != nullptr;
}
// The has-texture word is not included, because it is written even when there is no texture;
// qzsg_func_003990a0 counts it among the fixed words of each slot.
uint32_t optional_texture_size(GuestAddress texture) {
  return texture ? kSgChunkHeaderSize + qzsg_SgTextureStreamGetSize(qz_g2h(texture)) : 0;
}

}  // namespace

GuestAddress sg_matfx_record(GuestAddress material) {
  return material ? word(material + offset_of(kSgMatFXMaterialOffsetWord)) : 0;
}
uint32_t sg_matfx_atomic_flag(GuestAddress atomic) { return word(atomic + offset_of(kSgMatFXAtomicOffsetWord)); }
uint32_t sg_matfx_sector_flag(GuestAddress sector) { return word(sector + offset_of(kSgMatFXSectorOffsetWord)); }

// ---- Effect kind ----

int32_t SgpMatFXMaterialGetEffects(GuestAddress material) {
  const SgpMatFX* r = record_of(material);
  return r ? r->kind : kSgMatFXNone;
}

GuestAddress func_00468ea0(GuestAddress material, int32_t kind) {
  // A kind outside the table is refused rather than indexing past it.
  if (kind < 0 || kind >= kSgMatFXKinds) return 0;
  // A record is made even for kind none, and it stays with the material until
  // MatFXMaterialDestructor returns it to the free list.
  SgpMatFX* r = record_or_create(material);
  if (!r) return 0;
  // Choosing the kind the record already has keeps its textures and other values, although the
  // blend words are set again below. Changing from one effect to another, or to none, releases
  // everything first.
  if (kind == kSgMatFXNone || (r->kind != kSgMatFXNone && r->kind != kind)) clean_record(r);
  r->kind = kind;
  r->slot[0].w[kSgMatFXSlotKind] = static_cast<uint32_t>(kSlotKinds[kind][0]);
  r->slot[1].w[kSgMatFXSlotKind] = static_cast<uint32_t>(kSlotKinds[kind][1]);
  // This must follow the kind assignments: the setter finds the dual slot by its slot kind, and
  // refresh_dual chooses the slot by r->kind. Functions 5 and 6 are the starting pair, also when
  // the same kind is chosen again.
  if (kind == kSgMatFXDual || kind == kSgMatFXUvTransformDual) qzsg_func_0039a590(material, 5, 6);
  switch (kind) {
    case kSgMatFXBump:
      set_blend(r->slot[0], 0x48, 0x80);
      break;
    case kSgMatFXEnvironment:
      set_blend(r->slot[0], 0x68, 0x80);
      break;
    case kSgMatFXBumpEnvironment:
      // The combined effect starts its environment slot with the pair that refresh_environment
      // picks for a set frame-buffer-alpha flag.
      set_blend(r->slot[1], 0x58, 0);
      set_blend(r->slot[0], 0x48, 0x80);
      break;
    case kSgMatFXDual:
      set_dual_register(r->slot[0]);
      break;
    case kSgMatFXUvTransformDual:
      set_dual_register(r->slot[1]);
      break;
    default:
      break;
  }
  return material;
}

// ---- Bump map ----

GuestAddress qzsg_func_00399fd0(GuestAddress material, GuestAddress frame) {
  SgpMatFXSlot* s = slot_of(material, kSlotBump);
  if (!s) return 0;
  // The frame is stored without a reference, so it has to outlive its use by this material or be
  // replaced here first.
  s->w[kSgMatFXBumpFrame] = frame;
  return material;
}
GuestAddress qzsg_func_0039a090(GuestAddress material) {
  const SgpMatFXSlot* s = slot_of(material, kSlotBump);
  return s ? s->w[kSgMatFXBumpFrame] : 0;
}
GuestAddress qzsg_func_0039a030(GuestAddress material, float coefficient) {
  SgpMatFXSlot* s = slot_of(material, kSlotBump);
  if (!s) return 0;
  // The slot holds the coefficient with its sign reversed: 0.5 is kept as -0.5. The getter, the
  // stream writer and the stream reader each convert at their own boundary, so code that touches
  // the word directly must do the same.
  s->w[kSgMatFXBumpCoefficient] = b(sgf::neg(coefficient));
  return material;
}
float qzsg_func_0039a0f0(GuestAddress material) {
  const SgpMatFXSlot* s = slot_of(material, kSlotBump);
  return s ? sgf::neg(f(s->w[kSgMatFXBumpCoefficient])) : 0.0f;
}

// Replaces the bump map and derives the combined texture that goes with it. The slot ends up with
// two references, one on the bump map itself and one on the combined texture.
GuestAddress qzsg_func_00399db0(GuestAddress material, GuestAddress bump) {
  SgpMatFXSlot* s = slot_of(material, kSlotBump);
  if (!s) return 0;
  texture_drop(s->w[kSgMatFXBumpTexture]);
  // The words are cleared as their textures are released, so the early returns below leave no
  // address behind that the slot no longer holds.
  s->w[kSgMatFXBumpTexture] = 0;
  texture_drop(s->w[kSgMatFXBumpedTexture]);
  s->w[kSgMatFXBumpedTexture] = 0;
  s->w[kSgMatFXBumpWidthRecip] = 0;
  // The combined texture is derived from the material's texture at this moment; giving the
  // material another texture later does not rebuild it.
  const GuestAddress a = qz_guest_ptr<SgpMaterial>(material)->texture;
  if (!bump) {
    // With no bump map, the reciprocal width comes from the material's own texture, if it has one.
    if (a) s->w[kSgMatFXBumpWidthRecip] = b(recip_width(a));
    return material;
  }
  s->w[kSgMatFXBumpTexture] = bump;
  texture_ref(bump);
  // With no pixels to work on there is nothing to combine. The bump map stays in its slot and the
  // call still counts as a success.
  if (raster_width(bump) == 0 || (a && raster_width(a) == 0)) return material;
  char name[kSgTextureNameSize];
  const char* bumpName = qz_guest_ptr<SgTexture>(bump)->name;
  // A material without a texture interleaves the bump map's name with itself, so "rock" becomes
  // "rroocckk".
  interleave(name, a ? qz_guest_ptr<SgTexture>(a)->name : bumpName, bumpName);
  SgTexDictionary* dictionary = qzsg_SgTexDictionaryGetCurrent();
  GuestAddress bumped = 0;
  // Materials that use the same pair of names share one combined texture through the current
  // dictionary. A texture found there needs a reference for this slot, whereas a newly created one
  // already brings it.
  if (SgTexture* found = dictionary ? qzsg_func_003ef650(dictionary, name) : nullptr) {
    bumped = qz_h2g(found);
    texture_ref(bumped);
  } else {
    bumped = create_bumped(a, bump, name);
    // On this failure the slot keeps the bump map and its reference, while the combined texture
    // and the reciprocal width stay 0.
    if (!bumped) return 0;
    if (dictionary) qzsg_SgTexDictionaryAddTexture(dictionary, qz_g2h(bumped));
  }
  s->w[kSgMatFXBumpedTexture] = bumped;
  s->w[kSgMatFXBumpWidthRecip] = b(recip_width(bumped));
  return material;
}

// ---- Environment map ----

GuestAddress qzsg_func_0039a200(GuestAddress material, GuestAddress frame) {
  SgpMatFXSlot* s = slot_of(material, kSlotEnvironment);
  if (!s) return 0;
  s->w[kSgMatFXEnvFrame] = frame;
  return material;
}
GuestAddress qzsg_func_0039a3a0(GuestAddress material) {
  const SgpMatFXSlot* s = slot_of(material, kSlotEnvironment);
  return s ? s->w[kSgMatFXEnvFrame] : 0;
}
GuestAddress qzsg_func_0039a150(GuestAddress material, GuestAddress texture) {
  SgpMatFXSlot* s = slot_of(material, kSlotEnvironment);
  // A texture setter is given a texture; 0 is refused instead of being counted.
  if (!s || !texture) return 0;
  texture_store(&s->w[kSgMatFXEnvTexture], texture);
  return material;
}
GuestAddress qzsg_func_0039a340(GuestAddress material) {
  const SgpMatFXSlot* s = slot_of(material, kSlotEnvironment);
  return s ? s->w[kSgMatFXEnvTexture] : 0;
}
GuestAddress qzsg_func_0039a2e0(GuestAddress material, float coefficient) {
  SgpMatFXSlot* s = slot_of(material, kSlotEnvironment);
  if (!s) return 0;
  s->w[kSgMatFXEnvCoefficient] = b(coefficient);
  return material;
}
float qzsg_func_0039a460(GuestAddress material) {
  const SgpMatFXSlot* s = slot_of(material, kSlotEnvironment);
  return s ? f(s->w[kSgMatFXEnvCoefficient]) : 0.0f;
}
GuestAddress qzsg_func_0039a260(GuestAddress material, int32_t flag) {
  SgpMatFX* r = record_of(material);
  SgpMatFXSlot* s = slot_of(r, kSlotEnvironment);
  if (!s) return 0;
  // The flag is reduced to 0 or 1, and the blend words are derived from it, so the refresh has to
  // follow each change.
  s->w[kSgMatFXEnvFbAlpha] = flag ? 1 : 0;
  refresh_environment(r);
  return material;
}
int32_t qzsg_func_0039a400(GuestAddress material) {
  const SgpMatFXSlot* s = slot_of(material, kSlotEnvironment);
  return s ? static_cast<int32_t>(s->w[kSgMatFXEnvFbAlpha]) : 0;
}

// ---- Dual texture ----

GuestAddress qzsg_func_0039a4c0(GuestAddress material, GuestAddress texture) {
  SgpMatFXSlot* s = slot_of(material, kSlotDual);
  // A texture setter is given a texture; 0 is refused instead of being counted.
  if (!s || !texture) return 0;
  texture_store(&s->w[kSgMatFXDualTexture], texture);
  return material;
}
GuestAddress qzsg_func_0039a630(GuestAddress material) {
  const SgpMatFXSlot* s = slot_of(material, kSlotDual);
  return s ? s->w[kSgMatFXDualTexture] : 0;
}
GuestAddress qzsg_func_0039a590(GuestAddress material, int32_t source, int32_t destination) {
  SgpMatFX* r = record_of(material);
  SgpMatFXSlot* s = slot_of(r, kSlotDual);
  if (!s) return 0;
  // The functions are kept exactly as given, even outside 1 to 7, so the getter and the stream
  // return the same numbers; only refresh_dual maps them to classes.
  s->w[kSgMatFXDualSource] = static_cast<uint32_t>(source);
  s->w[kSgMatFXDualDestination] = static_cast<uint32_t>(destination);
  refresh_dual(r);
  return material;
}
GuestAddress qzsg_func_0039a690(GuestAddress material, int32_t* source, int32_t* destination) {
  const SgpMatFXSlot* s = slot_of(material, kSlotDual);
  if (!s) return 0;
  // Either pointer may be null when the caller wants just one value. Without a dual slot neither
  // output is written.
  if (source) *source = static_cast<int32_t>(s->w[kSgMatFXDualSource]);
  if (destination) *destination = static_cast<int32_t>(s->w[kSgMatFXDualDestination]);
  return material;
}

// ---- UV transform ----

GuestAddress qzsg_func_0039a700(GuestAddress material, GuestAddress base, GuestAddress dual) {
  SgpMatFXSlot* s = slot_of(material, kSlotUv);
  if (!s) return 0;
  // Only the two addresses are stored, so the transforms behind them must stay valid while the
  // slot refers to them. The chunk does not carry them either.
  s->w[kSgMatFXUvBase] = base;
  s->w[kSgMatFXUvDual] = dual;
  return material;
}
GuestAddress func_004699b0(GuestAddress material, GuestAddress base, GuestAddress dual) {
  return qzsg_func_0039a700(material, base, dual);
}
GuestAddress qzsg_func_0039a760(GuestAddress material, GuestAddress* base, GuestAddress* dual) {
  const SgpMatFXSlot* s = slot_of(material, kSlotUv);
  if (!s) return 0;
  if (base) *base = s->w[kSgMatFXUvBase];
  if (dual) *dual = s->w[kSgMatFXUvDual];
  return material;
}

// ---- Atomics and world sectors ----

GuestAddress _sgpMatFXPipelineAtomicSetup(GuestAddress atomic) {
  SgpAtomic* a = qz_guest_ptr<SgpAtomic>(atomic);
  // An atomic without geometry is treated as having no flags and gets pipeline 0x1100D.
  const uint32_t flags = a->geometry ? qz_guest_ptr<SgpGeometry>(a->geometry)->flags : 0;
  a->pipeline = qzsg_func_0039b6e0((flags & kSgGeometryTextured2) ? 0x1100E : 0x1100D);
  return atomic;
}
GuestAddress _sgpMatFXPipelineWorldSectorSetup(GuestAddress sector) {
  // A sector outside every world looks up the pipeline of a world without the flag.
  const SgpWorld* w = qzsg_SgpWorldSectorGetWorld(qz_g2h(sector));
  const uint32_t flags = w ? w->worldFlags : 0;
  qz_guest_ptr<SgpWorldSector>(sector)->pipeline = qzsg_func_0039b6e0((flags & 0x80) ? 0x11010 : 0x1100F);
  return sector;
}

namespace {

GuestAddress enable(GuestAddress object, GuestAddress offsetWord, GuestAddress (*setup)(GuestAddress)) {
  const GuestAddress flag = object + offset_of(offsetWord);
  // An object that is already enabled is left alone, so its pipeline is not chosen again if, for
  // example, an atomic receives a geometry with other flags afterwards.
  if (word(flag)) return object;
  setup(object);
  qz_guest_write32(flag, 1);
  return object;
}

SgStream* flag_read(SgStream* s, int32_t length, GuestAddress object, GuestAddress offsetWord,
                    GuestAddress (*setup)(GuestAddress)) {
  const SgSubChunk chunk(s, length);
  int32_t flag = 0;
  if (!read_i32(s, &flag)) return nullptr;
  // A zero in the stream changes nothing; it does not switch off an object that has already been
  // enabled.
  if (flag) enable(object, offsetWord, setup);
  return chunk.finish();
}

}  // namespace

GuestAddress qzsg_func_00399b10(GuestAddress atomic) {
  return enable(atomic, kSgMatFXAtomicOffsetWord, _sgpMatFXPipelineAtomicSetup);
}
GuestAddress func_00468dc0(GuestAddress atomic) { return qzsg_func_00399b10(atomic); }
GuestAddress qzsg_func_00399b80(GuestAddress sector) {
  return enable(sector, kSgMatFXSectorOffsetWord, _sgpMatFXPipelineWorldSectorSetup);
}

// Registered as both constructor and destructor for atomics and sectors, because the flag owns
// nothing and clearing it suits both ends of an object's life.
void* MatFXFlagConstructor(void* object, int32_t offset, int32_t) {
  qz_guest_write32(self_of(object) + static_cast<uint32_t>(offset), 0);
  return object;
}
void* MatFXFlagCopy(void* destination, const void* source, int32_t offset, int32_t) {
  // Only a set flag is passed on: a clear one in the source leaves the destination's flag as it
  // was. The pipeline is not set up here.
  if (word(self_of(source) + static_cast<uint32_t>(offset)))
    qz_guest_write32(self_of(destination) + static_cast<uint32_t>(offset), 1);
  return destination;
}
SgStream* MatFXAtomicStreamRead(SgStream* s, int32_t length, void* atomic, int32_t, int32_t) {
  return flag_read(s, length, self_of(atomic), kSgMatFXAtomicOffsetWord, _sgpMatFXPipelineAtomicSetup);
}
SgStream* MatFXSectorStreamRead(SgStream* s, int32_t length, void* sector, int32_t, int32_t) {
  return flag_read(s, length, self_of(sector), kSgMatFXSectorOffsetWord, _sgpMatFXPipelineWorldSectorSetup);
}
SgStream* MatFXFlagStreamWrite(SgStream* s, int32_t, const void* object, int32_t offset, int32_t) {
  return write_i32(s, static_cast<int32_t>(word(self_of(object) + static_cast<uint32_t>(offset)))) ? s : nullptr;
}
int32_t MatFXFlagStreamGetSize(const void* object, int32_t offset, int32_t) {
  // A clear flag is sized as 0 bytes, though the writer above puts out four whatever the value, so
  // the two agree only when the writer is not called for a size of 0.
  return word(self_of(object) + static_cast<uint32_t>(offset)) ? 4 : 0;
}

// ---- The material extension ----

void* MatFXMaterialConstructor(void* material, int32_t offset, int32_t) {
  qz_guest_write32(self_of(material) + static_cast<uint32_t>(offset), 0);
  return material;
}

void* MatFXMaterialDestructor(void* material, int32_t, int32_t) {
  const GuestAddress m = self_of(material);
  if (SgpMatFX* r = record_of(m)) {
    // The textures have to be released while the record can still be read, and the record must go
    // back before MatFXClose destroys the free list it came from. Clearing the word last makes the
    // material look as if it never had a record.
    clean_record(r);
    sg_free_list_entry_free(qz_g2h(word(kSgMatFXFreeListWord)), r);
    set_record(m, 0);
  }
  return material;
}

void* MatFXMaterialCopy(void* destination, const void* source, int32_t, int32_t) {
  const GuestAddress dst = self_of(destination), src = self_of(source);
  const SgpMatFX* from = record_of(src);
  // A source without a record leaves the destination untouched, including any effect it already
  // has.
  if (!from) return destination;
  // Choosing the kind first gives both records the same slot layout, so each slot kind met in the
  // loop below has its counterpart at the same position in the destination.
  if (!record_or_create(dst) || !func_00468ea0(dst, from->kind)) return nullptr;
  SgpMatFX* to = record_of(dst);
  for (int i = 0; i < 2; ++i) {
    const SgpMatFXSlot& s = from->slot[i];
    switch (slot_kind(s)) {
      case kSlotBump: {
        SgpMatFXSlot* d = slot_of(to, kSlotBump);
        d->w[kSgMatFXBumpFrame] = s.w[kSgMatFXBumpFrame];
        // The raw word is copied, since both records hold the coefficient with its sign reversed.
        d->w[kSgMatFXBumpCoefficient] = s.w[kSgMatFXBumpCoefficient];
        SgpMatFXSlot& at = to->slot[i];
        // Both records end up sharing the textures, each with its own references; no new combined
        // texture is built.
        texture_store(&at.w[kSgMatFXBumpedTexture], s.w[kSgMatFXBumpedTexture]);
        texture_store(&at.w[kSgMatFXBumpTexture], s.w[kSgMatFXBumpTexture]);
        break;
      }
      case kSlotEnvironment:
        if (s.w[kSgMatFXEnvTexture]) qzsg_func_0039a150(dst, s.w[kSgMatFXEnvTexture]);
        qzsg_func_0039a200(dst, s.w[kSgMatFXEnvFrame]);
        // Going through the setter recomputes the blend words from the flag instead of copying
        // them; the dual case below does the same with its two functions.
        qzsg_func_0039a260(dst, static_cast<int32_t>(s.w[kSgMatFXEnvFbAlpha]));
        slot_of(to, kSlotEnvironment)->w[kSgMatFXEnvCoefficient] = s.w[kSgMatFXEnvCoefficient];
        break;
      case kSlotDual:
        if (s.w[kSgMatFXDualTexture]) qzsg_func_0039a4c0(dst, s.w[kSgMatFXDualTexture]);
        qzsg_func_0039a590(dst, static_cast<int32_t>(s.w[kSgMatFXDualSource]),
                           static_cast<int32_t>(s.w[kSgMatFXDualDestination]));
        break;
      case kSlotUv:
        qzsg_func_0039a700(dst, s.w[kSgMatFXUvBase], s.w[kSgMatFXUvDual]);
        break;
      default:
        break;
    }
  }
  return destination;
}

int32_t qzsg_func_003990a0(const void* material, int32_t, int32_t) {
  const SgpMatFX* r = record_of(self_of(material));
  if (!r || r->kind == kSgMatFXNone) return 0;
  // One word for the effect kind, then for each slot a kind word and the slot's values. An
  // environment effect without a texture takes 4 + (4 + 12) + 4 = 24 bytes, and a lone UV
  // transform takes 12.
  uint32_t size = 4;
  for (const SgpMatFXSlot& s : r->slot) {
    size += 4;
    switch (slot_kind(s)) {
      case kSlotBump:
        // The 12 bytes are the coefficient and two has-texture words. In the other two cases they
        // are two values and one has-texture word.
        size += 12 + optional_texture_size(s.w[kSgMatFXBumpedTexture]) + optional_texture_size(s.w[kSgMatFXBumpTexture]);
        break;
      case kSlotEnvironment:
        size += 12 + optional_texture_size(s.w[kSgMatFXEnvTexture]);
        break;
      case kSlotDual:
        size += 12 + optional_texture_size(s.w[kSgMatFXDualTexture]);
        break;
      default:
        break;
    }
  }
  return static_cast<int32_t>(size);
}

SgStream* qzsg_func_00398970(SgStream* s, int32_t, const void* material, int32_t, int32_t) {
  const SgpMatFX* r = record_of(self_of(material));
  // Nothing is written in the cases where the size function reports 0.
  if (!r || r->kind == kSgMatFXNone) return s;
  if (!write_i32(s, r->kind)) return nullptr;
  for (const SgpMatFXSlot& slot : r->slot) {
    const int32_t kind = slot_kind(slot);
    if (!write_i32(s, kind)) return nullptr;
    bool ok = true;
    switch (kind) {
      case kSlotBump:
        // The field order in each case has to match read_slot and the sizes above; a change to one
        // means changing all three. UV slots write nothing beyond their kind.
        ok = write_f32(s, sgf::neg(f(slot.w[kSgMatFXBumpCoefficient]))) &&
             write_optional_texture(s, slot.w[kSgMatFXBumpedTexture]) &&
             write_optional_texture(s, slot.w[kSgMatFXBumpTexture]);
        break;
      case kSlotEnvironment:
        ok = write_f32(s, f(slot.w[kSgMatFXEnvCoefficient])) &&
             write_i32(s, static_cast<int32_t>(slot.w[kSgMatFXEnvFbAlpha])) &&
             write_optional_texture(s, slot.w[kSgMatFXEnvTexture]);
        break;
      case kSlotDual:
        ok = write_i32(s, static_cast<int32_t>(slot.w[kSgMatFXDualSource])) &&
             write_i32(s, static_cast<int32_t>(slot.w[kSgMatFXDualDestination])) &&
             write_optional_texture(s, slot.w[kSgMatFXDualTexture]);
        break;
      default:
        break;
    }
    if (!ok) return nullptr;
  }
  return s;
}

namespace {

// One slot's values from the chunk, stored in the slot at `position` when `store`; otherwise (a
// slot kind that does not fit the effect kind) read and dropped so the stream stays in step.
bool read_slot(SgStream* s, GuestAddress material, int position, int32_t kind, bool store) {
  // Each case reads all its values before it looks at `store`. The references that come with the
  // textures belong to this function until they are handed to the slot or dropped.
  switch (kind) {
    case kSlotBump: {
      float coefficient = 0;
      GuestAddress a = 0, bump = 0;
      if (!read_f32(s, &coefficient) || !read_optional_texture(s, &a)) return false;
      if (!read_optional_texture(s, &bump)) {
        // The first texture has already been read, so it must be released when the second one
        // fails.
        texture_drop(a);
        return false;
      }
      if (!store) {
        texture_drop(a);
        texture_drop(bump);
        return true;
      }
      SgpMatFXSlot& at = record_of(material)->slot[position];
      // A combined texture in the chunk is used as it stands, which avoids building it again. If
      // only the bump map is present, the combined texture is built from it and from the texture
      // the material has by now.
      if (a) {
        // The slot takes over the read references; what it held before is released.
        texture_drop(at.w[kSgMatFXBumpedTexture]);
        texture_drop(at.w[kSgMatFXBumpTexture]);
        at.w[kSgMatFXBumpedTexture] = a;
        at.w[kSgMatFXBumpTexture] = bump;
        at.w[kSgMatFXBumpWidthRecip] = b(recip_width(a));
      } else if (bump) {
        const bool built = qzsg_func_00399db0(material, bump) != 0;
        // The setter took a reference of its own, so the one from the read is dropped whether or
        // not the build succeeded.
        texture_drop(bump);
        if (!built) return false;
      } else {
        texture_drop(at.w[kSgMatFXBumpedTexture]);
        texture_drop(at.w[kSgMatFXBumpTexture]);
        at.w[kSgMatFXBumpedTexture] = 0;
        at.w[kSgMatFXBumpTexture] = 0;
      }
      slot_of(material, kSlotBump)->w[kSgMatFXBumpCoefficient] = b(sgf::neg(coefficient));
      return true;
    }
    case kSlotEnvironment: {
      float coefficient = 0;
      int32_t flag = 0;
      GuestAddress t = 0;
      if (!read_f32(s, &coefficient) || !read_i32(s, &flag) || !read_optional_texture(s, &t)) return false;
      if (store) {
        if (t) qzsg_func_0039a150(material, t);
        slot_of(material, kSlotEnvironment)->w[kSgMatFXEnvCoefficient] = b(coefficient);
        qzsg_func_0039a260(material, flag);
      }
      // When stored, the texture now has the setter's reference as well, so this gives back only
      // the one from the read; when not stored, it releases the texture altogether. The dual case
      // works the same way.
      texture_drop(t);
      return true;
    }
    case kSlotDual: {
      int32_t blend[2] = {};
      GuestAddress t = 0;
      // Source and destination functions are read together as 8 bytes, in the order in which the
      // writer puts them out one by one.
      if (!qzsg_SgStreamReadInt32(s, blend, 8) || !read_optional_texture(s, &t)) return false;
      if (store) {
        if (t) qzsg_func_0039a4c0(material, t);
        qzsg_func_0039a590(material, blend[0], blend[1]);
      }
      texture_drop(t);
      return true;
    }
    // Empty slots, UV slots and unknown kinds have no values in the chunk, so nothing is read for
    // them.
    default:
      return true;
  }
}

}  // namespace

SgStream* qzsg_func_00398d20(SgStream* s, int32_t length, void* material, int32_t, int32_t) {
  const SgSubChunk chunk(s, length);
  const GuestAddress m = self_of(material);
  if (!record_or_create(m)) return nullptr;
  int32_t kind = 0;
  // func_00468ea0 refuses a kind outside the table, which is what makes indexing kSlotKinds with
  // it valid in the loop below. It also releases an earlier effect of a different kind.
  if (!read_i32(s, &kind) || !func_00468ea0(m, kind)) return nullptr;
  for (int i = 0; i < 2; ++i) {
    int32_t slotKind = 0;
    if (!read_i32(s, &slotKind)) return nullptr;
    // Values of a slot kind that the effect kind has not at this place have nowhere to go.
    const bool fits = slotKind == kSlotKinds[kind][i];
    if (!read_slot(s, m, i, slotKind, fits)) return nullptr;
  }
  return chunk.finish();
}

// ---- Plug-in ----

void* MatFXOpen(void* instance, int32_t, int32_t) {
  const uint32_t opens = word(kSgMatFXOpenCount);
  // The free list is created on the first open only. If that fails, the count stays at 0, so the
  // next open tries again.
  if (opens == 0) {
    // The counts come with the executable's data; a program without them takes one block of 32.
    if (!word(kSgMatFXEntriesPerBlock)) qz_guest_write32(kSgMatFXEntriesPerBlock, 32);
    const GuestAddress list = qzsg_func_003e1220(
        sizeof(SgpMatFX), static_cast<int32_t>(word(kSgMatFXEntriesPerBlock)), 16,
        static_cast<int32_t>(word(kSgMatFXBlocksAtOnce)), kSgMatFXFreeListRecord, kSgMatFXListHint);
    if (!list) return nullptr;
    qz_guest_write32(kSgMatFXFreeListWord, list);
  }
  qz_guest_write32(kSgMatFXOpenCount, opens + 1);
  return instance;
}

void* MatFXClose(void* instance, int32_t, int32_t) {
  const uint32_t opens = word(kSgMatFXOpenCount);
  if (opens) qz_guest_write32(kSgMatFXOpenCount, opens - 1);
  if (const GuestAddress list = word(kSgMatFXFreeListWord)) {
    qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(list));
    // With the word at 0, create_record returns null instead of drawing entries from the destroyed
    // list.
    qz_guest_write32(kSgMatFXFreeListWord, 0);
  }
  return instance;
}

// Attaches the plug-in to the engine, materials, atomics and world sectors in turn, and returns 1
// only if every step succeeds. The first failure returns 0 without undoing the registrations
// already made.
int qzsg_func_003999a0() {
  if (qzsg_SgEngineRegisterPlugin(0, kSgMatFXPluginId, sg_host_fn(MatFXOpen, "ppii"), sg_host_fn(MatFXClose, "ppii")) < 0)
    return 0;
  const int32_t material = qzsg_SgpMaterialRegisterPlugin(
      4, kSgMatFXPluginId, sg_host_fn(MatFXMaterialConstructor, "ppii"), sg_host_fn(MatFXMaterialDestructor, "ppii"),
      sg_host_fn(MatFXMaterialCopy, "pppii"));
  if (material < 0) return 0;
  // Each offset is stored as soon as its registration succeeds, since the record and flag
  // accessors find their data through these words.
  qz_guest_write32(kSgMatFXMaterialOffsetWord, static_cast<uint32_t>(material));
  if (qzsg_SgpMaterialRegisterPluginStream(kSgMatFXPluginId, sg_host_fn(qzsg_func_00398d20, "ppipii"),
                                           sg_host_fn(qzsg_func_00398970, "ppipii"),
                                           sg_host_fn(qzsg_func_003990a0, "ipii")) < 0)
    return 0;
  // Atomics and sectors each keep a single flag word, so they share these four callbacks. Their
  // stream readers differ because enabling each type selects its pipeline in its own way.
  const GuestAddress ctor = sg_host_fn(MatFXFlagConstructor, "ppii");
  const GuestAddress copy = sg_host_fn(MatFXFlagCopy, "pppii");
  const GuestAddress write = sg_host_fn(MatFXFlagStreamWrite, "ppipii");
  const GuestAddress size = sg_host_fn(MatFXFlagStreamGetSize, "ipii");
  const int32_t atomic = qzsg_SgpAtomicRegisterPlugin(4, kSgMatFXPluginId, ctor, ctor, copy);
  if (atomic < 0) return 0;
  qz_guest_write32(kSgMatFXAtomicOffsetWord, static_cast<uint32_t>(atomic));
  if (qzsg_SgpAtomicRegisterPluginStream(kSgMatFXPluginId, sg_host_fn(MatFXAtomicStreamRead, "ppipii"), write, size) < 0)
    return 0;
  const int32_t sector = qzsg_SgpWorldSectorRegisterPlugin(4, kSgMatFXPluginId, ctor, ctor, copy);
  if (sector < 0) return 0;
  qz_guest_write32(kSgMatFXSectorOffsetWord, static_cast<uint32_t>(sector));
  return qzsg_SgpWorldSectorRegisterPluginStream(kSgMatFXPluginId, sg_host_fn(MatFXSectorStreamRead, "ppipii"), write,
                                                 size) >= 0
             ? 1
             : 0;
}

QZ_NATIVE(0x468DC0, func_00468dc0, "ii");
QZ_NATIVE(0x468EA0, func_00468ea0, "iii");
QZ_NATIVE(0x4699B0, func_004699b0, "iiii");
QZ_HOSTFN(qzsg_func_003999a0, "i");
// A signature gives the result first and then each parameter: "ppii" is a pointer result, a
// pointer and two integers. The callbacks from here on carry the same strings as in the sg_host_fn
// calls above.
QZ_HOSTFN(MatFXOpen, "ppii");
QZ_HOSTFN(MatFXClose, "ppii");
QZ_HOSTFN(MatFXMaterialConstructor, "ppii");
QZ_HOSTFN(MatFXMaterialDestructor, "ppii");
QZ_HOSTFN(MatFXMaterialCopy, "pppii");
QZ_HOSTFN(qzsg_func_00398d20, "ppipii");
QZ_HOSTFN(qzsg_func_00398970, "ppipii");
QZ_HOSTFN(qzsg_func_003990a0, "ipii");
QZ_HOSTFN(MatFXFlagConstructor, "ppii");
QZ_HOSTFN(MatFXFlagCopy, "pppii");
QZ_HOSTFN(MatFXAtomicStreamRead, "ppipii");
QZ_HOSTFN(MatFXSectorStreamRead, "ppipii");
QZ_HOSTFN(MatFXFlagStreamWrite, "ppipii");
QZ_HOSTFN(MatFXFlagStreamGetSize, "ipii");
