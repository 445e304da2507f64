// Model nodes (kind 26) and helper nodes (kind 27): effect models created from images embedded in
// effect files under unique type-6 ids, their records' slots, and the helper trees that follow a
// rig model's helper frames.
#include "Graphics/Effect/eff_kind_model.h"

#include <cstring>
#include <initializer_list>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind_params.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

// Keeps two kinds of effect record, each built around a model that the record owns. A model record
// counts its ticks and is put on a queue; a helper record poses and updates its model itself, then
// moves one effect tree to each of the model's helper frames, or draws plain markers when it has
// no trees. The setters only store pose, scale and colour, which the helper update reads on its
// next run. Cloning makes a new model from the source's type and id and does not share the handle,
// so each record destroys its own.
uint16_t gEffModelIdCounter;

namespace {

constexpr uint32_t kModelCreateSync = 1;
constexpr uint16_t kModelOwnStates = 0x02;
// Kind 27 reads its parameters and image from one block when the node word is 0.
constexpr uint32_t kHelperImageOffset = 112;
// More helper trees than any rig carries: a larger count gets none.
constexpr int32_t kHelperTreeCap = 4096;

const EffModelMaker kDefaultMaker = {mdlCreateFromRmdMemory, mdlCreateAndResolvePath};
// Both ways of making a model go through this pointer. It is not owned, so a maker that is set
// here must stay alive while it is in use.
const EffModelMaker* sMaker = &kDefaultMaker;

float div(float a, float b) { return qzpc_ee_div(a, b); }

EffModelRecord* model_rec(GuestAddress a) { return qz_guest_ptr<EffModelRecord>(a); }
EffHelperRecord* helper_rec(GuestAddress a) { return qz_guest_ptr<EffHelperRecord>(a); }
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }

void identity_pose(float* position, float* rotation) {
  // Both vectors become (0, 0, 0, 1): a point at the origin and the identity quaternion.
  for (float* q : {position, rotation}) q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
}

// Identity matrix, animation entry 0 at speed 1.0 when it is there, flag 0x02 cleared.
void prepare(GuestAddress model) {
  void* m = qz_g2h(model);
  mdlInitIdentityMatrix(mdlGetMatrix(m));
  // Entry 0 is touched only if the model has it; a model without animation keeps just the matrix
  // and flag changes.
  if (mdlAnim003185b0(m, 0)) {
    mdlAnimSet(m, 0, 0, 0, 0);
    mdlAnimSetSpeed(m, 0, 1.0f);
  }
  mdl_at(model)->flags &= uint16_t(~kModelOwnStates);
}

// A prepared copy of `source` (its type and id); 0 without a source.
GuestAddress copy_model(GuestAddress source, uint32_t flags) {
  if (!source) return 0;
  const MdlModel* s = mdl_at(source);
  // This asks for a separate model of the same type and id, so the copy can be posed on its own
  // and has to be destroyed by whoever receives it.
  const GuestAddress a = sMaker->byTypeAndId(s->type, s->id, flags);
  if (a) prepare(a);
  return a;
}

// Kind 27 restarts entry 0 with the loop flag of its length.
void restart_helper_anim(GuestAddress model, int32_t length) {
  void* m = qz_g2h(model);
  // A record of length 0 runs without end, so its animation loops; with a set length it plays
  // once.
  if (mdlAnim003185b0(m, 0)) mdlAnimSet(m, 0, 0, 0, length == 0 ? 1 : 0);
}

// trunc((key / 255) x (colour / 255) x 255) per channel.
uint32_t keyed_colour(const EffModelParams& p, uint32_t colour, int32_t count, int32_t length) {
  // A key channel of 128 and a colour channel of 128 give 128 * 128 / 255 = 64.25, hence 64.
  return effModulateColor(mdlEffectSamplePackedColor(&p.colorKeys, &p.envelope, count, length), colour);
}
float keyed_scale(const EffModelParams& p, float scale, int32_t count, int32_t length) {
  // Track values are in tenths: a key of 5 with a scale of 2 gives 2 * 5 / 10 = 1.
  return scale * div(mdlEffectSampleScalarKeys(&p.scaleKeys, count, length), 10.0f);
}

