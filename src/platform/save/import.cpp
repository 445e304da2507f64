// The save import driver: reads a source (a save folder, a folder of save folders, a container
// file or a memory-card image), checks every save it holds, gives each a slot and writes it into
// the card folder through a save transaction. Nothing is written before every save was read and
// checked, except creating the card folder and recovering interrupted transactions.
#include "platform/save/import.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <strings.h>

#include "platform/os/files.h"
#include "platform/save/transaction.h"
#include "platform/settings/settings.h"

using qzsave::fail;

// Carries one import from source to card. read_source turns the source into archives, and collect
// checks each and moves it into this state, with saves[i] and bindings[i] describing the same save
// and count covering the filled part. import_into then recovers the card, assigns all slots and
// calls write_save once per save, so bad input or a lack of slots is found before any save is
// written. The state owns the archives' buffers, but message and size belong to the caller of the
// import and outlive it.
struct QzImportState {
  SaveArchive saves[kImportSaves];
  SaveBinding bindings[kImportSaves];
  size_t count;
  char* message;
  size_t size;
};

namespace {

constexpr size_t kHostPath = kQzHostPathMax;
constexpr char kCardMagic[] = "Sony PS2 Memory Card Format ";
constexpr char kWitnessPrefix[] = "[mod-witness; NOT a retail reference] ";

// The result points into the archive and is valid until the archive is moved or freed. The
// comparison is case-sensitive.
const SaveArchiveFile* find_file(const SaveArchive& a, const char* name) {
  for (uint64_t i = 0; i < a.file_count && i < kImportFiles; ++i)
    if (strcmp(a.files[i].name, name) == 0) return &a.files[i];
  return nullptr;
}

// Removes trailing separators, keeping the root "/"; false when nothing remains.
bool trim(char* path) {
  // "/mc0//" becomes "/mc0" and "//" becomes "/".
  size_t n = strlen(path);
  while (n > 1 && (path[n - 1] == '/' || path[n - 1] == '\\')) path[--n] = 0;
  return n > 0;
}

bool is_folder_nofollow(const char* path) { return qz_os_is_dir_nofollow(path); }

// Sets a path's access and modification times from a card time read as local time, when the
// time has a day and a month; a failure is ignored.
void set_times(const char* path, const McDateTime& t) {
  if (!t.day || !t.month) return;
  struct tm parts{};
  parts.tm_sec = t.second;
  parts.tm_min = t.minute;
  parts.tm_hour = t.hour;
  parts.tm_mday = t.day;
  parts.tm_mon = t.month - 1;
  parts.tm_year = t.year - 1900;
  // A negative value lets mktime decide whether daylight saving time applied on that date.
  parts.tm_isdst = -1;
  const time_t when = mktime(&parts);
  if (when == static_cast<time_t>(-1)) return;
  struct timespec times[2] = {{when, 0}, {when, 0}};
  (void)utimensat(AT_FDCWD, path, times, 0);
}

// Writes one collected save into `slot` of the card folder through a transaction.
int write_save(const char* card, int slot, bool replace, SaveArchive& save, const SaveBinding& binding,
               char* message, size_t size) {
  // The order matters: begin, stage, write the files, finish the metadata, mark the witness,
  // commit. Any failure after a successful begin has to abort the transaction before returning.
  SaveTransaction tx{};
  if (qz_save_transaction_begin(&tx, card, static_cast<unsigned>(slot), replace ? 1 : 0, 0, message, size) != 0)
    return -1;
  if (qz_save_transaction_stage(&tx, &binding, message, size) != 0) {
    qz_save_transaction_abort(&tx);
    return -1;
  }
  char slot_name[33];
  qz_save_slot_name(static_cast<unsigned>(slot), slot_name);
  char path[kHostPath];
  // Returns false when the path cannot be built or the file cannot be written. Times are set after
  // the write, since writing would change them.
  auto write_one = [&](const char* name, const SaveArchiveFile& file) {
    if (qz_save_transaction_path(&tx, name, path, sizeof path) != 0 ||
        qz_os_write_new_file(path, file.data, file.size, false) != 0)
      return false;
    set_times(path, file.modified);
    return true;
  };
  bool ok = true;
  for (uint64_t i = 0; i < save.file_count && ok; ++i) {
    const SaveArchiveFile& file = save.files[i];
    // The game's data file bears the directory's name, so it is renamed with the slot; other files
    // keep their names.
    ok = write_one(strcmp(file.name, save.name) == 0 ? slot_name : file.name, file);
  }
  if (ok && save.sidecar.data) ok = write_one(kQzSaveSidecarName, save.sidecar);
  if (ok && save.commit_marker.data) ok = write_one(kQzSaveMarkerName, save.commit_marker);
  char folder[kHostPath];
  if (ok) ok = qz_save_transaction_path(&tx, nullptr, folder, sizeof folder) == 0 &&
               qzsave::metadata(folder, &save, slot_name) == 0;
  if (!ok) {
    qz_save_transaction_abort(&tx);
    // One general message stands for a failure in any of the writing steps above.
    return fail(message, size, "Cannot write complete imported save generation");
  }
  if (save.witness && qz_save_witness_mark(folder, message, size) != 0) {
    qz_save_transaction_abort(&tx);
    return -1;
  }
  // Comes after the last file is created, because adding an entry changes the folder's own
  // modification time.
  set_times(folder, save.modified);
  return qz_save_transaction_commit(&tx, message, size);
}

// Reads the source into the state. 0 or -1 (the message is in the state's buffer). `tried` says
// how the source was read, for the message.
int read_source(const char* source, bool* is_folder, QzImportState* state, std::string* tried) {
  char* message = state->message;
  const size_t size = state->size;
  *is_folder = is_folder_nofollow(source);
  if (*is_folder) {
    const char* slash = strrchr(source, '/');
    // The last path component decides how a folder is read: a valid slot name means a single save,
    // anything else a folder that holds saves.
    const char* last = slash ? slash + 1 : source;
    if (qz_save_slot_index(last) < 0) {
      *tried = "read as a folder of save folders";
      return qzsave::folder_dir(source, state);
    }
    *tried = "read as a save folder";
    auto archive = std::make_unique<SaveArchive>();
    int rc = qzsave::folder(source, last, archive.get(), message, size);
    if (rc == 0) rc = qzsave::collect(archive.get(), state);
    // Runs for success and failure alike. After a successful collect the archive is already
    // cleared, so nothing the state now owns is released.
    qzsave_archive_free(archive.get());
    return rc;
  }
  // Mend: a pipe named as the save held the import in its open for good: only a regular file is read.
  FILE* f = qz_os_fopen_regular_rb(source);
  if (!f) {
    *tried = errno == ENOTSUP ? "not a file (a pipe, a socket or a device)" : strerror(errno);
    return fail(message, size, "Cannot read save container");
  }
  // One byte more than the limit is requested, so a file that is too large shows up as n above the
  // limit instead of being cut silently.
  std::unique_ptr<uint8_t, decltype(&free)> data(static_cast<uint8_t*>(malloc(kImportContainerMax + 1)), free);
  size_t n = data ? fread(data.get(), 1, kImportContainerMax + 1, f) : 0;
  const bool bad = !data || ferror(f) != 0;
  // fclose stands first in the condition so that the file is closed even when the read had already
  // failed.
  if (fclose(f) != 0 || bad) {
    *tried = "the file cannot be read";
    return fail(message, size, "Cannot read save container");
  }
  if (n > kImportContainerMax) {
    // Mend: a file that was read and is too large is no save file, not one that cannot be read.
    *tried = "larger than 9 MiB, more than any save file";
    return fail(message, size, "Not a save file: too large");
  }
  if (n >= 28 && memcmp(data.get(), kCardMagic, 28) == 0) {
    *tried = "read as an 8 MiB memory-card image";
    return qzsave_card(data.get(), n, qzsave::collect, state, message, size);
  }
  // The format is determined before decoding, so the note in a failure message can name it.
  const char* format = qzsave_container_format(data.get(), n);
  *tried = format ? std::string("read as a ") + format + " file"
                  : "not a save file of any format this program reads: a memory-card image, or a PSU, PSV, MAX, "
                    "CBS or SharkPort file";
  auto archive = std::make_unique<SaveArchive>();
  int rc = qzsave_decode(data.get(), n, archive.get(), message, size);
  if (rc == 0) rc = qzsave::collect(archive.get(), state);
  qzsave_archive_free(archive.get());
  return rc;
}

// Addition to a message: the source it is about and how it was read, after the message's own text.
int note_source(char* message, size_t size, const char* source, const std::string& tried) {
  // The text is copied first because snprintf must not read from the buffer it is writing to.
  const std::string text = message;
  snprintf(message, size, "%s (%s: %s)", text.c_str(), source, tried.c_str());
  return -1;
}

// True when the slot folder's game file holds the same bytes (size and digest) as the binding's.
bool slot_holds(const char* card, int slot, const SaveBinding& binding) {
  // Any problem, such as a path that is too long or a file that cannot be opened, counts as not
  // holding the save.
  char name[33], path[kHostPath];
  qz_save_slot_name(static_cast<unsigned>(slot), name);
  if (snprintf(path, sizeof path, "%s/%s/%s", card, name, name) >= static_cast<int>(sizeof path)) return false;
  FILE* f = qz_os_fopen_regular_rb(path);
  if (!f) return false;
  std::string bytes;
  char block[65536];
  size_t got;
  while (bytes.size() <= binding.game_size && (got = fread(block, 1, sizeof block, f)) > 0) bytes.append(block, got);
  fclose(f);
  // The loop stops once it has read more than the expected size, so a huge file is not loaded
  // whole; its size then differs here. The digest is computed just for equal sizes.
  if (bytes.size() != binding.game_size) return false;
  uint8_t digest[sizeof binding.game_digest];
  qz_save_hash(bytes.data(), bytes.size(), digest);
  return memcmp(digest, binding.game_digest, sizeof digest) == 0;
}

// Puts the witness prefix before the message, cutting it to the buffer.
void witness_prefix(char* message, size_t size) {
  if (!message || !size) return;
  const std::string text = message;
  snprintf(message, size, "%s%s", kWitnessPrefix, text.c_str());
}

// A slot of -1 means choose slots automatically; a number names one slot and permits replacing
// what is there. The source is read completely before the card folder is touched.
int import_into(const char* source_in, const char* card_in, int slot, bool witness_mode, QzImportState* state,
                bool* witness) {
  char* message = state->message;
  const size_t size = state->size;
  if (slot != -1 && (slot < 0 || slot >= kQzSaveSlots)) return fail(message, size, "Slot must be 0 through 15");
  char source[kHostPath];
  snprintf(source, sizeof source, "%s", source_in);
  bool source_folder = false;
  // Addition: a failed read names the source and how it was read.
  std::string tried;
  if (read_source(source, &source_folder, state, &tried) != 0) return note_source(message, size, source, tried);
  if (state->count == 0) {
    fail(message, size, "No Duskmere Vell saves found");
    return note_source(message, size, source, tried);
  }
  if (slot != -1 && state->count > 1)
    return fail(message, size, "--slot requires a container with exactly one Duskmere Vell save");
  // A negative result is an error, and 1 means the source itself is marked, which then marks all
  // saves from it.
  const int custody = qz_save_witness_input(source, source_folder ? 1 : 0, message, size);
  if (custody < 0) return -1;
  auto mark_all = [&] {
    for (size_t i = 0; i < state->count; ++i) state->saves[i].witness = 1;
  };
  if (custody == 1 || witness_mode) mark_all();
  // Set before the card steps, so the caller prefixes the message even when a later step fails.
  for (size_t i = 0; i < state->count; ++i)
    if (state->saves[i].witness) *witness = true;
  if (strlen(card_in) > kImportPathMax) return fail(message, size, "Card path is too long");
  char card[kHostPath];
  snprintf(card, sizeof card, "%s", card_in);
  if (!trim(card)) return fail(message, size, "Invalid card path");
  if (qz_os_extended_path(card, sizeof card) != 0) return fail(message, size, "Cannot create memory-card folder");
  if (!is_folder_nofollow(card) && qz_os_mkdir(card) != 0)
    return fail(message, size, "Cannot create memory-card folder");
  // Asked after the folder exists. Saves written into a marked card become marked too, whatever
  // their source was.
  const int card_custody = qz_save_witness_input(card, 1, message, size);
  if (card_custody < 0) return -1;
  if (card_custody == 1) {
    mark_all();
    *witness = true;
  }
  // Must come before the slots are examined, so that occupancy reflects the card after interrupted
  // transactions are settled.
  if (qz_save_transactions_recover(card, message, size) != 0) return -1;
  bool occupied[kQzSaveSlots] = {};
  for (int s = 0; s < kQzSaveSlots; ++s) {
    char name[33], path[kHostPath];
    qz_save_slot_name(static_cast<unsigned>(s), name);
    if (snprintf(path, sizeof path, "%s/%s", card, name) >= static_cast<int>(sizeof path))
      return fail(message, size, "Card path is too long");
    struct stat st;
    // lstat does not follow links, so a plain file or a dangling link with a slot's name also
    // makes the slot occupied.
    occupied[s] = lstat(path, &st) == 0;
  }
  int slots[kImportSaves];
  bool given[kQzSaveSlots] = {};
  if (slot != -1) {
    slots[0] = slot;
  } else {
    // Saves whose own slot is free are placed first. With slot 0 occupied and saves named for
    // slots 0 and 1, the second keeps slot 1 and the first moves to slot 2; a single pass would
    // have given slot 1 to the first.
    for (size_t i = 0; i < state->count; ++i) {
      const int own = qz_save_slot_index(state->saves[i].name);
      slots[i] = -1;
      if (own >= 0 && !occupied[own] && !given[own]) {
        slots[i] = own;
        given[own] = true;
      }
    }
    for (size_t i = 0; i < state->count; ++i) {
      if (slots[i] >= 0) continue;
      for (int s = 0; s < kQzSaveSlots && slots[i] < 0; ++s) {
        if (occupied[s] || given[s]) continue;
        slots[i] = s;
        given[s] = true;
      }
      // Reached before any save is written, so a shortage of slots imports none of them.
      if (slots[i] < 0) return fail(message, size, "No empty save slots (use --slot N to explicitly replace one)");
    }
  }
  // Addition: what the card held before, said after the slots.
  std::string notes;
  // Has to run before the writing loop, which changes what the slots hold. A copy already on the
  // card is mentioned but still imported.
  for (size_t i = 0; i < state->count; ++i) {
    if (slot != -1 && occupied[slots[i]]) {
      notes += "; slot " + std::to_string(slots[i]) + " was replaced";
      continue;
    }
    for (int s = 0; s < kQzSaveSlots; ++s) {
      if (!occupied[s] || !slot_holds(card, s, state->bindings[i])) continue;
      notes += "; the save put in slot " + std::to_string(slots[i]) + " was already on the card in slot " +
               std::to_string(s);
      break;
    }
  }
  // Each save has its own transaction, so saves committed before a failure stay on the card.
  for (size_t i = 0; i < state->count; ++i)
    if (write_save(card, slots[i], slot != -1, state->saves[i], state->bindings[i], message, size) != 0) return -1;
  int n = snprintf(message, size, "Imported %zu save(s) to %s; slots", state->count, card_in);
  // snprintf returns the length it wanted to write, so n can reach size after a cut. The test
  // stops there and keeps size - n from wrapping.
  for (size_t i = 0; i < state->count && n >= 0 && static_cast<size_t>(n) < size; ++i)
    n += snprintf(message + n, size - n, " %d", slots[i]);
  if (n >= 0 && static_cast<size_t>(n) < size) snprintf(message + n, size - n, "%s", notes.c_str());
  return 0;
}

}  // namespace

