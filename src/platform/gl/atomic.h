// Atomic drawing on GL: the pieces shared by the draw, its instancing cache, its shader programs
// and uniform array, its lights and material uniforms and its near-plane cut. Game code reaches
// the draw through qzgl_atomic_draw (renderer_services.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgpGeometry;
struct SgpMaterial;
struct SgpWorldSector;

// ---- Instancing cache ----

// The common description of what one draw shows: an atomic's geometry (morph target 0) or a
// world sector.
struct QzglGeometryView {
  int32_t vertex_count, triangle_count, bucket_count;
  GuestAddress triangle_source;  // the triangle array (atomics) or the mesh header (sectors)
  const void* mesh_header;       // null for atomics
  const uint8_t* prelit;
  const float* uv0;
  const float* uv1;
  const float* positions;
  const float* normals;
  uint32_t flags;  // geometry flags; 0 for sectors
  uint16_t lock_flags;
  uint16_t* lock_flags_at;  // null for sectors
  const uint8_t* material_base;  // material table: entries of `material_stride` bytes,
  int32_t material_stride, material_offset;  // the material's guest address at `material_offset`
  // Identities the entry key holds beyond the source arrays: the object's guest address (the
  // geometry or the sector) and the mesh header's serial number (sectors; 0 for atomics).
  GuestAddress object;
  uint16_t serial;
  // Guest addresses of the source arrays (the key).
  GuestAddress key_positions, key_normals, key_prelit, key_uv0, key_uv1;
};

// A triangle as the cache and the cut rebuild it.
struct QzglCacheTriangle {
  uint32_t v[3];
  uint32_t bucket;
};

// The 44-byte GL vertex.
struct QzglAtomicVertex {
  float pos[3];
  float nrm[3];
  float uv[2];
  uint8_t col[4];
  float uv2[2];
};
static_assert(sizeof(QzglAtomicVertex) == 44 && offsetof(QzglAtomicVertex, col) == 32 &&
              offsetof(QzglAtomicVertex, uv2) == 36);

struct QzglBucketRange {
  uint32_t first, count;
};

struct QzglAtomicEntry {
  int valid;
  uint16_t lock_stamp;
  // Key.
  GuestAddress positions, normals, prelit, uv0, uv1, triangle_source;
  int32_t vertex_count, triangle_count, bucket_count;
  GuestAddress object;
  uint16_t serial;
  // GL objects.
  uint32_t vbo, ibo, vao;
  QzglBucketRange* ranges;  // bucket_count + 1
  uint8_t (*alpha)[2];      // {min, max} per bucket; 255, 0 when empty
  QzglAtomicVertex* near_copy;  // the bind vertices kept for the near-plane cut, or null
  float box_min[3], box_max[3];
  uint8_t model_alpha[2];
  float skin_box_min[3], skin_box_max[3];
  int skin_box_valid;
  uint16_t hash_next;  // slot + 1, 0 = end
  // The GPU skin record (skinning's; malloc'd, freed with the entry), null when never
  // GPU-skinned. It begins with its GL vertex buffer and vertex array (two 32-bit names), which
  // eviction deletes and returns to the skinned vertex-array pool.
  void* skin;
  int attribs_in_ring;
  // The vertex buffer holds posed vertices of a CPU-skinned draw, not the bind pose.
  int vbo_posed;
  // The static attribute cache of skinned draws (QzglSkinStatic, one malloc'd block), or null.
  void* skin_static;
  // The widescreen panel-mask analysis: edge count (0 not analysed, 255 invalid), the reference
  // triangle's other two vertices, the outline edges {vertex a, vertex b, kind}, and whether the
  // invalid mask was reported.
  uint8_t panel_edge_count;
  uint8_t panel_ref[2];
  uint8_t panel_edges[8][3];
  uint8_t panel_reported;
};

constexpr int kQzglCacheSlots = 512, kQzglCacheHashHeads = 1024, kQzglMaxBuckets = 4096;

