// Save folders and the files this system keeps beside the game's own: slot names, the SHA-256
// digest that binds them, the sidecar envelope ".qzmods", the commit marker ".qzmods-commit",
// the metadata file ".qzsave-meta", the custody marker of mod-witness saves, and the check that
// a save generation on disk is exactly the one a transaction staged. Functions that can fail
// return 0 or -1 and, on -1, write a one-line message into the caller's buffer (nothing when its
// size is 0). No shared state: every function may be used from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/digest.h"

// The console's card date and time.
struct McDateTime {
  uint8_t zero;
  uint8_t second;
  uint8_t minute;
  uint8_t hour;
  uint8_t day;     // of the month
  uint8_t month;   // 1 to 12
  uint16_t year;
};
static_assert(sizeof(McDateTime) == 8);

// Seconds since 1970 as a card time, in UTC (`local` 0) or in the local time zone (`local` 1).
// The one conversion of host times into card times. 0, or -1 when the time cannot be converted.
int qz_mc_datetime(int64_t seconds, int local, McDateTime* out);

constexpr const char kQzSaveSlotPrefix[] = "BASLUS-73018Save";
constexpr int kQzSaveSlots = 16;
constexpr uint64_t kQzSaveGameMin = 4100;
constexpr uint64_t kQzSaveGameMax = 8u << 20;
constexpr uint64_t kQzSaveSidecarMin = 128;
constexpr uint64_t kQzSaveSidecarMax = 64u << 20;
constexpr size_t kQzSaveMarkerSize = 128;
constexpr const char kQzSaveSidecarName[] = ".qzmods";
constexpr const char kQzSaveMarkerName[] = ".qzmods-commit";
constexpr const char kQzSaveMetaName[] = ".qzsave-meta";
constexpr const char kQzSaveWitnessName[] = "qzpc-run-mode.json";
constexpr const char kQzSaveWitnessSuffix[] = ".qzpc-mode.json";

// The slot (0 to 15) of a save folder name, or -1.
int qz_save_slot_index(const char* name);

// Streaming SHA-256 (the runtime's digest), with the digest as 32 bytes.
using QzSaveHash = QzDigestContext;
void qz_save_hash_init(QzSaveHash* state);
void qz_save_hash_update(QzSaveHash* state, const void* data, size_t length);
void qz_save_hash_final(QzSaveHash* state, uint8_t* out);
void qz_save_hash(const void* data, size_t length, uint8_t* out);
namespace qzsave {
// The digest of a regular file (not a link) of exactly `expected` bytes that does not change
// while it is read. 0 or -1.
int hash_file(const char* path, uint64_t expected, uint8_t* out);
}  // namespace qzsave

// The identity of one save generation.
struct SaveBinding {
  uint64_t game_size;
  uint64_t sidecar_size;   // 0: untagged
  uint8_t game_digest[32];
  uint8_t sidecar_digest[32];
};
static_assert(sizeof(SaveBinding) == 80);

int qz_save_sidecar_verify(uint64_t game_size, const uint8_t* game_digest, const void* envelope,
                           size_t envelope_size, char* message, size_t message_size);
void qz_save_marker_make(uint64_t game_size, const uint8_t* game_digest, uint64_t sidecar_size,
                         const uint8_t* sidecar_digest, uint8_t* out);
int qz_save_marker_verify(uint64_t game_size, const uint8_t* game_digest, uint64_t sidecar_size,
                          const uint8_t* sidecar_digest, const void* marker, size_t marker_size,
                          char* message, size_t message_size);
namespace qzsave {
// Checks that the folder `folder` of `card` holds exactly the generation `binding` names, with
// its game file called `game_name`.
int verify_generation(const char* card, const char* folder, const char* game_name,
                      const SaveBinding* binding, char* message, size_t message_size);
}  // namespace qzsave
int qz_save_pair_verify(const char* card, const char* folder, const SaveBinding* binding,
                        char* message, size_t message_size);

// One file of a save directory read from an import source, and the directory.
struct SaveArchiveFile {
  char name[40];
  uint8_t* data;  // heap copy owned by the archive
  uint64_t size;
  McDateTime created;
  McDateTime modified;
};
struct SaveArchive {
  char name[40];
  SaveArchiveFile files[64];
  uint64_t file_count;
  McDateTime created;
  McDateTime modified;
  SaveArchiveFile sidecar;
  SaveArchiveFile commit_marker;
  int32_t witness;
};

// With `destination` (the save's game file name in the folder): writes the folder's
// ".qzsave-meta" for the archive. Without: reads the folder's ".qzsave-meta" (when there is one)
// into the archive's time stamps. 0 or -1.
namespace qzsave {
int metadata(const char* folder, SaveArchive* archive, const char* destination);
}  // namespace qzsave

// Custody of mod-witness saves.
int qz_save_witness_mode(char* message, size_t message_size);  // 0, 1 or -1
int qz_save_witness_name(const char* name);                     // 1 or 0
int qz_save_witness_input(const char* path, int is_folder, char* message, size_t message_size);
int qz_save_witness_mark(const char* folder, char* message, size_t message_size);
constexpr size_t kQzSaveWitnessMarkSize = 84;
extern const char kQzSaveWitnessMark[kQzSaveWitnessMarkSize + 1];

namespace qzsave {
// Whether a binding's sizes are in range: game file 4,100 to 8 MiB, sidecar 0 or 128 to 64 MiB.
bool binding_sizes_ok(uint64_t game_size, uint64_t sidecar_size);
// Little-endian words of the journal, envelope and marker layouts.
uint32_t get32(const uint8_t* p);
uint64_t get64(const uint8_t* p);
void put32(uint8_t* p, uint32_t v);
void put64(uint8_t* p, uint64_t v);
// Formats a message into a caller's buffer (nothing when the size is 0) and returns -1.
int fail(char* message, size_t message_size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Lists a folder's entry names sorted by name ("." and ".." left out). 0 or -1 with errno.
int list_sorted(const char* folder, std::vector<std::string>* names);
// Whether the folder has an entry of exactly this name: 1, 0, or -1 when it cannot be listed.
int has_entry(const char* folder, const char* name);
}  // namespace qzsave
