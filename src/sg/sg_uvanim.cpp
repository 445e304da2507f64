// UV animation: the two schemes' callbacks, animations with their custom data, the material
// extension with its set-up, application, copy and stream callbacks, and the plug-in.
#include "sg/sg_uvanim.h"

#include <cstdio>
#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/skin_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "sg/sg_anim.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_matfx.h"
#include "sg/sg_memory.h"

using namespace sgf;

// The plane angle of the matrix's right vector, called with (-right.y, right.x): the angle the apply
// rotates by, so that undoing it leaves the scales and the skew.
float UVAnimParametricAngle(float y, float x) { return func_0052b380(neg(y), x); }

// Dictionary streams older than the UV kind's compatibility version carry a layout this engine
// does not read: the read fails (the caller reports the file) rather than guessing at it.
GuestAddress UVAnimDictLegacyRead(GuestAddress) {
  static bool said = false;
  if (!said) std::fprintf(stderr, "jqpc: UV animation dictionary: stream older than the supported version; not read\n");
  said = true;
  return 0;
}
QZ_HOSTFN(UVAnimDictLegacyRead, "ii");

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr uint32_t kScratchTopWord = 0x7CEB38;

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
UVAnimKey* key(GuestAddress a) { return qz_guest_ptr<UVAnimKey>(a); }
SgtAnimClip* clip(GuestAddress a) { return qz_guest_ptr<SgtAnimClip>(a); }
SgtAnimScheme* scheme(GuestAddress a) { return qz_guest_ptr<SgtAnimScheme>(a); }
SgtAnimInterpolator* interp(GuestAddress a) { return qz_guest_ptr<SgtAnimInterpolator>(a); }
SgMatrix* matrix(GuestAddress a) { return qz_guest_ptr<SgMatrix>(a); }
UVAnimCustomData* custom_of(GuestAddress animation) {
  const GuestAddress c = clip(animation)->custom;
  return c ? qz_guest_ptr<UVAnimCustomData>(c) : nullptr;
}
UVAnimMaterialData* data_of(void* material, int32_t offset) {
  return reinterpret_cast<UVAnimMaterialData*>(static_cast<uint8_t*>(material) + offset);
}
UVAnimMaterialData* data_at(GuestAddress data) { return qz_guest_ptr<UVAnimMaterialData>(data); }
SgV3d* vec(GuestAddress a) { return qz_guest_ptr<SgV3d>(a); }

// A block of the engine's scratch stack, given back when it goes out of scope.
class Scratch {
 public:
  explicit Scratch(uint32_t size) : top_(word(kScratchTopWord)), at_(func_004f30e0(size + 15)) {}
  ~Scratch() {
    if (at_) qz_guest_write32(kScratchTopWord, top_);
  }
  GuestAddress aligned() const { return at_ ? (at_ + 15) & ~15u : 0; }

 private:
  uint32_t top_;
  GuestAddress at_;
};

GuestAddress free_list() { return word(kSgUVAnimFreeListWord); }
GuestAddress take_custom() {
  const GuestAddress list = free_list();
  if (!list) return 0;
  void* e = sg_free_list_entry_alloc(qz_g2h(list), kSgUVAnimEntryHint);
  if (!e) return 0;
  std::memset(e, 0, sizeof(UVAnimCustomData));
  return qz_h2g(e);
}
void give_custom(GuestAddress c) {
  if (const GuestAddress list = free_list()) sg_free_list_entry_free(qz_g2h(list), qz_g2h(c));
}

GuestAddress apply_fn(bool parametric) {
  static const GuestAddress linear = sg_host_fn(SgpUVAnimLinearKeyFrameApply, "vii");
  static const GuestAddress param = sg_host_fn(qzsg_func_003d6c50, "vii");
  return parametric ? param : linear;
}

// ---- Matrices of the two schemes ----

void set_rows(SgMatrix* m, float rx, float ry, float ux, float uy, float px, float py) {
  m->right = {rx, ry, 0.0f};
  m->up = {ux, uy, 0.0f};
  m->at = {0.0f, 0.0f, 0.0f};
  m->pos = {px, py, 0.0f};
  qzsg_SgMatrixUpdate(m);
}
void linear_matrix(SgMatrix* m, const UVAnimKey& s) { set_rows(m, s.k[0], s.k[1], s.k[2], s.k[3], s.k[4], s.k[5]); }
void parametric_matrix(SgMatrix* m, const UVAnimKey& s, const SgV3d* axis) {
  set_rows(m, s.k[1], s.k[3], 0.0f, s.k[2], s.k[4], s.k[5]);
  qzsg_SgMatrixTranslate(m, vec(kSgUVAnimPivotA), CombinePostConcat);
  qzsg_SgMatrixRotate(m, axis, div(s.k[0], kPi) * 180.0f, CombinePostConcat);
  qzsg_SgMatrixTranslate(m, vec(kSgUVAnimPivotB), CombinePostConcat);
}
void identity(SgMatrix* m) {
  m->right = {1.0f, 0.0f, 0.0f};
  m->up = {0.0f, 1.0f, 0.0f};
  m->at = {0.0f, 0.0f, 1.0f};
  m->pos = {0.0f, 0.0f, 0.0f};
  m->flags |= 0x20003;
}