GuestAddress new_record(uint32_t bytes) {
  const GuestAddress a = efftree::alloc(bytes);
  // Mend: a record that cannot be allocated gives no instance (the tree skips the node).
  if (a) std::memset(qz_g2h(a), 0, bytes);
  return a;
}

// ---- Kind 26 ----

bool model_running(const EffModelRecord* r) {
  // Length 0 never ends. The limit is inclusive: with length 30 the count steps from 0 up to 31
  // and then stays there, which marks the record as finished. The helper test further down is
  // exclusive and stops at 30.
  return r->params.length == 0 || r->count <= uint32_t(r->params.length);
}

void model_step(EffModelRecord* r) {
  if (!model_running(r)) return;
  r->step = 1.0f;
  r->count += 1;
}

void model_queue(GuestAddress a) {
  const EffModelRecord* r = model_rec(a);
  // Mend: a record whose model could not be made is not queued.
  if (!r->model) return;
  uint16_t slot;
  // The queue slot is a 16-bit value inside the parameter block. The length is not tested here, so
  // a record past its end is queued as well.
  std::memcpy(&slot, reinterpret_cast<const uint8_t*>(&r->params) + kEffModelQueueSlotAt, 2);
  FUN_003212e0(a, slot);
}

GuestAddress fresh_model_record() {
  const GuestAddress a = new_record(sizeof(EffModelRecord));
  if (!a) return 0;
  EffModelRecord* r = model_rec(a);
  // The memory is zeroed, so only the fields whose neutral value is not 0 need setting; model
  // stays 0, meaning none.
  identity_pose(r->position, r->rotation);
  r->scale = 1.0f;
  r->tint = 0xFFFFFFFFu;
  return a;
}

// ---- Kind 27 ----

bool helper_running(const EffHelperRecord* r) { return r->params.length == 0 || r->count < r->params.length; }

void destroy_trees(EffHelperRecord* r) {
  if (!r->trees) return;
  // helperCount must still be the count the array was made for, as it is the only record of the
  // array's size. Zero handles are passed over.
  for (int32_t i = 0; i < r->helperCount; ++i)
    if (const GuestAddress t = qz_guest_read32(r->trees + 4 * uint32_t(i))) FUN_0034fcf0(qz_g2h(t));
  efftree::release(r->treesBase);
  r->trees = r->treesBase = 0;
}

// An array of helperCount handles: entry 0 from `first` (0: share `share_from`), the rest shares of
// `share_from` or of entry 0.
bool make_trees(EffHelperRecord* r, GuestAddress image, GuestAddress share_from) {
  // Also bounds the allocation: at most 4096 handles of 4 bytes, or 16384 bytes.
  if (r->helperCount <= 0 || r->helperCount > kHelperTreeCap) return false;
  const GuestAddress array = efftree::alloc(4 * uint32_t(r->helperCount));
  if (!array) return false;
  // Cleared before any tree is made, so that entries which stay unfilled read as "no tree" when
  // the array is walked or destroyed.
  std::memset(qz_g2h(array), 0, 4 * uint32_t(r->helperCount));
  r->trees = r->treesBase = array;
  GuestAddress source = share_from;
  int32_t first = 0;
  // With three helpers and an image, entry 0 is made from the image and entries 1 and 2 are shares
  // of it. With share_from set, first stays 0 and all three are shares.
  if (!source) {
    source = guest_of(FUN_0034fcd0(qz_g2h(image)));
    qz_guest_write32(array, source);
    first = 1;
  }
  // Mend: a tree that cannot be made leaves its handle 0 and is passed over.
  for (int32_t i = first; source && i < r->helperCount; ++i)
    qz_guest_write32(array + 4 * uint32_t(i), guest_of(FUN_0034fd50(qz_g2h(source))));
  return true;
}

