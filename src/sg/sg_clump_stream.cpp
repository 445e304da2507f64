// The clump stream: the clump chunk (16) with its frame list, geometry list (26), atomics (20),
// light and camera entries and extension; the stand-alone atomic chunk; readers, writers, sizes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_clump.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"

namespace {

// A chunk's stated length leaves out its own header, so the sizes below add this constant for the
// chunks nested inside. Some sums are written as plain numbers that count a header as 12 bytes and
// have to agree with it.
constexpr uint32_t kHeader = kSgChunkHeaderSize;

void read_error() { sg_error(kSgWorldErrorPlugin, kSgErrRead); }
bool write_header(SgStream* s, uint32_t type, uint32_t length) {
  return qzsg__sgStreamWriteVersionedChunkHeader(s, type, length, kSgLibraryVersion, kSgLibraryBuild) != nullptr;
}
bool find(SgStream* s, uint32_t type, uint32_t* length = nullptr) {
  uint32_t len, version;
  if (!qzsg_SgStreamFindChunk(s, type, &len, &version)) return false;
  if (length) *length = len;
  return true;
}
uint32_t extension_size(SgPluginRegistry* registry, const void* object) {
  return static_cast<uint32_t>(qzsg__sgPluginRegistryGetSize(registry, object));
}
GuestAddress* frame_entries(const SgFrameList* list) { return qz_guest_ptr<GuestAddress>(list->frames); }
GuestAddress* geometry_entries(const SgpGeometryList* list) { return qz_guest_ptr<GuestAddress>(list->geometries); }
// A null list counts as empty. For geometries this decides the layout: with an empty list, an
// atomic carries its geometry in its own chunk.
bool empty(const SgFrameList* list) { return !list || list->count <= 0; }
bool empty(const SgpGeometryList* list) { return !list || list->count <= 0; }

// The frame of an index into the list, or null when the index lies outside it.
void* listed_frame(const SgFrameList* list, int32_t index) {
  if (index < 0 || index >= list->count) return nullptr;  // mended: indices are checked
  return qz_g2h(frame_entries(list)[index]);
}

// The lists of one clump read or write, discarded once.
struct Lists {
  // There is no destructor, so a function that fills these lists has to call discard() on its way
  // out.
  SgFrameList frames{0, 0};
  SgpGeometryList geometries{0, 0};
  void discard() {
    GeometryListDeinitialize(&geometries);
    if (frames.frames) qzsg__sgFrameListDeinitialize(&frames);
  }
};

// ---- Sizes ----

uint32_t geometry_list_size(const SgpGeometryList* list) {
  // 16 is the 12-byte header of the count's struct plus the 4-byte count. Two geometries of 100
  // and 200 bytes give 16 + 112 + 212 = 340.
  uint32_t total = 16;
  for (int32_t i = 0; i < list->count; ++i)
    total += kHeader + static_cast<uint32_t>(qzsg_SgpGeometryStreamGetSize(qz_guest_ptr<SgpGeometry>(geometry_entries(list)[i])));
  return total;
}
uint32_t atomic_size(const SgpAtomic* a, bool withGeometry) {
  // 40 is the struct's header (12), the four-word record (16) and the extension's header (12). The
  // atomic chunk's own header is left to the caller.
  uint32_t n = 40 + extension_size(sg_atomic_registry(), a);
  if (withGeometry && a->geometry)
    n += kHeader + static_cast<uint32_t>(qzsg_SgpGeometryStreamGetSize(qz_guest_ptr<SgpGeometry>(a->geometry)));
  return n;
}

struct SizeWalk {
  int32_t total = 0;
  bool withGeometry = false;
};
SgpAtomic* add_atomic_size(SgpAtomic* a, void* data) {
  auto* w = static_cast<SizeWalk*>(data);
  w->total += static_cast<int32_t>(kHeader + atomic_size(a, w->withGeometry));
  return a;
}
// 28 is the frame index chunk (12 + 4) plus the light chunk's header (12).
SgpLight* add_light_size(SgpLight* l, void* data) {
  *static_cast<int32_t*>(data) += static_cast<int32_t>(28 + qzsg_SgpLightStreamGetSize(l));
  return l;
}
SgCamera* add_camera_size(SgCamera* c, void* data) {
  *static_cast<int32_t*>(data) += static_cast<int32_t>(28 + qzsg_SgCameraStreamGetSize(c));
  return c;
}
SgpLight* add_light_size_cb(SgpLight* l, void* data) {
  qzsg_func_003bf280(l, static_cast<int32_t*>(data));
  return l;
}
SgCamera* add_camera_size_cb(SgCamera* c, void* data) {
  qzsg_func_003bf2d0(c, static_cast<int32_t*>(data));
  return c;
}

// The clump chunk's content size over built lists; the second writer sizes lights and cameras
// through its per-object callbacks.
uint32_t clump_size(const SgpClump* clump, const Lists& lists, bool objectCallbacks) {
  auto* c = const_cast<SgpClump*>(clump);
  SizeWalk atoms;
  // Must match the choice the atomic writer makes: geometry is counted inside the atomics exactly
  // when the list holds none.
  atoms.withGeometry = empty(&lists.geometries);
  qzsg_SgpClumpForAllAtomics(c, add_atomic_size, &atoms);
  int32_t others = 0;
  qzsg_SgpClumpForAllLights(c, objectCallbacks ? add_light_size_cb : add_light_size, &others);
  qzsg_SgpClumpForAllCameras(c, objectCallbacks ? add_camera_size_cb : add_camera_size, &others);
  // 24 is the counts' struct header and its three words (12 + 12). The headers that follow belong
  // to the frame list, the geometry list and the extension; the atomic, light and camera totals
  // already include theirs. The sum becomes the clump chunk's length, so a change to what is
  // written needs the same change here.
  return 24 + kHeader + qzsg__sgFrameListStreamGetSize(&lists.frames) + kHeader + geometry_list_size(&lists.geometries) +
         static_cast<uint32_t>(atoms.total) + static_cast<uint32_t>(others) + kHeader +
         extension_size(sg_clump_registry(), clump);
}

bool build_lists(const SgpClump* clump, Lists* lists) {
  // A clump without a frame has no frame list to build, so it cannot be sized or written. If the
  // geometry list fails, the frame list already built is released here.
  if (!clump->frame || !qzsg__sgFrameListInitialize(&lists->frames, qz_g2h(clump->frame))) return false;
  if (!GeometryListInitialize(&lists->geometries, clump)) {
    lists->discard();
    return false;
  }
  return true;
}

// ---- Reading ----

SgpGeometryList* read_geometry_list(SgStream* s, SgpGeometryList* list) {
  int32_t n = 0;
  if (!find(s, kSgChunkGeometryList) || !find(s, kSgChunkStruct) || !qzsg_SgStreamReadInt32(s, &n, 4)) return nullptr;
  // An empty list is valid; the atomics then bring their own geometry.
  if (n <= 0) return list;
  // Mended: a count whose array size does not fit in 32 bits is a broken stream.
  if (static_cast<uint32_t>(n) > 0x3FFFFFFFu) return nullptr;
  // With n at most 0x3FFFFFFF, n * 4 is at most 0xFFFFFFFC and does not wrap.
  const GuestAddress array = sg_malloc_guest(static_cast<uint32_t>(n) * 4, kSgGeometryListHint);
  if (!array) {
    sg_error(kSgWorldErrorPlugin, kSgErrNoMemory);
    return nullptr;
  }
  list->geometries = array;
  // The count rises after an entry is stored, so it covers just the filled ones. If the third of
  // five geometries fails, it is 2 and the caller's discard releases those two.
  list->count = 0;
  for (int32_t i = 0; i < n; ++i) {
    SgpGeometry* geometry = find(s, kSgChunkGeometry) ? qzsg_SgpGeometryStreamRead(s) : nullptr;
    if (!geometry) return nullptr;  // the caller discards what was read
    geometry_entries(list)[i] = qz_h2g(geometry);
    list->count = i + 1;
  }
  return list;
}

// The roots of the frame list other than the clump's own (the clump destroys only its own).
std::vector<GuestAddress> other_roots(const SgFrameList* list) {
  std::vector<GuestAddress> roots;
  // Entry 0 is the clump's own frame, so the search starts at 1. Frames with a parent go when
  // their root does.
  for (int32_t i = 1; i < list->count; ++i)
    if (!qz_guest_ptr<SgFrame>(frame_entries(list)[i])->parent) roots.push_back(frame_entries(list)[i]);
  return roots;
}

SgpClump* read_clump(SgStream* s) {
  SgpClumpChunkInfo counts{};
  if (!find(s, kSgChunkStruct) || qzsg_SgStreamRead(s, &counts, sizeof counts) != sizeof counts) {
    read_error();
    return nullptr;
  }
  SgpClump* clump = qzsg_SgpClumpCreate();
  if (!clump) return nullptr;
  Lists lists;
  // Kept outside the lists because the roots are needed after the frame array has been freed.
  std::vector<GuestAddress> strays;
  auto fail = [&]() -> SgpClump* {
    // Mended: frames of the list outside the clump's hierarchy are destroyed too.
    if (lists.frames.frames) strays = other_roots(&lists.frames);
    // The order matters: the stray roots were copied while the frame array existed, then the lists
    // are dropped, the clump is destroyed with the members read so far, and last come the frames
    // those members may have used.
    lists.discard();
    qzsg_SgpClumpDestroy(clump);
    for (GuestAddress root : strays) qzsg_SgFrameDestroyHierarchy(qz_guest_ptr<SgFrame>(root));
    read_error();
    return nullptr;
  };
  if (!find(s, kSgChunkFrameList) || !qzsg__sgFrameListStreamRead(s, &lists.frames)) {
    // Empties the record so that fail() does not read or free a frame list that was not completed.
    lists.frames = SgFrameList{0, 0};
    return fail();
  }
  if (lists.frames.count <= 0) return fail();  // mended: a clump needs its frame
  clump->frame = frame_entries(&lists.frames)[0];
  if (!read_geometry_list(s, &lists.geometries)) return fail();
  for (int32_t i = 0; i < counts.numAtomics; ++i) {
    SgpAtomic* a = find(s, kSgChunkAtomic) ? qzsg_ClumpAtomicStreamRead(s, &lists.frames, &lists.geometries) : nullptr;
    if (!a) return fail();
    // Once added, the atomic is destroyed with the clump if a later step fails. Adding at the
    // front makes the clump's order the reverse of the stream's.
    qzsg_SgpClumpAddAtomic(clump, a);
  }
  for (int32_t i = 0; i < counts.numLights; ++i) {
    int32_t index = -1;
    if (!find(s, kSgChunkStruct) || !qzsg_SgStreamReadInt32(s, &index, 4)) return fail();
    void* frame = listed_frame(&lists.frames, index);
    // The frame is checked before the light is read, so a bad index leaves no light to free.
    if (!frame || !find(s, kSgChunkLight)) return fail();
    SgpLight* l = qzsg_SgpLightStreamRead(s);
    if (!l) return fail();
    qzsg__sgObjectHasFrameSetFrame(l, frame);
    qzsg_SgpClumpAddLight(clump, l);
  }
  for (int32_t i = 0; i < counts.numCameras; ++i) {
    int32_t index = -1;
    if (!find(s, kSgChunkStruct) || !qzsg_SgStreamReadInt32(s, &index, 4)) return fail();
    void* frame = listed_frame(&lists.frames, index);
    if (!frame || !find(s, kSgChunkCamera)) return fail();
    SgCamera* c = qzsg_SgCameraStreamRead(s);
    if (!c) return fail();
    qzsg__sgObjectHasFrameSetFrame(c, frame);
    qzsg_SgpClumpAddCamera(clump, c);
  }
  // Collected even though all went well so far, because the extension read below can fail after
  // the lists are gone. On success these hierarchies are left alive.
  strays = other_roots(&lists.frames);
  lists.discard();
  if (!qzsg__sgPluginRegistryReadDataChunks(sg_clump_registry(), s, clump)) {
    qzsg_SgpClumpDestroy(clump);
    for (GuestAddress root : strays) qzsg_SgFrameDestroyHierarchy(qz_guest_ptr<SgFrame>(root));
    read_error();
    return nullptr;
  }
  return clump;
}

// ---- Writing ----

SgpAtomic* write_atomic(SgpAtomic* a, void* data) {
  return const_cast<SgpAtomic*>(qzsg_ClumpAtomicStreamWrite(a, static_cast<SgpClumpWriteRecord*>(data)));
}
SgpLight* write_light(SgpLight* l, void* data) {
  return const_cast<SgpLight*>(ClumpLightStreamWrite(l, static_cast<SgpClumpWriteRecord*>(data)));
}
SgCamera* write_camera(SgCamera* c, void* data) {
  return const_cast<SgCamera*>(ClumpCameraStreamWrite(c, static_cast<SgpClumpWriteRecord*>(data)));
}

const SgpClump* write_clump(const SgpClump* clump, SgStream* s, bool objectCallbacks) {
  auto* c = const_cast<SgpClump*>(clump);
  Lists lists;
  if (!build_lists(clump, &lists)) return nullptr;
  // The order has to be that of SgpClumpChunkInfo: atomics, lights, cameras.
  const int32_t counts[3] = {qzsg_SgpClumpGetNumAtomics(c), qzsg_SgpClumpGetNumLights(c), qzsg_SgpClumpGetNumCameras(c)};
  SgpClumpWriteRecord record{s, &lists.frames, &lists.geometries, 1};
  // The chunk length goes out first, so the whole size is worked out before any content is
  // written. The chain stops at the first part that fails.
  record.success = write_header(s, kSgChunkClump, clump_size(clump, lists, objectCallbacks)) &&
                   write_header(s, kSgChunkStruct, sizeof counts) && qzsg_SgStreamWriteInt32(s, counts, sizeof counts) &&
                   qzsg__sgFrameListStreamWrite(&lists.frames, s) &&
                   qzsg_GeometryListStreamWrite(&lists.geometries, s);
  // The iteration returns the clump even when a callback stops it, so success is passed through
  // the record and tested before the next kind of object.
  if (record.success) qzsg_SgpClumpForAllAtomics(c, write_atomic, &record);
  if (record.success) qzsg_SgpClumpForAllLights(c, write_light, &record);
  if (record.success) qzsg_SgpClumpForAllCameras(c, write_camera, &record);
  lists.discard();
  if (!record.success || !qzsg__sgPluginRegistryWriteDataChunks(sg_clump_registry(), s, clump)) return nullptr;
  return clump;
}

// A frame-attached object's index in the write record's frame list.
bool frame_index(const SgpClumpWriteRecord* r, GuestAddress frame, int32_t* index) {
  // An object without a frame, or with one that is not in the list, gives false and makes the
  // write fail.
  return frame && qzsg__sgFrameListFindFrame(r->frames, qz_g2h(frame), index);
}
bool write_index(SgStream* s, int32_t index) {
  return write_header(s, kSgChunkStruct, 4) && qzsg_SgStreamWriteInt32(s, &index, 4);
}

}  // namespace