// ---- Interpolation ----

float fraction(const UVAnimKey& a, const UVAnimKey& b, float t) { return div(sub(t, a.time), sub(b.time, a.time)); }
float lerp(float a, float b, float f) { return add(a, sub(b, a) * f); }
// The angle difference along the shorter arc.
float arc(float from, float to) {
  const float d = sub(to, from);
  if (d < -kPi) return add(d, kTwoPi);
  if (d > kPi) return sub(d, kTwoPi);
  return d;
}
void mix(GuestAddress out, GuestAddress a, GuestAddress b, float f, bool parametric) {
  UVAnimKey* o = key(out);
  const UVAnimKey& p = *key(a);
  const UVAnimKey& q = *key(b);
  for (int i = 0; i < 6; ++i) o->k[i] = lerp(p.k[i], q.k[i], f);
  if (parametric) o->k[0] = add(p.k[0], arc(p.k[0], q.k[0]) * f);
}

// ---- Animations ----

int32_t node_count(GuestAddress animation) { return qzsg_func_003d5750(animation); }
int32_t slot_size(GuestAddress animation) { return scheme(clip(animation)->scheme)->slot_size; }

GuestAddress create(const char* name, int32_t nodes, int32_t keyframes, const uint32_t* map, int32_t which,
                    float duration) {
  // Mend: the map holds eight nodes; more would overwrite the reference count and the next entry.
  if (nodes < 0 || nodes > kSgUVAnimMapNodes) return 0;
  if (which != 0 && which != 1) return 0;
  const GuestAddress record = which == 0 ? kSgUVAnimLinearScheme : kSgUVAnimParametricScheme;
  const GuestAddress a = qzsg_func_003d51c0(scheme(record)->id, keyframes, 0, duration);
  if (!a) return 0;
  const GuestAddress c = take_custom();
  if (!c) {
    // Mend: the animation made for the entry is not lost when the entry cannot be taken.
    sg_free_guest(a);
    return 0;
  }
  UVAnimCustomData* d = qz_guest_ptr<UVAnimCustomData>(c);
  std::strncpy(d->name, name, sizeof d->name);
  d->name[31] = 0;
  if (nodes) std::memcpy(d->channel, map, 4u * static_cast<uint32_t>(nodes));
  d->refs = 1;
  clip(a)->custom = c;
  return a;
}

void linear_values(float* v, const SgMatrix& m) {
  v[0] = m.right.x;
  v[1] = m.right.y;
  v[2] = m.up.x;
  v[3] = m.up.y;
  v[4] = m.pos.x;
  v[5] = m.pos.y;
}
void parametric_values(float* v, const SgMatrix& m) {
  SgMatrix t = m;
  v[0] = UVAnimParametricAngle(neg(t.right.y), t.right.x);
  qzsg_SgMatrixTranslate(&t, vec(kSgUVAnimPivotA), CombinePostConcat);
  qzsg_SgMatrixRotate(&t, vec(kSgUVAnimFromMatrixAxis), div(neg(v[0]), kPi) * 180.0f, CombinePostConcat);
  qzsg_SgMatrixTranslate(&t, vec(kSgUVAnimPivotB), CombinePostConcat);
  v[1] = t.right.x;
  v[3] = t.right.y;
  v[2] = t.up.y;
  v[4] = t.pos.x;
  v[5] = t.pos.y;
}

void init_key(GuestAddress animation, GuestAddress k, GuestAddress previous, const SgMatrix& m, float time) {
  UVAnimKey* r = key(k);
  r->previous = previous;
  r->time = time;
  const int32_t id = scheme(clip(animation)->scheme)->id;
  if (id == scheme(kSgUVAnimLinearScheme)->id) {
    linear_values(r->k, m);
  } else if (id == scheme(kSgUVAnimParametricScheme)->id) {
    parametric_values(r->k, m);
  }
}

GuestAddress placeholder(const char* name) {
  const uint32_t map[1] = {0};
  const GuestAddress a = create(name, 1, 2, map, 0, 1.0f);
  if (!a) return 0;
  SgMatrix m{};
  identity(&m);
  const GuestAddress k0 = clip(a)->keyframes;
  init_key(a, k0, 0, m, 0.0f);
  init_key(a, k0 + static_cast<uint32_t>(scheme(clip(a)->scheme)->keyframe_size), k0, m, 1.0f);
  return a;
}

