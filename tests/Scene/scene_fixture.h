// Guest state for the scene tests: guest memory with the guest library's heap and the game's
// engine memory functions, the game heap for tasks, a planted scene record, field state and the
// console executable's fixed vectors, and a recording stand-in of every call the scene makes into
// the models, effects, field and engine (the engine's matrix and vector operations done by a
// small console-float model of them).
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "platform/guestlib/qsort.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Harlow/Field/field.h"
#include "Kernel/main.h"
#include "../Kernel/cdvd_fixture.h"
#include "Graphics/Model/mdl.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_calls.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg.h"

namespace scene_test {

constexpr GuestAddress kGameArena = 0x1EC0000;  // above the guest library's heap
// 640 KB is 0xA0000, so the arena ends at 0x1F60000, exactly where the scene record begins. It
// cannot grow without moving the record.
constexpr uint32_t kGameArenaSize = 640 * 1024;
constexpr GuestAddress kSceneRecord = 0x1F60000;
constexpr GuestAddress kFieldState = 0x1F61000;
constexpr GuestAddress kObjects = 0x1F70000;  // fake models, trees and files, 0x400 bytes each
constexpr uint32_t kObjectSize = 0x400;
constexpr GuestAddress kCamera = 0x1F9F000;  // the main camera (its frame word at 4)
// The frame and its matrix lie at 0x400 and 0x800 within the camera's 0x1000 bytes, so the single
// clear in SetUp covers all three.
constexpr GuestAddress kCameraFrame = 0x1F9F400;
constexpr GuestAddress kCameraLtm = 0x1F9F800;
constexpr GuestAddress kMainCameraWord = kwln::kMainCamera;

// ---- Console float arithmetic for the stand-in and the expected values ----
inline float fadd(float a, float b) { return qzpc_ee_add(a, b); }
// Sums, differences, quotients and square roots go through the console helpers, while products are
// written as plain multiplications. Expected values in the tests have to follow the same pattern
// to match in every bit.
inline float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
inline float fdiv(float a, float b) { return qzpc_ee_div(a, b); }
// Comparing bits is stricter than comparing floats: it tells 0 from -0 and shows a difference in
// the last place.
inline uint32_t bits(float f) { return qzpc_ee_bits(f); }
inline float from_bits(uint32_t u) { return qzpc_ee_float(u); }

// ---- A console-float model of the engine's matrix and vector operations ----
inline void mat_identity(SgMatrix* m) {
  std::memset(m, 0, sizeof *m);
  m->right[0] = m->up[1] = m->at[2] = 1.0f;
  // A fresh identity carries these flag bits, while the rotations and products below set flags to
  // 0.
  m->flags = kMatrixTypeMask;
}
inline float* row(SgMatrix* m, int i) {
  // Index 3, or any index other than 0 to 2, gives the position row. The address of x is returned
  // so that a row can be indexed as three floats in a row.
  return &(i == 0 ? m->right : i == 1 ? m->up : i == 2 ? m->at : m->pos).x;
}
inline const float* row(const SgMatrix* m, int i) { return row(const_cast<SgMatrix*>(m), i); }
// a x b with row vectors (a applied first).
inline void mat_mul(SgMatrix* out, const SgMatrix* a, const SgMatrix* b) {
  // The result is built in a local because combine passes the same matrix as an input and as the
  // output. Writing straight to out would overwrite rows that are still needed.
  SgMatrix r;
  mat_identity(&r);
  for (int i = 0; i < 4; ++i) {
    const float* ai = row(a, i);
    for (int j = 0; j < 3; ++j) {
      // The order of the additions matters, since float sums round differently when regrouped.
      float v = fadd(fadd(ai[0] * b->right[j], ai[1] * b->up[j]), ai[2] * b->at[j]);
      // The position row alone picks up b's translation. The other three rows are directions,
      // which a translation must not shift.
      if (i == 3) v = fadd(v, b->pos[j]);
      row(&r, i)[j] = v;
    }
  }
  r.flags = 0;
  *out = r;
}
// The rotation about a principal axis by degrees (sine and cosine of the guest library).
inline void mat_rotation(SgMatrix* m, const float* axis, float degrees) {
  mat_identity(m);
  const float rad = degrees * 0.017453292f;
  const float s = func_0052e878(rad), c = func_0052e6d8(rad);
  // The first nonzero component chooses the axis. Its sign and size are ignored, and an all-zero
  // axis counts as z.
  int a = axis[0] != 0.0f ? 0 : axis[1] != 0.0f ? 1 : 2;
  // p and q are the next two axes in cyclic order. For a turn about y they are z and x, so 90
  // degrees makes the right row (0, 0, -1), the value the following camera test relies on.
  const int p = (a + 1) % 3, q = (a + 2) % 3;
  row(m, p)[p] = c;
  row(m, p)[q] = s;
  row(m, q)[p] = -s;
  row(m, q)[q] = c;
  m->flags = 0;
}
inline void combine(SgMatrix* m, const SgMatrix* r, int32_t mode) {
  // Replace discards m, pre-concatenation applies r before m, and any other mode applies r after
  // m. With row vectors, a translation applied before m therefore moves along m's own axes.
  if (mode == CombineReplace) *m = *r;
  else if (mode == CombinePreConcat) mat_mul(m, r, m);
  else mat_mul(m, m, r);
}
inline float v3_length(const float* v) { return qzpc_ee_sqrt(fadd(fadd(v[0] * v[0], v[1] * v[1]), v[2] * v[2])); }
inline float v3_normalize(float* out, const float* in) {
  const float l = v3_length(in);
  // A zero vector returns 0 and leaves out unwritten, so a caller cannot count on out holding
  // anything in that case.
  if (l == 0.0f) return 0.0f;
  // The components are multiplied by the reciprocal instead of being divided by the length, which
  // can differ in the last bit.
  const float k = fdiv(1.0f, l);
  for (int i = 0; i < 3; ++i) out[i] = in[i] * k;
  return l;
}

// ---- The recording stand-in ----
inline std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
// A line longer than 255 characters is cut short by vsnprintf. Pointers must be passed through g()
// first, because %x expects a 32-bit guest address and not a host pointer.
inline void record(const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  calls().push_back(text);
}
// Calls that start with a prefix, in order.
inline std::vector<std::string> calls_of(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : calls())
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}
// Null maps to guest address 0, so optional pointers can be logged and compared without a separate
// check.
inline GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
// A guest address (of a host pointer, or a word) in the stand-in's "%x" form.
inline std::string hx(uint32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "%x", v);
  return t;
}
inline std::string hx(const void* p) { return hx(g(p)); }