// Fills the view from an atomic's geometry and its morph target 0; from a world sector (false
// when the sector has no mesh header, vertices, positions or meshes).
void view_of_geometry(QzglGeometryView* view, SgpGeometry* geometry, const void* morph_target);
bool view_of_sector(QzglGeometryView* view, SgpWorldSector* sector);
// The view's material of a bucket (null past the table or for the last bucket).
SgpMaterial* view_material(const QzglGeometryView& view, int32_t bucket);
// The triangles of a view: world-sector meshes unrolled (strips, fans, lists) or the atomic's
// triangle array with the material index clamped to the last bucket; out null only counts them.
int32_t qzgl_view_triangles(const QzglGeometryView& view, QzglCacheTriangle* out);
// Groups triangles by bucket: each bucket's {first index, index count} in bucket order and the
// triangles' indices in that order (3 a triangle).
void qzgl_group_by_bucket(const QzglCacheTriangle* triangles, int32_t count, size_t buckets, QzglBucketRange* ranges,
                          uint32_t* indices);
// The colour bytes of vertex i of a view (the cache's colour rules).
void qzgl_view_colour(const QzglGeometryView& view, int32_t i, uint8_t out[4]);
// The 44-byte vertices of a view.
void qzgl_view_vertices(const QzglGeometryView& view, QzglAtomicVertex* out);
// The hash of a view's identities (0 to 1023).
uint32_t qzgl_cache_hash(const QzglGeometryView& view);
// Finds or builds the view's entry; null when the build fails.
QzglAtomicEntry* qzgl_cache_find_or_build(const QzglGeometryView& view);
// The native-form line is said once a run; a test that checks it says it again after this.
void qzgl_native_said_reset_for_test();
// The slot array (tests) and the next slot the ring takes.
QzglAtomicEntry* qzgl_cache_slots();
int qzgl_cache_next();
// Empties the cache without deleting GL names (a lost context).
void qzgl_cache_context_lost();
// Attributes 0 to 4 at the bound array buffer (stride 44).
void entry_attribs();
void entry_attribs_at(size_t base);
// The vertex-array pools' sizes (tests), and a vertex array for a GPU skin record (from the
// skinned pool, else new).
int qzgl_cache_vao_pool_size();
uint32_t qzgl_cache_take_skin_vao();
// Whether cache entries get their own vertex array objects (QZPC_ATOMIC_VAO, read once).
int qzgl_atomic_vao_on();

// ---- Programs and the uniform array ----

constexpr int kQzglAtomicVariants = 129, kQzglSkinBuckets = 5;
constexpr int kQzglAtomicPrograms = kQzglAtomicVariants * kQzglSkinBuckets;

// The host copy of uD: 24 vectors.
extern float sD[24][4];
// Named elements.
enum : int {
  kDMvp = 0, kDNrm = 4, kDWorldRot = 7, kDModelUv = 10, kDAmb = 11, kDDirAt0 = 12, kDDirAt1 = 13,
  kDDirCol0 = 14, kDDirCol1 = 15, kDMatColor = 16, kDFogColor = 17, kDLightDir = 18, kDFogRange = 19,
  kDUvM = 20, kDEnv = 23,
};
// uD[..].w fields.
inline float& d_lit_mode() { return sD[10][3]; }
inline float& d_textured() { return sD[11][3]; }
inline float& d_border() { return sD[12][3]; }
inline float& d_lit() { return sD[13][3]; }
inline float& d_date() { return sD[14][3]; }
inline float& d_alpha_func() { return sD[15][3]; }
inline float& d_fog_on() { return sD[17][3]; }
inline float& d_alpha_ref() { return sD[18][3]; }
inline float& d_use_uv2() { return sD[19][3]; }
inline float& d_usable_bones() { return sD[23][3]; }
// The size of an image that fills only part of its texture (0, 0 otherwise): uD[20].w, uD[21].w.
inline float& d_image_width() { return sD[20][3]; }
inline float& d_image_height() { return sD[21][3]; }
// The border mode and image size of the texture just bound (nothing bound: none).
void d_sampling(bool textured);

