// The ritual effect's resources: the resource nodes with their create and release by kind, the
// load list that brings them in one entry per frame, and the four draw tasks.
#include <cstring>

#include "Event/Fcl/fcl_combine_effect.h"
#include "Event/Fcl/ps_model.h"
#include "sg/sg_im3d.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "Main/Social/card_game.h"
#include "Main/Social/card_scene.h"
#include "Main/Social/gc_model.h"
#include "Main/Social/gc_res.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_platform_pipes.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/gport.h"
#include "sg/sg_texture.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "fclCombineEffect.c";
// Block sizes that FUN_00418130 allocates for the three card kinds. kCardSetSize has to hold the
// count and every card slot, which is why card_count stops at 6.
constexpr uint32_t kCardRecordSize = 4008, kCardTextureWorkSize = 10032, kCardSetSize = 32;
// The kind is the low byte of a resource id and the index is the high byte, so 0x0701 is the tree
// with index 7.
constexpr uint8_t kKindTree = 1, kKindQuad = 2, kKindModel = 3, kKindCardSet = 4, kKindCardTextures = 5,
                  kKindCard = 6;

// A virtual id has no file and gets no handle. As a load entry it can hold the list back until the
// viewer is ready.
constexpr uint8_t kKindVirtual = 0x40;
// Each draw pass tests one of these bits. A resource carrying the bit is still skipped until
// kFclCmbEffShown is set as well.
constexpr uint16_t kDrawBit = 0x2, kDraw3DBit = 0x4, kDraw2DLowBit = 0x8, kDrawSPBit = 0x10;
constexpr uint32_t kCameraRelative = 0x1;
// Byte offsets inside one immediate-mode vertex. The position fills the first 12 bytes, so the
// colour follows it directly.
constexpr uint32_t kVertexColour = 12, kVertexUv = 28;
// Frame limits of the effect trees by index (the id's high byte).
constexpr int32_t kTreeFrameLimits[13] = {40, 0, 68, 0, 100, 70, 190, 0, 60, 60, 60, 60, 60};

// Starts the image read and returns a request handle, not a texture. The texture comes later
// through own_take.
GuestAddress own_decode(const char* path) {
  return hsfdAsyncRequest(kHsfdAsyncReadTexture, path, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                          "fclCombineEffect.c", 0);
}
GuestAddress own_take(GuestAddress request, int32_t* done) { return hsfdAsyncTakeResult(request, done, nullptr); }
GuestAddress own_model(GuestAddress image, uint32_t size) { return mdlCreateFromRmdMemory(11, 0x101, image, size, 0); }
void own_card_set_up(PscModel* card, int32_t id, const uint8_t* colour, void* frame) {
  static const float kScale[3] = {13.0f, 13.0f, 13.0f};
  sflDataSetupLayoutPanel(card);
  func_0020c590(card, id);
  pscPanelSetColor(card, colour);
  pscModelSetSpriteScale(card, kScale);
  pscModelSetCameraFrame(card, frame);
}
void own_card_draw(PscModel* card) {
  func_0020ac90(card);
  pscModelDraw(card);
}
// The initialisers are matched to the members of FclCmbEffCalls by position, so a change of order
// there must be repeated here.
const FclCmbEffCalls kOwn = {H_Cdvd_CacheFindFile, FUN_0034fcd0, own_decode, own_take, own_model, mdlStreamRead,
                             gcResInit, gcResUpdate, gcResHasPendingRequests, gcResRequestSemblanCardTexture,
                             gc_res_make_common_rasters, own_card_set_up, FUN_0034fdb0, mdlEffectGetFrameCount, mdlDraw,
                             own_card_draw, FUN_0041bf80, FUN_0034fcf0, mdlDestroy, qzsg_SgTextureDestroy,
                             func_0021a1b0};
const FclCmbEffCalls* sCalls = &kOwn;
const FclCmbEffCalls& c() { return *sCalls; }

