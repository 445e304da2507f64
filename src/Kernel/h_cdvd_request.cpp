// File requests: whole game files read into one 64-byte-aligned buffer each, queued in order,
// shared by reference count and pumped once per tick through the middleware's file calls.
#include <cstdio>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/main.h"
#include "platform/disc/console_files.h"
#include "platform/disc/qziso.h"
#include "platform/sound/adxf.h"
#include "platform/sound/middleware.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/trap.h"

namespace {

constexpr uint32_t kSector = 2048;
constexpr uint32_t kPlainSlack = 64;     // room for the 64-byte alignment
constexpr uint32_t kArchiveSlack = 320;  // alignment plus the empty member header behind the end
constexpr uint32_t kArchiveEndFill = 256;

HCdvdRequest* list_head() { return qz_guest_ptr<HCdvdRequest>(kCdvdListHead); }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
GuestAddress file_part(HCdvdRequest* r) { return qz_h2g(&r->caller_buffer); }
AdxfFile* handle_of(const HCdvdRequest* r) { return static_cast<AdxfFile*>(qz_g2h(r->handle)); }

void close_file(HCdvdRequest* r) {
  if (!r->handle) return;
  func_0053cdd0(handle_of(r));
  r->handle = 0;
}

// Frees the data buffer unless the caller supplied it.
void drop_buffer(HCdvdRequest* r) {
  if (r->caller_buffer) return;
  if (r->buffer) kwln::sg_free(qz_g2h(r->buffer));
  r->data = 0;
  r->buffer = 0;
}

// After a short read or a read error: the whole file is read again from the open on, or the
// request fails after its last try.
void reset_to_open(HCdvdRequest* r) {
  close_file(r);
  drop_buffer(r);
  r->state = kCdvdOpen;
  if (++r->failed_reads >= kCdvdReadTries) {
    fprintf(stderr, "jqpc: cdvd: %s could not be read in %d tries; its request fails\n", r->name, kCdvdReadTries);
    r->state = kCdvdFailed;
  }
}


// Unlinks the request and frees it with its buffer, its cache entries and its open file.
void remove_request(HCdvdRequest* r) {
  if (HCdvdRequest* prev = request_at(r->prev)) prev->next = r->next;
  if (HCdvdRequest* next = request_at(r->next)) next->prev = r->prev;
  if (r->data && !r->caller_buffer) {
    kwln::sg_free(qz_g2h(r->buffer));
    r->data = 0;
    r->buffer = 0;
  }
  H_Cdvd_CacheRemove(file_part(r));
  close_file(r);
  kwln::sg_free(r);
}

// Runs the request's state machine as far as it goes; true when it is done or has failed.
bool step(HCdvdRequest* r) {
  switch (r->state) {
    case kCdvdOpen: {
      r->polls = 0;
      H_Cdvd_SelectDirectory(r->directory);
      AdxfFile* handle = func_0053c910(r->open_name, 0);
      if (!handle) {
        fprintf(stderr, "jqpc: cdvd: %s cannot be opened; its request fails\n", r->name);
        r->state = kCdvdFailed;
        return true;
      }
      r->handle = qz_h2g(handle);
      r->size = qz_guest_read32(r->handle + 16);
      r->size2 = r->size;
      r->state = kCdvdRead;
    }
      [[fallthrough]];
    case kCdvdRead: {
      const int32_t sectors = func_0053d968(handle_of(r));
      if (r->data == 0) {
        const uint32_t bytes = static_cast<uint32_t>(sectors) * kSector + (r->archive ? kArchiveSlack : kPlainSlack);
        void* block = kwln::sg_malloc(bytes, kCdvdAllocHint);
        if (!block) return false;  // stays in state 1 and tries again at the next pump
        r->buffer = qz_h2g(block);
        r->data = (r->buffer + 63u) & ~63u;
      }
      if (func_0053d380(handle_of(r), sectors, qz_g2h(r->data)) != sectors) {
        reset_to_open(r);
        return r->state == kCdvdFailed;
      }
      r->state = kCdvdWait;
    }
      [[fallthrough]];
    case kCdvdWait: {
      ++r->polls;
      const int32_t status = static_cast<int32_t>(reinterpret_cast<intptr_t>(func_0053db90(handle_of(r))));
      if (status == 4) {
        reset_to_open(r);
        return r->state == kCdvdFailed;
      }
      if (status != 3) return false;  // still reading
      r->state = kCdvdParse;
      // An archive ends at an empty member header even when its last member fills the file.
      if (r->archive) std::memset(qz_g2h(r->data + r->size2), 0, kArchiveEndFill);
    }
      [[fallthrough]];
    case kCdvdParse:
      H_Cdvd_ParseArchive(&r->caller_buffer);
      r->state = kCdvdDone;
      close_file(r);
      [[fallthrough]];
    case kCdvdDone:
    case kCdvdFailed:
      return true;
    default:
      return false;
  }
}

// The request the pump stopped at, or null when every request is done.
HCdvdRequest* first_unfinished() {
  for (HCdvdRequest* r = request_at(list_head()->next); r; r = request_at(r->next))
    if (!cdvd::request_ended(r)) return r;
  return nullptr;
}

}  // namespace

