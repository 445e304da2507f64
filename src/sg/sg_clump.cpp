// Clumps: the module with its two free lists and the clump extensions of lights and cameras,
// create, destroy, clone, create-space, members, iterations, render, callbacks and plug-ins.
#include "sg/sg_clump.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_frame.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"

namespace {

// The module's state sits in guest memory: this word, at the offset saved by the open function,
// holds the atomic free list and the next word holds the clump free list. The address is
// meaningful once that offset has been stored.
GuestAddress data_word() { return kSgEngineGlobals + qz_guest_read32(kSgClumpOffsetWord); }
SgFreeList* list_at(GuestAddress word) {
  if (!qz_guest_read32(kSgClumpOpenCount)) return nullptr;  // the module is not open: no offset yet
  const GuestAddress list = qz_guest_read32(word);
  return list ? qz_guest_ptr<SgFreeList>(list) : nullptr;
}
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgFrame* frame_at(GuestAddress a) { return a ? qz_guest_ptr<SgFrame>(a) : nullptr; }

// The clump extension of a light or camera.
SgpClumpExtension* light_ext(const SgpLight* l) {
  return qz_guest_ptr<SgpClumpExtension>(g(l) + qz_guest_read32(kSgClumpLightExtOffset));
}
SgpClumpExtension* camera_ext(const SgCamera* c) {
  return qz_guest_ptr<SgpClumpExtension>(g(c) + qz_guest_read32(kSgClumpCameraExtOffset));
}

// Head insertion into a list whose links sit at `link`.
void link_head(GuestAddress head, GuestAddress link) {
  // For an empty list H and a link L, first is H itself, so L gets next H and previous H, then H's
  // previous and next both become L. The old first must be read before the head word is
  // overwritten.
  const GuestAddress first = qz_guest_read32(head);
  qz_guest_write32(link, first);
  qz_guest_write32(link + 4, head);
  qz_guest_write32(first + 4, link);
  qz_guest_write32(head, link);
}
void unlink(GuestAddress link) {
  // Joins the two neighbours and leaves the link's own words as they were. The link must be in a
  // list, since both stored addresses are written through.
  const GuestAddress next = qz_guest_read32(link), prev = qz_guest_read32(link + 4);
  qz_guest_write32(prev, next);
  qz_guest_write32(next + 4, prev);
}

// Walks a list whose objects sit `offset` bytes before their links; the next link is read first.
template <class T, class F>
void walk(GuestAddress head, uint32_t offset, F&& visit) {
  for (GuestAddress l = qz_guest_read32(head); l != head;) {
    const GuestAddress next = qz_guest_read32(l);
    // The visitor may unlink or free the object it is given, because the next link is already
    // held. It must leave that next object in place. A false result ends the walk.
    if (!visit(qz_guest_ptr<T>(l - offset))) return;
    l = next;
  }
}
GuestAddress atoms(const SgpClump* c) { return g(c) + offsetof(SgpClump, atomics); }
GuestAddress lights(const SgpClump* c) { return g(c) + offsetof(SgpClump, lights); }
GuestAddress cameras(const SgpClump* c) { return g(c) + offsetof(SgpClump, cameras); }
constexpr uint32_t kAtomicLink = offsetof(SgpAtomic, inClumpLink);
// The link pair follows the 4-byte clump word of the extension, so it lies at the extension offset
// plus 4. The value is valid once the extensions have been registered.
uint32_t light_link() { return qz_guest_read32(kSgClumpLightExtOffset) + 4; }
uint32_t camera_link() { return qz_guest_read32(kSgClumpCameraExtOffset) + 4; }

// The zeroing constructor and the empty destructor of the clump extensions.
void* clump_extension_construct(void* object, int32_t offset, int32_t) {
  *reinterpret_cast<SgpClumpExtension*>(static_cast<uint8_t*>(object) + offset) = SgpClumpExtension{};
  return object;
}
void* clump_extension_destruct(void* object, int32_t, int32_t) { return object; }

void clump_tidy_destroy(void* clump, void*) { qzsg_SgpClumpDestroy(static_cast<SgpClump*>(clump)); }
void atomic_tidy_destroy(void* atomic, void*) { qzsg_func_003c02e0(static_cast<SgpAtomic*>(atomic)); }

SgpClump* create(GuestAddress callback) {
  SgFreeList* list = sg_clump_free_list();
  auto* c = list ? static_cast<SgpClump*>(sg_free_list_entry_alloc(list, kSgpClumpHint)) : nullptr;
  if (!c) return nullptr;
  c->type = kSgpClumpObjectType;
  c->subType = c->flags = c->privateFlags = 0;
  c->frame = 0;
  // Loops over these lists stop when a link equals its head, so the heads have to be set up before
  // anything is added or walked.
  sg_link_init(atoms(c));
  sg_link_init(lights(c));
  sg_link_init(cameras(c));
  c->worldLink[0] = c->worldLink[1] = 0;
  c->callBack = callback;
  qzsg__sgPluginRegistryInitObject(sg_clump_registry(), c);
  return c;
}

// Draws the atomics with the render flag; the next link is read after each callback.
template <class Sig>
SgpClump* render(SgpClump* c, const char* signature) {
  // A callback that returns zero or null turns the final result to null, but the atomics after it
  // are still drawn. Since the next link is read after the callback, the callback must leave its
  // atomic linked, unlike the visitors of walk.
  bool ok = true;
  const GuestAddress head = atoms(c);
  for (GuestAddress l = qz_guest_read32(head); l != head; l = qz_guest_read32(l)) {
    auto* a = qz_guest_ptr<SgpAtomic>(l - kAtomicLink);
    if (!(a->flags & kSgpAtomicRender)) continue;
    if (a->frame) qzsg_SgFrameGetLTM(frame_at(a->frame));  // mended: a frame-less atomic is drawn without one
    if (!qz_fn_call_target<Sig>(a->renderCallBack, qz_fn_sig_parse(signature))(a)) ok = false;
  }
  return ok ? c : nullptr;
}

}  // namespace