GuestAddress payload_of(GuestAddress node) { return node ? qz_guest_read32(node + kNmNodeData) : 0; }
uint8_t kind_of(uint32_t id) { return static_cast<uint8_t>(id & 0xFF); }
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }
// Returns 0 when the allocation fails. The zero fill matters to the card set, where an unfilled
// slot must read as no card.
GuestAddress alloc_zeroed(uint32_t size) {
  void* block = sg_malloc(size, 0);
  if (!block) return 0;
  std::memset(block, 0, size);
  return qz_h2g(block);
}

}  // namespace

// The pointer is kept and the table is not copied, so the caller's table must outlive its use.
// Null goes back to the built-in calls.
void fclCmbEffUseCalls(const FclCmbEffCalls* calls) { sCalls = calls ? calls : &kOwn; }
const FclCmbEffCalls& fcl_cmb_eff_calls() { return *sCalls; }

// Appends a resource node and stores the id a second time in its payload. Create and release take
// the kind from the node's id, while the draw passes take it from the payload's. Without a player
// or a list it returns null, which add passes on.
void* FUN_004180e0(FclCmbEffPlayer* p, int32_t id) {
  if (!p || !p->resourceList) return nullptr;
  const GuestAddress node = nmListAppendNewNode(p->resourceList, id, sizeof(FclCmbEffResource));
  if (const GuestAddress at = payload_of(node)) qz_guest_ptr<FclCmbEffResource>(at)->id = static_cast<int16_t>(id);
  return host(node);
}
QZ_NATIVE(0x4180E0, FUN_004180e0, "ppi");

// Gives memory to the three card kinds. Trees, quads and models start with no handle and get
// theirs from complete_entry. The result is 0 even when an allocation fails, so a failure shows as
// a zero handle. The load code reads the handle straight after adding a node, so this must have
// run by then.
int32_t FUN_00418130(void*, void* n) {
  const GuestAddress node = n ? qz_h2g(n) : 0;
  const GuestAddress at = payload_of(node);
  if (!at) return 0;
  auto* r = qz_guest_ptr<FclCmbEffResource>(at);
  switch (kind_of(qz_guest_read32(node + kNmNodeId))) {
    case kKindCard: r->handle = alloc_zeroed(kCardRecordSize); break;
    case kKindCardTextures: r->handle = alloc_zeroed(kCardTextureWorkSize); break;
    case kKindCardSet: r->handle = alloc_zeroed(kCardSetSize); break;
    default: break;
  }
  return 0;
}
QZ_NATIVE(0x418130, FUN_00418130, "ipp");

int32_t FUN_00418230(void*, void* n) {
  const GuestAddress node = n ? qz_h2g(n) : 0;
  const GuestAddress at = payload_of(node);
  if (!at) return 0;
  auto* r = qz_guest_ptr<FclCmbEffResource>(at);
  if (!r->handle) return 0;
  switch (kind_of(qz_guest_read32(node + kNmNodeId))) {
    case kKindTree: c().treeDestroy(host(r->handle)); break;
    case kKindQuad:
      // FUN_0041be50 frees the quad record and hands back its texture, which the record does not
      // own, so the texture is destroyed here as a second step.
      if (void* texture = FUN_0041be50(host(r->handle))) c().textureDestroy(texture);
      break;
    case kKindModel: c().modelDestroy(host(r->handle)); break;
    case kKindCardSet: sg_free(host(r->handle)); break;
    case kKindCardTextures:
      // The card system was given this work block by cardsInit, so it must let go of it before the
      // block is freed.
      c().cardsRelease();
      sg_free(host(r->handle));
      break;
    case kKindCard:
      func_0020ac80(qz_guest_ptr<PscModel>(r->handle));
      sg_free(host(r->handle));
      break;
    default: break;
  }
  // Clearing the handle makes a second release of the same node stop at the check above instead of
  // freeing twice.
  r->handle = 0;
  return 0;
}
QZ_NATIVE(0x418230, FUN_00418230, "ipp");

// ---- The load list ----

