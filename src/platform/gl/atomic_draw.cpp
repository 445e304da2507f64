// Atomic drawing on GL: one engine atomic or world sector read straight from guest memory, drawn
// from its instancing-cache entry with one indexed draw per material bucket, under the console's
// recorded blend, alpha-test, destination-alpha, depth, frame-mask and fog state.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gl/atomic.h"
#include "platform/gl/camera.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gpu_trace.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/gl/raster_upload.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"
#include "sg/sg_world.h"

// Takes one object from its type byte to finished draw calls. qzgl_atomic_draw builds a view, gets
// a cache entry for it, prepares skinning or a near-plane cut, loads matrices, fog and alpha test
// into the sD array, then runs up to two passes and the effect passes for each bucket.
// qzgl_date_rect and qzgl_passcull only save work: when they cannot decide, the whole target is
// copied or both passes are drawn. GL objects are made on the first draw and again after
// qzgl_atomic_context_lost.
int sSkinBoundsWanted = 0;
uint8_t sModelAnchorValid = 0;

namespace {

// The shared vertex array, used when entries have none of their own; its attribute pointers are
// then set again for each object.
GLuint sVao = 0;
// Byte offset added to each bucket's index position. It is reset to 0 for each object and can be
// changed by the near cut.
size_t sIndexBase = 0;
bool sReady = false;
// -1 means the feature has not been asked for yet; afterwards the answer is kept.
int sVaoSwitch = -1, sDateRectSwitch = -1, sPassCullSwitch = -1;

bool slot_on(uint32_t n, uint32_t fallback) { return qzgl_render_state_or(n, fallback) != 0; }

// The console's alpha-test passes of a bucket under the recorded state.
struct AlphaState {
  int func;
  float ref;
  // 0 means one pass is enough. Any other value asks for a second pass over the pixels that fail
  // the test, and 3 limits that pass to colour without alpha.
  int fail_mode;
};

// The alpha range {tmin, tmax} of a material's texture for pass culling; false when culling may
// not rely on it (border addressing or an unknown range).
bool texture_alpha_range(const SgpMaterial* m, int* tmin, int* tmax) {
  *tmin = *tmax = 255;
  const SgTexture* t = m && m->texture ? qz_guest_ptr<SgTexture>(m->texture) : nullptr;
  if (!t || !t->raster) return true;
  // With border addressing a sample can take its alpha from outside the image, so the image's own
  // range proves nothing.
  if (((t->filterAddressing >> 8) & 0xF) == 4 || ((t->filterAddressing >> 12) & 0xF) == 4) return false;
  uint8_t lo, hi;
  if (!qzgl_raster_alpha_range(qz_g2h(t->raster), &lo, &hi)) return false;
  *tmin = lo;
  *tmax = hi;
  return true;
}

// The GS log's screen rectangle estimate: morph target 0's sphere projected (640 x 448).
void gs_log_box(const float clip[16], const SgSphere* sphere, bool whole, float box[4]) {
  box[0] = 0, box[1] = 0, box[2] = 640, box[3] = 448;
  if (whole || !sphere) return;
  const float* c = &sphere->centre.x;
  float p[4];
  for (int r = 0; r < 4; ++r) p[r] = clip[r] * c[0] + clip[4 + r] * c[1] + clip[8 + r] * c[2] + clip[12 + r];
  if (p[3] <= 0.001f) return;
  // The length of the matrix's first row is how far clip x can move per unit of distance. Divided
  // by w it gives the sphere's half size; a half of 0.5 makes a box 320 wide and 224 high.
  const float row = std::sqrt(clip[0] * clip[0] + clip[4] * clip[4] + clip[8] * clip[8]);
  const float half = sphere->radius * row / p[3];
  const float x = (p[0] / p[3] * 0.5f + 0.5f) * 640, y = (p[1] / p[3] * 0.5f + 0.5f) * 448;
  box[0] = x - half * 320, box[2] = x + half * 320;
  box[1] = y - half * 224, box[3] = y + half * 224;
}

void draw_range(const QzglBucketRange& r) {
  qzgl_glDrawElements(GL_TRIANGLES, GLsizei(r.count), GL_UNSIGNED_INT,
                      reinterpret_cast<const void*>(size_t(r.first) * 4 + sIndexBase));
}

// sReady is set only at the end, so a failed program_select is tried again on the next draw.
bool first_use() {
  if (sReady) return true;
  qzgl_atomic_variants_on();
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c) sD[kDUvM + i][c] = 0;
  sD[kDUvM][0] = 1;
  sD[kDUvM + 1][1] = 1;
  if (!program_select(qzgl_atomic_variants_on() ? 0 : 128)) return false;
  qzgl_glGenVertexArrays(1, &sVao);
  qzgl_glBindVertexArray(sVao);
  for (GLuint i = 0; i < 5; ++i) qzgl_glEnableVertexAttribArray(i);
  sReady = true;
  return true;
}

}  // namespace