bool read_exact(SgStream* s, void* to, uint32_t n) { return qzsg_SgStreamRead(s, to, n) == n; }
bool write_bytes(SgStream* s, const void* from, uint32_t n) { return qzsg_SgStreamWrite(s, from, n) != nullptr; }

// Reads the 64 bytes of custom data into a taken entry; false on a short read (the entry keeps
// what it holds, its name ended at byte 31).
bool read_custom_into(SgStream* s, UVAnimCustomData* d) {
  const bool ok = read_exact(s, d->name, sizeof d->name) && read_exact(s, d->channel, sizeof d->channel);
  // Mend: a name of 32 bytes without its NUL is ended at byte 31.
  d->name[31] = 0;
  d->refs = 1;
  return ok;
}

// ---- Materials ----

GuestAddress data_word(GuestAddress material) { return material + word(kSgUVAnimMaterialOffsetWord); }

void drop_slot(GuestAddress& slot) {
  if (!slot) return;
  if (const GuestAddress a = interp(slot)->current_animation) qzsg_func_003d7c50(a);
  qzsg_func_003d5830(slot);
  slot = 0;
}

// A new interpolator playing the animation (the animation's reference is not added), or 0.
GuestAddress player(GuestAddress animation) {
  const GuestAddress i = func_004b6e10(node_count(animation), slot_size(animation));
  if (!i) return 0;
  // Mend: an animation the interpolator refuses would leave it without a current animation,
  // which every later use reads.
  if (!qzsg_func_003d5840(i, animation)) {
    qzsg_func_003d5830(i);
    return 0;
  }
  return i;
}

// Whether some node of some set slot drives channel c (nodes past the map drive nothing).
bool driven(const UVAnimMaterialData& e, uint32_t c) {
  for (const GuestAddress s : e.slot) {
    if (!s || !interp(s)->current_animation) continue;
    const UVAnimCustomData* d = custom_of(interp(s)->current_animation);
    if (!d) continue;
    // Mend: the map has eight entries; nodes from 8 on drive nothing.
    const int32_t n = interp(s)->node_count < kSgUVAnimMapNodes ? interp(s)->node_count : kSgUVAnimMapNodes;
    for (int32_t j = 0; j < n; ++j)
      if (d->channel[j] == c) return true;
  }
  return false;
}

int32_t slots_set(const UVAnimMaterialData& e) {
  int32_t n = 0;
  for (const GuestAddress s : e.slot) n += s != 0;
  return n;
}

}  // namespace

// ---- Scheme callbacks ----

void SgpUVAnimLinearKeyFrameApply(GuestAddress m, GuestAddress s) { linear_matrix(matrix(m), *key(s)); }

void qzsg_func_003d6c50(GuestAddress m, GuestAddress s) {
  static const SgV3d z{0.0f, 0.0f, 1.0f};
  parametric_matrix(matrix(m), *key(s), &z);
}
void func_004b82d0(GuestAddress m, GuestAddress s) { qzsg_func_003d6c50(m, s); }

void SgpUVAnimLinearKeyFrameBlend(GuestAddress out, GuestAddress s1, GuestAddress s2, float a) {
  mix(out, s1, s2, a, false);
}
void qzsg_func_003d6e80(GuestAddress out, GuestAddress s1, GuestAddress s2, float a) { mix(out, s1, s2, a, true); }
void func_004b8500(GuestAddress out, GuestAddress s1, GuestAddress s2, float a) { qzsg_func_003d6e80(out, s1, s2, a); }

void qzsg_func_003d6950(GuestAddress out, GuestAddress k1, GuestAddress k2, float t) {
  mix(out, k1, k2, fraction(*key(k1), *key(k2), t), false);
}
void func_004b7fd0(GuestAddress out, GuestAddress k1, GuestAddress k2, float t) { qzsg_func_003d6950(out, k1, k2, t); }
void qzsg_func_003d6d50(GuestAddress out, GuestAddress k1, GuestAddress k2, float t) {
  mix(out, k1, k2, fraction(*key(k1), *key(k2), t), true);
}
void func_004b83d0(GuestAddress out, GuestAddress k1, GuestAddress k2, float t) { qzsg_func_003d6d50(out, k1, k2, t); }

void SgpUVAnimLinearKeyFrameAdd(GuestAddress out, GuestAddress s1, GuestAddress s2) {
  const float* a = key(s1)->k;
  const float* b = key(s2)->k;
  float r[6];
  r[0] = add(a[0] * b[0], a[1] * b[2]);
  r[1] = add(a[0] * b[1], a[1] * b[3]);
  r[2] = add(a[2] * b[0], a[3] * b[2]);
  r[3] = add(a[2] * b[1], a[3] * b[3]);
  r[4] = add(a[4], b[4]);
  r[5] = add(a[5], b[5]);
  std::memcpy(key(out)->k, r, sizeof r);
}
void qzsg_func_003d6fa0(GuestAddress, GuestAddress, GuestAddress) {}