void* FUN_004176f0(FclCmbEffWork* w, int32_t id, const char* path) {
  // Entries can be added only after FUN_004177e0 has made the load state and before FUN_004178c0
  // has cleared it.
  if (!w || !w->loadState) {
    Q_Assert(kSource, 717);
    return nullptr;
  }
  const auto* state = qz_guest_ptr<FclCmbEffLoadState>(w->loadState);
  const GuestAddress list = state->list;
  const uint32_t length = path ? static_cast<uint32_t>(std::strlen(path)) : 0;
  const uint32_t count = qz_guest_ptr<uint16_t>(list + kNmListCount)[0];
  // The node's own id is a running number, separate from the resource id kept in the entry. The
  // payload holds the entry, the path text and its terminator: a 24-character path asks for 33
  // bytes.
  const GuestAddress node = nmListAppendNewNode(list, static_cast<int32_t>(count + 1), length + 9);
  const GuestAddress at = payload_of(node);
  if (!at) return host(node);
  auto* e = qz_guest_ptr<FclCmbEffLoadEntry>(at);
  e->id = id;
  e->path = 0;
  char* text = reinterpret_cast<char*>(e) + sizeof(FclCmbEffLoadEntry);
  if (path) {
    std::memcpy(text, path, length);
    // The path points into the same payload, so it is valid just as long as the node is.
    e->path = at + sizeof(FclCmbEffLoadEntry);
  }
  text[length] = 0;
  return host(node);
}
QZ_NATIVE(0x4176F0, FUN_004176f0, "ppip");

int32_t FUN_004177e0(FclCmbEffWork* w) {
  // The table order is the load order. 0x0005 must stay ahead of 0x0106, because it sets up the
  // card system that the card requests then use.
  static constexpr struct {
    int32_t id;
    const char* path;
  } kEntries[] = {
      {0x0003, "facility/effect/card_b.RMD"},   {0x0002, "facility/effect/mahoujin.tmx"},
      {0x0340, nullptr},                        {0x0005, nullptr},
      {0x0106, nullptr},                        {0x0001, "facility/effect/GAT01_01.EPL"},
      {0x0101, "facility/effect/GAT02_01.EPL"}, {0x0201, "facility/effect/GAT03_01.EPL"},
      {0x0701, "facility/effect/GAT_SBN.EPL"},  {0x0501, "facility/effect/GAT07_01.EPL"},
      {0x0601, "facility/effect/GAT09_01.EPL"}, {0x0801, "facility/effect/GL02.EPL"},
      {0x0901, "facility/effect/GL03.EPL"},     {0x0A01, "facility/effect/GL04.EPL"},
      {0x0B01, "facility/effect/GL05.EPL"},     {0x0C01, "facility/effect/GL06.EPL"},
  };
  const GuestAddress list = nmListAllocContext(sizeof(FclCmbEffLoadState), 0, 0, 0);
  if (list) {
    // The load state is the list's own user data and also holds the list's address, so destroying
    // the list ends both.
    w->loadState = nmListGetUserData(list);
    auto* state = qz_guest_ptr<FclCmbEffLoadState>(w->loadState);
    // The zeros are the starting point of the loader: step 0 means the head entry is not started,
    // and a zero request or model means none is under way.
    std::memset(state, 0, sizeof *state);
    state->list = list;
    for (const auto& e : kEntries) FUN_004176f0(w, e.id, e.path);
  }
  if (w->player) FUN_004180e0(qz_guest_ptr<FclCmbEffPlayer>(w->player), kFclCmbEffVirtual);
  return 0;
}
QZ_NATIVE(0x4177E0, FUN_004177e0, "ip");