// Releases the contents but not the struct. Clearing it makes a second call harmless, and the
// capped count keeps the loop inside files.
void qzsave_archive_free(SaveArchive* archive) {
  if (!archive) return;
  const uint64_t count = archive->file_count < kImportFiles ? archive->file_count : kImportFiles;
  for (uint64_t i = 0; i < count; ++i) free(archive->files[i].data);
  free(archive->sidecar.data);
  free(archive->commit_marker.data);
  memset(archive, 0, sizeof *archive);
}

// Checks a one-byte sum over bytes 4 to 53, then a stream of records that starts at 56 and must
// end with a closing record of id 0x2000. Bytes after the closing record are not examined.
int qzsave_image_validate(const void* data, size_t n, char* message, size_t size) {
  const auto* d = static_cast<const uint8_t*>(data);
  if (!d || n < 4100) return fail(message, size, "Duskmere Vell save data is too short");
  uint8_t summary = 0;
  for (size_t i = 4; i < 54; ++i) summary = static_cast<uint8_t>(summary + d[i]);
  if (summary != d[54] || d[55] != 0) return fail(message, size, "Duskmere Vell summary checksum mismatch");
  uint8_t sum = 0;
  size_t pos = 56;
  for (;;) {
    if (n - pos < 8) return fail(message, size, "Invalid Duskmere Vell save record stream");
    const uint32_t id = qzsave::get32(d + pos), length = qzsave::get32(d + pos + 4);
    if (id == 0x2000) {
      // The closing record takes 13 bytes: the 8-byte header, the checksum and four FF bytes. Its
      // checksum covers the records before it and not itself.
      if (length != 1 || n - pos < 13 || d[pos + 8] != sum || qzsave::get32(d + pos + 9) != 0xFFFFFFFFu)
        return fail(message, size, "Duskmere Vell save checksum mismatch");
      return 0;
    }
    if (id == 0xFFFFFFFFu || length == 0 || length > n - pos - 8)
      return fail(message, size, "Invalid Duskmere Vell save record stream");
    // Header and contents both enter the sum, modulo 256. A record with id 1, length 2 and bytes 5
    // and 6 adds 1 + 2 + 5 + 6 = 14 and moves pos by 10.
    for (size_t i = pos; i < pos + 8 + length; ++i) sum = static_cast<uint8_t>(sum + d[i]);
    pos += 8 + length;
  }
}

