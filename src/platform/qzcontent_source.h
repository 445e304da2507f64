// Content sources: where the bytes of a texture came from. Disc reads mark the memory they fill
// with their file, guest copies carry the marks, frees and overwrites drop them, and a region table
// keyed by the bytes' SHA-256 trusts a mark only while the bytes are unchanged. Rasters filled from
// marked bytes keep the source as their content record, so that the texture dump names the disc
// file of each texture. Off unless the texture dump runs ("QZPC_TEXTURE_DUMP"); single-threaded:
// everything runs on the thread that enabled it.
#pragma once
#include <cstddef>
#include <cstdint>

struct QzContentSource {
  uint32_t origin;          // 1 disc, 3 override; 0 no source
  int32_t layer;            // the file layer's ordinal
  uint32_t format;          // the format the dump reports instead of the raster's (0: the raster's)
  uint32_t palette_format;  // 0 none, 1 32-bit entries, 2 16-bit entries
  char name[64];            // the layer's name
  char path[512];           // the file's path in the path space
};
static_assert(sizeof(QzContentSource) == 592);

// A raster's content record (the raster table's content field).
struct QzContentRecord {
  QzContentSource source;
  char key[65];  // the dump key of the last submitted texture, empty when none
  int32_t authored_pitch;
  int32_t authored_rows;
};
static_assert(sizeof(QzContentRecord) == 668);

// A host-side buffer that a disc read is filling; the caller keeps it alive between begin and end.
struct QzContentHostRead {
  const void* buffer;
  size_t size;
  QzContentHostRead* next;
};

// Whether a range lies in tracked guest memory.
using QzContentPredicate = bool (*)(const void* p, size_t n);

constexpr uint32_t kQzContentRegions = 4096;
constexpr uint32_t kQzContentRegionBytes = 65536;

// First call only: starts the dump with "QZPC_TEXTURE_DUMP"; later calls return that result.
int qz_content_init();
// Sets up tracking and starts the dump into a folder; 0 (also for null or empty), -1 on failure.
int qz_content_dump_start(const char* folder);
// Stops the dump and the tracking when started; the dump status (0 or -1).
int qz_content_finish();

int qz_content_sources_enable(int flag, QzContentPredicate predicate);
// 1 while tracking is on.
int qz_content_sources_enabled();
// Stops the program unless tracking is on and the caller is the thread that enabled it.
void qz_content_sources_assert_owner();

void qz_content_source_mark(const void* p, size_t n, const QzContentSource* source);
int qz_content_source_find(const void* p, size_t n, QzContentSource* out);
void qz_content_source_forget(const void* p, size_t n);
int qz_content_source_same(const QzContentSource* a, const QzContentSource* b);
int qz_content_source_authored(QzContentSource* out, const QzContentSource* source);

void qz_content_host_read_begin(QzContentHostRead* record, const void* buffer, size_t size);
void qz_content_host_read_end(QzContentHostRead* record);
int qz_content_host_read_contains(const void* p, size_t n);

// `content` is the address of a raster record's content field.
int qz_content_raster_set(void** content, const QzContentSource* source);
void qz_content_raster_free(void* content);
void qz_content_raster_upload_error(const QzContentSource* source, uint32_t gl_error);

// Attaches a TMX file's source to an engine image's pixels (and palette).
void qz_content_tmx_image(void* image, const void* tmx_file);

void qzgl_raster_content_source(void* raster, const QzContentSource* source);
void qzgl_raster_content_exclude(void* raster, uint32_t origin);
const char* qzgl_raster_content_key(const void* raster);
void qzgl_raster_content_reset();

// Regions held (tests).
uint32_t qz_content_region_count();
