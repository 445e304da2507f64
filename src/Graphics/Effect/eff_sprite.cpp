// Sprite track resources with their instances and quads, and effect texture sets.
#include "Graphics/Effect/eff_sprite.h"

#include <cstring>

#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"

namespace {

// Departure: track and texture-set sources come from effect files and were read unchecked; these
// caps bound what a source may ask for, and every offset is checked against the source's parts.
constexpr int32_t kTrackDataCap = 0x100000;
constexpr int32_t kTrackTextureCap = 256;
constexpr int32_t kSetFrameCap = 4096;
constexpr uint32_t kTmxHeader = 64;

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}

// True when [offset, offset + count x stride) lies within [0, limit).
int32_t s32(GuestAddress a) { return static_cast<int32_t>(qz_guest_read32(a)); }

bool span_fits(int64_t offset, int64_t count, int64_t stride, int64_t limit) {
  return offset >= 0 && count >= 0 && offset + count * stride <= limit;
}

// A key's lists against the track data of t bytes; a key that does not fit gets 0 frames.
void check_key(EffTrackKey& k, int32_t t) {
  // The frame and sub-key records and the extra words are read as words: their lists must be
  // word-aligned as well.
  const bool lists = span_fits(k.frames, k.frameCount, 24, t) && (k.frames & 3) == 0 &&
                     ((k.flags & kEffKeyComposite) || !(k.flags & kEffKeyExtraWord) ||
                      (span_fits(k.extras, k.frameCount, 4, t) && (k.extras & 3) == 0));
  if (!lists) k.frameCount = 0;
}

const EffTrackKey* key_at(const EffTrackResource* r, int32_t k) {
  const int32_t count = s32(r->data + 4);
  if (k < 0 || k >= count) return nullptr;
  return qz_guest_ptr<EffTrackKey>(r->keys + 20u * uint32_t(k));
}

EffTrackResource* resource_of(const EffTrackInstance* i) { return at<EffTrackResource>(i->resource); }
EffTrackKeyState* states_of(EffTrackInstance* i) { return at<EffTrackKeyState>(i->states); }

const EffTrackFrame* frame_at(const EffTrackKeyState* s, int32_t index) {
  return qz_guest_ptr<EffTrackFrame>(s->frames + 24u * uint32_t(index));
}

// State s plays key k from its first frame (index `first`); a bad or empty key plays nothing.
void play(const EffTrackResource* r, EffTrackKeyState* s, int32_t k, int32_t first) {
  const EffTrackKey* key = key_at(r, k);
  s->frame = first;
  if (!key || key->frameCount <= 0) {
    s->remaining = 0, s->key = 0, s->frames = 0;
    return;
  }
  s->key = qz_h2g(key);
  s->frames = r->data + uint32_t(key->frames);
  s->remaining = frame_at(s, 0)->duration;
}

EffTrackInstance* new_instance(EffTrackResource* r) {
  const uint32_t states = uint32_t(r->keyStates);
  const GuestAddress a = efftree::alloc(24 + 20 * states);
  if (!a) return nullptr;
  auto* i = qz_guest_ptr<EffTrackInstance>(a);
  std::memset(i, 0, 24 + 20 * states);
  i->resource = qz_h2g(r);
  i->states = a + 24;
  FUN_003226b0(i, 0);
  i->playing = 1;
  return i;
}

void texture_size(GuestAddress texture, int32_t* w, int32_t* h) {
  *w = *h = 0;
  const GuestAddress raster = texture ? qz_guest_read32(texture) : 0;
  if (!raster) return;
  *w = s32(raster + 12);
  *h = s32(raster + 16);
}

GuestAddress tmx_texture(GuestAddress image, uint64_t bytes) {
  // An image that is not word-aligned (its offset or a size before it is odd) gives no texture.
  if (bytes < kTmxHeader || (image & 3) != 0 || !qz_guest_range_ok(image, bytes)) return 0;
  return mdlFileCreateTmxTexture(image);
}

}  // namespace

// ---- Sprite tracks ----