template <class F>
void each_tree(const EffHelperRecord* r, F f) {
  if (!r->trees) return;
  // The index handed to f is also the helper's number, because the array holds one handle per
  // helper.
  for (int32_t i = 0; i < r->helperCount; ++i)
    if (const GuestAddress t = qz_guest_read32(r->trees + 4 * uint32_t(i))) f(i, qz_g2h(t));
}

}  // namespace

// Passing null brings back the default maker.
void effModelUseMaker(const EffModelMaker* maker) { sMaker = maker ? maker : &kDefaultMaker; }

// ---- Effect models ----

GuestAddress mdlEffectCreateUniqueModel(GuestAddress image, uint32_t size) {
  while (mdlSearch(kEffModelType, int16_t(gEffModelIdCounter), 0)) gEffModelIdCounter += 1;
  // The loop above has just found this id unused. The counter is cast to int16_t in both places so
  // that the search and the creation agree: a counter of 40000 means id -25536 in both.
  const GuestAddress a = sMaker->fromImage(kEffModelType, int16_t(gEffModelIdCounter), image, size, kModelCreateSync);
  // Mend: a model that cannot be created is not prepared (the console wrote through model 0).
  if (a) prepare(a);
  // The counter moves on even when creation failed, so the next call begins its search at a new
  // id. It is 16 bits wide and goes from 65535 back to 0.
  gEffModelIdCounter += 1;
  return a;
}

void FUN_0034bef0(GuestAddress model) { mdlDestroy(host(model)); }
QZ_NATIVE(0x34BEF0, FUN_0034bef0, "vi");

GuestAddress FUN_0034bf10(GuestAddress model) { return copy_model(model, kModelCreateSync); }
QZ_NATIVE(0x34BF10, FUN_0034bf10, "ii");

// ---- Kind 26 ----

GuestAddress EffModelCreate(void* node_data) {
  // Without node data the caller still gets a record, with default pose and tint but no model.
  const GuestAddress a = fresh_model_record();
  if (!a || !node_data) return a;
  EffModelRecord* r = model_rec(a);
  effCopyNodeParams(&r->params, mdlEffectResolveRelPtrA(node_data), sizeof(EffModelParams));
  const GuestAddress image = mdlEffectResolveRelPtrB(node_data);
  uint32_t size;
  // The byte size of the image is read from offset 36 of the node data.
  std::memcpy(&size, static_cast<const uint8_t*>(node_data) + 36, 4);
  if (image) r->model = mdlEffectCreateUniqueModel(image, size);
  return a;
}
// The create word of kind 26 lies at 0x69BE20 + 26 * 52 = 0x69C368, and the other slots follow at
// 4 bytes each.
QZ_PATCH(0x69C368, EffModelCreate, "ip");

int32_t FUN_0034c5d0(GuestAddress a) {
  // The step comes first, so the record is queued with the count already moved on.
  model_step(model_rec(a));
  model_queue(a);
  return 0;
}
QZ_PATCH(0x69C36C, FUN_0034c5d0, "ii");

int32_t EffModelRollCycle(GuestAddress a) {
  model_step(model_rec(a));
  return 0;
}
QZ_PATCH(0x69C370, EffModelRollCycle, "ii");

int32_t FUN_0034c5a0(GuestAddress a) {
  model_queue(a);
  return 0;
}
QZ_PATCH(0x69C374, FUN_0034c5a0, "ii");

int32_t EffModelFree(GuestAddress a) {
  // The model handle lives in the record, so the model must be destroyed before the record is
  // released.
  if (const GuestAddress m = model_rec(a)->model) FUN_0034bef0(m);
  efftree::release(a);
  return 0;
}
QZ_PATCH(0x69C378, EffModelFree, "ii");

