// Flash variant 9, the textured strip: its element block and texture coordinates, the emit that
// shapes each strip toward the camera on the shared ring frame, the developer tuning hook and the
// debug text lines of its queue draw.
#include "Graphics/Effect/eff_flash_strip.h"

#include <cstring>

#include "Graphics/Effect/eff_flash_ring.h"
#include "Graphics/Effect/eff_misc.h"
#include "Harlow/Field/q_devtools.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_pad.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"

using thunder::V3;

namespace {

constexpr uint32_t kPadNeutral = 0x10;  // task flag: pad input reads as neutral

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }

const float* unit() { return qz_guest_ptr<float>(kFlashUnitVector); }

// S = normalise(camera position x (0, 1, 0)) = normalise(-z, 0, x).
V3 side_axis() {
  V3 eye{0.0f, 0.0f, 0.0f};
  // Departure: without a main camera the eye is taken at the origin (a zero axis).
  const auto* cam = static_cast<const SgCamera*>(kwlnGetMainCamera());
  if (cam && cam->frame) {
    const SgMatrix* m = qzsg_SgFrameGetLTM(qz_g2h(cam->frame));
    eye = {m->pos.x, m->pos.y, m->pos.z};
  }
  return thunder::normalise({-eye.z, 0.0f, eye.x});
}