// Builds the quad record and its vertices in one block, so one sg_free releases both. Colours and
// UVs are optional and stay zero when not given. The texture is stored by address and is not freed
// with the record.
void* FUN_0041bc90(const float* positions, const float* uvs, const uint8_t* colours, int32_t n, void* texture) {
  if (!texture || !positions || n < 1) {
    Q_Assert(kSource, 2279);
    return nullptr;
  }
  const uint32_t size = sizeof(FclCmbEffQuad) + kSgIm3DVertexStride * static_cast<uint32_t>(n);
  const GuestAddress at = alloc_zeroed(size);
  if (!at) return nullptr;
  auto* q = qz_guest_ptr<FclCmbEffQuad>(at);
  q->vertices = at + sizeof(FclCmbEffQuad);
  q->count = n;
  q->texture = qz_h2g(texture);
  auto* v = qz_guest_ptr<uint8_t>(q->vertices);
  for (int32_t i = 0; i < n; ++i, v += kSgIm3DVertexStride) {
    // Per vertex the inputs advance by three position floats, four colour bytes and two UV floats,
    // so four vertices need 12 floats, 16 bytes and 8 floats.
    std::memcpy(v, positions + 3 * i, 12);
    if (colours) std::memcpy(v + kVertexColour, colours + 4 * i, 4);
    if (uvs) std::memcpy(v + kVertexUv, uvs + 2 * i, 8);
  }
  SgMatrix* m = qzsg_SgMatrixCreate();
  // A quad without a matrix is still returned. The move functions then do nothing and FUN_0041bf80
  // stops before drawing.
  q->matrix = m ? qz_h2g(m) : 0;
  return q;
}
QZ_NATIVE(0x41BC90, FUN_0041bc90, "ppppip");

void* FUN_0041be50(void* quad) {
  if (!quad) return nullptr;
  auto* q = static_cast<FclCmbEffQuad*>(quad);
  if (q->matrix) qzsg_SgMatrixDestroy(qz_guest_ptr<SgMatrix>(q->matrix));
  // The texture address has to be read before the record is freed, since it is the return value.
  const GuestAddress texture = q->texture;
  sg_free(q);
  return host(texture);
}
QZ_NATIVE(0x41BE50, FUN_0041be50, "pp");

int32_t FUN_0041beb0(void* quad, const SgV3d* v, int32_t combine) {
  const auto* q = static_cast<const FclCmbEffQuad*>(quad);
  if (q && q->matrix) qzsg_SgMatrixTranslate(qz_guest_ptr<SgMatrix>(q->matrix), v, combine);
  return 0;
}
QZ_NATIVE(0x41BEB0, FUN_0041beb0, "ippi");

int32_t FUN_0041bee0(void* quad, const SgMatrix* m, int32_t combine) {
  const auto* q = static_cast<const FclCmbEffQuad*>(quad);
  if (q && q->matrix) qzsg_SgMatrixTransform(qz_guest_ptr<SgMatrix>(q->matrix), m, combine);
  return 0;
}
QZ_NATIVE(0x41BEE0, FUN_0041bee0, "ippi");