// ---- Clumps ----

SgpClump* qzsg_func_003c0f20(SgStream* stream) { return read_clump(stream); }
void* qzsg_SgpClumpStreamRead(void* stream) { return read_clump(static_cast<SgStream*>(stream)); }

uint32_t qzsg_SgpClumpStreamGetSize(const SgpClump* clump) {
  Lists lists;
  if (!build_lists(clump, &lists)) return 0;
  const uint32_t size = clump_size(clump, lists, false);
  lists.discard();
  return size;
}

const SgpClump* qzsg_SgpClumpStreamWrite(const SgpClump* clump, SgStream* stream) { return write_clump(clump, stream, false); }
const SgpClump* qzsg_func_003c0960(const SgpClump* clump, SgStream* stream) { return write_clump(clump, stream, true); }

SgpClumpChunkInfo* qzsg__sgpClumpChunkInfoRead(SgStream* s, SgpClumpChunkInfo* info, int32_t* bytesRead) {
  uint32_t length;
  if (!find(s, kSgChunkStruct, &length)) return nullptr;
  // Mend: a struct longer than the stream is refused (its bytes read would pass the stream).
  if (!sg_stream_struct_fits(s, length, kSgWorldErrorPlugin)) return nullptr;
  // Reads 12 bytes even if the chunk is longer, while bytesRead reports the full chunk with its
  // header: a length of 12 gives 24. Moving past a longer struct is left to the caller.
  if (qzsg_SgStreamRead(s, info, sizeof *info) != sizeof *info) return nullptr;
  *bytesRead = static_cast<int32_t>(length + kHeader);
  return info;
}