// What the stand-ins give back.
struct StandInState {
  int32_t fldrc_init_result = 1;
  int32_t now_seq = 0;
  int32_t dungeon_floor = 0;
  int32_t file_exists = 0;
  int32_t placeholder = 0;
  uint32_t next_object = 0;  // index of the next fake object handed out
  // This counts every draw, including those made after rand_values has run out, so a test can
  // check how many values an update used.
  uint32_t next_rand = 0;
  std::vector<float> rand_values;
  // The last byte is the alpha from which a model fade starts.
  uint8_t model_color[4] = {10, 20, 30, 200};
  uint8_t tree_color[4] = {1, 2, 3, 100};
  std::vector<std::pair<std::string, GuestAddress>> cached;  // cache_find_file answers
  // The answers are used up one per call through next_triangle, so their order has to follow the
  // order in which the code tests the triangles.
  std::vector<int32_t> point_in_triangle;  // answers in order; default 0
  size_t next_triangle = 0;
  std::vector<int32_t> script_params;
};
inline StandInState& state() {
  static StandInState s;
  return s;
}
inline void* new_object() {
  void* p = qz_g2h(kObjects + kObjectSize * state().next_object++);
  // Clearing matters because a slot may still hold data from an earlier test, and code reads words
  // and flags straight from these objects.
  std::memset(p, 0, kObjectSize);
  return p;
}