// The rules that flashring::emit calls for each strip. emit reads an element's state through its
// first int32_t, so age has to stay the first field of the element.
struct StripRules {
  using Params = FlashStripParams;
  using Element = FlashStripElement;
  static constexpr int32_t kVertices = kFlashStripVertices;
  // Turns the fade fractions of the life into whole frames, dropping the remainder: 0.25 of a
  // 30-frame life is 7.5, so 7 frames.
  static void fades(const Params& p, uint32_t life, int32_t* fi, int32_t* fo) {
    *fi = qzpc_ee_ftoi(p.ring.fadeIn * float(life));
    *fo = qzpc_ee_ftoi(p.ring.fadeOut * float(life));
  }
  // emit tests the free and done marks before it calls this, so only real ages reach the unsigned
  // compare. With a life of 30, ages 0 to 29 are shaped and age 30 clears the strip.
  static bool finished(const Params&, const Element& e, uint32_t life) { return uint32_t(e.age) >= life; }
  // Only fills the element; its vertices are first written by shape on the next emit. Each step is
  // the distance from the random start to the random end divided by life, so a length going from
  // 10 to 40 in 30 frames grows by 1 a frame.
  static void spawn(const Params& p, Element& e, uint32_t life, bool prewarm) {
    e.startAngle = effMiscRandFloat(nullptr) * thunder::console_word(kFlashAngleRange);
    e.length = flashring::randomised(p.lengthStart);
    e.lengthStep = flashring::per_frame(e.length, flashring::randomised(p.lengthEnd), life);
    e.radius = flashring::randomised(p.radiusStart);
    e.radiusStep = flashring::per_frame(e.radius, flashring::randomised(p.radiusEnd), life);
    e.tilt = flashring::randomised(p.tiltStart);
    e.tiltStep = flashring::per_frame(e.tilt, flashring::randomised(p.tiltEnd), life);
    e.width = flashring::randomised(p.width);
    e.angularSpeed = flashring::randomised(p.angularSpeed);
    e.age = 0;
    // Gives the strip a random age from 0 to life - 1, so that a pre-warmed ring doesn't start and
    // expire in step. The stepped values must be moved on by the same number of frames; the angle
    // needs no such move because shape works it out from age. emit has already turned away a life
    // of 0, which keeps the modulo valid.
    if (prewarm) {
      const uint32_t k = effMiscRand(nullptr) % life;
      const float f = float(k);
      e.length = add(e.length, e.lengthStep * f);
      e.radius = add(e.radius, e.radiusStep * f);
      e.tilt = add(e.tilt, e.tiltStep * f);
      e.age = int32_t(k);
    }
  }
  static void shape(const Params& p, Element& e, const flashring::Locked& m, int32_t index, int32_t fi, int32_t fo,
                    uint32_t life) {
    const int32_t first = kFlashStripVertices * index;
    // An element whose vertices would run past the array is left as it is, age included.
    if (first + kFlashStripVertices > m.vertices) return;
    const V3 s = side_axis();
    const float t = float(e.age);
    // Start angle plus speed x t plus half the acceleration x t squared, taken afresh from age
    // instead of being accumulated. Speed 0.1 and acceleration 0.01 at t = 10 add 1.0 + 0.5 = 1.5.
    const float j = add(e.startAngle, add(e.angularSpeed, 0.5f * p.angularAccel * t) * t);
    const float c = func_0052e6d8(j), sn = func_0052e878(j);
    const V3 cb{e.radius * c, 0.0f, e.radius * sn};
    // Blends straight up with straight out from the ring: tilt 0 stands upright, 0.5 leans out at
    // 45 degrees and 1 lies flat.
    const V3 n = thunder::normalise({e.tilt * c, sub(1.0f, e.tilt), e.tilt * sn});
    const V3 h = thunder::mul(s, e.width * 0.5f);
    V3* v = m.positions + first;
    // The pairs don't run in index order: from base to tip they are 2/3, 0/1, 4/5 and 6/7, with
    // the even vertex on the +h side. The texture coordinates and row colours rely on this order.
    v[2] = thunder::add(cb, h);
    v[3] = thunder::sub(cb, h);
    const V3 mid = thunder::add(cb, thunder::mul(n, e.length * sub(1.0f, p.bottom)));
    v[0] = thunder::add(mid, h);
    v[1] = thunder::sub(mid, h);
    // The three segments share out the length as the texture's v range is split, so the image
    // isn't stretched unevenly. With length 10, bottom 0.7 and top 0.2 they measure 3, 5 and 2.
    const float upper = e.length * sub(p.bottom, p.top), tip = e.length * p.top;
    v[4] = thunder::add(v[0], thunder::mul(thunder::normalise(thunder::sub(v[0], v[2])), upper));
    v[5] = thunder::add(v[1], thunder::mul(thunder::normalise(thunder::sub(v[1], v[3])), upper));
    v[6] = thunder::add(v[4], thunder::mul(thunder::normalise(thunder::sub(v[4], v[0])), tip));
    v[7] = thunder::add(v[5], thunder::mul(thunder::normalise(thunder::sub(v[5], v[1])), tip));
    // Stepped after the positions are written, so a strip at age 0 shows its start values.
    e.length = add(e.length, e.lengthStep);
    e.tilt = add(e.tilt, e.tiltStep);
    e.radius = add(e.radius, e.radiusStep);

    // Uses the age before the increment below, the same one that placed the vertices. The factor
    // scales all four channels, alpha included.
    const float a = flashring::fade(e.age, fi, fo, life);
    const float* u = unit();
    // Rows by vertex pair: bottom (colour 3), base (colour 4), top (colour 2), tip (colour 1).
    const int row_colour[4] = {2, 3, 1, 0};
    for (int r = 0; r < 4; ++r) {
      uint8_t rgba[4];
      for (int i = 0; i < 4; ++i) rgba[i] = flashring::lit_channel(p.colour[row_colour[r]], i, u[i], a);
      flashring::put_colour(m, first + 2 * r, rgba);
      flashring::put_colour(m, first + 2 * r + 1, rgba);
    }
    e.age += 1;
  }
};

FlashStripParams* params_of(FlashQuadInstance* r) { return reinterpret_cast<FlashStripParams*>(effFlashParamBytes(r)); }

