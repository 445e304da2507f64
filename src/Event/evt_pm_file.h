// The event scene files (.PM1, .PM2, .PM3 of an event): their common header and table of
// contents, the cut record of file 2, the reader task "evtPMFileReader" that loads the three
// files from the disc, the field query of the cut record, the file paths and the empty templates.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;

// ---- File layout (little-endian; offsets from the file start) ----
struct EvtPMHeader {
  uint32_t zero0;
  uint32_t size;   // not read
  uint8_t magic[4];  // 'P', 'M', 'D', '0' + the file number; not read
  uint32_t zero1;
  uint32_t entryCount;  // table-of-contents entries
  uint32_t version;     // the save writes 12
  uint32_t zero2[2];
};
static_assert(sizeof(EvtPMHeader) == 32 && offsetof(EvtPMHeader, entryCount) == 16 &&
              offsetof(EvtPMHeader, version) == 20);
struct EvtPMTocEntry {
  uint32_t type;
  uint32_t recordSize;  // not read
  uint32_t count;
  uint32_t offset;      // of the first record, from the file start
};
static_assert(sizeof(EvtPMTocEntry) == 16);
constexpr uint32_t kEvtPMTocOffset = 32;
constexpr uint32_t kEvtPMVersion = 12;

// File 2, table type 0.
struct EvtPMCutRecord {
  int32_t startFrame;
  int32_t endFrame;
  int32_t totalFrames;
  int32_t extra;
  int32_t fieldMajor;
  int32_t fieldMinor;
  uint8_t pcControl;
  uint8_t counter;    // counter number + 1 (1..8), other values none
  uint8_t placement;  // the field's FBN number
  uint8_t unused27;
  int16_t environment;  // the field's alternate minor number, 0 none
  int16_t soundFlag;    // the editor's; not read by the runtime
  uint32_t flags;       // 0x1 voice stream, 0x2 window type 2, 0x4 battle after, 0x8 assist window
};
static_assert(sizeof(EvtPMCutRecord) == 36 && offsetof(EvtPMCutRecord, fieldMajor) == 16 &&
              offsetof(EvtPMCutRecord, placement) == 26 && offsetof(EvtPMCutRecord, environment) == 28 &&
              offsetof(EvtPMCutRecord, flags) == 32);
enum : uint32_t { kEvtPMTableCut = 0 };

// The table-of-contents entry `index` of an image of `size` bytes, or null when the entry does
// not lie wholly inside the image (outside input: the header's count is not trusted).
const EvtPMTocEntry* evtPMTocEntry(const void* image, uint32_t size, uint32_t index);
// The records of the first table of `type` in the table of contents, or null when there is none
// or its first record of `recordSize` bytes does not lie inside the image. *count gets the
// table's count when found.
const void* evtPMFindTable(const void* image, uint32_t size, uint32_t type, uint32_t recordSize, uint32_t* count);

// ---- Paths ----
constexpr size_t kEvtPMPathBytes = 128;     // each output of evtPMBuildFilePaths
constexpr size_t kEvtPMHddPathBytes = 264;  // each output of evtPMBuildHddFilePaths ("hdd:/" + 256)
// The four disc paths of event (major, minor): files 1, 2, 3 and the event pack.
void evtPMBuildFilePaths(int32_t major, int32_t minor, char* path1, char* path2, char* path3, char* path4);
// The three "hdd:" paths of files 1, 2 and 3 (the editor's save).
void evtPMBuildHddFilePaths(int32_t major, int32_t minor, char* path1, char* path2, char* path3);
// The "hdd:" device is a folder of the user's data beside the memory cards, "<save root>/events":
// "hdd:/event/E120/E123_045.PM2" is "<save root>/events/E120/E123_045.PM2". The host path of an
// "hdd:" path into `out`; false (out empty) for a path that is not on "hdd:" or does not fit.
bool evtPMHddHostPath(const char* hddPath, char* out, size_t size);
// The folder itself, "<save root>/events".
bool evtPMHddFolder(char* out, size_t size);