void qzsg_func_003d6aa0(GuestAddress out, GuestAddress in) {
  float* o = key(out)->k;
  const float* i = key(in)->k;
  const float det = sub(i[0] * i[3], i[1] * i[2]);
  if (!(det == 0.0f)) {
    const float r = div(1.0f, det);
    const float a = i[3] * r, b = neg(i[1] * r), c = neg(i[2] * r), d = i[0] * r;
    const float o0 = o[0], o1 = o[1], o2 = o[2], o3 = o[3];
    o[0] = add(a * o0, b * o2);
    o[1] = add(a * o1, b * o3);
    o[2] = add(c * o0, d * o2);
    o[3] = add(c * o1, d * o3);
  }
  o[4] = sub(o[4], i[4]);
  o[5] = sub(o[5], i[5]);
}
void func_004b8120(GuestAddress out, GuestAddress in) { qzsg_func_003d6aa0(out, in); }
void qzsg_func_003d6f90(GuestAddress, GuestAddress) {}

GuestAddress qzsg_func_003d6680(GuestAddress stream, GuestAddress animation) {
  SgStream* s = qz_guest_ptr<SgStream>(stream);
  SgtAnimClip* a = clip(animation);
  const int32_t n = a->keyframe_count > 0 ? a->keyframe_count : 0;
  // Every keyframe starts without a previous keyframe and with zero values, so one that a
  // damaged stream leaves unread links nowhere outside the animation.
  for (int32_t i = 0; i < n; ++i) *key(a->keyframes + 32u * static_cast<uint32_t>(i)) = UVAnimKey{0, 0, {}};
  uint32_t ignored = 0;
  if (!read_exact(s, &ignored, 4)) return 0;
  const GuestAddress c = take_custom();
  if (!c) return 0;
  a->custom = c;
  if (!read_custom_into(s, qz_guest_ptr<UVAnimCustomData>(c))) return 0;
  for (int32_t i = 0; i < n; ++i) {
    UVAnimKey* k = key(a->keyframes + 32u * static_cast<uint32_t>(i));
    uint8_t raw[32];
    if (!read_exact(s, raw, sizeof raw)) return 0;
    int32_t previous = 0;
    std::memcpy(&k->time, raw, 28);
    std::memcpy(&previous, raw + 28, 4);
    // Mend: a previous keyframe outside the animation is refused: the keyframe keeps none (as
    // the first keyframes of the nodes hold none).
    k->previous = previous >= 0 && previous < n ? a->keyframes + 32u * static_cast<uint32_t>(previous) : 0;
  }
  return animation;
}
GuestAddress func_004b7d00(GuestAddress stream, GuestAddress animation) { return qzsg_func_003d6680(stream, animation); }

GuestAddress qzsg_func_003d6790(GuestAddress animation, GuestAddress stream) {
  SgStream* s = qz_guest_ptr<SgStream>(stream);
  const SgtAnimClip& a = *clip(animation);
  const uint32_t zero = 0;
  if (!write_bytes(s, &zero, 4) || !qzsg_func_003d7ac0(a.custom, stream)) return 0;
  for (int32_t i = 0; i < a.keyframe_count; ++i) {
    const GuestAddress at = a.keyframes + 32u * static_cast<uint32_t>(i);
    const int32_t previous = static_cast<int32_t>(key(at)->previous - a.keyframes) / 32;
    if (!write_bytes(s, &key(at)->time, 28) || !write_bytes(s, &previous, 4)) return 0;
  }
  return animation;
}

int32_t qzsg_func_003d68b0(GuestAddress animation) { return 68 + 32 * clip(animation)->keyframe_count; }

// ---- Animations ----

GuestAddress qzsg_func_003d7b40(GuestAddress name, int32_t nodes, int32_t keyframes, GuestAddress map, int32_t which,
                                float duration) {
  return create(static_cast<const char*>(qz_g2h(name)), nodes, keyframes,
                nodes > 0 ? qz_guest_ptr<uint32_t>(map) : nullptr, which, duration);
}
GuestAddress func_004b91c0(GuestAddress name, int32_t nodes, int32_t keyframes, GuestAddress map, int32_t which,
                           float duration) {
  return qzsg_func_003d7b40(name, nodes, keyframes, map, which, duration);
}

GuestAddress qzsg_func_003d76d0(GuestAddress name) { return placeholder(static_cast<const char*>(qz_g2h(name))); }
GuestAddress func_004b8d50(GuestAddress name) { return qzsg_func_003d76d0(name); }

GuestAddress qzsg_func_003d7cd0(GuestAddress animation) {
  if (UVAnimCustomData* d = custom_of(animation)) ++d->refs;
  return animation;
}
GuestAddress func_004b9350(GuestAddress animation) { return qzsg_func_003d7cd0(animation); }

