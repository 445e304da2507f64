// Save import: saves brought from other formats (save folders, folders of save folders, five
// container formats, 8 MiB memory-card images) checked and written into a card folder through
// save transactions. The command-line form and the settings row reach it. Functions that can
// fail return 0 or -1 (the container readers' own entry points 1 or 0) and write a one-line
// message into the caller's buffer (nothing when its size is 0). No state is kept between calls.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/save/sidecar.h"

constexpr size_t kImportMessageSize = 2304;
constexpr size_t kImportPathMax = 2047;            // source and card paths, in bytes
constexpr size_t kImportContainerMax = 9u << 20;   // a container file read whole
constexpr size_t kImportSaves = 16;                // saves per import
constexpr size_t kImportFiles = 64;                // files per save
constexpr uint64_t kImportSaveBytes = 8u << 20;    // one save's files together
constexpr size_t kImportIndexMax = 16384;          // an emulator folder card's "_pcsx2_index"
constexpr char kImportProfileFolder[] = "BASLUS-73018SaveG";  // the game's own second folder

int qzsave_import(const char* source, const char* card, int slot, char* message, size_t message_size);
int qzsave_import_cli(int argc, char** argv);
int qzsave_default_card(char* out, size_t size);
// The card folder qzsave_default_card gives, found without creating anything. 0 or -1.
int qzsave_default_card_find(char* out, size_t size);
// Registers the settings screen's "Import save" row, once.
void qzsave_import_settings_init();
// The file dialog's completion (any thread): the chosen paths (null-terminated list; its first
// entry is taken), an empty list when cancelled, or null when the dialog failed.
void qzsave_import_dialog_result(void* user, const char* const* list, int filter);

// Frees the archive's file data (at most 64 files, the sidecar and the marker) and zeroes it.
void qzsave_archive_free(SaveArchive* archive);
// Checks the save image's own integrity: length, summary sum, record stream and end sum.
int qzsave_image_validate(const void* data, size_t size, char* message, size_t message_size);

// The saves one import collects, with the caller's message buffer.
struct QzImportState;
// Checks one archive and moves it into the import state (the source archive is zeroed then).
// On failure the message goes into the state's buffer and the archive stays the caller's.
using QzSaveCollect = int (*)(SaveArchive* archive, QzImportState* state);

// A container file (PSU, PSV, MAX, CBS, SharkPort) into one archive; the archive is zeroed first
// and left empty on failure.
int qzsave_decode(const void* data, size_t length, SaveArchive* out, char* message, size_t message_size);
// The export format a container's first bytes mark: "PSV", "MAX", "CBS", "SharkPort" or "PSU"
// (a file that begins with a PSU's directory headers); null when they mark none.
const char* qzsave_container_format(const void* data, size_t length);
// 1 on success (the message emptied), 0 on failure.
int qzsave_decode_max(const void* data, size_t length, SaveArchive* out, char* message, size_t message_size);
int qzsave_decode_cbs(const void* data, size_t length, SaveArchive* out, char* message, size_t message_size);
// An 8 MiB memory-card image (512- or 528-byte pages): every save directory of this game is
// handed to `collect`. Nothing is written.
int qzsave_card(const void* image, size_t length, QzSaveCollect collect, QzImportState* state,
                char* message, size_t message_size);

// The CBS format's fixed initial RC4 permutation.
extern const uint8_t cbs_rc4_state[256];

namespace qzsave {
int collect(SaveArchive* archive, QzImportState* state);
// A new import state writing messages into `message`; null when out of memory.
QzImportState* import_state_new(char* message, size_t message_size);
void import_state_free(QzImportState* state);
// The state's message buffer and its size.
void import_state_message(QzImportState* state, char** message, size_t* size);
size_t import_state_count(const QzImportState* state);
const SaveArchive* import_state_save(const QzImportState* state, size_t index);

// The container codecs: CRC-32 of a MAX file with its CRC field taken as zero; LZARI decoding of
// exactly `size` bytes (1 when the stream is valid and produced them); RC4 with the CBS state.
uint32_t max_crc(const uint8_t* data, size_t length);
int decompress(const uint8_t* source, size_t source_length, uint8_t* destination, size_t size);
void cbs_crypt(uint8_t* data, size_t length);
// The card format's three ECC bytes of a 128-byte page chunk.
void card_ecc(const uint8_t* chunk, uint8_t out[3]);

// One save folder into an archive (its name is the folder's last component). 0 or -1.
int folder(const char* path, const char* name, SaveArchive* out, char* message, size_t message_size);
// Every save folder of a folder of save folders, in name order, read and collected. 0 or -1.
int folder_dir(const char* path, QzImportState* state);
// The time stamps of an emulator folder card's index text into the archive. 0 or -1.
int pcsx2_index(const char* text, size_t length, SaveArchive* archive);
// The name rule of save folders and of the files collected: 1 to 32 printable ASCII characters,
// not beginning with "." nor ending with a space or ".", none of <>:"/\|?*.
bool safe(const char* name);
// Prints the line that skips the game's own profile folder in a whole-card import.
void note_profile_folder();
}  // namespace qzsave