void H_Cdvd_Init() {
  func_00510460(0);
  sceCdMmode(2);
  func_00510960(0);
  HCdvdRequest* head = list_head();
  head->prev = 0;
  head->next = 0;
  head->caller_buffer = 0;
  head->data = 0;
  head->size = 0;
  head->handle = 0;
  for (int i = 0; i < kCdvdCacheEntries; ++i)
    qz_guest_ptr<HCdvdCacheEntry>(kCdvdCache + i * sizeof(HCdvdCacheEntry))->in_use = 0;
}
QZ_NATIVE(0x100800, H_Cdvd_Init, "v");

void H_Cdvd_Noop() {}
QZ_NATIVE(0x1007F0, H_Cdvd_Noop, "v");

HCdvdRequest* H_Cdvd_Request(const char* path, int32_t archive) {
  H_Dbprt_FmtLog("REQ CDVD %s", path);
  char name[sizeof HCdvdRequest::name];
  if (!H_Cdvd_MakeRequestName(path, name)) return nullptr;

  HCdvdRequest* last = list_head();
  for (HCdvdRequest* r = request_at(last->next); r; r = request_at(r->next)) {
    if (std::strcmp(r->name, name) == 0) {
      ++r->references;
      return r;
    }
    last = r;
  }

  auto* r = static_cast<HCdvdRequest*>(kwln::sg_calloc(1, sizeof(HCdvdRequest), kCdvdAllocHint));
  if (!r) {
    fprintf(stderr, "jqpc: cdvd: no memory for the request of %s\n", path);
    return nullptr;
  }
  H_Cdvd_MakeRequestName(path, r->name);
  H_Cdvd_BuildVolumePaths(r->name, r->open_name, r->directory);
  r->state = kCdvdOpen;
  r->prev = qz_h2g(last);
  last->next = qz_h2g(r);
  r->next = 0;
  r->caller_buffer = 0;
  r->data = 0;
  r->archive = static_cast<uint32_t>(archive);
  r->references = 1;
  r->handle = 0;
  return r;
}
QZ_NATIVE(0x100D80, H_Cdvd_Request, "ppi");

void H_Cdvd_Read() {
  for (HCdvdRequest* r = request_at(list_head()->next); r;) {
    if (!step(r)) return;  // requests finish strictly in order
    r->references = static_cast<int16_t>(r->references - r->releases_pending);
    r->releases_pending = 0;
    HCdvdRequest* next = request_at(r->next);
    if (r->references <= 0) remove_request(r);
    r = next;
  }
}
QZ_NATIVE(0x100980, H_Cdvd_Read, "v");

int32_t H_Cdvd_IsFileLoaded(HCdvdRequest* request) { return request && request->state == kCdvdDone ? 1 : 0; }
QZ_NATIVE(0x1016B0, H_Cdvd_IsFileLoaded, "ip");

int32_t cdvd::loaded_or_stop(const HCdvdRequest* r, int32_t loaded) {
  if (loaded || !request_failed(r)) return loaded;
  // Addition: the image stays remembered, so the line says how to play another.
  char advice[1100];
  qziso_stop_advice(advice, sizeof advice);
  char line[1500];
  snprintf(line, sizeof line, "qzpc: stopped: the game cannot go on without %.256s, which could not be read (exit code %d)%s%s\n",
           r->name, kPendingStopExitCode, *advice ? ". " : "", advice);
  qzpc_stop_in_order(line);
}

void H_Cdvd_ReadSync(HCdvdRequest* request) {
  if (!request) return;
  int stalled = 0;
  const HCdvdRequest* last_held = nullptr;
  while (!cdvd::request_ended(request)) {
    H_Cdvd_Read();
    if (cdvd::request_ended(request)) return;
    // Only a request whose read is under way moves on by the pump's status polls, which service
    // the devices. Any other request holds the queue (its buffer found no memory): the kernel
    // gets a frame before the next try, and the read gives up once one request has held the
    // queue long enough.
    const HCdvdRequest* held = first_unfinished();
    if (!held) return;  // not a queued request: nothing can finish it
    if (held->state != kCdvdWait) {
      if (held != last_held) stalled = 0;
      last_held = held;
      if (++stalled >= kCdvdSyncStallFrames) {
        fprintf(stderr, "jqpc: cdvd: %s could not be read in %d frames; the synchronous read gives up\n",
                held->name, kCdvdSyncStallFrames);
        return;
      }
      qzpc_wait_frame_boundary();
    }
  }
}
QZ_NATIVE(0x1023A0, H_Cdvd_ReadSync, "vp");

int32_t H_Cdvd_Destroy(HCdvdRequest* request) {
  if (!request) return 1;
  if (request->state != kCdvdOpen) {
    ++request->releases_pending;  // applied by the pump once the request is done
    return 1;
  }
  if (--request->references > 0) return 1;
  remove_request(request);
  return 1;
}
QZ_NATIVE(0x100EC0, H_Cdvd_Destroy, "ip");