int32_t qzsg_func_003d7c50(GuestAddress animation) {
  UVAnimCustomData* d = custom_of(animation);
  // An animation whose custom data could not be taken has no count: it goes at once.
  const int32_t was = d ? d->refs-- : 1;
  if (was == 1) {
    if (d) give_custom(clip(animation)->custom);
    sg_free_guest(animation);
  }
  return 1;
}
int32_t func_004b92d0(GuestAddress animation) { return qzsg_func_003d7c50(animation); }

GuestAddress qzsg_func_003d8060(GuestAddress animation) { return clip(animation)->custom; }

int32_t qzsg_func_003d65e0(GuestAddress animation, GuestAddress k, GuestAddress previous, GuestAddress m, float time) {
  init_key(animation, k, previous, *matrix(m), time);
  return 0;
}
int32_t func_004b7c60(GuestAddress animation, GuestAddress k, GuestAddress previous, GuestAddress m, float time) {
  return qzsg_func_003d65e0(animation, k, previous, m, time);
}

GuestAddress SgpUVAnimLinearKeyFrameDataInitFromMatrix(GuestAddress values, GuestAddress m) {
  linear_values(qz_guest_ptr<float>(values), *matrix(m));
  return values;
}
GuestAddress qzsg_func_003d6fb0(GuestAddress values, GuestAddress m) {
  parametric_values(qz_guest_ptr<float>(values), *matrix(m));
  return values;
}

GuestAddress qzsg_func_003d7a20(GuestAddress stream) {
  const GuestAddress c = take_custom();
  if (!c) return 0;
  if (read_custom_into(qz_guest_ptr<SgStream>(stream), qz_guest_ptr<UVAnimCustomData>(c))) return c;
  give_custom(c);
  return 0;
}

GuestAddress qzsg_func_003d7ac0(GuestAddress custom, GuestAddress stream) {
  const UVAnimCustomData zero{};
  const UVAnimCustomData& d = custom ? *qz_guest_ptr<UVAnimCustomData>(custom) : zero;
  SgStream* s = qz_guest_ptr<SgStream>(stream);
  return write_bytes(s, d.name, sizeof d.name) && write_bytes(s, d.channel, sizeof d.channel) ? custom : 0;
}

// ---- Materials ----

GuestAddress sg_uvanim_data(GuestAddress material) { return data_word(material); }

GuestAddress qzsg_func_003d7490(GuestAddress data) {
  UVAnimMaterialData& e = *data_at(data);
  for (uint32_t c = 0; c < 2; ++c) {
    if (driven(e, c)) {
      if (!e.matrix[c]) {
        SgMatrix* m = qzsg_SgMatrixCreate();
        if (!m) return 0;
        e.matrix[c] = qz_h2g(m);
      }
    } else if (e.matrix[c]) {
      qzsg_SgMatrixDestroy(matrix(e.matrix[c]));
      e.matrix[c] = 0;
    }
  }
  return data;
}
GuestAddress func_004b8b10(GuestAddress data) { return qzsg_func_003d7490(data); }

GuestAddress qzsg_func_003d8070(GuestAddress material, GuestAddress animation, int32_t i) {
  const GuestAddress d = data_word(material);
  UVAnimMaterialData& e = *data_at(d);
  e.slot[i] = player(animation);
  if (!e.slot[i]) return 0;
  if (!qzsg_func_003d7490(d)) {
    qzsg_func_003d5830(e.slot[i]);
    e.slot[i] = 0;
    return 0;
  }
  qzsg_func_003d7cd0(animation);
  return material;
}
GuestAddress func_004b96f0(GuestAddress material, GuestAddress animation, int32_t i) {
  return qzsg_func_003d8070(material, animation, i);
}

GuestAddress qzsg_func_003d7cf0(GuestAddress material) {
  const UVAnimMaterialData& e = *data_at(data_word(material));
  for (const GuestAddress m : e.matrix)
    if (m) identity(matrix(m));
  // The node's matrix lives in guest memory: a scheme's own apply callback may write it.
  const Scratch scratch(sizeof(SgMatrix));
  const GuestAddress t = scratch.aligned();
  if (t) {
    const SgV3d* axis = vec(kSgUVAnimApplyAxis);
    for (const GuestAddress s : e.slot) {
      if (!s || !interp(s)->current_animation) continue;
      const SgtAnimInterpolator& r = *interp(s);
      const UVAnimCustomData* d = custom_of(r.current_animation);
      if (!d) continue;
      // Mend: nodes past the eight-entry map drive nothing.
      const int32_t n = r.node_count < kSgUVAnimMapNodes ? r.node_count : kSgUVAnimMapNodes;
      for (int32_t j = 0; j < n; ++j) {
        const uint32_t c = d->channel[j];
        if (c > 1 || !e.matrix[c]) continue;
        const GuestAddress slot = sg_anim_slot(s, j);
        if (r.apply == apply_fn(false)) {
          linear_matrix(matrix(t), *key(slot));
        } else if (r.apply == apply_fn(true) || r.apply == 0x4B82D0) {
          parametric_matrix(matrix(t), *key(slot), axis);
        } else {
          qz_fn_call_target<void(GuestAddress, GuestAddress)>(r.apply, qz_fn_sig_parse("vii"))(t, slot);
        }
        qzsg_SgMatrixTransform(matrix(e.matrix[c]), matrix(t), CombinePreConcat);
      }
    }
  }
  qzsg_func_0039a700(material, e.matrix[0], e.matrix[1]);
  return material;
}
GuestAddress func_004b9370(GuestAddress material) { return qzsg_func_003d7cf0(material); }