EffTrackResource* mdlEffectLoadTrackResource(GuestAddress source) {
  if (!qz_guest_range_ok(source, 8)) return nullptr;
  const int32_t t = s32(source), keys = s32(source + 4);
  if (keys < 0 || t < 8 || t > kTrackDataCap || int64_t(8) + 20 * int64_t(keys) > t) return nullptr;
  if (!qz_guest_range_ok(source, uint32_t(t) + 4)) return nullptr;
  const int32_t textures = s32(source + uint32_t(t));
  if (textures < 0 || textures > kTrackTextureCap || !qz_guest_range_ok(source + uint32_t(t) + 4, 4u * uint32_t(textures)))
    return nullptr;
  const uint32_t size = uint32_t(t) + 4u * uint32_t(textures) + 44;
  const GuestAddress a = efftree::alloc(size);
  if (!a) return nullptr;
  auto* r = qz_guest_ptr<EffTrackResource>(a);
  std::memcpy(qz_g2h(a + 28), qz_g2h(source), uint32_t(t));
  r->data = a + 28;
  r->keys = a + 36;
  r->textures = r->data + uint32_t(t) + 8;
  r->self = a;
  r->textureCount = textures;
  for (int32_t i = 0; i < textures; ++i) {
    const int32_t off = s32(source + uint32_t(t) + 4 + 4u * uint32_t(i));
    const GuestAddress tex = off >= 0 ? tmx_texture(source + uint32_t(off), kTmxHeader) : 0;
    qz_guest_write32(r->textures + 4u * uint32_t(i), tex);
  }
  r->refCount = 1;
  int32_t states = 1;
  for (int32_t k = 0; k < keys; ++k) {
    EffTrackKey& key = *qz_guest_ptr<EffTrackKey>(r->keys + 20u * uint32_t(k));
    check_key(key, t);
    if ((key.flags & kEffKeyComposite) && key.frameCount > states) states = key.frameCount;
    if ((key.pairing & 0xC0) && states < 2) states = 2;
  }
  r->keyStates = states;
  return r;
}

EffTrackInstance* FUN_00322530(GuestAddress source) {
  EffTrackResource* r = mdlEffectLoadTrackResource(source);
  if (!r) return nullptr;
  EffTrackInstance* i = new_instance(r);
  if (!i) FUN_00322a20(r);
  return i;
}
QZ_NATIVE(0x322530, FUN_00322530, "pi");

EffTrackInstance* FUN_003225d0(EffTrackInstance* shared) {
  EffTrackResource* r = resource_of(shared);
  r->refCount += 1;
  EffTrackInstance* i = new_instance(r);
  if (!i) FUN_00322a20(r);
  return i;
}
QZ_NATIVE(0x3225D0, FUN_003225d0, "pp");

void FUN_003226b0(EffTrackInstance* i, int32_t k) {
  const EffTrackResource* r = resource_of(i);
  const EffTrackKey* key = key_at(r, k);
  // Departure: a key index outside the source acts as a key with 0 frames.
  if (!key || key->frameCount == 0) return;
  EffTrackKeyState* s = states_of(i);
  i->key = k;
  if (key->flags & kEffKeyComposite) {
    i->mode = kEffKeyComposite;
    i->activeStates = key->frameCount;
    const auto* subs = qz_guest_ptr<EffTrackSubKey>(r->data + uint32_t(key->frames));
    // Departure: a negative start delay starts at the first frame, not at a frame past the list.
    for (int32_t n = 0; n < key->frameCount; ++n)
      play(r, &s[n], subs[n].key, subs[n].startDelay > 0 ? -subs[n].startDelay : 0);
  } else if (key->pairing & 0xC0) {
    i->mode = key->pairing;
    i->activeStates = 2;
    play(r, &s[0], k, 0);
    play(r, &s[1], k + 1, 0);
  } else {
    i->mode = 0;
    i->activeStates = 1;
    play(r, &s[0], k, 0);
  }
  i->playing = 1;
}
QZ_NATIVE(0x3226B0, FUN_003226b0, "vpi");