GuestAddress EffModelClone(GuestAddress source) {
  const GuestAddress a = fresh_model_record();
  if (!a) return 0;
  // Only the parameters and the model carry over. Count, pose, scale and tint start at their
  // defaults.
  model_rec(a)->params = model_rec(source)->params;
  EffModelRebindModel(a, source);
  return a;
}
QZ_PATCH(0x69C37C, EffModelClone, "ii");

int32_t EffModelRebindModel(GuestAddress destination, GuestAddress source) {
  EffModelRecord* d = model_rec(destination);
  // The record owns its old model, which would be lost if the handle were simply overwritten.
  if (d->model) FUN_0034bef0(d->model);
  d->model = copy_model(model_rec(source)->model, 0);
  return 0;
}
QZ_PATCH(0x69C380, EffModelRebindModel, "iii");

int32_t EffModelResetLayerTime(GuestAddress a) {
  // The count stays: a model past its length stays hidden after a reset.
  if (const GuestAddress m = model_rec(a)->model) mdlAnim00318770(qz_g2h(m), 0, 0.0f);
  return 0;
}
QZ_PATCH(0x69C384, EffModelResetLayerTime, "ii");

int32_t EffModelCopyQuad(GuestAddress a, const float* position) {
  // A null pointer leaves the stored position as it was.
  if (position) std::memcpy(model_rec(a)->position, position, 16);
  return 0;
}
QZ_PATCH(0x69C388, EffModelCopyQuad, "iip");

int32_t EffModelCopyQuadSecond(GuestAddress a, const float* rotation) {
  if (rotation) std::memcpy(model_rec(a)->rotation, rotation, 16);
  return 0;
}
QZ_PATCH(0x69C38C, EffModelCopyQuadSecond, "iip");

int32_t EffModelSetScale(GuestAddress a, float scale) {
  model_rec(a)->scale = scale;
  return 0;
}
QZ_PATCH(0x69C390, EffModelSetScale, "iix");

int32_t EffModelSetTint(GuestAddress a, uint32_t tint) {
  model_rec(a)->tint = tint;
  return 0;
}
QZ_PATCH(0x69C398, EffModelSetTint, "iii");

// ---- Kind 27 ----

GuestAddress EffHelperCreate(void* node_data) {
  const GuestAddress a = new_record(sizeof(EffHelperRecord));
  if (!a) return 0;
  EffHelperRecord* r = helper_rec(a);
  identity_pose(r->position, r->rotation);
  r->scale = 1.0f;
  r->colour = 0xFFFFFFFFu;
  if (!node_data) return a;
  const auto* n = static_cast<const EffNodeKind*>(node_data);
  const GuestAddress data = mdlEffectResolveRelPtrA(node_data);
  GuestAddress image = data;
  int64_t size = n->word20;
  // Variant 0 means parameters followed by the image at byte 112. For other variants the whole
  // block is the image and the parameters stay zero, which makes the length 0 and the record
  // endless.
  if (n->variant == 0) {
    effCopyNodeParams(&r->params, data, sizeof(EffModelParams));
    image = data ? data + kHelperImageOffset : 0;
    // Mend: a block shorter than its parameter head holds no model (the console's size wrapped).
    size -= kHelperImageOffset;
  }
  // The size is a signed 64-bit value so that a short block shows up as negative: 100 bytes minus
  // 112 is -12, and the record is returned without a model.
  if (!image || size < 0) return a;
  r->model = mdlEffectCreateUniqueModel(image, uint32_t(size));
  if (!r->model) return a;
  // This overrides the animation start that creating the model made, since the loop choice depends
  // on the record's length.
  restart_helper_anim(r->model, r->params.length);
  r->helperCount = mdlGetHelperCount(r->model);
  const GuestAddress resource = mdlEffectResolveRelPtrB(node_data);
  // Without a resource no trees are made, and drawing falls back to markers at the helper frames.
  if (r->helperCount != 0 && resource) make_trees(r, resource, 0);
  return a;
}
QZ_PATCH(0x69C39C, EffHelperCreate, "ip");