// Builds (when needed) and makes current the program of a key; 0 when the build fails.
int program_select(int key);
// Picks the variant of sD and the skin bucket, selects it and uploads sD when it changed.
void d_flush();
// The variant bits sD asks for (128 with variants off).
int qzgl_atomic_variant();
// The current skin bucket (0 unskinned) and the current key (-1 none).
extern int sSkinBucket;
int qzgl_atomic_program_key();
// Whether the variants switch is on (read once).
int qzgl_atomic_variants_on();
// Forgets the program table and the current key (a lost context).
void qzgl_atomic_programs_context_lost();
// 1 once a skinned program failed to build (GPU skinning is then off for the run).
int qzgl_atomic_skin_program_failed();
// The GL program name of a key (0 when not built).
uint32_t qzgl_atomic_program_name(int key);

// ---- Lights and material ----

struct QzglAtomicLights {
  float ambient[3];
  int count;
  float dir[2][3];
  float colour[2][3];
};
extern QzglAtomicLights sLights;
extern int sViewerLight;
// Fills sLights from the game's three global lights.
void gather_lights();
// The per-draw light uniforms for a geometry of the flags with (or without) normals.
void atomic_light_uniforms(uint32_t geometry_flags, bool has_normals);
// Binds the material's texture and writes the material uniforms; the draw-log text.
void bind_material(const SgpMaterial* material);
const char* qzgl_atomic_material_text();
// The material-effects record of a material (guest memory), null when it has none.
const uint32_t* qzgl_matfx_record(const SgpMaterial* material);

// Where the draw finds the toolkits' extensions: the guest words holding the extension offsets
// of the skin (in atomics and geometries) and of material effects (in materials). A word that
// holds 0 means the plug-in is not attached.
struct QzglAtomicExtensions {
  GuestAddress skin_atomic_offset_word;
  GuestAddress skin_geometry_offset_word;
  GuestAddress matfx_material_offset_word;
};
QzglAtomicExtensions& qzgl_atomic_extensions();
// The word at an object's extension (0 when the plug-in is not attached).
GuestAddress qzgl_extension_word(const void* object, GuestAddress offset_word);

// ---- Near-plane cut ----

int draw_crosses_camera_plane(const QzglAtomicEntry& entry, const QzglGeometryView& view, const float clip[16],
                              float near_plane);
// Cuts the view at the plane into the clip buffers; fills `cut` (a copy of the entry with the
// cut buffers and ranges) and the index base. false when the cut was abandoned.
bool qzgl_near_cut(QzglAtomicEntry& entry, const QzglGeometryView& view, const float clip[16], float near_plane,
                   QzglAtomicEntry* cut, size_t* index_base);
// The CPU part of the cut (tests): output vertices and triangles of the view's triangles.
int32_t qzgl_near_cut_triangles(const QzglAtomicVertex* vertices, int32_t vertex_count,
                                const QzglCacheTriangle* triangles, int32_t triangle_count, const float w_row[4],
                                float near_plane, QzglAtomicVertex* out_vertices, int32_t* out_vertex_count,
                                QzglCacheTriangle* out_triangles);
void qzgl_near_context_lost();

// ---- The draw ----

// The viewer light (returns the flag set), the start of a queue of model draws (clears the
// panel anchors), and the GPU-skinning switch and count (skinning's).
int qzgl_atomic_set_viewer_light(int on);
void qzgl_atomic_model_scope_begin();
int qzgl_atomic_test_gpu_skin(int on);
int qzgl_atomic_test_gpu_skin_draws();

// Whether the skinning of this draw is to produce posed bounds (destination-alpha rectangle).
extern int sSkinBoundsWanted;
// The panel anchors set in the current model scope (bit n: panel n has a shift).
extern uint8_t sModelAnchorValid;

// The destination-alpha rectangle of a box under the clip matrix, viewport and target size.
int qzgl_date_rect(const float box_min[3], const float box_max[3], const float clip[16], const int32_t viewport[4],
                   uint32_t target_w, uint32_t target_h, int32_t out[4]);