GuestAddress qzsg_func_003d8130(GuestAddress material, int32_t i) { return data_at(data_word(material))->slot[i]; }
GuestAddress func_004b97b0(GuestAddress material, int32_t slot) { return qzsg_func_003d8130(material, slot); }
void func_004b97d0(GuestAddress material, GuestAddress value, int32_t i) { data_at(data_word(material))->slot[i] = value; }
int32_t qzsg_func_003d8150(GuestAddress material) { return slots_set(*data_at(data_word(material))) > 0 ? 1 : 0; }

// ---- Material extension callbacks ----

void* UVAnimConstructor(void* material, int32_t offset, int32_t) {
  std::memset(data_of(material, offset), 0, sizeof(UVAnimMaterialData));
  return material;
}

void* qzsg_func_003d72a0(void* material, int32_t offset, int32_t) {
  UVAnimMaterialData* e = data_of(material, offset);
  for (GuestAddress& m : e->matrix) {
    if (m) qzsg_SgMatrixDestroy(matrix(m));
    m = 0;
  }
  for (GuestAddress& s : e->slot) drop_slot(s);
  return material;
}
void* func_004b8920(void* material, int32_t offset, int32_t size) { return qzsg_func_003d72a0(material, offset, size); }

void* qzsg_func_003d7350(void* destination, const void* source, int32_t offset, int32_t) {
  UVAnimMaterialData* d = data_of(destination, offset);
  const UVAnimMaterialData* s = data_of(const_cast<void*>(source), offset);
  d->matrix[0] = d->matrix[1] = 0;
  for (int32_t i = 0; i < kSgUVAnimSlots; ++i) {
    d->slot[i] = 0;
    if (!s->slot[i]) continue;
    const GuestAddress a = interp(s->slot[i])->current_animation;
    const GuestAddress made = a ? player(a) : 0;
    if (!made) {
      for (int32_t j = 0; j < i; ++j) drop_slot(d->slot[j]);
      return nullptr;
    }
    func_004b7020(made, s->slot[i]);
    qzsg_func_003d7cd0(a);
    d->slot[i] = made;
  }
  return destination;
}
void* func_004b89d0(void* destination, const void* source, int32_t offset, int32_t size) {
  return qzsg_func_003d7350(destination, source, offset, size);
}

int32_t UVAnimSize(const void* material, int32_t offset, int32_t) {
  const int32_t n = slots_set(*data_of(const_cast<void*>(material), offset));
  return n ? 16 + 32 * n : 0;
}

SgStream* qzsg_func_003d75b0(SgStream* s, int32_t, const void* material, int32_t offset, int32_t) {
  const UVAnimMaterialData& e = *data_of(const_cast<void*>(material), offset);
  const int32_t n = slots_set(e);
  uint32_t mask = 0;
  for (int32_t i = 0; i < kSgUVAnimSlots; ++i)
    if (e.slot[i]) mask |= 1u << i;
  if (!qzsg__sgStreamWriteVersionedChunkHeader(s, 1, 4 + 32u * static_cast<uint32_t>(n), kSgLibraryVersion,
                                               kSgLibraryBuild) ||
      !write_bytes(s, &mask, 4))
    return nullptr;
  for (const GuestAddress slot : e.slot) {
    if (!slot) continue;
    const GuestAddress c = clip(interp(slot)->current_animation)->custom;
    char name[32] = {};
    if (c) std::memcpy(name, qz_g2h(c), sizeof name);
    // Mend: a refused name write fails the write instead of leaving a short chunk.
    if (!write_bytes(s, name, sizeof name)) return nullptr;
  }
  return s;
}