// Needs a record whose block and geometry exist, which a successful emit ensures. Edits go into
// the parameters that later emits read. The else-if chain carries out one action per call, the
// first match winning.
void tune(FlashQuadInstance* r) {
  // The held word of port 1; the pad service keeps port 1 clear, so on the console this is dead
  // unless something writes the record.
  uint16_t held;
  std::memcpy(&held, qz_g2h(kwln::kPads + kwln::kPadRecordSize + offsetof(HPadRecord, held)), 2);
  EffFlashBlock* b = effFlashBlockOf(r);
  FlashStripParams* p = params_of(r);
  // This bit is tested again in the chain below, so it prints the first strip's first four
  // vertices and can also hide the debug text.
  if (held & 0x20) {
    const auto* v = qz_guest_ptr<float>(qz_guest_ptr<SgpMorphTarget>(flashring::geometry_of(b)->morphTarget)->verts);
    for (int i = 0; i < 4; ++i)
      qzpf_printf("%d: %f , %f , %f\n", 0, i, double(v[3 * i]), double(v[3 * i + 1]), double(v[3 * i + 2]));
  }
  const float step = 0.01f, high = 0.99f;
  // Texture coordinates are stored in the geometry and not rebuilt by emit, so each change to top,
  // bottom or bgMode must write them again.
  auto rewrite = [&] { FlashTexturedStripInitQuadUvs(b, p); };
  if (held & 0x40) {
    qz_guest_write32(kFlashDebugTextSwitch, 0);
  } else if (held & 0x80) {
    p->bgMode = 0, rewrite();
  } else if (held & 0x10) {
    p->bgMode = 1, rewrite();
  } else if (held & 0x20) {
    qz_guest_write32(kFlashDebugTextSwitch, 1);
  } else if (held & 0x1000) {
    if (p->top > step) p->top = sub(p->top, step);
    rewrite();
  } else if (held & 0x4000) {
    p->top = add(p->top, step);
    // Keeps top under bottom by one step so the middle segment keeps a positive length: with
    // bottom at 0.50, top is held at about 0.49.
    if (p->top >= p->bottom) p->top = sub(p->bottom, step);
    rewrite();
  } else if (held & 0x8000) {
    p->bottom = sub(p->bottom, step);
    if (p->top >= p->bottom) p->bottom = add(p->top, step);
    rewrite();
  } else if (held & 0x2000) {
    if (p->bottom < high) p->bottom = add(p->bottom, step);
    rewrite();
  } else if (held & 0xF) {
    // The highest set bit wins: 8 picks colour 0, 4 colour 1, 2 colour 2 and 1 colour 3, so 0x6
    // picks colour 1.
    const int which = (held & 0x8) ? 0 : (held & 0x4) ? 1 : (held & 0x2) ? 2 : 3;
    // The box gets the address of the colour inside the record's parameters, not a copy of it.
    KwlnTask* box = Q_Draw_CreateColorBoxTask(nullptr, qz_h2g(&p->colour[which]));
    qz_guest_write32(kFlashTuningTask, box ? qz_h2g(box) : 0);
    // Sets the flag with mode 3, then takes it off the box itself with mode 2. release_tuning
    // undoes the mode 3 call.
    kwlnTaskEnableFlags(box, kPadNeutral, 3);
    if (box) kwlnTaskDisableFlags(box, kPadNeutral, 2);
  }
}

// Polled after each successful emit. Once the stored colour box task no longer exists, it clears
// the neutral-pad flag and zeroes the stored address, so the clearing is done once per box.
void release_tuning() {
  const GuestAddress t = qz_guest_read32(kFlashTuningTask);
  if (t == 0 || kwlnTaskExists(qz_guest_ptr<KwlnTask>(t))) return;
  kwlnTaskDisableFlags(nullptr, kPadNeutral, 3);
  qz_guest_write32(kFlashTuningTask, 0);
}

}  // namespace

int32_t FlashTexturedStripResetGeometry(FlashQuadInstance* r) {
  if (EffFlashBlock* b = r ? effFlashBlockOf(r) : nullptr) flashring::reset(b, flashring::count_of(r), sizeof(FlashStripElement));
  return 0;
}
QZ_PATCH(0x69C94C, FlashTexturedStripResetGeometry, "ip");

void FlashTexturedStripInitQuadUvs(EffFlashBlock* b, const FlashStripParams* p) {
  SgpGeometry* g = flashring::geometry_of(b);
  const int32_t count = flashring::count_of(reinterpret_cast<const uint8_t*>(p));
  qzsg_SgpGeometryLock(g, flashring::kLockTexCoords);
  if (g->numTexCoordSets > 0 && g->texCoords[0] && kFlashStripVertices * count <= g->numVertices) {
    auto* uv = qz_guest_ptr<float>(g->texCoords[0]);
    // In vertex pair order 0/1, 2/3, 4/5, 6/7, matching the rows that shape builds: v is 1 at the
    // base and 0 at the tip.
    const float vs[4] = {p->bottom, 1.0f, p->top, 0.0f};
    for (int32_t i = 0; i < count; ++i) {
      const bool whole = p->bgMode != 0, even = (i & 1) == 0;
      // With bgMode set, each strip spans the full texture width; otherwise even strips take the
      // left half (0 to 0.5) and odd strips the right half (0.5 to 1).
      const float u0 = whole || even ? 0.0f : 0.5f, u1 = whole || !even ? 1.0f : 0.5f;
      for (int r = 0; r < 4; ++r) {
        float* q = uv + 2 * (kFlashStripVertices * i + 2 * r);
        q[0] = u0, q[1] = vs[r], q[2] = u1, q[3] = vs[r];
      }
    }
  }
  // Runs even when no coordinates were written, because the lock above was taken either way.
  thunder::finish_rebuild(flashring::geometry_block(b));
}