// The first letter is the result and the rest are the parameters: p for a pointer, i for a 32-bit
// integer, v for no result.
QZ_HOSTFN(ClumpCallBack, "ppp");
QZ_HOSTFN(qzsg_func_003bf320, "ppp");
QZ_HOSTFN(qzsg_func_003bf330, "ppp");
QZ_HOSTFN(qzsg_func_003bf200, "ppp");
QZ_HOSTFN(qzsg_func_003bf240, "ppp");
QZ_HOSTFN(clump_extension_construct, "ppii");
QZ_HOSTFN(clump_extension_destruct, "ppii");
QZ_HOSTFN(clump_tidy_destroy, "vpp");
QZ_HOSTFN(atomic_tidy_destroy, "vpp");

SgPluginRegistry* sg_clump_registry() { return qz_guest_ptr<SgPluginRegistry>(kSgClumpRegistry); }
SgFreeList* sg_atomic_free_list() { return list_at(data_word()); }
SgFreeList* sg_clump_free_list() { return list_at(data_word() + 4); }

// ---- The module ----

void* qzsg_func_003bfd00(void* instance, int32_t offset, int32_t) {
  // Stored first because data_word() adds this offset to find the module's two list words.
  qz_guest_write32(kSgClumpOffsetWord, static_cast<uint32_t>(offset));
  // Registries that cannot hold the records give no atomics and no clumps at all.
  if (sg_atomic_registry()->sizeOfStruct < sizeof(SgpAtomic) || sg_clump_registry()->sizeOfStruct < sizeof(SgpClump))
    return nullptr;
  // The entry size comes from the registry and not from sizeof, so an entry can be larger than the
  // plain struct. It is fixed for the life of this list.
  void* atomics = qzsg_SgFreeListCreateAndPreallocateSpace(
      static_cast<int32_t>(sg_atomic_registry()->sizeOfStruct), static_cast<int32_t>(qz_guest_read32(kSgAtomicEntriesPerBlock)),
      16, static_cast<int32_t>(qz_guest_read32(kSgAtomicBlocksAtOnce)), qz_g2h(kSgAtomicFreeListRecord), kSgpAtomicListHint);
  if (!atomics) return nullptr;
  qz_guest_write32(data_word(), qz_h2g(atomics));
  void* clumps = qzsg_SgFreeListCreateAndPreallocateSpace(
      static_cast<int32_t>(sg_clump_registry()->sizeOfStruct), static_cast<int32_t>(qz_guest_read32(kSgClumpEntriesPerBlock)),
      16, static_cast<int32_t>(qz_guest_read32(kSgClumpBlocksAtOnce)), qz_g2h(kSgClumpFreeListRecord), kSgpClumpListHint);
  // Undoes the first half: the atomic list is destroyed and its word cleared, so no address of a
  // destroyed list remains, and the open count stays as it was.
  if (!clumps) {
    qzsg_SgFreeListDestroy(static_cast<SgFreeList*>(atomics));
    qz_guest_write32(data_word(), 0);
    return nullptr;
  }
  qz_guest_write32(data_word() + 4, qz_h2g(clumps));
  // Raised last. Until the first open gets here, list_at() returns null, so nothing is allocated
  // from a half-built module.
  qz_guest_write32(kSgClumpOpenCount, qz_guest_read32(kSgClumpOpenCount) + 1);
  return instance;
}
void* qzsg__sgpClumpOpen(void* instance, int32_t offset, int32_t size) { return qzsg_func_003bfd00(instance, offset, size); }