namespace qzsave {

// calloc leaves count at 0 and all buffers null, so the state can be freed at any stage. The
// message pointer is stored, so its buffer must outlive the state. Returns null when out of
// memory.
QzImportState* import_state_new(char* message, size_t size) {
  auto* state = static_cast<QzImportState*>(calloc(1, sizeof(QzImportState)));
  if (state) {
    state->message = message;
    state->size = size;
  }
  return state;
}

// Releases the first count archives together with the state, so pointers from import_state_save
// become invalid.
void import_state_free(QzImportState* state) {
  if (!state) return;
  for (size_t i = 0; i < state->count; ++i) qzsave_archive_free(&state->saves[i]);
  free(state);
}

size_t import_state_count(const QzImportState* state) { return state ? state->count : 0; }
const SaveArchive* import_state_save(const QzImportState* state, size_t index) {
  return state && index < state->count ? &state->saves[index] : nullptr;
}
void import_state_message(QzImportState* state, char** message, size_t* size) {
  *message = state->message;
  *size = state->size;
}

// On success the contents of the archive move into the state and the caller's struct is cleared.
// On failure the caller still owns them, so it can free the archive in both cases.
int collect(SaveArchive* a, QzImportState* state) {
  char* message = state->message;
  const size_t size = state->size;
  if (state->count >= kImportSaves) return fail(message, size, "Too many Duskmere Vell save directories");
  if (qz_save_slot_index(a->name) < 0 || a->file_count == 0 || a->file_count > kImportFiles)
    return fail(message, size, "Not an NTSC-U Duskmere Vell save directory");
  uint64_t total = 0;
  for (uint64_t i = 0; i < a->file_count; ++i) {
    const SaveArchiveFile& f = a->files[i];
    if (qz_save_witness_name(f.name)) a->witness = 1;
    total += f.size;
    if (!safe(f.name) || total > kImportSaveBytes) return fail(message, size, "Invalid save filename or size");
    // Names that differ only in case, such as A.BIN and a.bin, are refused here; the container
    // readers compare exact names and let them through.
    for (uint64_t k = 0; k < i; ++k)
      if (strcasecmp(a->files[k].name, f.name) == 0) return fail(message, size, "Duplicate save filename");
  }
  const SaveArchiveFile* game = find_file(*a, a->name);
  const SaveArchiveFile* sys = find_file(*a, "icon.sys");
  const SaveArchiveFile* ico = find_file(*a, "icon.ico");
  // The game's data must be in a file named like the directory, so find_file is asked for the
  // archive's own name.
  if (!game || !sys || sys->size < 964 || memcmp(sys->data, "PS2D", 4) != 0 || !ico || ico->size == 0)
    return fail(message, size, "Missing game data, icon.sys or icon.ico");
  if (qzsave_image_validate(game->data, game->size, message, size) != 0) return -1;
  SaveBinding binding{};
  binding.game_size = game->size;
  qz_save_hash(game->data, game->size, binding.game_digest);
  // The negations reduce the pointers to present or absent, so having neither file is fine and
  // having one alone is an error.
  if (!a->sidecar.data != !a->commit_marker.data)
    return fail(message, size, "Incomplete .qzmods save transaction; both sidecar and commit marker are required");
  if (a->sidecar.data) {
    binding.sidecar_size = a->sidecar.size;
    qz_save_hash(a->sidecar.data, a->sidecar.size, binding.sidecar_digest);
    // Both checks receive the digest just computed from the game data, which ties the sidecar and
    // marker to these exact bytes.
    if (qz_save_sidecar_verify(binding.game_size, binding.game_digest, a->sidecar.data, a->sidecar.size, message,
                               size) != 0 ||
        qz_save_marker_verify(binding.game_size, binding.game_digest, binding.sidecar_size, binding.sidecar_digest,
                              a->commit_marker.data, a->commit_marker.size, message, size) != 0)
      return -1;
    if (get32(a->sidecar.data + 68) & 1) a->witness = 1;
  }
  // Two saves with the same directory name cannot be imported together, even though slot
  // assignment could have placed them apart.
  for (size_t i = 0; i < state->count; ++i)
    if (strcmp(state->saves[i].name, a->name) == 0)
      return fail(message, size, "Duplicate Duskmere Vell save directory");
  // A plain struct copy shares the heap pointers; clearing the source further down leaves the
  // state as their single owner.
  state->saves[state->count] = *a;
  state->bindings[state->count] = binding;
  ++state->count;
  memset(a, 0, sizeof *a);
  return 0;
}

}  // namespace qzsave