int qzgl_atomic_vao_on() {
  if (sVaoSwitch < 0) sVaoSwitch = qzgl_gl_feature("QZPC_ATOMIC_VAO");
  return sVaoSwitch;
}

// Projects the box's eight corners and writes left, low, right and high edges in pixels, not
// sizes. A result of 0 means no usable rectangle, and out is then left alone.
int qzgl_date_rect(const float box_min[3], const float box_max[3], const float clip[16], const int32_t viewport[4],
                   uint32_t target_w, uint32_t target_h, int32_t out[4]) {
  if (viewport[2] <= 0 || viewport[3] <= 0 || !target_w || !target_h) return 0;
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  for (int k = 0; k < 8; ++k) {
    // The three bits of k choose minimum or maximum per axis; k = 5 takes maximum x, minimum y and
    // maximum z.
    const float p[3] = {k & 1 ? box_max[0] : box_min[0], k & 2 ? box_max[1] : box_min[1],
                        k & 4 ? box_max[2] : box_min[2]};
    float q[4];
    for (int r = 0; r < 4; ++r) q[r] = clip[r] * p[0] + clip[4 + r] * p[1] + clip[8 + r] * p[2] + clip[12 + r];
    // A corner at or behind the eye has no meaningful projection, so one such corner gives up the
    // whole rectangle.
    if (std::fabs(q[0]) >= 1e30f || std::fabs(q[1]) >= 1e30f || q[3] >= 1e30f || q[3] <= 0.0001f) return 0;
    for (int a = 0; a < 2; ++a) {
      float s = (q[a] / q[3] * 0.5f + 0.5f) * float(viewport[2 + a]) + float(viewport[a]);
      if (std::fabs(s) >= 1e30f) s = 0;
      if (s < lo[a]) lo[a] = s;
      if (s > hi[a]) hi[a] = s;
    }
  }
  const float size[2] = {float(target_w), float(target_h)};
  for (int a = 0; a < 2; ++a) {
    // Limiting to a million keeps the later integer conversion in range. The margin covers
    // rounding: edges 100.4 and 200.2 become 98 and 204 before they are clamped to the target.
    float l = std::floor(std::fmax(std::fmin(lo[a], 1e6f), -1e6f)) - 2;
    float h = std::ceil(std::fmax(std::fmin(hi[a], 1e6f), -1e6f)) + 3;
    l = l < 0 ? 0 : l > size[a] ? size[a] : l;
    h = h < 0 ? 0 : h > size[a] ? size[a] : h;
    out[a] = int32_t(l);
    out[2 + a] = int32_t(h);
  }
  return 1;
}

// Bit 1 of the answer asks for the pass that draws what passes the test, bit 2 for the one that
// draws what fails it. Functions 2, 3, 5 and 6 pass alpha below, at or below, at or above, and
// above ref; other functions except 8 get both passes.
int qzgl_passcull(int func, float ref, uint8_t vmin, uint8_t vmax, float ma, int tmin, int tmax) {
  if (func == 8) return 2;
  if (func != 2 && func != 3 && func != 5 && func != 6) return 3;
  if (vmin > vmax || ma > 1 || tmin > tmax || tmax > 255) return 3;
  // The range is on a scale where 128 is full alpha, and is widened a little so that rounding
  // cannot drop a needed pass. With all inputs full it is about 127.97 to 128.03, so function 5
  // with ref 64 returns 1.
  const float amin = float(vmin) / 255.0f * 128.0f * ma * float(tmin) / 255.0f * 0.9999f - 0.02f;
  const float amax = float(vmax) / 255.0f * 128.0f * ma * float(tmax) / 255.0f * 1.0001f + 0.02f;
  bool skip1 = false, skip2 = false;
  switch (func) {
    case 2: skip1 = amin >= ref, skip2 = ref > amax; break;
    case 3: skip1 = amin > ref, skip2 = amax <= ref; break;
    case 5: skip1 = ref > amax, skip2 = amin >= ref; break;
    default: skip1 = ref >= amax, skip2 = amin > ref; break;
  }
  return (skip1 ? 0 : 1) | (skip2 ? 0 : 2);
}