void* qzsg_func_003bfc40(void* instance, int32_t, int32_t) {
  // Clumps go first because destroying one also destroys its atomics, lights, cameras and frames.
  // The second pass then takes the atomics still in use. Both passes need the lists alive and the
  // open count above zero.
  if (SgFreeList* clumps = sg_clump_free_list()) qzsg_SgFreeListForAllUsed(clumps, sg_host_fn(&clump_tidy_destroy, "vpp"), nullptr);
  if (SgFreeList* atomics = sg_atomic_free_list())
    qzsg_SgFreeListForAllUsed(atomics, sg_host_fn(&atomic_tidy_destroy, "vpp"), nullptr);
  if (SgFreeList* atomics = sg_atomic_free_list()) qzsg_SgFreeListDestroy(atomics);
  if (SgFreeList* clumps = sg_clump_free_list()) qzsg_SgFreeListDestroy(clumps);
  qz_guest_write32(data_word(), 0);
  qz_guest_write32(data_word() + 4, 0);
  const uint32_t n = qz_guest_read32(kSgClumpOpenCount);
  if (n) qz_guest_write32(kSgClumpOpenCount, n - 1);
  return instance;
}
void* qzsg__sgpClumpClose(void* instance, int32_t offset, int32_t size) { return qzsg_func_003bfc40(instance, offset, size); }
QZ_HOSTFN(qzsg_func_003bfd00, "ppii");
QZ_HOSTFN(qzsg_func_003bfc40, "ppii");
QZ_HOSTFN(qzsg__sgpClumpOpen, "ppii");
QZ_HOSTFN(qzsg__sgpClumpClose, "ppii");

// Registers the same 12-byte extension on cameras and then on lights. A negative offset means
// failure. If the camera step fails, the light step is not tried and its offset word is unchanged.
int qzsg_func_003bfdf0() {
  const GuestAddress ctor = sg_host_fn(&clump_extension_construct, "ppii"), dtor = sg_host_fn(&clump_extension_destruct, "ppii");
  const int32_t cameraOffset = qzsg_SgCameraRegisterPlugin(sizeof(SgpClumpExtension), kSgpClumpExtensionId, ctor, dtor, 0);
  qz_guest_write32(kSgClumpCameraExtOffset, static_cast<uint32_t>(cameraOffset));
  if (cameraOffset < 0) return 0;
  const int32_t lightOffset = qzsg_SgpLightRegisterPlugin(sizeof(SgpClumpExtension), kSgpClumpExtensionId, ctor, dtor, 0);
  qz_guest_write32(kSgClumpLightExtOffset, static_cast<uint32_t>(lightOffset));
  return lightOffset >= 0 ? 1 : 0;
}
int qzsg__sgpClumpRegisterExtensions() { return qzsg_func_003bfdf0(); }

// The open function reads these two words when it creates the clump list, so a call made later
// affects the next open and not the present list.
void qzsg_SgpClumpSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  qz_guest_write32(kSgClumpEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgClumpBlocksAtOnce, static_cast<uint32_t>(blocks));
}

// ---- Life cycle ----