namespace standin {
inline void mdl_destroy(void* m) { record("mdlDestroy %x", g(m)); }
inline SgMatrix* mdl_get_matrix(void* m) {
  record("mdlGetMatrix %x", g(m));
  // The matrix lies inside the fake model, so whatever the scene code writes through this pointer
  // stays with that model.
  return reinterpret_cast<SgMatrix*>(static_cast<uint8_t*>(m) + 0x100);
}
inline void* mdl_get_clump_frame(void* m) {
  record("mdlGetClumpFrame %x", g(m));
  return static_cast<uint8_t*>(m) + 0x200;
}
inline void mdl_translate(void* m, const float* v, int32_t mode) {
  record("mdlTranslate %x %g %g %g %d", g(m), v[0], v[1], v[2], mode);
}
inline void mdl_rotate(void* m, const float* axis, float angle, int32_t mode) {
  record("mdlRotate %x (%g %g %g) %g %d", g(m), axis[0], axis[1], axis[2], angle, mode);
}
inline void mdl_scale(void* m, const float* v, int32_t mode) {
  record("mdlScale %x %g %g %g %d", g(m), v[0], v[1], v[2], mode);
}
inline int32_t mdl_anim_is_placeholder(void* m, int32_t group, int32_t motion) {
  record("mdlAnimEntryIsPlaceholder %x %d %d", g(m), group, motion);
  return state().placeholder;
}
inline void mdl_anim_set_speed(void* m, int32_t group, float speed) {
  record("mdlAnimSetSpeed %x %d %g", g(m), group, speed);
}
inline void mdl_anim_set(void* m, int32_t group, int32_t motion, int32_t blend, int32_t loop) {
  record("mdlAnimSet %x %d %d %d %d", g(m), group, motion, blend, loop);
}
inline void mdl_anim_set_time(void* m, int32_t group, float time) {
  record("mdlAnim00318770 %x %d %g", g(m), group, time);
}
inline uint8_t* mdl_get_color(void* m) {
  record("mdlGetColor %x", g(m));
  // All models share this colour, and mdl_set_color does not write to it. A test that needs a
  // different starting colour has to change the state.
  return state().model_color;
}
inline void mdl_set_color(void* m, const uint8_t* c) {
  record("mdlSetColor %x %d %d %d %d", g(m), c[0], c[1], c[2], c[3]);
}
inline void mdl_set_special(void* m) { record("mdlSetSpecialTransparency %x", g(m)); }
inline void mdl_clear_special(void* m) { record("mdlClearSpecialTransparency %x", g(m)); }
inline void* eff_create(const void* image) {
  void* tree = new_object();
  // The arrow in the text links the image to the tree made from it, so a test can follow that tree
  // through later calls.
  record("effCreate %x -> %x", g(image), g(tree));
  return tree;
}
inline void eff_destroy(void* t) { record("effDestroy %x", g(t)); }
inline void eff_restart(void* t) { record("effRestart %x", g(t)); }
inline void eff_step(void* t) { record("effStep %x", g(t)); }
inline void eff_queue_draw(void* t, int32_t layer) { record("effQueueDraw %x %d", g(t), layer); }
inline void eff_set_scale(void* t, float s) { record("effSetScale %x %g", g(t), s); }
inline void eff_set_child_position(void* t, const float* p) {
  record("effSetChildPosition %x %g %g %g", g(t), p[0], p[1], p[2]);
}
inline void eff_set_matrix_pose(void* t, const SgMatrix* m) {
  record("effSetMatrixPose %x pos %g %g %g", g(t), m->pos[0], m->pos[1], m->pos[2]);
  // The pose is also kept in the fake tree at 0x40, where a test can read the whole matrix and not
  // just the position in the log.
  std::memcpy(static_cast<uint8_t*>(t) + 0x40, m, sizeof *m);
}
// A tree's object matrix: the identity with the position stored at +0x80 of the fake tree.
inline void eff_build_object_matrix(void* t, SgMatrix* out) {
  mat_identity(out);
  // A test places a tree by writing three floats at 0x80 of its object. With nothing written, the
  // tree sits at the origin.
  std::memcpy(&out->pos, static_cast<uint8_t*>(t) + 0x80, 12);
}
inline uint32_t eff_get_packed_color(void* t, uint8_t* c) {
  record("effGetPackedColor %x", g(t));
  // The colour goes out in two forms: as four bytes through c, and as the same bytes read as one
  // word in the return value.
  std::memcpy(c, state().tree_color, 4);
  uint32_t colour;
  std::memcpy(&colour, c, 4);
  return colour;
}
inline void eff_set_packed_color(void* t, const uint8_t* c) {
  record("effSetPackedColor %x %d %d %d %d", g(t), c[0], c[1], c[2], c[3]);
}
inline void eff_seq_start(int32_t frames, int32_t strength) { record("effSeqStart %d %d", frames, strength); }
inline void eff_seq_stop() { record("effSeqStop"); }
inline float eff_rand_float() {
  auto& s = state();
  const float v = s.next_rand < s.rand_values.size() ? s.rand_values[s.next_rand] : 0.5f;
  // The index advances even when the fallback of 0.5 is returned, so the draw count stays right
  // after the list ends.
  ++s.next_rand;
  return v;
}
inline void* field_get() { return qz_g2h(kFieldState); }
inline void fldrc_request_pac(int32_t a, int32_t b) { record("Q_Fldrc_RequestFldPac %d %d", a, b); }
inline void fldrc_queue_resources(int32_t a, int32_t b) { record("Q_Fldrc_QueueFieldResources %d %d", a, b); }
inline KwlnTask* fldrc_create_filter_task(KwlnTask* parent) {
  record("Q_Fldrc_CreateFilterTask %x", g(parent));
  // A real task is created under the parent, with null for its last three arguments, so the task
  // tree takes shape without any field work behind it.
  return kwlnTaskCreate(parent, "field filter", 100, nullptr, nullptr, nullptr);
}
inline int32_t fldrc_init() {
  record("Q_Fldrc_Init");
  return state().fldrc_init_result;
}
inline void init_char_light() { record("Q_Scene_InitCharLight"); }
inline void init_npc_light() { record("Q_Scene_InitNpcLight"); }
inline void fldrc_destroy(void* r) { record("FldRc_Destroy %x", g(r)); }
inline int32_t dungeon_floor() { return state().dungeon_floor; }
inline void release_pack() { record("Q_Data_ReleasePackData"); }
inline void release_nm() { record("Q_Data_ReleaseNmScript"); }
inline void release_ns() { record("Q_Data_ReleaseNsScript"); }
inline void release_event() { record("Q_FldEvent_ReleaseTableData"); }
inline KwlnTask* create_ctl_task(KwlnTask* parent, int32_t id, int32_t zero, float radius) {
  record("Q_FldFrame_CreateCtlTask %x %x %d %g", g(parent), id, zero, radius);
  return kwlnTaskCreate(parent, "collision controler", 100, nullptr, nullptr, nullptr);
}
inline KwlnTask* create_shadow_task(KwlnTask* parent, int32_t id, int32_t shadow) {
  record("Q_FldShadow_CreateRenderTexTask %x %x %d", g(parent), id, shadow);
  return kwlnTaskCreate(parent, "renderTex for shadow", 100, nullptr, nullptr, nullptr);
}
inline void set_shadow_mode(KwlnTask* t, int32_t mode) { record("Q_FldShadow_SetRenderTexMode %x %d", g(t), mode); }
inline void build_rotated_quad(float* corners, const float* centre, float w, float d, float angle) {
  // The angle is logged but not applied, so the corners are right for an angle of 0 alone. The
  // caller's buffer needs room for 12 floats.
  record("Vpad_BuildRotatedQuad %g %g %g %g %g %g", centre[0], centre[1], centre[2], w, d, angle);
  // An unrotated rectangle: corners (-w/2, -d/2), (+w/2, -d/2), (-w/2, +d/2), (+w/2, +d/2).
  const float hw = w * 0.5f, hd = d * 0.5f;
  const float sx[4] = {-1, 1, -1, 1}, sz[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    // With a width of 4 and a depth of 2 around the origin, the corners in x and z are (-2, -1),
    // (2, -1), (-2, 1) and (2, 1). All of them take the centre's height.
    corners[3 * i] = fadd(centre[0], hw * sx[i]);
    corners[3 * i + 1] = centre[1];
    corners[3 * i + 2] = fadd(centre[2], hd * sz[i]);
  }
}
inline int32_t point_in_triangle(const float* p, const float* a, const float*, const float*, const float*) {
  // The point and the first corner are logged, which is enough to tell which triangle was asked
  // about. The other arguments are ignored.
  record("Q_FldFrame_IsPointInTriangle %g %g %g / %g %g %g", p[0], p[1], p[2], a[0], a[1], a[2]);
  auto& s = state();
  return s.next_triangle < s.point_in_triangle.size() ? s.point_in_triangle[s.next_triangle++] : 0;
}
inline void view_set_fov(void* camera, float fov) { record("Q_View_SetFov %x %g", g(camera), fov); }
inline SgMatrix* matrix_create() {
  // The matrix comes from the fake objects and not from the counted heap, so it does not show in
  // live_blocks().
  auto* m = static_cast<SgMatrix*>(new_object());
  mat_identity(m);
  record("qzsg_SgMatrixCreate -> %x", g(m));
  return m;
}
inline int matrix_destroy(SgMatrix* m) {
  record("qzsg_SgMatrixDestroy %x", g(m));
  return 1;
}
inline SgMatrix* matrix_invert(SgMatrix* out, const SgMatrix* in) {
  // The inverse of a rotation and translation: the transposed rotation, the position turned back.
  SgMatrix r;
  mat_identity(&r);
  // Transposing inverts a rotation but not a scale, so this holds for matrices without scaling.
  // The local r also lets out and in be the same matrix.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) row(&r, i)[j] = row(in, j)[i];
  // This uses the transposed rows and so must follow the loop above. A pure translation by (1, 2,
  // 3) gives (-1, -2, -3).
  for (int j = 0; j < 3; ++j)
    r.pos[j] = -fadd(fadd(in->pos[0] * r.right[j], in->pos[1] * r.up[j]), in->pos[2] * r.at[j]);
  r.flags = 0;
  *out = r;
  return out;
}
inline SgMatrix* matrix_multiply(SgMatrix* out, const SgMatrix* a, const SgMatrix* b) {
  // Multiplying leaves no entry in the log, and neither do inverting or the vector functions, so
  // tests can check these through their results alone.
  mat_mul(out, a, b);
  return out;
}
inline SgMatrix* matrix_rotate(SgMatrix* m, const float* axis, float angle, int32_t mode) {
  record("qzsg_SgMatrixRotate (%g %g %g) %g %d", axis[0], axis[1], axis[2], angle, mode);
  SgMatrix r;
  // The rotation is carried out as well as logged, so a test can check the order of the calls and
  // the matrix they lead to.
  mat_rotation(&r, axis, angle);
  combine(m, &r, mode);
  return m;
}
inline SgMatrix* matrix_translate(SgMatrix* m, const float* v, int32_t mode) {
  record("qzsg_SgMatrixTranslate %g %g %g %d", v[0], v[1], v[2], mode);
  SgMatrix t;
  mat_identity(&t);
  std::memcpy(&t.pos, v, 12);
  combine(m, &t, mode);
  return m;
}
inline SgMatrix* matrix_update(SgMatrix* m) {
  record("qzsg_SgMatrixUpdate %x", g(m));
  return m;
}
inline float v3d_length(const float* v) { return v3_length(v); }
inline float v3d_normalize(float* out, const float* in) { return v3_normalize(out, in); }
inline float* v3d_transform_vector(float* out, const float* v, const SgMatrix* m) {
  float r[3];
  // The translation is left out because v is a direction. The local array allows out and v to be
  // the same vector.
  for (int j = 0; j < 3; ++j) r[j] = fadd(fadd(v[0] * m->right[j], v[1] * m->up[j]), v[2] * m->at[j]);
  std::memcpy(out, r, 12);
  return out;
}
// Whatever frame is asked about, the answer is the main camera's matrix.
inline SgMatrix* frame_get_ltm(void*) { return qz_guest_ptr<SgMatrix>(kCameraLtm); }
inline void* frame_detach(void* f) {
  record("qzsg_func_003e99a0 %x", g(f));
  return f;
}
inline int purge() {
  record("qzsg_SgFreeListPurgeAllFreeLists");
  return 1;
}
inline void* frame_set_identity(void* f) {
  record("qzsg_SgFrameSetIdentity %x", g(f));
  // This logs the reset and leaves the stored matrix alone; the transform that follows overwrites
  // it.
  return f;
}
inline void* frame_transform(void* f, const SgMatrix* m, int32_t mode) {
  record("qzsg_SgFrameTransform %x pos %g %g %g %d", g(f), m->pos[0], m->pos[1], m->pos[2], mode);
  // The matrix replaces the stored one whatever the mode, so a later frame_get_ltm returns the
  // pose just set.
  std::memcpy(qz_g2h(kCameraLtm), m, sizeof *m);
  return f;
}
inline int32_t now_seq() { return state().now_seq; }
inline int32_t file_exists(const char* path) {
  record("H_Cdvd_FileExists %s", path);
  return state().file_exists;
}
inline void* file_request(const char* path, int32_t archive) {
  record("H_Cdvd_Request %s %d", path, archive);
  // Each request gives a new zeroed object, even for a path asked for before.
  return new_object();
}
inline void file_read_sync(void* r) { record("H_Cdvd_ReadSync %x", g(r)); }
inline void* cache_find_file(const char* path, uint32_t*) {
  // The path must match a planted name exactly. The second parameter is left unwritten, and a path
  // that was not planted gives null.
  for (const auto& [name, image] : state().cached)
    if (name == path) return qz_g2h(image);
  return nullptr;
}
inline void snd_start_stream(int32_t slot, int32_t channel, int32_t set, int32_t number) {
  record("sdkSndStartStream %d %d %d %d", slot, channel, set, number);
}
inline float scene_fov(float fov) {
  record("jqws_scene_fov %g", fov);
  return fov;
}
inline int32_t script_int_para(int32_t n) {
  record("scrGetIntPara %d", n);
  // Parameters past the end of the list read as 0, so a test has to plant only those up to the
  // last one it needs.
  return n < static_cast<int32_t>(state().script_params.size()) ? state().script_params[n] : 0;
}
}  // namespace standin