namespace {

FclCmbEffLoadState* load_state(const FclCmbEffWork& w) {
  return w.loadState ? qz_guest_ptr<FclCmbEffLoadState>(w.loadState) : nullptr;
}
FclCmbEffPlayer* player(const FclCmbEffWork& w) { return w.player ? qz_guest_ptr<FclCmbEffPlayer>(w.player) : nullptr; }
// Adds a resource and merges in its flags. A zero handle leaves the existing one alone, so a block
// that FUN_00418130 allocated is not lost.
FclCmbEffResource* add(const FclCmbEffWork& w, int32_t id, uint16_t flags, GuestAddress handle) {
  void* node = FUN_004180e0(player(w), id);
  const GuestAddress at = node ? payload_of(qz_h2g(node)) : 0;
  if (!at) return nullptr;
  auto* r = qz_guest_ptr<FclCmbEffResource>(at);
  r->flags = static_cast<uint16_t>(r->flags | flags);
  if (handle) r->handle = handle;
  return r;
}
int32_t card_count(const FclCmbEffWork& w) {
  // The mode comes with the fusion: more cards than the set holds would write past it.
  const int32_t n = w.summary.mode + 2;
  // Mode 0 gives 2 cards and mode 4 gives 6. Mode 9 would give 11 and is cut to 6, and a negative
  // mode gives 2.
  return n < 2 ? 2 : n > 6 ? 6 : n;
}
const char* path_of(const FclCmbEffLoadEntry& e) { return e.path ? qz_guest_ptr<const char>(e.path) : nullptr; }
GuestAddress cached(const char* path, int32_t* size) {
  if (!path) return 0;
  uint32_t n = 0;
  void* data = c().find(path, &n);
  // A file that is not found reports size 0, along with the zero address returned below.
  if (size) *size = static_cast<int32_t>(n);
  return data ? qz_h2g(data) : 0;
}

// Runs once per entry, at step 0, and leaves its results in the load state for complete_entry to
// poll. Quads have no case here because complete_entry starts their decode itself.
void start_entry(FclCmbEffWork& w, FclCmbEffLoadState& s, const FclCmbEffLoadEntry& e) {
  const uint16_t id = static_cast<uint16_t>(e.id);
  switch (kind_of(id)) {
    case kKindTree: s.data = cached(path_of(e), nullptr); break;
    case kKindModel:
      if (!e.path) Q_Assert(kSource, 804);
      s.data = cached(path_of(e), &s.size);
      break;
    case kKindCardTextures: {
      // The node is added first because its handle is the work block that cardsInit needs.
      FclCmbEffResource* r = add(w, kKindCardTextures, 0, 0);
      c().cardsInit(r ? host(r->handle) : nullptr);
      // Mend: the cache entry's size goes with the archive, so the rasters are bounded by it.
      s.data = cached("card/gc_basic.bin", &s.size);
      break;
    }
    case kKindCard:
      // Uses the same card_count as complete_entry, so the textures requested match the cards that
      // are set up later.
      for (int32_t k = 0; k < card_count(w); ++k) c().cardRequest(w.summary.ingredientIds[k]);
      break;
    case kKindVirtual:
      // Of the virtual ids only index 3, such as 0x0340, passes the result to the viewer task.
      if ((id >> 8) == 3 && w.viewerTask) psModelSetSemblan(qz_guest_ptr<KwlnTask>(w.viewerTask), w.summary.resultId);
      break;
    default: break;
  }
}

// True once the entry has given its resource.
bool complete_entry(FclCmbEffWork& w, FclCmbEffLoadState& s, const FclCmbEffLoadEntry& e) {
  const uint16_t id = static_cast<uint16_t>(e.id);
  const uint32_t index = id >> 8;
  switch (kind_of(id)) {
    case kKindTree: {
      // A file missing from the cache gives no tree; the entry completes without a resource.
      void* tree = s.data ? c().treeCreate(qz_g2h(s.data)) : nullptr;
      if (!tree) return true;
      FclCmbEffResource* r = add(w, id, kDrawBit, qz_h2g(tree));
      // Index 6 (0x0601) gets 190 frames. Index 7 (0x0701) gets 0, which draw_tree takes as no
      // limit, and so does an index past the table.
      if (r) r->frameLimit = index < 13 ? kTreeFrameLimits[index] : 0;
      return true;
    }
    case kKindQuad: {
      // Four corners of a square 424 units wide, centred on the origin with z at 0, in the same
      // order as the UVs below.
      static const float kPositions[12] = {-212, 212, 0, 212, 212, 0, -212, -212, 0, 212, -212, 0};
      static const float kUvs[8] = {0, 0, 0, 1, 1, 0, 1, 1};
      static const uint8_t kWhite[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255};
      // The request is kept in the load state, so later calls poll the same decode instead of
      // starting another.
      if (!s.asyncRequest) s.asyncRequest = c().decode(path_of(e));
      int32_t done = 0;
      const GuestAddress texture = s.asyncRequest ? c().takeDecode(s.asyncRequest, &done) : 0;
      // Until the decode reports done the entry stays at the head of the list. No resource has
      // been added yet, so the repeated calls leave no duplicates.
      if (!done) return false;
      s.asyncRequest = 0;
      FclCmbEffResource* r = add(w, kKindQuad, kDrawSPBit, 0);
      // A failed image load leaves the node without a quad rather than asserting on a null texture.
      void* quad = texture ? FUN_0041bc90(kPositions, kUvs, kWhite, 4, qz_g2h(texture)) : nullptr;
      if (r && quad) {
        static_cast<FclCmbEffQuad*>(quad)->flags |= kCameraRelative;
        r->handle = qz_h2g(quad);
      }
      return true;
    }
    case kKindModel:
      // The model is created once and kept in the load state while modelReady is polled. Creating
      // it on each call would start over every time.
      if (!s.model) s.model = s.data ? c().modelCreate(s.data, static_cast<uint32_t>(s.size)) : 0;
      if (!s.model || !c().modelReady(s.model)) return false;
      add(w, kKindModel, kDraw3DBit, s.model);
      // The resource node owns the model from here on. Left set, the value would be taken for the
      // next model entry's own.
      s.model = 0;
      return true;
    case kKindCardTextures:
      c().cardsUpdate();
      c().cardMiscTexture(host(s.data), s.data ? static_cast<uint32_t>(s.size) : 0);
      return true;
    case kKindCard: {
      c().cardsUpdate();
      // Waits for every requested card texture, so all the cards are added in the same call.
      if (c().cardsPending()) return false;
      const int32_t n = card_count(w);
      FclCmbEffResource* set = add(w, kKindCardSet, 0, 0);
      auto* cards = set && set->handle ? qz_guest_ptr<FclCmbEffCardSet>(set->handle) : nullptr;
      if (cards) cards->count = n;
      for (int32_t k = 0; k < n; ++k) {
        // The index goes in the high byte: k = 2 gives 0x0206, and the kind byte is still 6.
        FclCmbEffResource* card = add(w, kKindCard + 0x100 * k, kDrawSPBit, 0);
        // A card that could not be added leaves its slot at 0 although the count includes it, so a
        // reader of the set must check each slot.
        if (!card) continue;
        // The slot holds the address of the card's resource entry, not of the card record behind
        // its handle.
        if (cards) cards->cards[k] = qz_h2g(card);
        c().cardSetUp(static_cast<PscModel*>(host(card->handle)), w.summary.ingredientIds[k],
                      qz_guest_ptr<const uint8_t>(kFclCmbEffCardColor), host(w.cameraFrame));
      }
      return true;
    }
    case kKindVirtual:
      if (index != 3) return true;
      // The entry stays at the head until there is a viewer task and func_003cdc80 returns nonzero
      // for it.
      return w.viewerTask && func_003cdc80(qz_guest_ptr<KwlnTask>(w.viewerTask)) != 0;
    default: return true;
  }
}

}  // namespace