SgpClump* ClumpCallBack(SgpClump* clump, void*) { return clump; }
SgpClump* qzsg_func_003bf320(SgpClump* clump, void*) { return clump; }

SgpClump* qzsg_SgpClumpCreate() { return create(sg_host_fn(&ClumpCallBack, "ppp")); }
SgpClump* qzsg_func_003c0640() { return create(sg_host_fn(&qzsg_func_003bf320, "ppp")); }

// The pointer is returned after the atomic was destroyed. It serves as a non-null sign to carry on
// walking and must not be read through.
SgpAtomic* qzsg_func_003bf330(SgpAtomic* atomic, void*) {
  qzsg_func_003c02e0(atomic);
  return atomic;
}
SgpLight* qzsg_func_003bf200(SgpLight* light, void*) {
  // The link lies inside the light's own memory, so the light is taken out of the list before it
  // is destroyed. Otherwise its neighbours would keep pointing into it.
  qzsg_SgpClumpRemoveLight(qzsg_SgpLightGetClump(light), light);
  qzsg_SgpLightDestroy(light);
  return light;
}
SgCamera* qzsg_func_003bf240(SgCamera* camera, void*) {
  qzsg_SgpClumpRemoveCamera(qzsg_SgCameraGetClump(camera), camera);
  qzsg_SgCameraDestroy(camera);
  return camera;
}

int qzsg_SgpClumpDestroy(SgpClump* c) {
  qzsg__sgPluginRegistryDeInitObject(sg_clump_registry(), c);
  qzsg_SgpClumpForAllAtomics(c, qzsg_func_003bf330, nullptr);
  qzsg_SgpClumpForAllLights(c, qzsg_func_003bf200, nullptr);
  qzsg_SgpClumpForAllCameras(c, qzsg_func_003bf240, nullptr);
  // The hierarchy goes after the members attached to it. The frame is 0 for a clump abandoned
  // early, as when cloning stops before frames are made.
  if (SgFrame* f = frame_at(c->frame)) qzsg_SgFrameDestroyHierarchy(f);
  sg_free_list_entry_free(sg_clump_free_list(), c);
  return 1;
}
int qzsg_func_003c0700(SgpClump* c) { return qzsg_SgpClumpDestroy(c); }

// Acts as a visitor for the clone's walk: null ends the walk, and record->success carries the
// failure, since walk itself reports nothing.
SgpAtomic* qzsg_ClumpAtomicCloneAndAttach(SgpAtomic* atomic, SgpClumpClone* record) {
  SgpAtomic* c = qzsg_SgpAtomicClone(atomic);
  if (!c) {
    record->success = 0;
    return nullptr;
  }
  // The clone was not yet added to the new clump, so it has to be destroyed here.
  if (!atomic->frame) {
    qzsg_func_003c02e0(c);
    sg_error(kSgWorldErrorPlugin, kSgErrAtomicWithoutFrame);
    record->success = 0;  // mended: the clone fails rather than returning a partial clump
    return nullptr;
  }
  // While the hierarchy is being cloned, each source frame's root word names its clone.
  qzsg_SgpAtomicSetFrame(c, frame_at(qz_guest_ptr<SgFrame>(atomic->frame)->root));
  c->privateFlags |= kSgpAtomicWorldBoundDirty;
  // Adding goes to the head of the list, so the copies end up reversed: source atomics A, B, C
  // give a clone that lists C, B, A.
  qzsg_SgpClumpAddAtomic(record->clone, c);
  return atomic;
}

// Copies the frame hierarchy, the atomics, the callback and the plug-in data; lights and cameras
// are not carried over. A clump without a frame cannot be cloned and gives null.
SgpClump* qzsg_SgpClumpClone(SgpClump* s) {
  SgpClump* c = qzsg_SgpClumpCreate();
  if (!c) return nullptr;
  SgFrame* root = frame_at(s->frame);
  SgFrame* frames = root ? qzsg__sgFrameCloneAndLinkClones(root) : nullptr;
  if (!frames) {
    if (root) qzsg__sgFramePurgeClone(root);  // mended: no source frame keeps naming a freed clone
    qzsg_SgpClumpDestroy(c);
    return nullptr;
  }
  // Set before the atomics are copied, so that destroying the clump after a failure also destroys
  // the new frames.
  c->frame = qz_h2g(frames);
  SgpClumpClone record{s, c, 1};
  walk<SgpAtomic>(atoms(s), kAtomicLink,
                  [&](SgpAtomic* a) { return qzsg_ClumpAtomicCloneAndAttach(a, &record) != nullptr; });
  // Runs whether or not the walk succeeded, after the last use of the root words as pointers to
  // the clones.
  qzsg__sgFramePurgeClone(root);
  if (!record.success) {
    qzsg_SgpClumpDestroy(c);
    return nullptr;
  }
  c->callBack = s->callBack;
  qzsg__sgPluginRegistryCopyObject(sg_clump_registry(), c, s);
  return c;
}
SgpClump* qzsg_func_003c0520(SgpClump* s) { return qzsg_SgpClumpClone(s); }