// The entries are matched to the members of SceneCalls by position, so their order must follow
// that struct. Several neighbours have the same signature, such as the destroy, restart and step
// functions for effects, and swapping those would still compile.
inline const SceneCalls kStandIn = {
    standin::mdl_destroy, standin::mdl_get_matrix, standin::mdl_get_clump_frame, standin::mdl_translate,
    standin::mdl_rotate, standin::mdl_scale, standin::mdl_anim_is_placeholder, standin::mdl_anim_set_speed,
    standin::mdl_anim_set, standin::mdl_anim_set_time, standin::mdl_get_color, standin::mdl_set_color,
    standin::mdl_set_special, standin::mdl_clear_special, standin::eff_create, standin::eff_destroy,
    standin::eff_restart, standin::eff_step, standin::eff_queue_draw, standin::eff_set_scale,
    standin::eff_set_child_position, standin::eff_set_matrix_pose, standin::eff_build_object_matrix,
    standin::eff_get_packed_color, standin::eff_set_packed_color, standin::eff_seq_start, standin::eff_seq_stop,
    standin::eff_rand_float, standin::field_get, standin::fldrc_request_pac, standin::fldrc_queue_resources,
    standin::fldrc_create_filter_task, standin::fldrc_init, standin::init_char_light, standin::init_npc_light,
    standin::fldrc_destroy, standin::dungeon_floor, standin::release_pack, standin::release_nm,
    standin::release_ns, standin::release_event, standin::create_ctl_task, standin::create_shadow_task,
    standin::set_shadow_mode, standin::build_rotated_quad, standin::point_in_triangle, standin::view_set_fov,
    standin::matrix_create, standin::matrix_destroy, standin::matrix_invert, standin::matrix_multiply,
    standin::matrix_rotate, standin::matrix_translate, standin::matrix_update, standin::v3d_length,
    standin::v3d_normalize, standin::v3d_transform_vector, standin::frame_get_ltm, standin::frame_detach,
    standin::purge, standin::frame_set_identity, standin::frame_transform, standin::now_seq,
    standin::file_exists, standin::file_request, standin::file_read_sync, standin::cache_find_file,
    standin::snd_start_stream, standin::scene_fov, standin::script_int_para,
};