const SgpLight* qzsg_func_003bf280(const SgpLight* light, int32_t* total) {
  *total += static_cast<int32_t>(16 + kHeader + qzsg_SgpLightStreamGetSize(light));
  return light;
}
const SgCamera* qzsg_func_003bf2d0(const SgCamera* camera, int32_t* total) {
  *total += static_cast<int32_t>(16 + kHeader + qzsg_SgCameraStreamGetSize(camera));
  return camera;
}

// ---- Geometry lists ----

SgpGeometryList* GeometryListInitialize(SgpGeometryList* list, const SgpClump* clump) {
  auto* c = const_cast<SgpClump*>(clump);
  *list = SgpGeometryList{0, 0};
  const int32_t n = qzsg_SgpClumpGetNumAtomics(c);
  if (n <= 0) return list;
  const GuestAddress array = sg_malloc_guest(static_cast<uint32_t>(n) * 4, kSgGeometryListHint);
  if (!array) {
    sg_error(kSgWorldErrorPlugin, kSgErrNoMemory);
    return nullptr;
  }
  list->geometries = array;
  // Each distinct geometry once, in the order of the clump's atomic list.
  qzsg_SgpClumpForAllAtomics(
      c,
      [](SgpAtomic* a, void* data) -> SgpAtomic* {
        auto* l = static_cast<SgpGeometryList*>(data);
        if (!a->geometry) return a;
        GuestAddress* e = geometry_entries(l);
        // Geometries A, B, A give the entries A, B and a count of 2. The reference is taken once
        // per entry, matching the one release in GeometryListDeinitialize().
        if (std::find(e, e + l->count, a->geometry) == e + l->count) {
          qzsg_SgpGeometryAddRef(qz_guest_ptr<SgpGeometry>(a->geometry));
          e[l->count++] = a->geometry;
        }
        return a;
      },
      list);
  return list;
}