int32_t mdlEffectUpdateModelChildTransforms(GuestAddress a) {
  EffHelperRecord* r = helper_rec(a);
  // Mend: without a model (its creation failed) there is nothing to pose; only the count moves.
  if (r->model && helper_running(r)) {
    void* m = qz_g2h(r->model);
    const efftree::Scratch work(96);
    if (float* f = work.floats()) {
      auto* matrix = reinterpret_cast<SgMatrix*>(f);
      // The scratch block holds a 64-byte matrix followed by one 16-byte vector, 80 of its 96
      // bytes. The matrix is reused below for each helper frame.
      float* vec = f + 16;
      mdlEffectBuildBasisRows(matrix, r->rotation);
      mdlTransform(m, matrix, 0);
      vec[0] = vec[1] = vec[2] = r->scale;
      vec[3] = 0.0f;
      mdlScale(m, vec, 2);
      mdlTranslate(m, r->position, 2);
      float speed;
      // The animation speed is stored as a raw word, so its bits are copied into a float instead
      // of being converted as an integer.
      std::memcpy(&speed, &r->params.word100, 4);
      mdlAnimSetSpeed(m, 0, speed);
      // The model has to be updated before its helper matrices are read, so that the trees follow
      // this tick's pose.
      mdlUpdate(m);
      if (r->trees) {
        // Colour and scale are sampled once per tick and applied to every tree that has a helper
        // matrix. The count has not moved yet, so the first tick samples frame 0.
        const uint32_t colour = keyed_colour(r->params, r->colour, r->count, r->params.length);
        const float s = keyed_scale(r->params, r->scale, r->count, r->params.length);
        uint8_t rgba[4];
        std::memcpy(rgba, &colour, 4);
        each_tree(r, [&](int32_t i, void* tree) {
          // A helper without a matrix leaves its tree as it was; FUN_0034fd30 is not called for it
          // this tick.
          if (!mdlGetHelperMatrix(r->model, uint16_t(i), matrix)) return;
          mdlEffectSetMatrixPose(tree, matrix);
          FUN_0034ff70(tree, s);
          mdlEffectSetPackedColor(tree, rgba);
          FUN_0034fd30(tree);
        });
      }
    }
  }
  // The count moves on even without a model and past the end, unlike that of a kind 26 record,
  // which stops.
  r->count += 1;
  return 0;
}
QZ_PATCH(0x69C3A4, mdlEffectUpdateModelChildTransforms, "ii");

int32_t mdlEffectDrawModelChildren(GuestAddress a) {
  const EffHelperRecord* r = helper_rec(a);
  if (r->trees) {
    // Trees are drawn only while the record is running; the markers below do not depend on its
    // length.
    if (r->helperCount == 0 || !helper_running(r)) return 0;
    const int32_t layer = int32_t(kwlnGetDrawLayer());
    each_tree(r, [&](int32_t, void* tree) { func_0034fd70(tree, layer); });
    return 0;
  }
  if (!r->model) return 0;
  const efftree::Scratch work(64);
  float* f = work.floats();
  if (!f) return 0;
  auto* matrix = reinterpret_cast<SgMatrix*>(f);
  // With no trees, each helper frame is shown as a yellow quad at its position and a set of axis
  // lines.
  static constexpr uint8_t kYellow[4] = {255, 255, 0, 255};
  for (int32_t i = 0; i < r->helperCount; ++i) {
    if (!mdlGetHelperMatrix(r->model, uint16_t(i), matrix)) continue;
    const float at[4] = {matrix->pos.x, matrix->pos.y, matrix->pos.z, 1.0f};
    primQuad3D(at, kYellow, 4.0f, 1);
    primAxisLine3D(matrix, 30.0f, 1);
  }
  return 0;
}
QZ_PATCH(0x69C3A8, mdlEffectDrawModelChildren, "ii");

