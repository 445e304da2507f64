// The field's two archives (.pac and .fpc), the dungeon's shared object models and the queue of
// world files that field initialisation loads.
#include <cstdio>
#include <iterator>

#include "Harlow/Field/field.h"
#include "Harlow/Field/field_calls.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/Kwln/kwln_task.h"

namespace {

constexpr int32_t kFieldModelType = 4;
// Second numbers of the room world files, passed to queue_entry in this order. A boss floor with
// major 51 uses room major 21, so the entries run (21, 18), (21, 8), (21, 7) down to (21, 1).
constexpr int32_t kRoomSeconds[9] = {18, 8, 7, 6, 5, 4, 3, 2, 1};

HCdvdRequest* request_at(GuestAddress word) {
  const GuestAddress a = qz_guest_read32(word);
  return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr;
}

// A nonzero word means an archive is already held, and the call then does nothing, even for other
// numbers. To change floors, destroy the old archive first. Numbers 5 and 2 with "pac" give
// "field/pack/f005_002.pac". A refused request leaves the word zero, so the next call tries again.
void request_archive(GuestAddress word, const char* extension, int32_t major, int32_t minor) {
  if (qz_guest_read32(word)) return;
  char path[64];
  std::snprintf(path, sizeof path, "field/pack/f%03d_%03d.%s", major, minor, extension);
  HCdvdRequest* r = H_Cdvd_Request(path, 1);
  qz_guest_write32(word, r ? qz_h2g(r) : 0);
}

// Not requested, or loaded.
int32_t archive_ready(GuestAddress word) {
  // A request that was refused also left the word at zero, so it counts as ready and nobody waits
  // for it.
  HCdvdRequest* r = request_at(word);
  return !r || cdvd::loaded_or_stop(r, H_Cdvd_IsFileLoaded(r)) ? 1 : 0;
}

void destroy_archive(GuestAddress word) {
  if (HCdvdRequest* r = request_at(word)) H_Cdvd_Destroy(r);
  // Clearing the word is what lets request_archive ask again; for the fpc word it also turns
  // fpc_requested() false.
  qz_guest_write32(word, 0);
}

GuestAddress create_model(int32_t id, const char* path) {
  // The narrowing makes the large ids negative: 0xFFFF becomes -1, 0xFFFE becomes -2 and 0xFFFD
  // becomes -3.
  return fld_calls().models.create_from_path(kFieldModelType, static_cast<int16_t>(id), path, 0);
}

void queue_entry(FldState* f, int32_t first, int32_t second) {
  // A full queue, or a count that has gone negative, drops the entry without a word to the caller.
  if (f->queueCount < 0 || f->queueCount >= static_cast<int32_t>(std::size(f->queue))) return;
  f->queue[f->queueCount].first = static_cast<int16_t>(first);
  f->queue[f->queueCount].second = static_cast<int16_t>(second);
  ++f->queueCount;
}

}  // namespace

bool fld_is_random_floor(int32_t major, int32_t minor) {
  return minor == 0 && ((major >= 21 && major <= 28) || (major >= 41 && major <= 48));
}
// Each boss range lies 30 above a random floor range (51 to 58 over 21 to 28, 71 to 78 over 41 to
// 48), which Q_Fldrc_QueueFieldResources uses to find the rooms. Unlike the random test, the minor
// number plays no part.
bool fld_is_boss_floor(int32_t major) { return (major >= 51 && major <= 58) || (major >= 71 && major <= 78); }

void Q_Fldrc_RequestArchives() {
  const GuestAddress root = fld_state()->rootTask;
  if (!root) return;
  KwlnTask* task = qz_guest_ptr<KwlnTask>(root);
  Q_Fldrc_RequestFldPac(Q_Field_GetMajorId(task), Q_Field_GetMinorId(task));
  Q_Fldrc_RequestFldFpc(Q_Field_GetMajorId(task), Q_Field_GetMinorId(task));
}

void Q_Fldrc_RequestFldPac(int32_t major, int32_t minor) { request_archive(kFldPacRequest, "pac", major, minor); }
void Q_Fldrc_RequestFldFpc(int32_t major, int32_t minor) { request_archive(kFldFpcRequest, "fpc", major, minor); }

int32_t Q_Fldrc_ArePacksLoaded() {
  if (!fld_state()->rootTask) return 1;
  // The second archive is not polled until the first is ready, because the test stops at the first
  // zero.
  return archive_ready(kFldPacRequest) && archive_ready(kFldFpcRequest) ? 1 : 0;
}
int32_t Q_Fldrc_IsFldPacLoaded() { return archive_ready(kFldPacRequest); }
int32_t Q_Fldrc_IsFpcLoaded() { return archive_ready(kFldFpcRequest); }

void Q_Fldrc_DestroyArchives() {
  Q_Fldrc_DestroyFldPac();
  Q_Fldrc_DestroyFldFpc();
}
void Q_Fldrc_DestroyFldPac() { destroy_archive(kFldPacRequest); }
void Q_Fldrc_DestroyFldFpc() { destroy_archive(kFldFpcRequest); }