SgpGeometryList* GeometryListDeinitialize(SgpGeometryList* list) {
  for (int32_t i = 0; i < list->count; ++i)
    if (const GuestAddress geometry = geometry_entries(list)[i]) qzsg_SgpGeometryDestroy(qz_guest_ptr<SgpGeometry>(geometry));
  if (list->geometries) sg_free_guest(list->geometries);
  *list = SgpGeometryList{0, 0};
  return list;
}

const SgpGeometryList* qzsg_GeometryListStreamWrite(const SgpGeometryList* list, SgStream* s) {
  const int32_t n = std::max(list->count, 0);
  // The chunk is written even when the list is empty, as 16 bytes holding a count of 0, because
  // the clump reader expects it.
  if (!write_header(s, kSgChunkGeometryList, geometry_list_size(list)) || !write_index(s, n)) return nullptr;
  for (int32_t i = 0; i < n; ++i)
    if (!qzsg_SgpGeometryStreamWrite(qz_guest_ptr<SgpGeometry>(geometry_entries(list)[i]), s)) return nullptr;
  return list;
}

// ---- Atomics ----

SgpAtomic* qzsg_ClumpAtomicStreamRead(SgStream* s, const SgFrameList* frames, const SgpGeometryList* geometries) {
  uint32_t length;
  if (!find(s, kSgChunkStruct, &length)) {
    read_error();
    return nullptr;
  }
  int32_t record[4] = {};
  // Mended: a struct longer than the 16-byte record fills it and the rest is skipped.
  const uint32_t take = std::min<uint32_t>(length, sizeof record);
  // A 20-byte struct fills the record with 16 and skips 4. A shorter one leaves the rest of the
  // record at zero.
  if (qzsg_SgStreamRead(s, record, take) != take || (length > take && !qzsg_SgStreamSkip(s, length - take))) {
    read_error();
    return nullptr;
  }
  SgpAtomic* a = qzsg_func_003c00e0();
  if (!a) return nullptr;
  auto fail = [&]() -> SgpAtomic* {
    qzsg_func_003c02e0(a);
    read_error();
    return nullptr;
  };
  // The record holds the frame index, the geometry index, the flags and a word not used here.
  a->flags = static_cast<uint8_t>(record[2]);
  // Stand-alone atomics come with an empty frame list; their index is ignored and no frame is set.
  if (!empty(frames)) {
    void* frame = listed_frame(frames, record[0]);
    if (!frame) return fail();
    qzsg_SgpAtomicSetFrame(a, frame);
  }
  if (!empty(geometries)) {
    if (record[1] < 0 || record[1] >= geometries->count) return fail();  // mended: indices are checked
    qzsg_func_003c0210(a, qz_guest_ptr<SgpGeometry>(geometry_entries(geometries)[record[1]]), 0);
  } else {
    SgpGeometry* geometry = find(s, kSgChunkGeometry) ? qzsg_SgpGeometryStreamRead(s) : nullptr;
    if (!geometry) return fail();
    qzsg_func_003c0210(a, geometry, 0);
    qzsg_SgpGeometryDestroy(geometry);  // the atomic keeps its own reference
  }
  // This record is shared, so it is cleared before the plug-in data is read; otherwise values left
  // by an earlier atomic could be applied to this one.
  SgRightsRecord* rights = sg_rights_record();
  *rights = SgRightsRecord{0, 0};
  if (!qzsg__sgPluginRegistryReadDataChunks(sg_atomic_registry(), s, a)) return fail();
  if (rights->pluginId)
    qzsg__sgPluginRegistryInvokeRights(sg_atomic_registry(), static_cast<uint32_t>(rights->pluginId), a,
                                       static_cast<uint32_t>(rights->extraData));
  return a;
}