int32_t mdlEffectAdvanceAndDrawChildren(GuestAddress a) {
  // The update moves the count before drawing tests it. With length 30, the tick that poses count
  // 29 leaves 30 behind, so its trees are not drawn.
  mdlEffectUpdateModelChildTransforms(a);
  mdlEffectDrawModelChildren(a);
  return 0;
}
QZ_PATCH(0x69C3A0, mdlEffectAdvanceAndDrawChildren, "ii");

int32_t EffHelperFree(GuestAddress a) {
  EffHelperRecord* r = helper_rec(a);
  if (r->model) FUN_0034bef0(r->model);
  // The handles are walked using helperCount, so this has to run before the record itself is
  // released.
  destroy_trees(r);
  efftree::release(a);
  return 0;
}
QZ_PATCH(0x69C3AC, EffHelperFree, "ii");

GuestAddress EffHelperClone(GuestAddress source) {
  const GuestAddress a = new_record(sizeof(EffHelperRecord));
  if (!a) return 0;
  // The parameters go in first because the rebind reads their length to choose the animation's
  // loop flag.
  helper_rec(a)->params = helper_rec(source)->params;
  EffHelperRebindModel(a, source);
  return a;
}
QZ_PATCH(0x69C3B0, EffHelperClone, "ii");

int32_t EffHelperRebindModel(GuestAddress destination, GuestAddress source) {
  EffHelperRecord* d = helper_rec(destination);
  const EffHelperRecord* s = helper_rec(source);
  if (d->model) FUN_0034bef0(d->model);
  d->model = copy_model(s->model, 0);
  if (d->model) restart_helper_anim(d->model, d->params.length);
  // Mend: the trees are let go before the count they were made for changes.
  destroy_trees(d);
  // The new trees are sized by this count, so it must be set before make_trees runs; it is 0 when
  // no model could be copied.
  d->helperCount = d->model ? mdlGetHelperCount(d->model) : 0;
  if (!s->trees) return 0;
  // The source's first tree serves as the origin of all the shares. If it is 0 the destination
  // gets no trees.
  const GuestAddress first = qz_guest_read32(s->trees);
  if (first) make_trees(d, 0, first);
  return 0;
}
QZ_PATCH(0x69C3B4, EffHelperRebindModel, "iii");

int32_t EffModelDrawableReset(GuestAddress a) {
  EffHelperRecord* r = helper_rec(a);
  each_tree(r, [](int32_t, void* tree) { FUN_0034fd10(tree); });
  if (r->model) mdlAnim00318770(qz_g2h(r->model), 0, 0.0f);
  // Unlike a kind 26 reset, this rewinds the count, so a finished helper record runs and draws
  // again.
  r->count = 0;
  return 0;
}
QZ_PATCH(0x69C3B8, EffModelDrawableReset, "ii");

int32_t FUN_0034d090(GuestAddress a, const float* position) {
  if (position) std::memcpy(helper_rec(a)->position, position, 16);
  return 0;
}
QZ_PATCH(0x69C3BC, FUN_0034d090, "iip");

int32_t FUN_0034d0a0(GuestAddress a, const float* rotation) {
  if (rotation) std::memcpy(helper_rec(a)->rotation, rotation, 16);
  return 0;
}
QZ_PATCH(0x69C3C0, FUN_0034d0a0, "iip");

int32_t FUN_0034d0c0(GuestAddress a, float scale) {
  // The next update applies this scale to the model and, combined with the scale track, to the
  // trees.
  helper_rec(a)->scale = scale;
  return 0;
}
QZ_PATCH(0x69C3C4, FUN_0034d0c0, "iix");

int32_t FUN_0034d0b0(GuestAddress a, uint32_t colour) {
  // The colour affects only the trees, where it multiplies the keyed colour; the update does not
  // pass it to the model.
  helper_rec(a)->colour = colour;
  return 0;
}
QZ_PATCH(0x69C3CC, FUN_0034d0b0, "iii");