// Non-null from the moment of the request, so a result here does not mean that the file has
// loaded.
void* Q_Fldrc_GetFldPacCdvd() { return request_at(kFldPacRequest); }

// Chooses between three ways to fill the world list. A plain floor queues its own single file. A
// random or boss floor either takes over the room worlds kept in the dungeon words, or requests
// the fpc and queues the room files. The counters are reset first, since the kept-world branch
// sets both of them to other values.
void Q_Fldrc_QueueFieldResources(int32_t major, int32_t minor) {
  FldState* f = fld_state();
  f->worldCount = 0;
  f->initStep = 0;
  const bool random = fld_is_random_floor(major, minor);
  const bool boss = fld_is_boss_floor(major);
  if (!random && !boss) {
    Q_Fldrc_RequestFldFpc(major, minor);
    queue_entry(f, major, minor);
  } else {
    int32_t roomMajor = major;
    if (boss) {
      // Setting this flag makes the kept-world test below fail, so a boss floor loads its rooms
      // anew even when all the words are filled.
      f->floorFlags |= kFldFloorFlagsFresh;
      f->mapRequest = fld_calls().parts.request_map(major, minor);
      // Boss floors share the room files of the random floors: major 51 takes the rooms of 21, and
      // 78 those of 48.
      roomMajor = major - 30;
      // The model stays in its own word between calls, so it is created only while that word is
      // empty.
      if (!qz_guest_read32(kFldDungeonFloorModel))
        qz_guest_write32(kFldDungeonFloorModel, create_model(0xFFFF, "field/grmd/fobj000.RMD"));
    }
    // Mend: kept room worlds were reused without looking; any empty word loads the rooms anew.
    bool kept = true;
    for (int i = 0; i < kFldDungeonResourceCount; ++i) kept = kept && qz_guest_read32(kFldDungeonResources + 4 * i);
    if (!(f->floorFlags & kFldFloorFlagsFresh) && kept) {
      for (int i = 0; i < kFldDungeonResourceCount; ++i) f->worlds[i] = qz_guest_read32(kFldDungeonResources + 4 * i);
      f->worldCount = kFldDungeonResourceCount;
      // The worlds are already in place and nothing was queued, so initialisation begins at step 4
      // instead of 0.
      f->initStep = 4;
    } else {
      Q_Fldrc_RequestFldFpc(major, minor);
      for (int32_t second : kRoomSeconds) queue_entry(f, roomMajor, second);
    }
  }
  // Wider than the random test: major 21 with minor 3 is queued as a plain floor above, yet still
  // gets the two shared object models.
  if (random || boss || (major >= 21 && major <= 28) || (major >= 41 && major <= 48)) {
    f->objectModel1 = create_model(0xFFFE, "field/grmd/fobj001.RMD");
    f->objectModel2 = create_model(0xFFFD, "field/grmd/fobj002.RMD");
  }
  qz_guest_write32(kFldMemoryWord, qz_guest_read32(kSgByteTotal));
}

// ---- Field resource records ----

#include <cstring>

#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_clump.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "sg/sg.h"
#include "sg/sg_clump.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_mipmap_k.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_pi_texdict.h"
#include "sg/sg_spline.h"
#include "sg/sg_stream.h"
#include "sg/sg_texture.h"
#include "sg/sg_world.h"