void mdlEffectAdvanceTrackQuad(EffTrackInstance* i, EffTrackKeyState* s, EffTrackQuad* out) {
  const EffTrackKey* key = at<EffTrackKey>(s->key);
  if (key && (key->flags & kEffKeyComposite)) return;
  // Departure: a state with no frames (a bad or empty key) and a state still in its start delay
  // show nothing; the delay counts up one advance a step instead of reading before the frames.
  if (!key || key->frameCount <= 0 || s->frame < 0) {
    std::memset(out, 0, sizeof *out);
    out->extra = -1;
    if (key && key->frameCount > 0 && ++s->frame == 0) s->remaining = frame_at(s, 0)->duration;
    return;
  } else if (s->remaining < 1) {
    s->frame += 1;
    if (s->frame >= key->frameCount) {
      if (key->flags & kEffKeyStopAtEnd) {
        s->frame = key->frameCount - 1;
        i->playing = 0;
      } else {
        s->frame = 0;
      }
    }
    s->remaining = frame_at(s, s->frame)->duration;
  } else {
    s->remaining -= 1;
  }
  // Departure: a frame index past the key's frames (a jump from another key's state) restarts it.
  if (s->frame >= key->frameCount) s->frame = 0;
  const EffTrackResource* r = resource_of(i);
  const EffTrackFrame* f = frame_at(s, s->frame);
  // Departure: a texture index outside the resource's textures gives no texture.
  const GuestAddress tex = FUN_00322da0(i, f->texture);
  int32_t tw, th;
  texture_size(tex, &tw, &th);
  const float w = float(f->width), h = float(f->height);
  out->halfWidth = qzpc_ee_div(w, 2.0f);
  out->halfHeight = qzpc_ee_div(h, 2.0f);
  out->centreX = qzpc_ee_sub(out->halfWidth, float(f->pivotX));
  out->centreY = qzpc_ee_sub(out->halfHeight, float(f->pivotY));
  out->frameWord = f->frameWord;
  out->texture = tex;
  // Departure: without a texture the coordinates are 0 rather than a division by a zero size.
  auto uv = [](int16_t texel, int32_t size) { return size ? qzpc_ee_div(float(texel >> 4), float(size)) : 0.0f; };
  out->u0 = uv(f->u0, tw);
  out->v0 = uv(f->v0, th);
  out->u1 = uv(f->u1, tw);
  out->v1 = uv(f->v1, th);
  out->blend = (key->flags & kEffKeyBlend2) ? 2 : (key->flags & kEffKeyBlend3) ? 3 : 1;
  out->extra = (key->flags & kEffKeyExtraWord) ? s32(r->data + uint32_t(key->extras) + 4u * uint32_t(s->frame))
                                               : -1;
  out->textureWidth = float(tw);
  out->textureHeight = float(th);
}

void mdlEffectEvalSubPose(EffTrackInstance* i, EffTrackQuad* out) { mdlEffectAdvanceTrackQuad(i, states_of(i), out); }

int32_t mdlEffectWrapTrackFrames(EffTrackInstance* i, int32_t frame) {
  EffTrackKeyState* s = states_of(i);
  int32_t count = 0;
  for (int32_t n = 0; n < i->activeStates; ++n) {
    const EffTrackKey* key = at<EffTrackKey>(s[n].key);
    count = key ? key->frameCount : 0;
    // Departure: a key of 0 frames gives frame 0 instead of a division by zero.
    s[n].frame = count > 0 ? frame % count : 0;
    s[n].remaining = 1;
  }
  return count > 0 ? frame / count : 0;
}

GuestAddress FUN_00322da0(const EffTrackInstance* i, int32_t index) {
  const EffTrackResource* r = resource_of(i);
  if (index < 0 || index >= r->textureCount) return 0;
  return qz_guest_read32(r->textures + 4u * uint32_t(index));
}
QZ_NATIVE(0x322DA0, FUN_00322da0, "ipi");

void FUN_00322660(EffTrackInstance* i) {
  if (!i) return;
  FUN_00322a20(resource_of(i));
  efftree::release(qz_h2g(i));
}
QZ_NATIVE(0x322660, FUN_00322660, "vp");