const SgpAtomic* qzsg_ClumpAtomicStreamWrite(const SgpAtomic* a, SgpClumpWriteRecord* r) {
  const bool ownGeometry = empty(r->geometries);
  int32_t record[4] = {0, 0, a->flags, 0};
  bool ok = write_header(r->stream, kSgChunkAtomic, atomic_size(a, ownGeometry)) &&
            write_header(r->stream, kSgChunkStruct, sizeof record);
  // With no frame list the index stays 0 and the atomic's frame is not required.
  if (ok && !empty(r->frames)) ok = frame_index(r, a->frame, &record[0]);
  if (ok && !ownGeometry) {
    const GuestAddress* e = geometry_entries(r->geometries);
    const GuestAddress* at = std::find(e, e + r->geometries->count, a->geometry);
    // A missing geometry or one not in the list makes the write fail; the index set next is then
    // not written.
    ok = a->geometry && at != e + r->geometries->count;
    record[1] = static_cast<int32_t>(at - e);
  }
  ok = ok && qzsg_SgStreamWriteInt32(r->stream, record, sizeof record);
  if (ok && ownGeometry) ok = a->geometry && qzsg_SgpGeometryStreamWrite(qz_guest_ptr<SgpGeometry>(a->geometry), r->stream);
  ok = ok && qzsg__sgPluginRegistryWriteDataChunks(sg_atomic_registry(), r->stream, a);
  if (!ok) {
    // The caller's iteration hides a null result, so the failure has to be recorded here.
    r->success = 0;
    return nullptr;
  }
  return a;
}