// The guest library's qsort as the scene calls it: a stable insertion sort.
inline void stand_in_qsort(void* base, int32_t count, uint32_t size, int32_t (*cmp)(const void*, const void*)) {
  auto* b = static_cast<uint8_t*>(base);
  std::vector<uint8_t> tmp(size);
  for (int32_t i = 1; i < count; ++i) {
    // Neighbours are swapped only when the comparison is above 0, so equal elements keep their
    // order. A count of 0 or 1 changes nothing.
    for (int32_t j = i; j > 0 && cmp(b + (j - 1) * size, b + j * size) > 0; --j) {
      std::memcpy(tmp.data(), b + j * size, size);
      std::memcpy(b + j * size, b + (j - 1) * size, size);
      std::memcpy(b + (j - 1) * size, tmp.data(), size);
    }
  }
}

// The engine memory functions with a count of the live blocks.
inline int64_t& live_blocks() {
  static int64_t n = 0;
  return n;
}
inline void* counting_alloc(uint32_t size, uint32_t hint) {
  void* p = H_ChkMem_SgMalloc(size, hint);
  // Only successful allocations are counted, so a refused one does not upset the balance the tests
  // compare.
  if (p) ++live_blocks();
  return p;
}
inline void* counting_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  void* p = H_ChkMem_SgCalloc(count, size, hint);
  if (p) ++live_blocks();
  return p;
}
inline void counting_free(void* p) {
  // A null pointer does not lower the count, as it never raised it, but it is still passed on.
  if (p) --live_blocks();
  H_ChkMem_SgFree(p);
}
// These addresses serve as the guest names of the three functions and must differ from one
// another. SetUp binds each to its host function before a guest word refers to it.
constexpr GuestAddress kCountingAlloc = 0x1FFF000, kCountingFree = 0x1FFF010, kCountingCalloc = 0x1FFF020;