void* FlashTexturedStripCreateBlock(const FlashStripParams* p, void* resource) {
  if (!p) return nullptr;
  EffFlashBlock* b =
      flashring::create_block(flashring::count_of(reinterpret_cast<const uint8_t*>(p)), sizeof(FlashStripElement),
                              kFlashStripTriangles, kFlashStripVertices, kFlashStripIndices, kFlashStripFlags);
  if (!b) return nullptr;
  flashring::take_texture(b, resource, kFlashStripTexture);
  FlashTexturedStripInitQuadUvs(b, p);
  return b;
}
QZ_PATCH(0x69C950, FlashTexturedStripCreateBlock, "ppp");

int32_t FlashTexturedStripFreeBlock(EffFlashBlock* b) {
  flashring::free_block(b);
  return 0;
}
QZ_PATCH(0x69C954, FlashTexturedStripFreeBlock, "ip");

// Takes the address of a record, not of a block. The copied geometry shares the source's texture,
// so take_texture isn't called; the coordinates are rewritten from the source's current
// parameters.
void* FlashTexturedStripCloneBlock(GuestAddress source) {
  auto* s = source ? qz_guest_ptr<FlashQuadInstance>(source) : nullptr;
  if (!s) return nullptr;
  EffFlashBlock* b = flashring::clone_block(effFlashBlockOf(s), flashring::count_of(s), sizeof(FlashStripElement));
  if (!b) return nullptr;
  FlashTexturedStripInitQuadUvs(b, params_of(s));
  return b;
}
QZ_PATCH(0x69C958, FlashTexturedStripCloneBlock, "pi");

int32_t FlashTexturedStripEmitQuads(FlashQuadInstance* r) {
  // An expired record or a life of 0 makes emit return false, which skips the tuning as well.
  // Since tuning follows the emit, edits to colours or proportions reach the vertices on the next
  // one.
  if (!r || !flashring::emit<StripRules>(r)) return 0;
  tune(r);
  release_tuning();
  return 0;
}
QZ_PATCH(0x69C95C, FlashTexturedStripEmitQuads, "ip");

int32_t FlashTexturedStripQueueDraw(FlashQuadInstance* r) {
  if (!r) return 0;
  const EffFlashBlock* b = effFlashBlockOf(r);
  const FlashStripParams* p = params_of(r);
  const uint32_t duration = p->ring.head.duration;
  // effFlashQueueDraw makes the same checks, but they are repeated here so that an expired record
  // prints no text either.
  if (!b || !b->geometry || (duration != 0 && uint32_t(r->frameCounter) > duration)) return 0;
  effFlashQueueDraw(r);
  // Zero shows the text and any other value hides it.
  if (qz_guest_read32(kFlashDebugTextSwitch) != 0) return 0;
  float x, y;
  std::memcpy(&x, qz_g2h(kFlashDebugTextPos), 4);
  std::memcpy(&y, qz_g2h(kFlashDebugTextPos + 4), 4);
  H_Dbprt_FmtAt(x, y, "top u   = %3.2f\n", double(p->top));
  H_Dbprt_FmtAt(x, add(y, 2.0f), "bottom u= %3.2f\n", double(p->bottom));
  const float cx = sub(x, 4.0f);
  for (int i = 0; i < 4; ++i) {
    const uint32_t c = p->colour[i];
    H_Dbprt_FmtAt(cx, add(y, float(4 + 2 * i)), "%d: %d, %d, %d, %d\n", i + 1, int(c & 0xFF), int((c >> 8) & 0xFF),
                  int((c >> 16) & 0xFF), int(c >> 24));
  }
  H_Dbprt_FmtAt(cx, add(y, 12.0f), "BgMode = %d\n", int(int8_t(p->bgMode)));
  return 0;
}
QZ_PATCH(0x69C960, FlashTexturedStripQueueDraw, "ip");
