// The asynchronous file worker: the pool of 256 request records, the FIFO queue that the game
// thread fills and polls, the once-a-tick queue step that hands the oldest record to the worker
// thread, and the worker thread that runs the readers. Queue links, used words, the hand-off and
// record states change only with interrupt dispatch masked.
#include "Kernel/hsfd_async.h"

#include <cstdio>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"

SfdAsyncEntry sSfdEntries[kHsfdEntries];
SfdAsyncRecord sSfdQueueEntries;
SfdAsyncQueue sSfdQueue;
int32_t sSfdThreadIds;

namespace {

constexpr HsfdAsyncServices kServices = {
    qzsg_SgTextureRead, qzsg_SgImageSetPath, func_00490050,       qzsg_func_003d60e0,
    qzsg_SgpClumpStreamRead, qzsg_func_003e9680, func_004b69b0,   qzsg_SgStreamRead,
    qzsg_func_003bba90,  qzsg_func_003d6350,  qzsg_SgTexDictionaryStreamRead, func_004b45b0,
    H_Cdvd_Request,      H_Cdvd_IsFileLoaded, H_Cdvd_Destroy,
};
const HsfdAsyncServices* sServices = &kServices;
// Mend: a caller that asks again while the pool stays full (a model load asks at each poll) wrote
// the refusal's line at every try; it is written once until the pool has room for a request again.
bool sPoolFullReported = false;

using Masked = QzpcInterruptMask;

SfdAsyncRecord* record_at(GuestAddress a) { return a ? qz_guest_ptr<SfdAsyncRecord>(a) : nullptr; }
void* object_at(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }
HCdvdRequest* file_request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }

// Kinds whose stream goes back to the caller with the result.
bool hands_back_stream(uint32_t kind) {
  return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 7 || kind == 8;
}

// Copies a name into a 128-byte field; null leaves it empty.
void copy_name(char* field, const char* name) {
  if (name) std::memcpy(field, name, std::strlen(name) + 1);
}
bool too_long(const char* name) { return name && std::strlen(name) >= kHsfdNameSize; }

// Kinds 0 to 2 read with the record's image search path, which is cleared afterwards.
template <class Read>
GuestAddress with_image_path(const SfdAsyncRecord* r, Read read) {
  if (r->imagePath[0]) sServices->image_set_path(r->imagePath);
  const GuestAddress result = guest_of(read());
  sServices->image_set_path("");
  return result;
}

void run_reader(SfdAsyncRecord* r) {
  void* stream = object_at(r->stream);
  switch (r->kind) {
    case kHsfdAsyncReadTexture:
      r->texture = with_image_path(r, [&] { return sServices->texture_read(r->name, nullptr); });
      break;
    case kHsfdAsyncReadWorld:
      r->world = with_image_path(r, [&] { return sServices->world_read(stream); });
      break;
    case kHsfdAsyncReadClump:
      if (r->uvDictionary) sServices->uv_set_current(qz_g2h(kSgUvAnimSchema), object_at(r->uvDictionary));
      r->clump = with_image_path(r, [&] { return sServices->clump_read(stream); });
      break;
    case kHsfdAsyncReadAnimation: r->animation = guest_of(sServices->animation_read(qz_h2g(r->name))); break;
    case kHsfdAsyncReadRaw: r->bytesRead = sServices->stream_read(stream, object_at(r->buffer), r->size); break;
    case kHsfdAsyncReadNone: r->result5 = 0; break;  // mend: no reader exists; the record completes with 0
    case kHsfdAsyncReadSpline: r->spline = guest_of(sServices->spline_read(r->name)); break;
    case kHsfdAsyncReadDictionary:
      r->dictionary = guest_of(sServices->dictionary_read(object_at(r->target), stream));
      break;
    case kHsfdAsyncReadTexDictionary: r->texDictionary = guest_of(sServices->tex_dictionary_read(stream)); break;
    case kHsfdAsyncReadMaestro: r->maestro = guest_of(sServices->maestro_read(0, stream)); break;
    default: break;  // other kinds read nothing
  }
}