void FUN_00322a20(EffTrackResource* r) {
  if (!r || --r->refCount != 0) return;
  for (int32_t n = 0; n < r->textureCount; ++n)
    if (const GuestAddress tex = qz_guest_read32(r->textures + 4u * uint32_t(n))) qzsg_SgTextureDestroy(qz_g2h(tex));
  efftree::release(r->self);
}
QZ_NATIVE(0x322A20, FUN_00322a20, "vp");

// ---- Texture sets ----

EffTextureSet* FUN_00322dc0(GuestAddress source) {
  if (!qz_guest_range_ok(source, 16)) return nullptr;
  const int32_t n = s32(source + 4);
  if (n < 0 || n > kSetFrameCap || !qz_guest_range_ok(source, 16 + 16u * uint32_t(n))) return nullptr;
  const GuestAddress a = efftree::alloc(40 + 20u * uint32_t(n));
  if (!a) return nullptr;
  auto* s = qz_guest_ptr<EffTextureSet>(a);
  std::memcpy(s->head, qz_g2h(source), 16);
  s->entries = a + 40;
  s->textures = a + 40 + 16u * uint32_t(n);
  std::memcpy(qz_g2h(s->entries), qz_g2h(source + 16), 16u * uint32_t(n));
  GuestAddress image = source + 16 + 16u * uint32_t(n);
  bool in_order = true;
  uint32_t total = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t w = qz_guest_read32(s->entries + 16u * uint32_t(i));
    const uint32_t bytes = qz_guest_read32(s->entries + 16u * uint32_t(i) + 4);
    total += w + 1;
    // Departure: an image that leaves guest memory, and every image after it, gives no texture.
    in_order = in_order && qz_guest_range_ok(image, bytes);
    qz_guest_write32(s->textures + 4u * uint32_t(i), in_order ? tmx_texture(image, bytes) : 0);
    if (in_order) image += bytes;
  }
  s->totalFrames = int32_t(total);
  s->refCount = 1;
  s->minusOne = -1;
  s->self = a;
  return s;
}
QZ_NATIVE(0x322DC0, FUN_00322dc0, "pi");

EffTextureSet* FUN_00322fb0(EffTextureSet* s) {
  s->refCount += 1;
  return s;
}
QZ_NATIVE(0x322FB0, FUN_00322fb0, "pp");

void FUN_00322f20(EffTextureSet* s) {
  if (!s || --s->refCount != 0) return;
  const int32_t n = s32(qz_h2g(s) + 4);
  for (int32_t i = 0; i < n; ++i)
    if (const GuestAddress tex = qz_guest_read32(s->textures + 4u * uint32_t(i))) qzsg_SgTextureDestroy(qz_g2h(tex));
  efftree::release(s->self);
}
QZ_NATIVE(0x322F20, FUN_00322f20, "vp");

void FUN_00322fd0(const EffTextureSet* s, uint32_t* out, int32_t c) {
  const int32_t n = s32(qz_h2g(s) + 4);
  const uint8_t flags = s->head[8];
  int32_t b = 0;
  if (n > 1) {
    const int32_t total = s->totalFrames;
    if (flags & kEffSetLoop) c = total > 0 ? c % total : 0;  // Departure: a total of 0 gives frame 0.
    if (!(flags & kEffSetLoop) && c >= total) {
      b = n - 1;
    } else {
      int64_t start = 0;
      for (int32_t i = 0; i < n; ++i) {
        const int64_t w = s32(s->entries + 16u * uint32_t(i));
        if (start <= c && c <= start + w) {
          b = i;
          break;
        }
        start += w + 1;
      }
    }
  }
  const GuestAddress tex = n > 0 ? qz_guest_read32(s->textures + 4u * uint32_t(b)) : 0;
  int32_t w, h;
  texture_size(tex, &w, &h);
  const float words[4] = {1.0f, (flags & kEffSetDoubleV) ? 2.0f : 1.0f, float(w), float(h)};
  std::memcpy(out, words, 16);
  out[4] = tex;
}
QZ_NATIVE(0x322FD0, FUN_00322fd0, "vppi");