int qzgl_atomic_draw(void* object) {
  if (!object) return 0;  // mend: no object to read
  const uint8_t type = *static_cast<const uint8_t*>(object);
  QzglGeometryView view;
  SgpAtomic* atomic = nullptr;
  SgpGeometry* geometry = nullptr;
  const SgpMorphTarget* target = nullptr;
  if (type == kSgpAtomicObjectType) {
    atomic = static_cast<SgpAtomic*>(object);
    geometry = atomic->geometry ? qz_guest_ptr<SgpGeometry>(atomic->geometry) : nullptr;
    if (!geometry || !geometry->morphTarget) return 0;
    target = sg_geometry_morph_target(geometry, 0);
    view_of_geometry(&view, geometry, target);
  } else if (type == 0xFF) {
    if (!view_of_sector(&view, static_cast<SgpWorldSector*>(object))) return 0;
  } else {
    fprintf(stderr, "qzgl_atomic: node input is object type %u, not an atomic\n", unsigned(type));
    return 0;
  }
  auto* camera = static_cast<SgCamera*>(qzgl_camera_current());
  if (!camera) {
    fprintf(stderr, "qzgl_atomic: atomic drawn outside a camera update\n");
    return 0;
  }
  if (!qzgl_gl_prepare_draw()) return 1;
  qzgl_im2d_flush();
  if (qzgl_profile_pass) qzgl_profile_pass(1);
  if (!first_use()) return 0;
  if (sDateRectSwitch < 0) sDateRectSwitch = qzgl_gl_feature("QZPC_DATE_RECT");
  if (sPassCullSwitch < 0) sPassCullSwitch = qzgl_gl_feature("QZPC_PASSCULL");
  // The shared array must be bound before the cache runs, because a build binds its index buffer
  // into whichever vertex array is current.
  if (!qzgl_atomic_vao_on()) qzgl_glBindVertexArray(sVao);
  sSkinBucket = 0;
  sIndexBase = 0;
  d_usable_bones() = 0;

  QzglAtomicEntry* entry = qzgl_cache_find_or_build(view);
  if (!entry) return 0;
  if (entry->vao) qzgl_glBindVertexArray(entry->vao);

  bool skinned = false;
  if (atomic) {
    const QzglAtomicExtensions& ext = qzgl_atomic_extensions();
    const GuestAddress skin = qzgl_extension_word(geometry, ext.skin_geometry_offset_word);
    const GuestAddress hierarchy = qzgl_extension_word(atomic, ext.skin_atomic_offset_word);
    if (skin && hierarchy) {
      // Set before the skinning calls, since the skinned box serves only the destination-alpha
      // rectangle further down.
      sSkinBoundsWanted = sDateRectSwitch && qzgl_sky_date() != 0;
      // skin_upload runs only if skin_gpu_prepare returns false. If both do, the atomic is drawn
      // unskinned with its frame's matrix.
      skinned = skin_gpu_prepare(entry, geometry, target, qz_g2h(skin), qz_g2h(hierarchy)) ||
                skin_upload(entry, geometry, target, qz_g2h(skin), qz_g2h(hierarchy));
      qzgl_skin_diag_report();
    }
  }

  // Matrices: the frame's world matrix, or world space for skinned atomics and sectors.
  SgFrame* frame = atomic && !skinned && atomic->frame ? qz_guest_ptr<SgFrame>(atomic->frame) : nullptr;
  // Mend: the world matrix is brought up to date first; a frame moved since the last camera begin
  // (as each 2D shape's is, right before its render) drew where it had stood the frame before.
  const SgMatrix* ltm = frame ? qzsg_SgFrameGetLTM(frame) : nullptr;
  float vm[16], clip[16];
  if (!qzgl_camera_object_matrix(ltm, camera, vm, clip)) return 0;
  for (int j = 0; j < 4; ++j)
    for (int r = 0; r < 4; ++r) sD[kDMvp + j][r] = clip[4 * j + r];
  for (int i = 0; i < 3; ++i) {
    for (int r = 0; r < 3; ++r) sD[kDNrm + i][r] = vm[4 * r + i];
    sD[kDNrm + i][3] = 0;
    // Reading frame->ltm directly relies on the qzsg_SgFrameGetLTM call above having updated it.
    // Without a frame the axes are the identity.
    const SgV3d axes[3] = {frame ? frame->ltm.right : SgV3d{1, 0, 0}, frame ? frame->ltm.up : SgV3d{0, 1, 0},
                           frame ? frame->ltm.at : SgV3d{0, 0, 1}};
    sD[kDWorldRot + i][0] = axes[i].x;
    sD[kDWorldRot + i][1] = axes[i].y;
    sD[kDWorldRot + i][2] = axes[i].z;
    sD[kDWorldRot + i][3] = 0;
  }

  QzglAtomicEntry cut_entry;
  const QzglAtomicEntry* draw = entry;
  bool cut = false;
  // The cut replaces only the buffers and ranges that are drawn; alpha ranges still come from the
  // original entry.
  if (!skinned && draw_crosses_camera_plane(*entry, view, clip, camera->nearPlane) &&
      qzgl_near_cut(*entry, view, clip, camera->nearPlane, &cut_entry, &sIndexBase)) {
    draw = &cut_entry;
    cut = true;
  }

  // Lights, then the console render state.
  atomic_light_uniforms(view.flags, view.normals != nullptr);
  const int depth_test = slot_on(6, 1), depth_write = slot_on(8, 1);
  qzgl_depth_apply_values(depth_test, depth_write);
  qzgl_cull_apply();
  const bool blending = slot_on(12, 0);
  if (blending) qzgl_sky_apply_blend();
  else qzgl_glDisable(GL_BLEND);
  const uint32_t fog = qzgl_render_state(15);
  // The fog colour is packed with red in bits 16 to 23, so 0xFF8000 becomes 1.0, 0.502 and 0.
  sD[kDFogColor][0] = float((fog >> 16) & 0xFF) / 255.0f;
  sD[kDFogColor][1] = float((fog >> 8) & 0xFF) / 255.0f;
  sD[kDFogColor][2] = float(fog & 0xFF) / 255.0f;
  d_fog_on() = qzgl_render_state(14) ? 1.0f : 0.0f;
  const float far_fog = qzgl_sky_far_fog(camera->fogPlane);
  sD[kDFogRange][0] = camera->fogPlane;
  // A far fog distance of 0 counts as unset, and the camera's far plane takes its place.
  sD[kDFogRange][1] = far_fog != 0 ? far_fog : camera->farPlane;
  sD[kDFogRange][2] = 0;
  AlphaState alpha{qzgl_sky_alpha_func(), qzgl_sky_alpha_ref(), 0};
  d_date() = float(qzgl_sky_date());
  {
    int f = 0;
    float r = 0;
    // A nonzero fail mode also brings its own function and reference, which replace the recorded
    // pair for both passes.
    alpha.fail_mode = qzgl_gs_alpha_color_fail(qzgl_sky_test_raw(), &f, &r);
    if (alpha.fail_mode) alpha.func = f, alpha.ref = r;
  }
  d_alpha_func() = float(alpha.func);
  d_alpha_ref() = alpha.ref;
  qzgl_frame_mask_apply();

  // An entry with its own vertex array already holds these bindings; otherwise they go into the
  // shared one.
  if (!draw->vao) {
    qzgl_glBindBuffer(GL_ARRAY_BUFFER, draw->vbo);
    qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, draw->ibo);
    entry_attribs();
  }

  int result = 1;
  const float model_scale = qzgl_layout_model_scale();
  // The loop includes bucket_count itself, the extra bucket whose material is null.
  for (int32_t b = 0; b <= view.bucket_count; ++b) {
    const QzglBucketRange range = draw->ranges[b];
    if (!range.count) continue;
    const SgpMaterial* material = view_material(view, b);
    // Failure leaves the loop instead of returning, so that the state is still restored at the
    // end.
    if (model_scale != 1.0f && !atomic_panel_adjust(entry, view, material, clip)) {
      result = 0;
      break;
    }
    bind_material(material);
    if (!qzgl_drawlog("atomic", 4, int32_t(range.count), nullptr, nullptr, qzgl_atomic_material_text())) continue;
    if (qzgl_gs_log_on()) {
      float box[4];
      gs_log_box(clip, target ? &target->boundingSphere : nullptr, skinned || !atomic, box);
      float rgba[4] = {255, 255, 255, 255};
      GuestAddress raster = 0;
      if (material) {
        for (int c = 0; c < 4; ++c) rgba[c] = float(material->colour[c]);
        if (material->texture) raster = qz_guest_ptr<SgTexture>(material->texture)->raster;
      }
      qzgl_gs_log_draw("atomic", atomic ? (skinned ? 1 : 0) : 2, int32_t(range.count / 3), box, view.flags, rgba,
                       raster, blending ? qzgl_sky_alpha_raw() : 0, qzgl_sky_test_raw(), uint32_t(depth_test),
                       uint32_t(depth_write));
      if (qzgl_gs_skip()) continue;
    }
    if (d_date() != 0) {
      uint32_t tw = 0, th = 0;
      if (!qzgl_target_pixel_size(&tw, &th)) {
        result = 0;
        break;
      }
      int32_t vp[4], rect[4];
      const float* lo = skinned ? entry->skin_box_min : entry->box_min;
      const float* hi = skinned ? entry->skin_box_max : entry->box_max;
      const bool bounds = !skinned || entry->skin_box_valid;
      // The rectangle needs a box that matches what is drawn, so a cut object, or a skinned one
      // without a valid box, has the whole target copied.
      if (sDateRectSwitch && !cut && bounds && qzgl_gl_viewport(vp) && qzgl_date_rect(lo, hi, clip, vp, tw, th, rect))
        qzgl_dest_alpha_snapshot_rect(tw, th, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
      else
        qzgl_dest_alpha_snapshot(tw, th);
    }
    int passes = 1;
    if (alpha.fail_mode && sPassCullSwitch) {
      // A skinned object is judged by one alpha range for the whole model, a rigid one by the
      // range of this bucket.
      const uint8_t* va = skinned ? entry->model_alpha : entry->alpha[b];
      int tmin = 255, tmax = 255;
      const float ma = material ? float(material->colour[3]) / 255.0f : 1.0f;
      if (alpha.func == 8) passes = 2;
      else if (texture_alpha_range(material, &tmin, &tmax))
        passes = qzgl_passcull(alpha.func, alpha.ref, va[0], va[1], ma, tmin, tmax);
      else passes = 3;
    } else if (alpha.fail_mode) {
      passes = 3;
    }
    for (int pass = 1; pass <= 2; ++pass) {
      // Pass 1 answers to bit 1 and pass 2 to bit 2, so passes = 2 draws the second alone.
      if (!(passes & (1 << (pass - 1)))) continue;
      if (pass == 2) {
        sD[kDFogRange][2] = 1;  // alpha invert: keep what fails the test
        // Pixels that fail the test must not write depth in this pass.
        qzgl_glDepthMask(GL_FALSE);
        if (alpha.fail_mode == 3) qzgl_frame_mask_rgb_only();
      }
      d_flush();
      draw_range(range);
      // The invert flag, frame mask and depth write are put back here, or the next bucket's first
      // pass would start with the second pass's settings.
      if (pass == 2) {
        sD[kDFogRange][2] = 0;
        if (alpha.fail_mode == 3) {
          qzgl_frame_mask_restore();
          qzgl_frame_mask_apply();
        }
        qzgl_depth_apply_values(depth_test, depth_write);
      }
    }
    // Word 32 of the record selects the effect. Its pass comes after the base passes and draws the
    // same index range again.
    const uint32_t* fx = qzgl_matfx_record(material);
    if (fx && (fx[32] == 4 || fx[32] == 6)) atomic_dual_pass(material, range, sIndexBase);
    if (fx && fx[32] == 2) atomic_env_pass(material, range, sIndexBase);
  }
  qzgl_frame_mask_restore();
  qzgl_depth_restore();
  // Later GL users bind their own vertex arrays; none of them edits ours.
  qzgl_glBindVertexArray(0);
  return result;
}

int qzgl_atomic_set_viewer_light(int on) {
  sViewerLight = on != 0;
  return sViewerLight;
}

void qzgl_atomic_model_scope_begin() { sModelAnchorValid = 0; }

// Names are forgotten, not deleted, because they ended with the context. Clearing sReady makes the
// next draw run first_use again, which creates a new shared vertex array.
void qzgl_atomic_context_lost() {
  qzgl_cache_context_lost();
  qzgl_near_context_lost();
  qzgl_atomic_programs_context_lost();
  qzgl_skin_context_lost();
  qzgl_atomic_effects_context_lost();
  sSkinBucket = 0;
  sVao = 0;
  sModelAnchorValid = 0;
  sReady = false;
}

// The first letter of the signature is the result and the rest are the arguments: here an int from
// a pointer.
QZ_HOSTFN(qzgl_atomic_draw, "ip");
QZ_HOSTFN(qzgl_atomic_set_viewer_light, "ii");
// Both return nothing ("v", not "i"): their callers want only the effect, and the declaration of
// the context-lost entry is shared with the recovery as it stands.
QZ_HOSTFN(qzgl_atomic_model_scope_begin, "v");
QZ_HOSTFN(qzgl_atomic_context_lost, "v");