// Moves the load list on by one call and returns 1 once nothing is left to load, otherwise 0. An
// entry can start and finish in the same call, but no call finishes more than one, so the 16 table
// entries take at least 16 calls.
int32_t FUN_004178c0(FclCmbEffWork* w) {
  FclCmbEffLoadState* s = w ? load_state(*w) : nullptr;
  if (!s) return 1;
  const GuestAddress list = s->list;
  const GuestAddress head = nmListGetHead(list);
  if (head) {
    // The entry is copied, but its path still points into the node, so the node may be freed only
    // after complete_entry is through with it.
    const auto e = *qz_guest_ptr<FclCmbEffLoadEntry>(payload_of(head));
    if (s->step == 0) {
      start_entry(*w, *s, e);
      s->step = 1;
    }
    if (!complete_entry(*w, *s, e)) return 0;
    nmListRemoveAndFreeNode(list, list + kNmListHeader, head);
    if (nmListGetHead(list)) {
      // Back to step 0 so that the next call runs start_entry for the new head.
      s->step = 0;
      return 0;
    }
  }
  nmListDestroyContext(list);
  // The state went with the list, so the address must be cleared. The next call then finds no
  // state and returns 1.
  w->loadState = 0;
  return 1;
}
QZ_NATIVE(0x4178C0, FUN_004178c0, "ip");