// The passes alpha-fail pass culling leaves: bit 0 pass 1, bit 1 pass 2.
int qzgl_passcull(int func, float ref, uint8_t vmin, uint8_t vmax, float material_alpha, int tmin, int tmax);

// ---- Skinning and material-effect passes (built apart; trap bodies until then) ----

// GPU skinning of an atomic: 1 when it will be drawn GPU-skinned.
int skin_gpu_prepare(QzglAtomicEntry* entry, SgpGeometry* geometry, const void* morph_target, const void* skin,
                     const void* hierarchy);
// CPU skinning: 1 when the posed vertices are in place.
int skin_upload(QzglAtomicEntry* entry, SgpGeometry* geometry, const void* morph_target, const void* skin,
                const void* hierarchy);
// The widescreen panel adjustment of a bucket's clip matrix (only while the model scale is not
// 1): 0 ends the draw (an invalid panel mask).
int atomic_panel_adjust(QzglAtomicEntry* entry, const QzglGeometryView& view, const SgpMaterial* material,
                        const float clip[16]);
// The dual-texture and environment-map passes of a bucket.
void atomic_dual_pass(const SgpMaterial* material, const QzglBucketRange& range, size_t index_base);
void atomic_env_pass(const SgpMaterial* material, const QzglBucketRange& range, size_t index_base);


// ---- Skinning (shared by the GPU and the CPU road) ----

// The skin record of a geometry as the skin plug-in keeps it (72 bytes).
struct QzglSkinRecordView {
  uint32_t bone_count, used_bone_count;
  GuestAddress used_bones, skin_to_bone;
  uint32_t max_weights;
  GuestAddress bone_indices, weights;
  uint32_t weight_counts[4];
  int32_t bone_limit, mesh_count, run_count;
  GuestAddress remap, mesh_entries, runs, data;
};
static_assert(sizeof(QzglSkinRecordView) == 72 && offsetof(QzglSkinRecordView, skin_to_bone) == 12 &&
              offsetof(QzglSkinRecordView, bone_indices) == 20 && offsetof(QzglSkinRecordView, weights) == 24);

// What one skinned draw reads, as host pointers; ok is false when something is missing.
struct QzglSkinInputs {
  bool ok;
  int32_t bones, nodes, vertices, usable;
  const float* skin_to_bone;  // 16 floats a bone
  const float* node_matrices;  // 16 floats a node
  const uint32_t* bone_indices;
  const float* weights;
  const float* positions;
  const float* normals;  // null without normals
};
QzglSkinInputs qzgl_skin_inputs(SgpGeometry* geometry, const void* morph_target, const void* skin,
                                const void* hierarchy);

// Skin buckets: 1 to 4 for 32, 64, 128 and 256 bones.
constexpr int kSkinBucketBones[kQzglSkinBuckets] = {0, 32, 64, 128, 256};
int qzgl_skin_bucket(int32_t n);

// Per-bone bind-pose boxes for the conservative posed bounds.
struct QzglSkinBoxes {
  float box[256][6];  // minimum x, y, z; maximum x, y, z
  uint8_t used[256];
  float unweighted[6];
  int unweighted_valid;
  int sane;
};

// The GPU skin record of a cache entry: one block, the source copy after the header.
struct QzglSkinRecord {
  uint32_t vbo, vao;  // first, as the cache's eviction expects
  int32_t vertex_count;
  int32_t normals_present;
  int32_t has_copy;
  int32_t box_bones;  // usable bones the boxes were built for (0 none)
  QzglSkinBoxes boxes;
  // positions (12 a vertex), normals (12), weights (16), bone indices (4) follow.
};