// ---- The reader ----
struct EvtPMReaderWork {
  int32_t state;      // 0..7; 7 all three files present
  int32_t file1Only;  // 1: files 2 and 3 are the empty templates
  int32_t mode;       // 0 from both creators
  int32_t major, minor, variant;
  uint16_t eventFlag;  // set while the reader lives, 0 none
  uint16_t pad;
  GuestAddress requests[3];   // HCdvdRequest of files 1, 2, 3
  GuestAddress templates[3];  // 0 when the file came from the disc
  GuestAddress images[3];     // the file data (loaded or template)
};
static_assert(sizeof(EvtPMReaderWork) == 64 && offsetof(EvtPMReaderWork, eventFlag) == 24 &&
              offsetof(EvtPMReaderWork, requests) == 28 && offsetof(EvtPMReaderWork, templates) == 40 &&
              offsetof(EvtPMReaderWork, images) == 52);
constexpr int32_t kEvtPMReaderReady = 7;
constexpr uint32_t kEvtPMReaderPriority = 15;
// The templates' sizes: file 1 and file 3 a bare header, file 2 a header with the cut record.
constexpr uint32_t kEvtPMTemplate1Bytes = 32, kEvtPMTemplate2Bytes = 84, kEvtPMTemplate3Bytes = 32;

KwlnTask* evtPMFileReaderCreateTask(int32_t major, int32_t minor, int32_t variant, int32_t file1Only);
KwlnTask* FUN_00397f80(int32_t major, int32_t minor, int32_t variant, int32_t file1Only);
GuestAddress evtPMFileReaderUpdateTask(KwlnTask* task);
void evtPMFileReaderDestroyTask(KwlnTask* task);
int32_t evtPMFileReaderIsReady(KwlnTask* task);
EvtPMReaderWork* evtPMFileReaderGetWork(KwlnTask* task);
// The size in bytes of image `file` (0..2) of a reader: the template's size, or the size the file
// cache gives for the file's path; 0 when the image is not there.
uint32_t evtPMFileReaderImageSize(const EvtPMReaderWork* work, int32_t file);
// The field of the event from file 2's cut record: 1 with the outputs set, 0 (outputs untouched)
// while the reader is not ready or when file 2 has no cut record.
int32_t func_00398140(KwlnTask* task, int32_t* major, int32_t* minor, int32_t* placement, int32_t* environment);
// 1 when the reader's event has a row in the social-link event table.
int32_t func_003982d0(KwlnTask* task);

// A two-word frame counter {count, limit}: set, and "reached" (else count on).
void FUN_00398390(int32_t* counter, int32_t limit);
int32_t FUN_003983a0(int32_t* counter);

// The empty templates of files 1, 2 and 3 (pool categories 4, 5, 6): built, their guest address
// stored in *out, returned; null (and *out 0) when no memory.
void* FUN_00394ce0(GuestAddress* out);
void* FUN_00394d60(GuestAddress* out);
void* FUN_00394df0(GuestAddress* out);

// What the reader calls of the file service, the social-link tables and the data store; tests
// put stand-ins here.
struct EvtPMReaderCalls {
  HCdvdRequest* (*request)(const char* path, int32_t archive);  // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);                   // H_Cdvd_IsFileLoaded
  int32_t (*release)(HCdvdRequest* request);                     // H_Cdvd_Destroy
  void* (*find)(const char* path, uint32_t* size);               // H_Cdvd_CacheFindFile
  int32_t (*event_flag)(int32_t major, int32_t minor);           // FUN_003bd9a0
  int32_t (*social_row)(int32_t major, int32_t minor, int32_t index);  // FUN_003bd8b0
  void (*set_flag)(int32_t flag, int32_t value);                 // datSetFlag
};
EvtPMReaderCalls& evt_pm_reader_calls();