SgStream* qzsg_func_003d77f0(SgStream* s, int32_t length, void* material, int32_t offset, int32_t) {
  const GuestAddress d = qz_h2g(data_of(material, offset));
  UVAnimMaterialData& e = *data_at(d);
  uint64_t start = 0, at = 0;
  const bool told = sg_stream_tell(s, &start);
  uint32_t chunk = 0, version = 0, mask = 0;
  if (!qzsg_SgStreamFindChunk(s, 1, &chunk, &version) || !read_exact(s, &mask, 4)) return nullptr;
  const SgtAnimDictKind& kind = *qz_guest_ptr<SgtAnimDictKind>(kSgUVAnimDictKind);
  const Scratch scratch(32);
  const GuestAddress name = scratch.aligned();
  if (!name) return nullptr;
  for (int32_t i = 0; i < kSgUVAnimSlots; ++i) {
    if (!(mask & (1u << i))) continue;
    char* text = static_cast<char*>(qz_g2h(name));
    if (!read_exact(s, text, 32)) return nullptr;
    // Mend: a name of 32 bytes without its NUL is ended at byte 31.
    text[31] = 0;
    GuestAddress a = kind.current ? func_004b77f0(kind.current, name) : 0;
    if (a) {
      qzsg_func_003d7cd0(a);
    } else {
      a = placeholder(text);
      if (!a) return nullptr;
    }
    drop_slot(e.slot[i]);
    e.slot[i] = player(a);
    if (!e.slot[i]) {
      qzsg_func_003d7c50(a);
      return nullptr;
    }
  }
  if (!qzsg_func_003d7490(d)) return nullptr;
  // Mend: the read ends at the end of its sub-chunk; one that ran past it fails.
  if (told && sg_stream_tell(s, &at)) {
    const uint64_t used = at - start;
    if (used > static_cast<uint64_t>(static_cast<uint32_t>(length))) return nullptr;
    if (used < static_cast<uint32_t>(length) && !qzsg_SgStreamSkip(s, static_cast<uint32_t>(length - used)))
      return nullptr;
  }
  return s;
}
SgStream* func_004b8e70(SgStream* s, int32_t length, void* material, int32_t offset, int32_t size) {
  return qzsg_func_003d77f0(s, length, material, offset, size);
}

// ---- Plug-in ----

void* UVAnimOpen(void* instance, int32_t, int32_t) {
  // Every open makes the free list anew (as the engine does; the close destroys it each time).
  const GuestAddress list = qzsg_func_003e1220(
      sizeof(UVAnimCustomData), static_cast<int32_t>(word(kSgUVAnimEntriesPerBlock)), 4,
      static_cast<int32_t>(word(kSgUVAnimBlocksAtOnce)), free_list(), kSgUVAnimListHint);
  if (!list) return nullptr;
  qz_guest_write32(kSgUVAnimFreeListWord, list);
  SgtAnimDictKind* kind = qz_guest_ptr<SgtAnimDictKind>(kSgUVAnimDictKind);
  kind->entry_add_ref = sg_host_fn(qzsg_func_003d7cd0, "ii");
  kind->entry_destroy = sg_host_fn(qzsg_func_003d7c50, "ii");
  kind->entry_name = sg_host_fn(qzsg_func_003d8060, "ii");
  kind->entry_size = 0x4B6D90;   // func_004b6d90
  kind->entry_read = 0x4B6A40;   // func_004b6a40
  kind->legacy_read = sg_host_fn(UVAnimDictLegacyRead, "ii");
  kind->entry_write = sg_host_fn(qzsg_func_003d5600, "iii");
  sg_anim_dict_kind_setup(kSgUVAnimDictKind);
  for (const bool parametric : {false, true}) {
    SgtAnimScheme* r = scheme(parametric ? kSgUVAnimParametricScheme : kSgUVAnimLinearScheme);
    r->apply = apply_fn(parametric);
    r->blend = parametric ? sg_host_fn(qzsg_func_003d6e80, "viiix") : sg_host_fn(SgpUVAnimLinearKeyFrameBlend, "viiix");
    r->interpolate = parametric ? sg_host_fn(qzsg_func_003d6d50, "viiix") : sg_host_fn(qzsg_func_003d6950, "viiix");
    r->add = parametric ? sg_host_fn(qzsg_func_003d6fa0, "viii") : sg_host_fn(SgpUVAnimLinearKeyFrameAdd, "viii");
    r->auxiliary = parametric ? sg_host_fn(qzsg_func_003d6f90, "vii") : sg_host_fn(qzsg_func_003d6aa0, "vii");
    r->stream_read = sg_host_fn(qzsg_func_003d6680, "iii");
    r->stream_write = sg_host_fn(qzsg_func_003d6790, "iii");
    r->stream_size = sg_host_fn(qzsg_func_003d68b0, "ii");
    qzsg_func_003d5000(qz_h2g(r));
  }
  qz_guest_write32(kSgUVAnimOpenCount, word(kSgUVAnimOpenCount) + 1);
  return instance;
}