namespace {

constexpr const char* kSource = "q_fldrc";
constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kChunkWorld = 11, kChunkClump = 16;
constexpr uint8_t kObjectClump = 2, kObjectWorld = 7;

// The entries are matched to the members of FldRcCalls by position, so a new or moved member there
// needs the same change here.
const FldRcCalls kRcCalls = {
    [](int32_t kind, void* stream, const char* source, int32_t line) {
      return hsfdAsyncRequest(kind, nullptr, nullptr, 0, stream, nullptr, 0, nullptr, nullptr, nullptr, source, line);
    },
    hsfdAsyncTakeResult,
    func_004bcbf0,
    [](GuestAddress world) { func_0049a290(world); },
    [](uint16_t type, int16_t id, const char* path) { return mdlCreateFromPath(type, id, path, 0); },
    [](uint16_t type, int16_t id, GuestAddress image, uint32_t size) {
      return mdlCreateFromRmdMemory(type, id, image, size, 0);
    },
    [](GuestAddress model) { return mdlStreamRead(model); },
    [](GuestAddress model, GuestAddress frame, int32_t animate) {
      mdlTransform(mdlGetMatrix(qz_g2h(model)), qzsg_SgFrameGetLTM(qz_g2h(frame)), 2);
      mdlSetEffectLayer(model, 3);
      if (animate)
        mdlAnimSet(qz_g2h(model), 0, 0, 8, 1);
      else
        mdlAnimSetSpeed(qz_g2h(model), 0, 0);
    },
    [](GuestAddress model) { mdlDestroy(qz_g2h(model)); },
    [](GuestAddress image) { return qz_h2g(FUN_0034fcd0(qz_g2h(image))); },
    [](GuestAddress tree, const float* position) { mdlEffectSetChildPositionVec(qz_g2h(tree), position); },
    [](GuestAddress tree) { FUN_0034fcf0(qz_g2h(tree)); },
};
const FldRcCalls* sRcCalls = &kRcCalls;

FldRcPayload* payload_of(const FldRc* rc) { return rc->payload ? qz_guest_ptr<FldRcPayload>(rc->payload) : nullptr; }
// Read afresh at each use and not stored in the record. The answer must stay the same while a
// record loads, because a placement's effectFile is an image address when it is true and a request
// when it is false.
bool fpc_requested() { return qz_guest_read32(kFldFpcRequest) != 0; }
// The marker kFldRcFromArchive is no address, so it has to be filtered out before the value is
// turned into a pointer.
HCdvdRequest* cdvd_at(GuestAddress a) { return a && a != kFldRcFromArchive ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
// Worlds and clumps both carry their type in the first byte, which is how one slot can hold either
// of them. The address must not be null.
uint8_t object_type(GuestAddress object) { return *static_cast<const uint8_t*>(qz_g2h(object)); }

// Destroys a world or a clump. Mend: the record's slots are destroyed by what they hold, so a
// world file that mixes worlds and clumps in an unusual order never destroys one as the other.
void destroy_object(GuestAddress object) {
  if (!object) return;
  // An object whose type byte is neither of the two is left alone.
  if (object_type(object) == kObjectWorld)
    fldrc_calls().world_destroy(object);
  else if (object_type(object) == kObjectClump)
    qzsg_SgpClumpDestroy(qz_guest_ptr<SgpClump>(object));
}
bool has_shadow_collision(GuestAddress object) {
  if (object_type(object) == kObjectWorld)
    return Q_Clump_GeometryHasMatUsrData(object + offsetof(SgpWorld, materials), "tarnShadowCollis") != 0;
  return Q_Clump_ClumpHasMatUsrData(object, "tarnShadowCollis") != 0;
}

// The two numbers of "f###_###..." (the name after the last '/').
void parse_numbers(const char* path, int16_t* first, int16_t* second) {
  *first = *second = -1;
  const char* slash = std::strrchr(path, '/');
  const char* n = slash ? slash + 1 : path;
  auto digits = [](const char* p) {
    return p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9' && p[2] >= '0' && p[2] <= '9';
  };
  // The tests stop at the first mismatch, so a short name is not read past its end.
  // "field/model/f021_008.rws" gives 21 and 8; a name of another form leaves both numbers at -1.
  if (n[0] != 'f' || !digits(n + 1) || n[4] != '_' || !digits(n + 5)) return;
  auto value = [](const char* p) { return static_cast<int16_t>((p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0')); };
  *first = value(n + 1);
  *second = value(n + 5);
}

// A memory stream over the file's bytes from `offset` to its end.
void* open_memory(GuestAddress data, uint32_t size, uint32_t offset) {
  // The offset must not exceed the size, because the subtraction is unsigned and would wrap to a
  // huge length.
  SgMemory m{data + offset, size - offset};
  return qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m);
}

// Adds a dictionary's textures to the reader's texture list and destroys the dictionary.
void take_textures(FldRcPayload* p, GuestAddress dictionary) {
  // A read that gave no dictionary adds nothing.
  if (!dictionary) return;
  qzsg_SgTexDictionaryForAllTextures(
      qz_guest_ptr<SgTexDictionary>(dictionary),
      [](SgTexture* t, void* word) -> SgTexture* {
        Q_Scene_AppendTextureToList(qz_h2g(word), qz_h2g(t));
        return t;
      },
      &p->textureList);
  // Destroyed only after the walk that needs its textures. The list itself lives on in the payload
  // until FldRc_FinishModelLoad or FldRc_Destroy disposes of it.
  qzsg_SgTexDictionaryDestroy(qz_g2h(dictionary));
}

// Queues a background read of the chunk whose body starts at `offset` into the next slot.
void queue_read(GuestAddress* slots, int32_t* count, int32_t capacity, int32_t kind, int32_t line, GuestAddress data,
                uint32_t size, uint32_t offset, const char* path) {
  // Mend: slots past the reader arrays are dropped with a line (they overran the record).
  if (*count >= capacity) {
    std::fprintf(stderr, "q_fldrc: %s: more than %d %s chunks; the rest are dropped\n", path, capacity,
                 kind == kHsfdAsyncReadWorld ? "world" : "clump");
    return;
  }
  // Each read gets a stream of its own over the same bytes, so reads in progress share no position
  // with one another or with the scan in FldRc_QueuePackChunks.
  void* stream = open_memory(data, size, offset);
  if (!stream) return;
  const GuestAddress r = fldrc_calls().async_request(kind, stream, kSource, line);
  if (!r) {  // refused: nothing will read the stream
    qzsg_SgStreamClose(stream, nullptr);
    return;
  }
  // The count rises only for an accepted request, so the used slots stay contiguous and poll_slots
  // can stop at the count.
  slots[(*count)++] = r;
}

// Polls one reader slot: the result once done (the slot and its stream are then released).
bool take_read(GuestAddress* slot, GuestAddress* result) {
  int32_t done = 0;
  uint32_t stream = 0;
  *result = fldrc_calls().async_take(*slot, &done, &stream);
  // While the read is pending, the slot stays filled so that the next poll asks again. A finished
  // read may still hand back a null result, which the take functions check.
  if (!done) return false;
  *slot = 0;
  if (stream) qzsg_SgStreamClose(qz_g2h(stream), nullptr);
  return true;
}

// Appends an extra clump with its draw buckets.
void append_clump(FldRc* rc, GuestAddress clump, GuestAddress buckets) {
  // Mend: clumps past the 32 slots are destroyed with a line (they overran the record).
  if (rc->clumpCount < 0 || rc->clumpCount >= kFldRcExtraClumps) {
    std::fprintf(stderr, "q_fldrc: more than %d clumps; clump 0x%X dropped\n", kFldRcExtraClumps, clump);
    // The buckets go before the clump they were made for, the same order as in FldRc_Destroy.
    if (buckets) Q_Clump_FreeState(buckets);
    destroy_object(clump);
    return;
  }
  // A clump and its buckets share one index, which is how FldRc_Destroy finds the pair again.
  rc->clumps[rc->clumpCount] = clump;
  rc->clumpBuckets[rc->clumpCount] = buckets;
  ++rc->clumpCount;
}

// Gives a finished world its place. The first one tagged for shadow collision goes to
// shadowCollision; others fill secondary first and then primary. For example, plain A, tagged B
// and plain C end as secondary, shadowCollision and primary. A file with one plain world leaves
// primary empty, and FldRc_PollPayloadReaders later makes it the same world as secondary.
void take_world(FldRc* rc, GuestAddress world) {
  if (!world) {
    Q_Assert(kSource, 1360);
    return;
  }
  // Mend: a clump taken before the file's first world moves on to the extra clumps, so that the
  // world slots never overwrite a clump or its buckets.
  if (!(rc->flags & kFldRcFlagHasWorld) && rc->primary && object_type(rc->primary) == kObjectClump) {
    append_clump(rc, rc->primary, rc->secondary);
    // Both are cleared because the choice below takes a null slot to be free.
    rc->primary = rc->secondary = 0;
  }
  if (has_shadow_collision(world) && !rc->shadowCollision) {
    rc->shadowCollision = world;
  } else if (!rc->secondary) {
    rc->secondary = world;
    // Only the world that lands in secondary is prepared with the main camera; the other two slots
    // skip this.
    fldrc_calls().world_prepare(world, qz_guest_read32(kwln::kMainCamera));
  } else if (!rc->primary) {
    rc->primary = world;
  } else {
    destroy_object(world);  // mend: a second shadow world has no slot
  }
  // Set after the move above, which must still see it unset for the first world. From here on
  // secondary means a world and not a set of buckets, for take_clump and FldRc_Destroy alike.
  rc->flags |= kFldRcFlagHasWorld;
}

void take_clump(FldRc* rc, GuestAddress clump) {
  if (!clump) {
    Q_Assert(kSource, 1393);
    return;
  }
  // Mend: a second shadow clump has no slot of its own and joins the extra clumps.
  if (has_shadow_collision(clump) && !rc->shadowCollision) {
    // The shadow clump gets no draw buckets, so destroying it needs no more than destroy_object.
    rc->shadowCollision = clump;
  } else if ((rc->flags & kFldRcFlagHasWorld) || rc->primary) {
    // Once the record has a world, a clump no longer goes into primary or secondary, which belong
    // to worlds from then on.
    append_clump(rc, clump, Q_Clump_CreateBuckets(clump));
  } else {
    rc->primary = clump;
    // In a record without worlds, secondary holds the buckets of the primary clump and is no
    // object. It must be released with Q_Clump_FreeState.
    rc->secondary = Q_Clump_CreateBuckets(clump);
  }
}

// Takes the finished reads of a slot array; true while any is still pending.
bool poll_slots(FldRc* rc, GuestAddress* slots, int32_t count, int32_t capacity, void (*take)(FldRc*, GuestAddress)) {
  bool pending = false;
  // The loop goes on past a pending slot, so finished reads are taken at once. Objects therefore
  // reach the record in the order their reads finish, which can differ from the file's order and
  // can change which world lands in secondary.
  for (int32_t i = 0; i < count && i < capacity; ++i) {
    GuestAddress object = 0;
    // An empty slot was taken by an earlier poll, so each object is handed over once.
    if (!slots[i]) continue;
    if (take_read(&slots[i], &object))
      take(rc, object);
    else
      pending = true;
  }
  return pending;
}

// The i-th element of a placement key over the clump's frames (0 when that array is shorter).
ClumpIntUsrData element(GuestAddress clump, const char* key, int32_t i) {
  ClumpIntUsrData d{};
  Q_Clump_GetIntUsrDataAt(&d, clump, key, i);
  return d;
}

// Calls visit(clump, i) for each "tarnFieldObjectType" element i over the extra clumps' frames,
// until it returns true.
template <class Visit>
void for_each_object(const FldRc* rc, Visit visit) {
  for (int32_t c = 0; c < rc->clumpCount && c < kFldRcExtraClumps; ++c) {
    const GuestAddress clump = rc->clumps[c];
    if (!clump) continue;
    // The number of type elements bounds the index for the other keys as well. The primary clump
    // is not visited, so in a file without worlds the tags of its first ordinary clump are not
    // read.
    const int32_t n = Q_Clump_CountIntUsrData(clump, "tarnFieldObjectType");
    for (int32_t i = 0; i < n; ++i)
      if (visit(clump, i)) return;
  }
}

}  // namespace

const FldRcCalls& fldrc_calls() { return *sRcCalls; }
// The table is kept by pointer and not copied, so it must stay alive until another one, or null,
// is set.
void FldRc_UseCalls(const FldRcCalls* calls) { sRcCalls = calls ? calls : &kRcCalls; }

// Numbers 21 and 8 give "field/pack/f021_008.rws" while the fpc is requested, and
// "field/model/f021_008.rws" otherwise.
GuestAddress FldRc_CreateResource(int32_t first, int32_t second) {
  char path[128];
  std::snprintf(path, sizeof path, "%s%03d_%03d.rws", fpc_requested() ? "field/pack/f" : "field/model/f", first,
                second);
  return FldRc_CreateResourceFromPath(path);
}

// Starts a record's life. The caller polls FldRc_IsPayloadLoaded, calls FldRc_QueuePackChunks
// once, polls FldRc_PollPayloadReaders until it gives 1, calls FldRc_CreateObjectModels, then
// polls FldRc_FinishModelLoad, which frees the payload. The models need the extra clumps, so they
// cannot be created before the readers are done. The result is 0 when either allocation fails.
GuestAddress FldRc_CreateResourceFromPath(const char* path) {
  const GuestAddress a = qz_h2g(kwln::sg_calloc(1, sizeof(FldRc), kAllocHint));
  if (!a) return 0;
  FldRc* rc = fldrc_at(a);
  const GuestAddress pa = qz_h2g(kwln::sg_calloc(1, sizeof(FldRcPayload), kAllocHint));
  if (!pa) {
    kwln::sg_free(rc);
    return 0;
  }
  rc->payload = pa;
  FldRcPayload* p = payload_of(rc);
  std::snprintf(p->path, sizeof p->path, "%s", path);  // mend: a long path is cut to the field
  parse_numbers(p->path, &rc->first, &rc->second);
  if (fpc_requested()) {
    // The file comes with the archive, so there is no request of its own to wait for or to
    // destroy.
    p->fileRequest = kFldRcFromArchive;
  } else {
    HCdvdRequest* r = H_Cdvd_Request(p->path, 0);
    p->fileRequest = r ? qz_h2g(r) : 0;
  }
  return a;
}

int32_t FldRc_IsPayloadLoaded(GuestAddress a) {
  const FldRcPayload* p = payload_of(fldrc_at(a));
  // No payload means that loading was already finished, and a refused request has nothing to wait
  // for; both count as loaded.
  if (!p || !p->fileRequest || p->fileRequest == kFldRcFromArchive) return 1;
  HCdvdRequest* r = cdvd_at(p->fileRequest);
  // Mend: a failed request (file missing) is done too; the record then stays empty.
  return H_Cdvd_IsFileLoaded(r) || r->state == kCdvdFailed ? 1 : 0;
}

// Walks the chunks at the top level of the file. Worlds and clumps go to background reads, while
// splines and texture dictionaries are read on the spot. A second call on the same record would
// queue its worlds and clumps again.
void FldRc_QueuePackChunks(GuestAddress a) {
  FldRc* rc = fldrc_at(a);
  FldRcPayload* p = payload_of(rc);
  if (!p) return;
  uint32_t size = 0;
  void* bytes = H_Cdvd_CacheFindFile(p->path, &size);
  if (!bytes) {
    std::fprintf(stderr, "q_fldrc: %s: not found; the field goes on without it\n", p->path);
    return;
  }
  const GuestAddress data = qz_h2g(bytes);
  void* stream = open_memory(data, size, 0);
  // Mend: the console freed the record the caller still holds; here the record stays empty.
  if (!stream) {
    std::fprintf(stderr, "q_fldrc: %s: cannot open a stream over it; the record stays empty\n", p->path);
    return;
  }
  auto* s = static_cast<SgStream*>(stream);
  SgChunkHeaderInfo info{};
  while (qzsg_SgStreamReadChunkHeaderInfo(s, &info)) {
    uint64_t at = 0;
    // Taken right after the header, the position is the start of the chunk's body, which is the
    // offset that queue_read needs.
    if (!sg_stream_tell(s, &at)) break;
    switch (info.type) {
      case kChunkWorld:
        queue_read(p->worldReaders, &p->worldReaderCount, kFldRcWorldReaders, kHsfdAsyncReadWorld, 1224, data, size,
                   static_cast<uint32_t>(at), p->path);
        break;
      case kChunkClump:
        queue_read(p->clumpReaders, &p->clumpReaderCount, kFldRcClumpReaders, kHsfdAsyncReadClump, 1238, data, size,
                   static_cast<uint32_t>(at), p->path);
        break;
      case kSgSplineChunk: {
        const GuestAddress spline = qz_h2g(SgpSplineStreamRead(s));
        // Mend: a second spline chunk replaces the first, which is destroyed, not lost.
        if (spline && rc->spline) qzsg_func_003bbb60(qz_g2h(rc->spline));
        if (spline) rc->spline = spline;
        // The spline reader has already consumed the body, so the skip below must be passed over
        // or the next chunk would be lost. The dictionary cases continue for the same reason.
        continue;
      }
      case kSgChunkTexDictionary: take_textures(p, qz_h2g(qzsg_SgTexDictionaryStreamRead(s))); continue;
      case kSgChunkPiTexDictionary: take_textures(p, SgtPITexDictionaryStreamRead(qz_h2g(s))); continue;
      default: break;
    }
    // Steps over the bodies of worlds and clumps, which the background streams read separately,
    // and of chunk types not handled here.
    if (!qzsg_SgStreamSkip(s, info.length)) break;
  }
  qzsg_SgStreamClose(stream, nullptr);
}

int32_t FldRc_PollPayloadReaders(GuestAddress a) {
  FldRc* rc = fldrc_at(a);
  FldRcPayload* p = payload_of(rc);
  if (!p) return 1;
  if (p->textureReader) {
    GuestAddress dictionary = 0;
    if (take_read(&p->textureReader, &dictionary)) {
      if (p->textureList) Q_Assert(kSource, 1332);
      take_textures(p, dictionary);
    }
  }
  bool pending = p->textureReader != 0;
  // Both calls run on each poll, whatever the value so far. Worlds go first, so that clumps
  // finished in the same poll already find the world flag set and join the extra clumps.
  pending |= poll_slots(rc, p->worldReaders, p->worldReaderCount, kFldRcWorldReaders, take_world);
  pending |= poll_slots(rc, p->clumpReaders, p->clumpReaderCount, kFldRcClumpReaders, take_clump);
  if (pending) return 0;
  p->pollWord = 0;
  if (!rc->primary) {
    rc->flags |= kFldRcFlagNoPrimary;
    // With a single plain world both slots now name the same object, which FldRc_Destroy must take
    // into account. The flag is set even if secondary is empty too.
    rc->primary = rc->secondary;
  }
  // A file holding one ordinary clump and nothing else gets the flag as well, although its primary
  // is set.
  if (!(rc->flags & kFldRcFlagHasWorld) && rc->clumpCount == 0) rc->flags |= kFldRcFlagNoPrimary;
  // The request may go only now, because the background streams read from the file's bytes until
  // the last of them is done.
  if (!fpc_requested()) {
    if (HCdvdRequest* r = cdvd_at(p->fileRequest)) H_Cdvd_Destroy(r);
    p->fileRequest = 0;
  }
  rc->surfaceA[0] = rc->surfaceA[1] = rc->surfaceA[2] = 1.0f;
  return 1;
}

// Turns the tags on the extra clumps into placement entries and starts loading what they name. It
// does not wait: models and effect files may still be loading on return, and FldRc_FinishModelLoad
// polls them and puts them in place.
void FldRc_CreateObjectModels(GuestAddress a) {
  FldRc* rc = fldrc_at(a);
  if (!rc) return;
  const bool fpc = fpc_requested();
  char path[64];
  for_each_object(rc, [&](GuestAddress clump, int32_t i) {
    const int32_t id = element(clump, "tarnFieldObjectId", i).value;
    // Id 0 names no object. Returning false goes on with the next element, as true would end the
    // whole walk.
    if (id == 0) return false;
    const int32_t resid = element(clump, "tarnFieldObjectResid", i).value;
    if (resid == 0) Q_Assert(kSource, 1546);
    const int32_t collis = element(clump, "tarnFieldObjectCollis", i).value;
    const ClumpIntUsrData type = element(clump, "tarnFieldObjectType", i);
    // Mend: entries past the 96 slots are dropped with a line (they overran the record).
    if (rc->placementCount < 0 || rc->placementCount >= kFldRcPlacements) {
      std::fprintf(stderr, "q_fldrc: more than %d placed objects; object %d dropped\n", kFldRcPlacements, id);
      return false;
    }
    FldRcPlacement& e = rc->placements[rc->placementCount];
    e = FldRcPlacement{};
    e.kind = static_cast<int16_t>(type.value);
    e.resourceId = static_cast<int16_t>(resid);
    if (collis) e.flags |= kFldRcPlaceCollision;
    if (type.value == kFldRcPlaceShared) {
      std::snprintf(path, sizeof path, "field/grmd/fobj%03d.RMD", id);
      // The offset of 1000 keeps shared models apart from the floor's own, since both are created
      // as type 4: shared object 5 gets id 1005, while the floor's model 5 keeps id 5.
      e.model = fldrc_calls().model_from_path(4, static_cast<int16_t>(id + 1000), path);
    } else if (type.value == kFldRcPlaceEffect) {
      if (fpc) {
        std::snprintf(path, sizeof path, "field/pack/%03d_%03d.EPL", rc->first, id);
        void* image = H_Cdvd_CacheFindFile(path, nullptr);
        // From the archive this is the address of the image itself; in the other branch it is a
        // request that has to be destroyed.
        e.effectFile = image ? qz_h2g(image) : 0;
      } else {
        std::snprintf(path, sizeof path, "field/effect/%03d_%03d.EPL", rc->first, id);
        HCdvdRequest* r = H_Cdvd_Request(path, 0);
        if (!r) Q_Assert(kSource, 1616);
        e.effectFile = r ? qz_h2g(r) : 0;
      }
    } else if (type.value == kFldRcPlaceModel) {
      if (fpc) {
        std::snprintf(path, sizeof path, "field/pack/m%03d_%03d.RMD", rc->first, id);
        uint32_t size = 0;
        // An image that is not found leaves the model null, but the entry is still counted, so
        // users of the entries must test the model.
        if (void* image = H_Cdvd_CacheFindFile(path, &size))
          e.model = fldrc_calls().model_from_memory(4, static_cast<int16_t>(id), qz_h2g(image), size);
      } else {
        std::snprintf(path, sizeof path, "field/rmd/m%03d_%03d.RMD", rc->first, id);
        e.model = fldrc_calls().model_from_path(4, static_cast<int16_t>(id), path);
      }
      // The value is or-ed in as flag bits, so the collision flag set above survives.
      // FldRc_FinishModelLoad later tests it for kFldRcPlaceNoAnim.
      e.flags |= static_cast<int16_t>(element(clump, "tarnFieldObjectAnim", i).value);
    }
    e.frame = type.frame;
    // Skipped elements take no entry, so an index into placements can be lower than the element's
    // index on its clump.
    ++rc->placementCount;
    return false;
  });
}

// Works in two passes. The first changes nothing and returns 0 while a model or effect file is
// still loading; the second places everything in one go. That way no entry is placed or released
// twice however often the caller polls before the result is 1.
int32_t FldRc_FinishModelLoad(GuestAddress a) {
  FldRc* rc = fldrc_at(a);
  if (!rc) return 1;
  const bool fpc = fpc_requested();
  const int32_t count = rc->placementCount < kFldRcPlacements ? rc->placementCount : kFldRcPlacements;
  for (int32_t i = 0; i < count; ++i) {
    const FldRcPlacement& e = rc->placements[i];
    if ((e.kind == kFldRcPlaceModel || e.kind == kFldRcPlaceShared) && e.model && !fldrc_calls().model_ready(e.model))
      return 0;
    // An effect from the archive is already in memory, so only a separately requested file is
    // waited for.
    if (e.kind == kFldRcPlaceEffect && !fpc) {
      HCdvdRequest* r = cdvd_at(e.effectFile);
      if (r && !cdvd::request_ended(r)) return 0;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    FldRcPlacement& e = rc->placements[i];
    if (e.kind == kFldRcPlaceModel || e.kind == kFldRcPlaceShared) {
      if (e.model && e.frame) fldrc_calls().model_place(e.model, e.frame, !(e.flags & kFldRcPlaceNoAnim));
    } else if (e.kind == kFldRcPlaceEffect && e.effectFile) {
      HCdvdRequest* r = fpc ? nullptr : cdvd_at(e.effectFile);
      // Mend: an effect file that failed to load (no data) gives no tree.
      const GuestAddress image = fpc ? e.effectFile : (r && r->state == kCdvdDone ? r->data : 0);
      if (image) e.effectTree = fldrc_calls().effect_create(image);
      if (e.effectTree && e.frame) {
        // Only the position of the frame is used, so an effect does not take over its rotation.
        const SgMatrix* m = qzsg_SgFrameGetLTM(qz_g2h(e.frame));
        const float position[3] = {m->pos.x, m->pos.y, m->pos.z};
        fldrc_calls().effect_place(e.effectTree, position);
      }
      if (r) H_Cdvd_Destroy(r);
      // Cleared because the request is gone; FldRc_Destroy would otherwise have a stale address.
      e.effectFile = 0;
    }
  }
  if (rc->payload) {
    Q_Scene_DestroyTextureList(rc->payload + offsetof(FldRcPayload, textureList));
    kwln::sg_free(qz_g2h(rc->payload));
    // With the payload null, FldRc_IsPayloadLoaded and FldRc_PollPayloadReaders answer 1 at once
    // and FldRc_QueuePackChunks does nothing.
    rc->payload = 0;
  }
  return 1;
}

GuestAddress fldrc_primary_model(int32_t j) {
  const FldState* f = fld_state();
  // Looks at the first world record alone. The result is also null for an effect entry or a model
  // that could not be created.
  const FldRc* rc = f->worldCount > 0 ? fldrc_at(f->worlds[0]) : nullptr;
  // Mend: an index outside the entries gives no model.
  if (!rc || j < 0 || j >= rc->placementCount || j >= kFldRcPlacements) return 0;
  return rc->placements[j].model;
}

GuestAddress FldRc_FindObjectFrame(GuestAddress a, int32_t resourceId, int32_t* outCollision) {
  const FldRc* rc = fldrc_at(a);
  if (!rc) return 0;
  GuestAddress found = 0;
  for_each_object(rc, [&](GuestAddress clump, int32_t i) {
    const int32_t resid = element(clump, "tarnFieldObjectResid", i).value;
    if (resid == 0) Q_Assert(kSource, 1490);
    const ClumpIntUsrData type = element(clump, "tarnFieldObjectType", i);
    const int32_t collis = element(clump, "tarnFieldObjectCollis", i).value;
    // Written for each element visited, before the match is known, so the value belongs to the
    // returned frame only when one is found. With no elements it is left untouched.
    if (outCollision) *outCollision = collis != 0 ? 1 : 0;
    // An effect is passed over even when its resource id matches, and a match without a frame lets
    // the search go on.
    if (type.value != kFldRcPlaceEffect && resid == resourceId) found = type.frame;
    return found != 0;
  });
  return found;
}

void FldRc_Destroy(void* record) {
  if (!record) return;
  FldRc* rc = static_cast<FldRc*>(record);
  if (rc->flags & kFldRcFlagHasWorld) {
    // A lone world sits in both slots after loading, and without this test it would be destroyed
    // twice.
    if (rc->primary != rc->secondary) destroy_object(rc->primary);
    destroy_object(rc->secondary);
    destroy_object(rc->shadowCollision);
  } else {
    // Without a world this slot holds the primary clump's buckets, which go before the clump
    // itself.
    if (rc->secondary) Q_Clump_FreeState(rc->secondary);
    destroy_object(rc->primary);
    destroy_object(rc->shadowCollision);
  }
  for (int32_t c = 0; c < rc->clumpCount && c < kFldRcExtraClumps; ++c) {
    if (rc->clumpBuckets[c]) Q_Clump_FreeState(rc->clumpBuckets[c]);
    destroy_object(rc->clumps[c]);
  }
  const int32_t count = rc->placementCount < kFldRcPlacements ? rc->placementCount : kFldRcPlacements;
  for (int32_t i = 0; i < count; ++i) {
    FldRcPlacement& e = rc->placements[i];
    if ((e.kind == kFldRcPlaceModel || e.kind == kFldRcPlaceShared) && e.model) fldrc_calls().model_destroy(e.model);
    if (e.kind == kFldRcPlaceEffect && e.effectTree) fldrc_calls().effect_destroy(e.effectTree);
  }
  if (rc->spline) qzsg_func_003bbb60(qz_g2h(rc->spline));
  // Mend: a record destroyed while it still loads releases its reader and its file requests too.
  if (FldRcPayload* p = payload_of(rc)) {
    // Effect requests are looked for only while the payload exists, since FldRc_FinishModelLoad
    // releases them before it frees the payload. With the fpc in use, effectFile is an image
    // address inside the archive's data and is not the record's to destroy.
    for (int32_t i = 0; i < count; ++i)
      if (rc->placements[i].kind == kFldRcPlaceEffect && !fpc_requested())
        if (HCdvdRequest* r = cdvd_at(rc->placements[i].effectFile)) H_Cdvd_Destroy(r);
    if (HCdvdRequest* r = cdvd_at(p->fileRequest)) H_Cdvd_Destroy(r);
    Q_Scene_DestroyTextureList(rc->payload + offsetof(FldRcPayload, textureList));
    kwln::sg_free(p);
  }
  if (rc->hitData) kwln::sg_free(qz_g2h(rc->hitData));
  // The record goes last, because each step above reads its slots.
  kwln::sg_free(rc);
}