// Draws a quad with its own matrix, or with that matrix combined with the camera frame's when the
// quad is camera-relative. The render states are set even when a missing matrix then stops the
// draw.
int32_t FUN_0041bf80(void* quad) {
  if (!quad) return 0;
  auto* q = static_cast<FclCmbEffQuad*>(quad);
  const auto* texture = q->texture ? qz_guest_ptr<SgTexture>(q->texture) : nullptr;
  static constexpr uint32_t kStates[][2] = {{9, 2}, {20, 2}, {8, 0}, {6, 0}, {14, 0}, {12, 1}, {7, 2}, {10, 5}, {11, 6}};
  for (const auto& st : kStates) sg_render_state_set(st[0], st[1]);
  sg_render_state_set(kSgStateTextureRaster, texture ? texture->raster : 0);
  SgpGsRenderStateSet(2, 0x48);
  SgpGsRenderStateSet(3, 0x71801);
  if (!q->matrix) return 0;
  // The vertices and the matrix are handed over in guest memory, where the record keeps them.
  auto* own = qz_guest_ptr<SgMatrix>(q->matrix);
  SgMatrix* m = own;
  // One matrix, allocated on first use and shared by all camera-relative quads. Its content holds
  // only until the next such quad is drawn.
  static GuestAddress product = 0;
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  if ((q->flags & kCameraRelative) && camera && camera->frame) {
    if (!product) product = qz_gport_alloc(sizeof(SgMatrix), 16);
    if (!product) return 0;
    m = qz_guest_ptr<SgMatrix>(product);
    // Combining with the camera frame's modelling matrix makes the quad follow the camera, so its
    // own matrix places it relative to the view.
    qzsg_SgMatrixMultiply(m, own, &qz_guest_ptr<SgFrame>(camera->frame)->modelling);
  }
  // The render and end calls belong to a successful transform and are skipped together when it
  // fails.
  if (qzsg_SgIm3DTransform(qz_g2h(q->vertices), q->count, m, 1)) {
    qzsg_SgIm3DRenderPrimitive(4);
    qzsg_SgIm3DEnd();
  }
  return 0;
}
QZ_NATIVE(0x41BF80, FUN_0041bf80, "ip");

// ---- The draw passes ----

namespace {

// Draws first and checks the limit afterwards, so the frame that reaches the limit is still seen.
// The tree is then hidden, not released: its node and handle stay in the list.
void draw_tree(FclCmbEffResource& r, int32_t layer) {
  void* tree = host(r.handle);
  c().treeDraw(tree, layer);
  if (r.frameLimit != 0 && c().treeFrames(tree) >= r.frameLimit) r.flags &= ~kFclCmbEffShown;
}

// Draws every shown resource carrying the pass's bit, in list order.
template <class Draw>
void walk(FclCmbEffWork* w, uint16_t bit, Draw draw) {
  FclCmbEffPlayer* p = player(*w);
  if (!p) return;
  for (GuestAddress node = nmListGetHead(p->resourceList); node; node = nmListGetNext(node)) {
    auto* r = qz_guest_ptr<FclCmbEffResource>(payload_of(node));
    // The handle check skips resources whose load or allocation failed. The kind is the low byte
    // of the payload's id, so all six cards arrive as the same kind.
    if ((r->flags & kFclCmbEffShown) && (r->flags & bit) && r->handle) draw(*r, kind_of(static_cast<uint16_t>(r->id)));
  }
}

}  // namespace

// Pass for kDrawBit, which complete_entry gives to the trees. They are drawn with layer 5 here and
// with layer 2 in the 3D pass.
int32_t FUN_0041b810(FclCmbEffWork* w) {
  walk(w, kDrawBit, [](FclCmbEffResource& r, uint8_t kind) {
    switch (kind) {
      case kKindTree: draw_tree(r, 5); break;
      case kKindQuad: c().quadDraw(host(r.handle)); break;
      case kKindModel: c().modelDraw(host(r.handle)); break;
      case kKindCard: c().cardDraw(static_cast<PscModel*>(host(r.handle))); break;
      default: break;
    }
  });
  return 0;
}
QZ_NATIVE(0x41B810, FUN_0041b810, "ip");