GuestAddress result_of(const SfdAsyncRecord* r) {
  switch (r->kind) {
    case kHsfdAsyncReadTexture: return r->texture;
    case kHsfdAsyncReadWorld: return r->world;
    case kHsfdAsyncReadClump: return r->clump;
    case kHsfdAsyncReadAnimation: return r->animation;
    case kHsfdAsyncReadRaw: return r->bytesRead;
    case kHsfdAsyncReadNone: return r->result5;
    case kHsfdAsyncReadSpline: return r->spline;
    case kHsfdAsyncReadDictionary: return r->dictionary;
    case kHsfdAsyncReadTexDictionary: return r->texDictionary;
    case kHsfdAsyncReadMaestro: return r->maestro;
    default: return 0;
  }
}

// Gives the worker the record and wakes it.
void hand_over(SfdAsyncRecord* r) {
  {
    Masked masked;
    sSfdQueue.busy = 1;
    sSfdQueue.current = qz_h2g(r);
    r->state = kHsfdWithWorker;
  }
  func_00503090(sSfdThreadIds);
}

}  // namespace

void hsfdAsyncUseServices(const HsfdAsyncServices* services) { sServices = services ? services : &kServices; }

void hsfdAsyncInit() {
  for (SfdAsyncEntry& e : sSfdEntries) e.used = 0;
  sPoolFullReported = false;
  sSfdQueueEntries.next = 0;
  sSfdQueueEntries.prevLink = 0;
  sSfdQueue.busy = 0;
  KtThreadParam param{};
  param.entry = qz_fn_h2g_sig(reinterpret_cast<const void*>(&hsfdAsyncWorkerMain), "vp");
  param.stack = kHsfdWorkerStack;
  param.stack_size = kHsfdWorkerStackSize;
  param.gp = kHsfdWorkerGp;
  param.init_priority = kHsfdWorkerPriority;
  sSfdThreadIds = func_00502f60(&param);
  func_005042a0(sSfdThreadIds, qz_h2g(&sSfdQueue));
}

GuestAddress hsfdAsyncRequest(int32_t kind, const char* name, const char* path, int32_t fileFlags, void* stream,
                              void* buffer, int32_t size, const char* imagePath, void* target, void* uvDictionary,
                              const char* sourceFile, int32_t sourceLine) {
  // Mend: names and paths that do not fit their 128-byte fields are refused.
  if (too_long(name) || too_long(path) || too_long(imagePath)) {
    fprintf(stderr, "hsfd: request of %s:%d refused: a name or path of 128 characters or more\n",
            sourceFile ? sourceFile : "?", sourceLine);
    return 0;
  }
  Masked masked;
  GuestAddress* link = &sSfdQueueEntries.next;
  while (*link) link = &record_at(*link)->next;
  SfdAsyncEntry* entry = nullptr;
  for (SfdAsyncEntry& e : sSfdEntries) {
    if (e.used == 0) {
      entry = &e;
      break;
    }
  }
  // Mend: a full pool refuses the request; the caller's poll of the null record then ends.
  if (!entry) {
    if (!sPoolFullReported)
      fprintf(stderr, "hsfd: request of %s:%d refused: all %d request records are taken\n",
              sourceFile ? sourceFile : "?", sourceLine, kHsfdEntries);
    sPoolFullReported = true;
    return 0;
  }
  sPoolFullReported = false;
  entry->used = 1;
  SfdAsyncRecord* r = &entry->record;
  std::memset(r, 0, sizeof *r);
  copy_name(r->name, name);
  copy_name(r->path, path);
  copy_name(r->imagePath, imagePath);
  r->stream = guest_of(stream);
  r->buffer = guest_of(buffer);
  r->size = static_cast<uint32_t>(size);
  r->target = guest_of(target);
  r->uvDictionary = guest_of(uvDictionary);
  r->fileFlags = static_cast<uint32_t>(fileFlags);
  r->kind = static_cast<uint32_t>(kind);
  r->state = kHsfdQueued;
  r->prevLink = qz_h2g(link);
  *link = qz_h2g(r);
  return *link;
}