inline void set_vec(GuestAddress a, float x, float y, float z) {
  const float v[3] = {x, y, z};
  std::memcpy(qz_g2h(a), v, 12);
}
// The float is stored as its bit pattern, so guest code reads back exactly the same value.
inline void set_float(GuestAddress a, float v) { qz_guest_write32(a, bits(v)); }

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Guest memory, the guest heap and reentrancy record, the engine memory functions, traps
    // that continue (the game printf asks the input layer, not built yet, about scripts).
    ASSERT_TRUE(cdvd_test::set_up_memory());
    // In each signature the first letter is the return type and the rest are the parameters: p for
    // a pointer, i for an integer, v for void and f for a function. They have to agree with the
    // host functions.
    qz_fn_register_sig(kCountingAlloc, reinterpret_cast<const void*>(&counting_alloc), "pii");
    qz_fn_register_sig(kCountingFree, reinterpret_cast<const void*>(&counting_free), "vp");
    qz_fn_register_sig(kCountingCalloc, reinterpret_cast<const void*>(&counting_calloc), "piii");
    // From here on, allocations made through these three words reach the counting functions, which
    // is how live_blocks() sees the records and path blocks.
    qz_guest_write32(kSgMallocWord, kCountingAlloc);
    qz_guest_write32(kSgFreeWord, kCountingFree);
    qz_guest_write32(kSgCallocWord, kCountingCalloc);
    // Reset before the test allocates anything, so the count covers this test alone.
    live_blocks() = 0;
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    // The heap for tasks is set up anew for every test, so tasks left by an earlier one take no
    // room.
    H_Malloc_Init(qz_g2h(kGameArena), kGameArenaSize);
    qz_fn_register_sig(kGuestQsort, reinterpret_cast<const void*>(&stand_in_qsort), "vpiif");

    // The scene record with no scene, an empty field state, the fixed vectors.
    std::memset(qz_g2h(kSceneRecord), 0, sizeof(SceneInfo));
    // The zero fill above leaves 0 in both numbers, so the -1 that stands for no scene has to be
    // written after it.
    qz_guest_ptr<SceneInfo>(kSceneRecord)->major = -1;
    qz_guest_ptr<SceneInfo>(kSceneRecord)->minor = -1;
    qz_guest_write32(kSceneInfoWord, kSceneRecord);
    std::memset(qz_g2h(kFieldState), 0, 4636);
    qz_guest_write32(kFldDungeonFloorModel, 0);
    std::memset(qz_g2h(kFldDungeonResources), 0, 4 * kFldDungeonResourceCount);
    set_vec(kSceneAxisX, 1, 0, 0);
    set_vec(kSceneAxisY, 0, 1, 0);
    set_vec(kSceneAxisZ, 0, 0, 1);
    set_vec(kSceneOffsetAxisX, 1, 0, 0);
    set_vec(kSceneOffsetAxisY, 0, 1, 0);
    set_vec(kSceneOffsetAxisZ, 0, 0, 1);
    // The reference points along -z and is subtracted from the position, so a camera at z = 3 with
    // a distance of 4 has its eye at z = 7.
    set_vec(kSceneOffsetReference, 0, 0, -1);
    set_vec(kSceneSegmentForward, 0, 0, 1);
    set_vec(kSceneDirectionForward, 0, 0, 1);
    set_float(kSceneDecomposeThreshold, 0.0001f);
    set_float(kSceneDecomposeFactor, 57.29578f);
    // These are printf formats. The first two take one %x value and the third takes none, so a
    // changed text must keep the same arguments.
    std::strcpy(static_cast<char*>(qz_g2h(kSceneNoModelMessage)), "no model %x\n");
    std::strcpy(static_cast<char*>(qz_g2h(kSceneNoTreeMessage)), "no tree %x\n");
    std::strcpy(static_cast<char*>(qz_g2h(kSceneNoImageMessage)), "no effect image\n");
    // The main camera with a frame.
    std::memset(qz_g2h(kCamera), 0, 0x1000);
    // This must come after the clear above, which would otherwise wipe the frame word and leave
    // the camera without a frame.
    qz_guest_write32(kCamera + kSgObjectFrame, kCameraFrame);
    mat_identity(qz_guest_ptr<SgMatrix>(kCameraLtm));
    qz_guest_write32(kMainCameraWord, kCamera);

    // The tests count frames on the basis of one tick per update.
    qz_dt_ticks = 1;
    calls().clear();
    // A fresh state also puts next_object back to 0, so fake addresses repeat from run to run.
    // Objects must therefore be made after SetUp.
    state() = StandInState{};
    MT_Scene_UseCalls(&kStandIn);
  }
  void TearDown() override {
    MT_Scene_UseCalls(nullptr);
    cdvd_test::traps_continue(false);
  }

  // Runs f with standard output captured and returns what it printed.
  template <class F>
  static std::string printed(F f) {
    // The framework allows one capture of standard output at a time, so f must not start its own.
    // An ASSERT that fails inside f leaves only f, and the capture is still closed below.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
  static SceneInfo* scene() { return qz_guest_ptr<SceneInfo>(kSceneRecord); }
  // A scene with a manager and nothing else, without the load's calls.
  static void open_manager() {
    // The base SetUp must have run, as it creates the record and the memory functions used here.
    // The manager itself counts as one live block.
    scene()->manager = g(resrcMngCreate());
    ASSERT_NE(scene()->manager, 0u);
  }
};

}  // namespace scene_test
