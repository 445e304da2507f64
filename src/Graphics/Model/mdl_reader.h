// The model file (.RMD) reader: one pass over the file's chunk stream fills the model record with
// its clump, animation, material-animation, UV, helper, scale and effect tables, in line
// (synchronous load) or by handing sub-objects to the asynchronous file worker.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

// Chunk types of the file.
constexpr uint32_t kMdlChunkEnd = 0, kMdlChunkClump = 0x10, kMdlChunkTexDict = 0x16, kMdlChunkAnim = 0x1B,
                   kMdlChunkContainer = 0x1E, kMdlChunkPiTexDict = 0x23, kMdlChunkUvDict = 0x2B,
                   kMdlChunkPlaceholder = 0xF0F00001, kMdlChunkNextSlot = 0xF0F00002, kMdlChunkAlias = 0xF0F00003,
                   kMdlChunkNextEntry = 0xF0F00004, kMdlChunkEntry = 0xF0F00005, kMdlChunkHelpers = 0xF0F00006,
                   kMdlChunkScale = 0xF0F00070, kMdlChunkMatAnim = 0xF0F00080, kMdlChunkMatAnimLast = 0xF0F00083,
                   kMdlChunkEffect = 0xF0F000E0, kMdlChunkShared = 0xF0F000E1, kMdlChunkCount = 0xF0F000F0;
constexpr uint16_t kMdlDefaultEntryCount = 32;
// Mend: counts outside 1 to 1,024 are refused (0 left tables empty, 65,535 asked for 5 MB).
constexpr uint16_t kMdlMaxEntryCount = 1024;
constexpr uint32_t kMdlEntryPayloadMax = 80, kMdlScalePayload = 696, kMdlHelperRecord = 72;
// Worker request kinds.
constexpr int32_t kMdlRequestUvDict = 7, kMdlRequestTexDict = 8, kMdlRequestClump = 2;
// The reader's source name in the worker's diagnostics.
inline constexpr char kMdlSourceFile[] = "Graphics/Model/mdlManager";

struct MdlLoadStream {
  GuestAddress stream;        // the file's chunk stream
  GuestAddress tex_request;   // asynchronous texture-dictionary request
  GuestAddress uv_request;    // model-wide UV-dictionary request
  GuestAddress uv_requests;   // one word per entry
  GuestAddress clump_request;
  GuestAddress clump_stream;  // until its request is queued
  GuestAddress deferred;      // MdlDeferredChunk list, newest first
  uint16_t slot;
  uint16_t entry;
  uint16_t counts[4];
  GuestAddress alias_maps[4];
  GuestAddress image;
  uint32_t image_size;
  GuestAddress textures;  // texture list
  GuestAddress request;   // the file request, 0 for a model made from memory
  uint8_t state;
  uint8_t reported;  // a refused chunk of this file was reported
  // The largest entry count the file has set (32 at the least): the UV request array's words
  // from it on are never written, so the walks stop there. (Reserved bytes in the console's record.)
  uint16_t most_entries;
  uint32_t pack;
};
static_assert(sizeof(MdlLoadStream) == 80 && offsetof(MdlLoadStream, slot) == 28 &&
              offsetof(MdlLoadStream, alias_maps) == 40 && offsetof(MdlLoadStream, image) == 56 &&
              offsetof(MdlLoadStream, request) == 68 && offsetof(MdlLoadStream, state) == 72 &&
              offsetof(MdlLoadStream, most_entries) == 74 && offsetof(MdlLoadStream, pack) == 76);

struct MdlDeferredChunk {
  uint32_t type;
  uint16_t entry;
  uint16_t reserved;
  GuestAddress stream;  // memory sub-stream from the payload's start
  GuestAddress next;
};
static_assert(sizeof(MdlDeferredChunk) == 16);

struct MdlHelperPoint {
  SgMatrix matrix;
  uint32_t helper;
  uint32_t node;
  uint32_t reserved[2];
};
struct MdlHelperTable {
  uint16_t count;
  uint16_t refs;
  GuestAddress points;
};
static_assert(sizeof(MdlHelperPoint) == 80 && sizeof(MdlHelperTable) == 8);

struct MdlModel;

int32_t mdlStreamParseChunks(GuestAddress model);
// Alias resolution of source s into the alias id d on one slot; `all` adds the material, UV and
// resource-set steps. False when an id lies outside a table (nothing is written).
bool mdl_resolve_alias(MdlModel* model, uint16_t slot, uint16_t source, uint16_t alias, bool all);
// The tables a load makes on first use, with the given entry count (null/0 when memory is out):
// the model's UV-animation and material-animation tables, and a new animation resource set.
struct MdlUvAnimTable;
MdlUvAnimTable* mdl_uv_table(MdlModel* model, uint16_t count);
GuestAddress mdl_mat_table(MdlModel* model, uint16_t count);
GuestAddress mdl_resource_set_new(uint32_t count);
// Every texture of a dictionary goes to the load's texture list (its word); the dictionary is
// then destroyed.
void mdl_hand_textures(GuestAddress list_word, GuestAddress dictionary);
// Gives up an asynchronous request of the given kind: a finished one's result is released at
// once, an outstanding one is taken over by the orphan list (0: nothing). `file` is the file
// request whose image the request's stream reads (0: none, a model made from memory); it is kept
// until the orphan is taken. `image` is the start of the image the stream reads.
void mdl_drop_request(GuestAddress record, int32_t kind, GuestAddress file, GuestAddress image);
// A memory sub-stream over the load's image from byte `at` to its end; 0 when the engine cannot
// open one (out of memory).
GuestAddress mdl_sub_stream(const MdlLoadStream* load, uint32_t at);
// Queues a request of the given kind on a sub-stream of the load (its stream at guest address
// `load`) from byte `at` of its image into a word of it. A request the worker refuses, or whose
// sub-stream the engine cannot open, is asked again at the load's later polls.
void mdl_queue_request(GuestAddress load, GuestAddress word, int32_t kind, uint32_t at, GuestAddress uv_schema,
                       int line);
// Opens the clump's sub-stream into the load (its stream at guest address `load`) from byte `at` of
// its image; one the engine cannot open waits and is opened at the load's later polls.
void mdl_open_clump_stream(GuestAddress load, uint32_t at);
// Whether the load has a clump coming: its sub-stream, its request, or a sub-stream that waits.
bool mdl_clump_coming(GuestAddress load);
// The refused-chunk line, once per model file.
void mdl_reader_report(MdlLoadStream* load, uint32_t type, const char* why);

// The engine's UV-animation dictionary reader over its schema, and the schema's current
// dictionary (the clump read next binds its UV animations from it).
GuestAddress func_004b79d0(GuestAddress schema, GuestAddress stream);
GuestAddress func_004b7760(GuestAddress schema, GuestAddress dictionary);
// The load's texture list: a texture added by name to the current dictionary and recorded.
void Q_Scene_AppendTextureToList(GuestAddress list_word, GuestAddress texture);
void Q_Scene_DestroyTextureList(GuestAddress list_word);
// The engine's sub-hierarchy and the after-image packs of an owner, reached by the model manager
// through its call table (the field's clump buckets and object update are in q_clump.h).
// (the sub-hierarchy takes the maximum keyframe size last, -1 for the default).
GuestAddress func_00466480(GuestAddress hierarchy, int32_t node, int32_t flags, int32_t max_keyframe_size);
void AfPackReleaseByOwner(GuestAddress owner);
