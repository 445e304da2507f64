// The asynchronous file worker: a console thread that reads engine objects (textures, worlds,
// clumps, animations, raw blocks, splines, dictionaries, texture dictionaries, 2D animation
// players) for requests that the game thread queues and then polls once a frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;

// Read kinds.
constexpr int32_t kHsfdAsyncReadTexture = 0;       // a texture by name
constexpr int32_t kHsfdAsyncReadWorld = 1;         // a world from the stream
constexpr int32_t kHsfdAsyncReadClump = 2;         // a clump from the stream
constexpr int32_t kHsfdAsyncReadAnimation = 3;     // a keyframe animation by name
constexpr int32_t kHsfdAsyncReadRaw = 4;           // size bytes from the stream into buffer
constexpr int32_t kHsfdAsyncReadNone = 5;          // no reader in this system
constexpr int32_t kHsfdAsyncReadSpline = 6;        // a spline by name
constexpr int32_t kHsfdAsyncReadDictionary = 7;    // one dictionary of the target schema
constexpr int32_t kHsfdAsyncReadTexDictionary = 8; // a texture dictionary from the stream
constexpr int32_t kHsfdAsyncReadMaestro = 9;       // a 2D animation player from the stream

// Record states.
constexpr uint32_t kHsfdQueued = 0, kHsfdLoading = 1, kHsfdWithWorker = 2, kHsfdDone = 3;

constexpr size_t kHsfdNameSize = 128;
constexpr int kHsfdEntries = 256;

// A request record (472 bytes).
struct SfdAsyncRecord {
  GuestAddress next;
  GuestAddress prevLink;  // the word that points at this record
  GuestAddress stream;
  GuestAddress clump;
  GuestAddress world;
  GuestAddress animation;
  GuestAddress result5;
  GuestAddress spline;
  GuestAddress target;
  char name[kHsfdNameSize];
  char path[kHsfdNameSize];
  char imagePath[kHsfdNameSize];
  uint32_t state;
  uint32_t fileFlags;
  uint32_t kind;
  GuestAddress fileRequest;
  GuestAddress texture;
  uint32_t bytesRead;
  uint32_t size;
  GuestAddress buffer;
  GuestAddress dictionary;
  GuestAddress uvDictionary;
  GuestAddress texDictionary;
  uint16_t waitFrames;
  uint8_t unused[2];
  GuestAddress maestro;
};
static_assert(sizeof(SfdAsyncRecord) == 472);
static_assert(offsetof(SfdAsyncRecord, name) == 36 && offsetof(SfdAsyncRecord, path) == 164 &&
              offsetof(SfdAsyncRecord, imagePath) == 292 && offsetof(SfdAsyncRecord, state) == 420 &&
              offsetof(SfdAsyncRecord, fileRequest) == 432 && offsetof(SfdAsyncRecord, waitFrames) == 464 &&
              offsetof(SfdAsyncRecord, maestro) == 468);

// An entry of the pool: its used word, then the record.
struct SfdAsyncEntry {
  uint32_t used;
  SfdAsyncRecord record;
};
static_assert(sizeof(SfdAsyncEntry) == 476);

// The hand-off between the queue step and the worker (the worker thread's argument).
struct SfdAsyncQueue {
  uint16_t busy;  // 1 while the worker owns a handed-over record
  uint8_t unused[2];
  GuestAddress current;
};
static_assert(sizeof(SfdAsyncQueue) == 8);

// The worker thread: its stack in guest memory, priority and global-pointer word.
constexpr GuestAddress kHsfdWorkerStack = 0x803640;
constexpr uint32_t kHsfdWorkerStackSize = 0x20000;
constexpr uint32_t kHsfdWorkerGp = 0x7D2CF0;
constexpr int32_t kHsfdWorkerPriority = 28;

// The static state, in the program's own data (reached by guest address through the image window).
extern SfdAsyncEntry sSfdEntries[kHsfdEntries];
extern SfdAsyncRecord sSfdQueueEntries;  // the head of the queue (its next and prevLink words)
extern SfdAsyncQueue sSfdQueue;
extern int32_t sSfdThreadIds;

// Start-up: clears the pool and the queue and starts the worker thread.
void hsfdAsyncInit();
// Queues a request; name, path and imagePath may be null, stream, buffer, target and uvDictionary
// are engine objects or null; sourceFile and sourceLine only name the caller. Returns the record,
// or 0 when the request is refused (a full pool, or a name or path of 128 characters or more).
GuestAddress hsfdAsyncRequest(int32_t kind, const char* name, const char* path, int32_t fileFlags, void* stream,
                              void* buffer, int32_t size, const char* imagePath, void* target, void* uvDictionary,
                              const char* sourceFile, int32_t sourceLine);
// Polls a record: 0 and 0 in *done while it is not done; once done, its result (the count read
// for kind 4) and 1 in *done, its stream in *streamOut for the kinds that hand it back, and the
// record is freed.
GuestAddress hsfdAsyncTakeResult(GuestAddress record, int32_t* done, uint32_t* streamOut);
// Once per tick, from the last frame phase: moves the oldest pending record on.
void hsfdAsyncStepQueue();
// The kernel's calls around the worker: each leaves the interrupt mask as it was.
void hsfdAsyncSuspendWorker();
void hsfdAsyncResumeWorker();
// The worker thread's body; never returns.
void hsfdAsyncWorkerMain(SfdAsyncQueue* queue);

// The calls of the readers and of the file service; tests put stand-ins in their place.
struct HsfdAsyncServices {
  void* (*texture_read)(const char* name, const char* mask);
  const char* (*image_set_path)(const char* path);
  void* (*world_read)(void* stream);
  void* (*uv_set_current)(void* schema, void* dictionary);
  void* (*clump_read)(void* stream);
  void* (*frame_update)(void* frame);
  void* (*animation_read)(GuestAddress name);
  uint32_t (*stream_read)(void* stream, void* buffer, uint32_t length);
  void* (*spline_read)(const char* name);
  void* (*dictionary_read)(void* schema, void* stream);
  void* (*tex_dictionary_read)(void* stream);
  void* (*maestro_read)(int32_t zero, void* stream);
  HCdvdRequest* (*file_request)(const char* path, int32_t flags);
  int32_t (*file_loaded)(HCdvdRequest* request);
  int32_t (*file_destroy)(HCdvdRequest* request);
};
void hsfdAsyncUseServices(const HsfdAsyncServices* services);  // null: the real calls