int qzsave_import(const char* source, const char* card, int slot, char* message, size_t size) {
  // Stands in for a missing message buffer, so the code below can write messages without testing
  // for null.
  char scratch[1];
  if (!message || !size) {
    message = scratch;
    size = sizeof scratch;
  }
  const int mode = qz_save_witness_mode(message, size);
  if (mode < 0) return -1;
  if (!source || strlen(source) > kImportPathMax) return fail(message, size, "Source path is too long");
  char path[kHostPath];
  snprintf(path, sizeof path, "%s", source);
  if (!trim(path)) return fail(message, size, "Invalid source path");
  // A source starting with "fd:" is passed on as it is, without path extension.
  if (strncmp(path, "fd:", 3) != 0 && qz_os_extended_path(path, sizeof path) != 0)
    return fail(message, size, "Invalid source path");
  // Puts a general text in the buffer for any later failure that writes none of its own.
  fail(message, size, "Cannot import save source");
  QzImportState* state = qzsave::import_state_new(message, size);
  if (!state) return fail(message, size, "Out of memory");
  bool witness = false;
  const int rc = import_into(path, card ? card : "", slot, mode == 1, state, &witness);
  qzsave::import_state_free(state);
  if (witness) witness_prefix(message, size);
  return rc;
}

namespace {

// The default card folder; its save root is created when `create` is set.
int default_card(char* out, size_t size, bool create) {
  // The save root comes from QZPC_SAVE_DIR if set, otherwise from a "save" folder beside the
  // settings path, beside the QZPC_CONFIG file unless that is "none", or in the preference folder.
  // Failure leaves out empty.
  if (!out || !size) return -1;
  out[0] = 0;
  std::string root;
  const char* env = getenv("QZPC_SAVE_DIR");
  if (env && *env) {
    root = env;
    if (root.size() > kImportPathMax) return -1;
  } else {
    std::string base;
    auto folder_of = [](const std::string& file) {
      // The separator is kept, so "a/b.cfg" gives "a/" and "save" can be appended directly. A bare
      // file name gives an empty base and thus the relative path "save".
      const size_t cut = file.find_last_of("/\\");
      return cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
    };
    const char* settings = qzcfg_path();
    const char* config = getenv("QZPC_CONFIG");
    if (settings) {
      base = folder_of(settings);
    } else if (config && strcmp(config, "none") != 0) {
      base = folder_of(config);
    } else {
      char* pref = qzcfg_pref_dir();
      if (!pref) return -1;
      base = pref;
      free(pref);
    }
    if (base.size() > kImportPathMax - 5) return -1;
    root = base + "save";
  }
  char full[kHostPath];
  snprintf(full, sizeof full, "%s", root.c_str());
  if (qz_os_extended_path(full, sizeof full) != 0) return -1;
  // Creates the save root but not mc0 inside it, which import_into makes when it is missing.
  if (create && !qz_os_is_dir_nofollow(full) && qz_os_mkdir(full) != 0) return -1;
  const int n = snprintf(out, size, "%s/mc0", full);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = 0;
    return -1;
  }
  return 0;
}

}  // namespace

int qzsave_default_card(char* out, size_t size) { return default_card(out, size, true); }

// Leaves the disk unchanged, so the returned path may name a folder that does not exist.
int qzsave_default_card_find(char* out, size_t size) { return default_card(out, size, false); }