SgpClump* qzsg_SgpClumpCreateSpace(const SgV3d* position, float radius) {
  SgpGeometry* geometry = qzsg_SgpGeometryCreateSpace(radius);
  if (!geometry) return nullptr;
  auto* frame = static_cast<SgFrame*>(qzsg_SgFrameCreate());
  // Once one step fails, the later ones yield null without being tried, so the single test of
  // clump covers all three. The cleanup then frees whichever parts exist.
  SgpAtomic* atomic = frame ? qzsg_func_003c00e0() : nullptr;
  SgpClump* clump = atomic ? qzsg_SgpClumpCreate() : nullptr;
  if (!clump) {
    if (atomic) qzsg_func_003c02e0(atomic);
    if (frame) qzsg_SgFrameDestroy(frame);
    qzsg_SgpGeometryDestroy(geometry);
    return nullptr;
  }
  qzsg_SgFrameTranslate(frame, position, CombineReplace);
  qzsg_SgpAtomicSetFrame(atomic, frame);
  qzsg_func_003c0210(atomic, geometry, 0);
  // With the render flag cleared, render() passes over this atomic.
  atomic->flags &= static_cast<uint8_t>(~kSgpAtomicRender);
  qzsg_SgpGeometryDestroy(geometry);
  qzsg_SgpClumpAddAtomic(clump, atomic);
  clump->frame = qz_h2g(frame);
  return clump;
}

// ---- Members ----

SgpClump* qzsg_SgpClumpAddAtomic(SgpClump* c, SgpAtomic* a) {
  // Writes over the atomic's link words without looking at them, so the atomic must not be in a
  // clump already.
  link_head(atoms(c), g(a) + kAtomicLink);
  a->clump = g(c);
  return c;
}
// The clump argument is not needed to find the list, as the atomic's own link names its
// neighbours. The link words keep their old values.
SgpClump* qzsg_SgpClumpRemoveAtomic(SgpClump* c, SgpAtomic* a) {
  unlink(g(a) + kAtomicLink);
  a->clump = 0;
  return c;
}
SgpClump* qzsg_SgpClumpAddLight(SgpClump* c, SgpLight* l) {
  link_head(lights(c), g(l) + light_link());
  light_ext(l)->clump = g(c);
  return c;
}
SgpClump* qzsg_SgpClumpRemoveLight(SgpClump* c, SgpLight* l) {
  // Must come before the extension is zeroed, because the neighbours' addresses are in it.
  unlink(g(l) + light_link());
  *light_ext(l) = SgpClumpExtension{};
  return c;
}
SgpClump* qzsg_func_003c0880(SgpClump* c, SgpLight* l) { return qzsg_SgpClumpRemoveLight(c, l); }
SgpClump* qzsg_SgpClumpAddCamera(SgpClump* c, SgCamera* camera) {
  link_head(cameras(c), g(camera) + camera_link());
  camera_ext(camera)->clump = g(c);
  return c;
}
SgpClump* qzsg_SgpClumpRemoveCamera(SgpClump* c, SgCamera* camera) {
  unlink(g(camera) + camera_link());
  *camera_ext(camera) = SgpClumpExtension{};
  return c;
}
SgpClump* qzsg_SgpLightGetClump(const SgpLight* l) {
  const GuestAddress c = light_ext(l)->clump;
  return c ? qz_guest_ptr<SgpClump>(c) : nullptr;
}
SgpClump* qzsg_SgCameraGetClump(const SgCamera* camera) {
  const GuestAddress c = camera_ext(camera)->clump;
  return c ? qz_guest_ptr<SgpClump>(c) : nullptr;
}