const SgpAtomic* qzsg_ClumpAtomicAddSize(const SgpAtomic* a, int32_t* total) {
  *total += static_cast<int32_t>(kHeader + atomic_size(a, false));
  return a;
}

SgpAtomic* qzsg_SgpAtomicStreamRead(SgStream* stream) {
  // Empty lists select the stand-alone form: no frame, and the geometry inside the atomic's chunk.
  // The atomic's own chunk header must already have been consumed.
  const SgFrameList frames{0, 0};
  const SgpGeometryList geometries{0, 0};
  return qzsg_ClumpAtomicStreamRead(stream, &frames, &geometries);
}

const SgpAtomic* qzsg_SgpAtomicStreamWrite(const SgpAtomic* atomic, SgStream* stream) {
  const SgFrameList frames{0, 0};
  const SgpGeometryList geometries{0, 0};
  SgpClumpWriteRecord record{stream, &frames, &geometries, 1};
  return qzsg_ClumpAtomicStreamWrite(atomic, &record);
}

// Counts the geometry too, as the stand-alone writer puts it inside the chunk.
uint32_t qzsg_SgpAtomicStreamGetSize(const SgpAtomic* atomic) { return atomic_size(atomic, true); }

// ---- Lights and cameras ----

const SgpLight* ClumpLightStreamWrite(const SgpLight* l, SgpClumpWriteRecord* r) {
  int32_t index;
  // The tests run left to right, so the index is used only after the frame was found, and the
  // light follows its index chunk as the reader expects.
  if (!frame_index(r, l->frame, &index) || !write_index(r->stream, index) || !qzsg_SgpLightStreamWrite(l, r->stream)) {
    r->success = 0;
    return nullptr;
  }
  return l;
}

const SgCamera* ClumpCameraStreamWrite(const SgCamera* c, SgpClumpWriteRecord* r) {
  int32_t index;
  // Same order as for lights: index chunk first, then the camera.
  if (!frame_index(r, c->frame, &index) || !write_index(r->stream, index) || !qzsg_SgCameraStreamWrite(c, r->stream)) {
    r->success = 0;
    return nullptr;
  }
  return c;
}