// Pass for kDraw3DBit, which complete_entry gives to the model. Cards carrying this bit are not
// drawn here.
int32_t FUN_0041b950(FclCmbEffWork* w) {
  walk(w, kDraw3DBit, [](FclCmbEffResource& r, uint8_t kind) {
    switch (kind) {
      case kKindModel: c().modelDraw(host(r.handle)); break;
      case kKindQuad: c().quadDraw(host(r.handle)); break;
      case kKindTree: draw_tree(r, 2); break;
      default: break;
    }
  });
  return 0;
}
QZ_NATIVE(0x41B950, FUN_0041b950, "ip");

// Draws quads and nothing else. complete_entry sets this bit on no resource, so a quad must be
// given it after loading.
int32_t FUN_0041ba60(FclCmbEffWork* w) {
  walk(w, kDraw2DLowBit, [](FclCmbEffResource& r, uint8_t kind) {
    if (kind == kKindQuad) c().quadDraw(host(r.handle));
  });
  return 0;
}
QZ_NATIVE(0x41BA60, FUN_0041ba60, "ip");

// Draws the magic quad and the cards, the resources loaded with kDrawSPBit, inside a camera update
// of its own. A tree carrying this bit is not drawn.
int32_t FUN_0041baf0(FclCmbEffWork* w) {
  void* camera = kwlnGetMainCamera();
  if (!camera) return 0;  // no main camera to draw through (none is set up yet)
  // The field of view belongs to the shared main camera, so it is saved here and put back on both
  // ways out below.
  const float fov = Q_View_GetFov(camera);
  Q_View_SetFov(camera, 30.0f);
  if (!qzsg_SgCameraBeginUpdate(camera)) {
    // The update did not begin, so there is no end call to make, but the field of view has already
    // been changed and must be restored.
    Q_View_SetFov(camera, fov);
    return 0;
  }
  kwlnSetFlags(0x40000002, 0);
  kwlnSetFlags(2, 1);
  walk(w, kDrawSPBit, [](FclCmbEffResource& r, uint8_t kind) {
    switch (kind) {
      case kKindQuad: c().quadDraw(host(r.handle)); break;
      case kKindCard: c().cardDraw(static_cast<PscModel*>(host(r.handle))); break;
      case kKindModel: c().modelDraw(host(r.handle)); break;
      default: break;
    }
  });
  Q_View_SetFov(camera, fov);
  qzsg_SgCameraEndUpdate(camera);
  return 0;
}
QZ_NATIVE(0x41BAF0, FUN_0041baf0, "ip");

// ---- The draw tasks ----

namespace {
// Runs the task's pass once drawing is on.
// The draw tasks keep their update (a null result; bound "pp").
void* draw_with(KwlnTask* task, int32_t (*pass)(FclCmbEffWork*)) {
  auto* w = task ? static_cast<FclCmbEffWork*>(kwlnTaskGetWorkData(task)) : nullptr;
  // kFclCmbEffDrawOn in the work flags switches all four passes together, while kFclCmbEffShown
  // decides for a single resource. A task without work data draws nothing.
  if (w && (w->flags & kFclCmbEffDrawOn)) pass(w);
  return nullptr;
}
}  // namespace

// The four task functions differ only in the pass they hand to draw_with, so a change to the gate
// there affects all of them.
void* W_Misc_UpdateFclCmbEffDrawTask(KwlnTask* task) { return draw_with(task, FUN_0041b810); }
QZ_NATIVE(0x417540, W_Misc_UpdateFclCmbEffDrawTask, "pp");
void* W_Misc_UpdateFclCmbEffDraw3DTask(KwlnTask* task) { return draw_with(task, FUN_0041b950); }
QZ_NATIVE(0x417590, W_Misc_UpdateFclCmbEffDraw3DTask, "pp");
void* W_Misc_UpdateFclCmbEffDraw2DLowTask(KwlnTask* task) { return draw_with(task, FUN_0041ba60); }
QZ_NATIVE(0x4175E0, W_Misc_UpdateFclCmbEffDraw2DLowTask, "pp");
void* W_Misc_UpdateFclCmbEffDrawSpTask(KwlnTask* task) { return draw_with(task, FUN_0041baf0); }
QZ_NATIVE(0x417630, W_Misc_UpdateFclCmbEffDrawSpTask, "pp");