// The static attribute cache of a cache entry: one block, the 20-byte records and the source
// copies after the header.
struct QzglSkinStatic {
  int32_t vertex_count;
  uint8_t lit, has_uv0, has_uv1, has_prelit;
  uint8_t alpha[2];  // whole-model {minimum, maximum}
  // records: UV set 0 (8), colour (4), UV set 1 (8), a vertex; then copies of UV set 0, UV set 1
  // (8 a vertex each) and prelit colours (4) follow.
};
struct QzglSkinStaticVertex {
  float uv[2];
  uint8_t col[4];
  float uv2[2];
};
static_assert(sizeof(QzglSkinStaticVertex) == 20);
// The entry's static attribute cache, rebuilt when its sources changed: null when it cannot be
// had; *rebuilt tells whether it was rebuilt.
const QzglSkinStatic* qzgl_skin_static(QzglAtomicEntry* entry, const QzglGeometryView& view, bool* rebuilt);
inline const QzglSkinStaticVertex* qzgl_skin_static_vertices(const QzglSkinStatic* s) {
  return reinterpret_cast<const QzglSkinStaticVertex*>(s + 1);
}

// A weight whose float exponent bits are all 0 counts as 0.
float qzgl_skin_weight(float w);
// The palette: bone b = skin-to-bone b x node b (four rows of four floats, w 0).
void qzgl_skin_bones_scalar(const float* skin_to_bone, const float* nodes, int32_t count, float* out);
void qzgl_skin_bones_simd(const float* skin_to_bone, const float* nodes, int32_t count, float* out);
// The palette under QZPC_SKIN_SIMD.
void qzgl_skin_bones(const float* skin_to_bone, const float* nodes, int32_t count, float* out);
// Poses position and normal of each 44-byte output vertex.
void qzgl_skin_verts_scalar(QzglAtomicVertex* out, const float* positions, const float* normals, const float* weights,
                            const uint32_t* bone_indices, const float* palette, int32_t usable, int32_t count,
                            int skin_normals);
void qzgl_skin_verts_simd(QzglAtomicVertex* out, const float* positions, const float* normals, const float* weights,
                          const uint32_t* bone_indices, const float* palette, int32_t usable, int32_t count,
                          int skin_normals);
void qzgl_skin_bind_boxes(QzglSkinBoxes* boxes, const float* positions, const float* weights,
                          const uint32_t* bone_indices, int32_t usable, int32_t count);
int qzgl_skin_posed_bounds(const QzglSkinBoxes* boxes, const float* palette, int32_t usable, float out_min[3],
                           float out_max[3]);
void skin_bounds_diag(const float* positions, const float* weights, const uint32_t* bone_indices,
                      const float* palette, int32_t usable, int32_t count, const float box_min[3],
                      const float box_max[3]);
// The diagnostic's counters, and its summary line (printed and reset once 500 draws are
// measured, when QZPC_GPU_SKIN_DIAG is on).
struct QzglSkinDiag {
  unsigned long long draws, violations;
  double extent[3], volume;
};
QzglSkinDiag& qzgl_skin_diag();
int qzgl_skin_diag_on();
void qzgl_skin_diag_report();
int qzgl_skin_simd_on();
int qzgl_skin_fast_on();

// GPU skinning's palette binding (tests) and the context loss of its slots.
int skin_palette_bind(int32_t usable, size_t bytes);
void qzgl_skin_context_lost();
// The palette the GPU road computed last (256 bones).
const float* qzgl_skin_gpu_palette();

// ---- Material-effect passes and the panel adjustment ----

// The GL factor of an engine blend code.
uint32_t qzgl_matfx_blend_factor(uint32_t code);
// The panel-mask analysis of the entry from the view's model x, y and UV set 0 (fills the
// entry's panel fields; false when invalid).
bool qzgl_panel_analyse(QzglAtomicEntry* entry, const QzglGeometryView& view);
// The panel adjustment of one bucket under a layout code and aspect factor: writes the clip
// uniform and the panel UV uniform; 0 for an invalid mask.
int qzgl_panel_apply(QzglAtomicEntry* entry, const QzglGeometryView& view, int32_t code, float aspect,
                     const float clip[16]);
// The panel anchors (tests).
const float* qzgl_panel_anchor(int panel);
void qzgl_atomic_effects_context_lost();