void* UVAnimClose(void* instance, int32_t, int32_t) {
  qz_guest_write32(kSgUVAnimOpenCount, word(kSgUVAnimOpenCount) - 1);
  sg_anim_dict_kind_drop(kSgUVAnimDictKind);
  if (const GuestAddress list = free_list()) qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(list));
  qz_guest_write32(kSgUVAnimFreeListWord, 0);
  return instance;
}

int qzsg_SgpUVAnimPluginAttach() {
  if (qzsg_SgEngineRegisterPlugin(0, kSgUVAnimPluginId, sg_host_fn(UVAnimOpen, "ppii"), sg_host_fn(UVAnimClose, "ppii")) <
      0)
    return 0;
  const int32_t offset = qzsg_SgpMaterialRegisterPlugin(
      sizeof(UVAnimMaterialData), kSgUVAnimPluginId, sg_host_fn(UVAnimConstructor, "ppii"),
      sg_host_fn(qzsg_func_003d72a0, "ppii"), sg_host_fn(qzsg_func_003d7350, "pppii"));
  qz_guest_write32(kSgUVAnimMaterialOffsetWord, static_cast<uint32_t>(offset));
  if (qzsg_SgpMaterialRegisterPluginStream(kSgUVAnimPluginId, sg_host_fn(qzsg_func_003d77f0, "ppipii"),
                                           sg_host_fn(qzsg_func_003d75b0, "ppipii"), sg_host_fn(UVAnimSize, "ipii")) < 0)
    return 0;
  return offset >= 0 ? 1 : 0;
}

QZ_NATIVE(0x4B8920, func_004b8920, "ppii");
QZ_NATIVE(0x4B89D0, func_004b89d0, "pppii");
QZ_NATIVE(0x4B8E70, func_004b8e70, "ppipii");
QZ_NATIVE(0x4B82D0, func_004b82d0, "vii");
QZ_NATIVE(0x4B8500, func_004b8500, "viiix");
QZ_NATIVE(0x4B7FD0, func_004b7fd0, "viiix");
QZ_NATIVE(0x4B83D0, func_004b83d0, "viiix");
QZ_NATIVE(0x4B8120, func_004b8120, "vii");
QZ_NATIVE(0x4B7D00, func_004b7d00, "iii");
QZ_NATIVE(0x4B91C0, func_004b91c0, "iiiiiix");
QZ_NATIVE(0x4B8D50, func_004b8d50, "ii");
QZ_NATIVE(0x4B92D0, func_004b92d0, "ii");
QZ_NATIVE(0x4B7C60, func_004b7c60, "iiiiix");
QZ_NATIVE(0x4B96F0, func_004b96f0, "iiii");
QZ_NATIVE(0x4B8B10, func_004b8b10, "ii");
QZ_NATIVE(0x4B9370, func_004b9370, "ii");
QZ_NATIVE(0x4B97D0, func_004b97d0, "viii");
QZ_NATIVE(0x4B9350, func_004b9350, "ii");
QZ_NATIVE(0x4B97B0, func_004b97b0, "iii");
QZ_HOSTFN(UVAnimOpen, "ppii");
QZ_HOSTFN(UVAnimClose, "ppii");
QZ_HOSTFN(UVAnimConstructor, "ppii");
QZ_HOSTFN(qzsg_func_003d72a0, "ppii");
QZ_HOSTFN(qzsg_func_003d7350, "pppii");
QZ_HOSTFN(qzsg_func_003d77f0, "ppipii");
QZ_HOSTFN(qzsg_func_003d75b0, "ppipii");
QZ_HOSTFN(UVAnimSize, "ipii");
QZ_HOSTFN(SgpUVAnimLinearKeyFrameApply, "vii");
QZ_HOSTFN(qzsg_func_003d6c50, "vii");
QZ_HOSTFN(SgpUVAnimLinearKeyFrameBlend, "viiix");
QZ_HOSTFN(qzsg_func_003d6e80, "viiix");
QZ_HOSTFN(qzsg_func_003d6950, "viiix");
QZ_HOSTFN(qzsg_func_003d6d50, "viiix");
QZ_HOSTFN(SgpUVAnimLinearKeyFrameAdd, "viii");
QZ_HOSTFN(qzsg_func_003d6fa0, "viii");
QZ_HOSTFN(qzsg_func_003d6aa0, "vii");
QZ_HOSTFN(qzsg_func_003d6f90, "vii");
QZ_HOSTFN(qzsg_func_003d6680, "iii");
QZ_HOSTFN(qzsg_func_003d6790, "iii");
QZ_HOSTFN(qzsg_func_003d68b0, "ii");
QZ_HOSTFN(qzsg_func_003d7cd0, "ii");
QZ_HOSTFN(qzsg_func_003d7c50, "ii");
QZ_HOSTFN(qzsg_func_003d8060, "ii");