GuestAddress hsfdAsyncTakeResult(GuestAddress record, int32_t* done, uint32_t* streamOut) {
  // Mend: a null record (a refused request) reads as done with no result, so its caller stops polling.
  if (!record) {
    if (done) *done = 1;
    return 0;
  }
  Masked masked;
  SfdAsyncRecord* r = record_at(record);
  if (r->state != kHsfdDone || r->prevLink == 0) {
    if (done) *done = 0;
    return 0;
  }
  qz_guest_write32(r->prevLink, r->next);
  if (SfdAsyncRecord* next = record_at(r->next)) next->prevLink = r->prevLink;
  // Mend: the taken record keeps no links, so a second take finds it unlinked (not done) and
  // changes nothing, where it would unlink again and put back a record already released.
  r->prevLink = 0;
  r->next = 0;
  // Mend: a failed clump read (no clump) has no frame to update.
  if (r->kind == kHsfdAsyncReadClump && r->clump) {
    if (const GuestAddress frame = qz_guest_read32(r->clump + kSgClumpFrame)) sServices->frame_update(qz_g2h(frame));
  }
  const GuestAddress result = result_of(r);
  if (streamOut && hands_back_stream(r->kind)) *streamOut = r->stream;
  for (SfdAsyncEntry& e : sSfdEntries) {
    if (&e.record == r) e.used = 0;
  }
  if (done) *done = 1;
  return result;
}

void hsfdAsyncStepQueue() {
  SfdAsyncRecord* r = record_at(sSfdQueueEntries.next);
  while (r && r->state == kHsfdDone) r = record_at(r->next);
  if (!r) return;
  switch (r->state) {
    case kHsfdWithWorker:
      ++r->waitFrames;
      break;
    case kHsfdLoading: {
      int32_t loaded;
      {
        Masked masked;
        // Mend: a file request that the file service refused (none) does not hold the queue for ever.
        // A failed file request (its file missing or unreadable) hands the record over too:
        // its reader then finds no file and completes with no result.
        HCdvdRequest* fr = file_request_at(r->fileRequest);
        loaded = !fr || sServices->file_loaded(fr) || fr->state == kCdvdFailed;
      }
      if (loaded) hand_over(r);
      break;
    }
    case kHsfdQueued:
      if (r->path[0]) {
        Masked masked;
        r->fileRequest = guest_of(sServices->file_request(r->path, static_cast<int32_t>(r->fileFlags)));
        r->state = kHsfdLoading;
      } else {
        r->fileRequest = 0;
        hand_over(r);
      }
      break;
    default:
      break;
  }
}

// Unmasks interrupt dispatch and masks it again when it had been masked: the mask stays as it was.
static void pass_through_mask() {
  if (func_0050d3f0() == 0) func_0050d3a0();
}

void hsfdAsyncSuspendWorker() { pass_through_mask(); }
void hsfdAsyncResumeWorker() { pass_through_mask(); }

void hsfdAsyncWorkerMain(SfdAsyncQueue* queue) {
  for (;;) {
    func_00503080();
    if (queue->busy != 1) continue;
    SfdAsyncRecord* r = record_at(queue->current);
    while (r) {
      run_reader(r);
      if (r->fileRequest) {
        Masked masked;
        sServices->file_destroy(file_request_at(r->fileRequest));
        r->fileRequest = 0;
      }
      Masked masked;
      r->state = kHsfdDone;
      SfdAsyncRecord* next = record_at(r->next);
      if (next && next->state == kHsfdQueued && !next->path[0]) {
        next->state = kHsfdWithWorker;
        queue->current = qz_h2g(next);
        r = next;
      } else {
        queue->busy = 0;
        r = nullptr;
      }
    }
  }
}