namespace {
int32_t count(GuestAddress head) {
  int32_t n = 0;
  for (GuestAddress l = qz_guest_read32(head); l != head; l = qz_guest_read32(l)) ++n;
  return n;
}
SgpAtomic* count_one(SgpAtomic* a, void* data) {
  ++*static_cast<int32_t*>(data);
  return a;
}
}  // namespace

int32_t qzsg_SgpClumpGetNumAtomics(SgpClump* c) { return count(atoms(c)); }
int32_t qzsg_func_003bfe60(SgpClump* c) {
  int32_t n = 0;
  qzsg_SgpClumpForAllAtomics(c, count_one, &n);
  return n;
}
int32_t qzsg_SgpClumpGetNumLights(SgpClump* c) { return count(lights(c)); }
int32_t qzsg_SgpClumpGetNumCameras(SgpClump* c) { return count(cameras(c)); }

// ---- Iterations and drawing ----

SgpClump* qzsg_SgpClumpForAllAtomics(SgpClump* c, SgpAtomicCallBack callback, void* data) {
  // A null result from the callback stops the iteration. The clump is returned either way, so a
  // callback that can fail must report it through data.
  walk<SgpAtomic>(atoms(c), kAtomicLink, [&](SgpAtomic* a) { return callback(a, data) != nullptr; });
  return c;
}
SgpClump* qzsg_SgpClumpForAllLights(SgpClump* c, SgpLightCallBack callback, void* data) {
  walk<SgpLight>(lights(c), light_link(), [&](SgpLight* l) { return callback(l, data) != nullptr; });
  return c;
}
SgpClump* qzsg_SgpClumpForAllCameras(SgpClump* c, SgCameraCallBack callback, void* data) {
  walk<SgCamera>(cameras(c), camera_link(), [&](SgCamera* camera) { return callback(camera, data) != nullptr; });
  return c;
}
GuestAddress qzsg_func_003bffc0(GuestAddress clump, GuestAddress callback, GuestAddress data) {
  auto* fn = qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(callback, qz_fn_sig_parse("iii"));
  walk<SgCamera>(clump + offsetof(SgpClump, cameras), camera_link(),
                 [&](SgCamera* camera) { return fn(g(camera), data) != 0; });
  return clump;
}

SgpClump* qzsg_SgpClumpRender(SgpClump* c) { return render<void*(void*)>(c, "pp"); }
SgpClump* qzsg_func_003bfe90(SgpClump* c) { return render<int32_t(void*)>(c, "ip"); }

SgpClump* qzsg_SgpClumpSetCallBack(SgpClump* c, GuestAddress callback) {
  c->callBack = callback ? callback : sg_host_fn(&ClumpCallBack, "ppp");
  return c;
}
// Because defaults are reported as 0, passing the result back to qzsg_SgpClumpSetCallBack() gives
// an equivalent callback.
GuestAddress qzsg_SgpClumpGetCallBack(const SgpClump* c) {
  const bool standard = c->callBack == sg_host_fn(&ClumpCallBack, "ppp") || c->callBack == sg_host_fn(&qzsg_func_003bf320, "ppp");
  return standard ? 0 : c->callBack;
}

// ---- Plug-ins ----

int32_t qzsg_SgpClumpRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  // The clump list takes its entry size from this registry when the module opens, so plug-ins that
  // add data should be registered before then.
  return qzsg__sgPluginRegistryAddPlugin(sg_clump_registry(), size, id, ctor, dtor, copy);
}
int32_t qzsg_func_003c1ae0(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg_SgpClumpRegisterPlugin(size, id, ctor, dtor, copy);
}
int32_t qzsg_SgpClumpRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(sg_clump_registry(), id, read, write, size);
}
int32_t qzsg_SgpClumpSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(sg_clump_registry(), id, callback);
}
int32_t qzsg_SgpClumpGetPluginOffset(uint32_t id) { return qzsg__sgPluginRegistryGetPluginOffset(sg_clump_registry(), id); }
int32_t qzsg_SgpClumpValidatePlugins(const SgpClump*) { return 1; }
