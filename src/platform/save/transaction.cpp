// Save transactions: staging, journal, publication by renames, and recovery.
#include "platform/save/transaction.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/os/clock.h"
#include "platform/runtime/bindings.h"

using qzsave::fail;
using qzsave::get32;
using qzsave::get64;
using qzsave::put32;
using qzsave::put64;

namespace {

constexpr const char kStagePrefix[] = ".qzmod-stage-";
constexpr const char kBackupPrefix[] = ".qzmod-backup-";
constexpr size_t kOwnedMax = 63;
constexpr int kStageAttempts = 100;
constexpr size_t kCloneFiles = 64;
constexpr uint64_t kCloneTotal = 8u << 20;
constexpr size_t kBlock = 16384;

// Set by begin and cleared by release. Stage, path, clone, commit and abort compare their argument
// with it, so a transaction that has ended is turned away even if its other fields still look
// filled in.
SaveTransaction* active_transaction = nullptr;
unsigned unique_counter = 0;

// stage_remove refuses to delete a folder whose name fails this test. The prefix marks a folder of
// this code, and the character set has no slash, so a name read from a journal cannot lead out of
// the card folder. ".qzmod-stage-17-1" passes; "saves" and ".qzmod-stage-a/b" fail.
bool owned_name(const char* name) {
  if (!name) return false;
  const size_t n = strlen(name);
  if (n < 1 || n > kOwnedMax) return false;
  if (strncmp(name, kStagePrefix, sizeof kStagePrefix - 1) != 0 &&
      strncmp(name, kBackupPrefix, sizeof kBackupPrefix - 1) != 0)
    return false;
  for (const char* p = name; *p; ++p) {
    const char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.' || c == '_'))
      return false;
  }
  return true;
}

std::string in_card(const char* card, const char* name) {
  std::string p(card);
  if (p.empty() || p.back() != '/') p += '/';
  return p + name;
}

std::string journal_name(const char* slot) { return std::string(".qzmod-") + slot + ".txn"; }
std::string update_name(const char* slot) { return journal_name(slot) + ".next"; }

// Removes `name` in the card folder when it is a regular file of exactly that name; a missing
// one is fine. 0 or -1.
int remove_regular(const char* card, const std::string& name) {
  // An entry of that name that is a folder or a link fails the first test, is then found by
  // has_entry and gives -1 without being touched.
  const std::string path = in_card(card, name.c_str());
  if (qz_os_is_file_nofollow(path.c_str())) return qz_os_remove_utf8(path.c_str());
  return qzsave::has_entry(card, name.c_str()) == 0 ? 0 : -1;
}

// Removes an owned folder that holds only regular files. 0 or -1 (the folder then stays).
int stage_remove(const char* card, const char* name) {
  if (!owned_name(name)) return -1;
  const std::string dir = in_card(card, name);
  if (!qz_os_is_dir_nofollow(dir.c_str())) return -1;
  std::vector<std::string> names;
  if (qzsave::list_sorted(dir.c_str(), &names) != 0) return -1;
  // Anything but regular files keeps the folder whole: nothing is deleted then.
  for (const std::string& entry : names)
    if (!qz_os_is_file_nofollow((dir + "/" + entry).c_str())) return -1;
  // A crash or failure partway leaves fewer files under the same owned name, so a later call can
  // finish the work.
  for (const std::string& entry : names)
    if (qz_os_remove_utf8((dir + "/" + entry).c_str()) != 0) return -1;
  return qz_os_rmdir(dir.c_str());
}

// Removes the folder `name` when one of that name exists. 0 or -1.
int remove_if_present(const char* card, const char* name) {
  if (!name[0]) return 0;
  const int found = qzsave::has_entry(card, name);
  if (found < 0) return -1;
  return found ? stage_remove(card, name) : 0;
}

int remove_journal(const char* card, const char* slot) {
  const int a = remove_regular(card, update_name(slot));
  const int b = remove_regular(card, journal_name(slot));
  return a == 0 && b == 0 ? 0 : -1;
}

int discard_staging(const char* card, const SaveTransaction& tx) {
  // The staging folder goes first because the journal records its name. A crash between the two
  // steps leaves a journal from which recover_slot can go on; the other order would leave a folder
  // that no recovery looks for.
  if (remove_if_present(card, tx.staging) != 0) return -1;
  return remove_journal(card, tx.slot);
}

// Offsets: flags 12, staging name 16, backup name 80, digests 144 and 176, sizes 208 and 216, then
// at 224 the hash of all bytes before it, which ends at 224 + 32 = 256. read_journal uses the same
// numbers, so both change together. The memset matters: at most 63 bytes of a name are copied, and
// the zero after them is what read_journal looks for.
void journal_bytes(const SaveTransaction& tx, int published, uint8_t* out) {
  memset(out, 0, kQzSaveJournalSize);
  memcpy(out, "QZSTXN", 6);
  put32(out + 8, 1);
  // A replacement with a sidecar gives 1 | 2 = 3 while pending and 3 | 4 = 7 once published, the
  // largest value that read_journal accepts.
  out[12] = static_cast<uint8_t>((tx.replacing ? 1 : 0) | (tx.binding.sidecar_size ? 2 : 0) |
                                 (published ? 4 : 0));
  memcpy(out + 16, tx.staging, strnlen(tx.staging, 63));
  memcpy(out + 80, tx.backup, strnlen(tx.backup, 63));
  memcpy(out + 144, tx.binding.game_digest, 32);
  memcpy(out + 176, tx.binding.sidecar_digest, 32);
  put64(out + 208, tx.binding.game_size);
  put64(out + 216, tx.binding.sidecar_size);
  qz_save_hash(out, 224, out + 224);
}

// Writes the journal: created (it must not exist yet) or replacing the one there. The bytes
// always go to the update file first and reach the journal's name by a rename, so a crash
// never leaves a torn journal. 0 or -1 with errno.
int journal_write(SaveTransaction* tx, const char* card, bool create, int published) {
  uint8_t bytes[kQzSaveJournalSize];
  journal_bytes(*tx, published, bytes);
  const std::string update = in_card(card, update_name(tx->slot).c_str());
  const std::string journal = in_card(card, journal_name(tx->slot).c_str());
  if (remove_regular(card, update_name(tx->slot)) != 0) return -1;
  // The journal is created by an exclusive rename of its complete update file rather than by
  // writing under its own name: a crash in the write leaves no journal instead of a torn one.
  if (qz_os_write_new_file(update.c_str(), bytes, sizeof bytes, create) != 0) return -1;
  const int rc = create ? qz_os_rename_noreplace(update.c_str(), journal.c_str())
                        : qz_os_replace_file_durable(update.c_str(), journal.c_str());
  // Mend: a replacement whose folder commit failed has put the journal in place (its line says
  // so): the transaction goes on from what the journal on disk says.
  if (rc < 0) {
    const int err = errno;
    if (create) qz_os_remove_utf8(update.c_str());
    errno = err;
    return -1;
  }
  // Set only once a created journal has its final name. It tells abort that the journal belongs to
  // this transaction; a journal that was already in the way leaves it 0 and is not removed.
  if (create) tx->journal_written = 1;
  tx->published = published;
  return 0;
}

// Touches no generation and no journal on disk, so callers settle those first or leave them for
// recovery on purpose. State 0 is what begin demands before it takes the same struct again.
void release(SaveTransaction* tx) {
  qz_os_directory_unlock(&tx->lock);
  tx->card = nullptr;
  tx->state = 0;
  if (active_transaction == tx) active_transaction = nullptr;
}

// A fresh owned folder name with `prefix` into `out` (64 bytes); false when too long.
bool owned_fresh(const char* prefix, char* out) {
  // The counter keeps names apart even when the clock gives the same value twice. With the backup
  // prefix, a 64-bit time and a 32-bit counter the name has at most 14 + 20 + 1 + 10 = 45
  // characters.
  const int n = snprintf(out, 64, "%s%llu-%u", prefix, static_cast<unsigned long long>(qz_os_now_ns()),
                         ++unique_counter);
  return n > 0 && static_cast<size_t>(n) <= kOwnedMax;
}

// After publication: the backup goes, then the staging name and the journal. A backup that
// cannot be removed keeps the journal, so that the next recovery tries again; on that `last`
// attempt the journal goes anyway (the backup stays as an orphan), so the slot can be replaced
// again later.
int cleanup_committed(const char* card, const SaveTransaction& tx, bool last) {
  const int backup = remove_if_present(card, tx.backup);
  // commit passes `last` as false and recover_slot passes true, so a backup that resists removal
  // gets its second try at the next recovery.
  if (backup != 0 && !last) return -1;
  if (discard_staging(card, tx) != 0) return -1;
  if (backup != 0)
    fprintf(stderr, "qzpc: previous save generation retained: %s/%s\n", qzdiag_escaped(card).c_str(),
            qzdiag_escaped(tx.backup).c_str());
  return 0;
}

bool binding_ok(const SaveBinding* b) { return b && qzsave::binding_sizes_ok(b->game_size, b->sidecar_size); }

// Reads and checks the journal of one slot into `tx`. 0, or -1 with the message.
int read_journal(const char* card, const std::string& name, SaveTransaction* tx, int* published,
                 char* message, size_t size) {
  const std::string path = in_card(card, name.c_str());
  if (qz_host_wide(path.c_str(), nullptr) != 0)
    return fail(message, size, "Invalid save recovery journal path");
  if (!qz_os_is_file_nofollow(path.c_str()))
    return fail(message, size, "Invalid save recovery journal: %s", path.c_str());
  FILE* f = qz_os_fopen_regular_rb(path.c_str());
  if (!f) return fail(message, size, "Cannot read save recovery journal");
  // One byte more than a journal, so that a file that is too long reads as 257 bytes and fails the
  // length test instead of passing on its first 256.
  uint8_t j[kQzSaveJournalSize + 1];
  const size_t n = fread(j, 1, sizeof j, f);
  const bool read_ok = ferror(f) == 0;
  const bool closed = fclose(f) == 0;
  if (!read_ok || !closed) return fail(message, size, "Cannot read save recovery journal");
  uint8_t digest[32];
  // The shape is tested before the hash. The zero required inside each 64-byte name field matters
  // afterwards, when the names are used as C strings.
  bool ok = n == kQzSaveJournalSize && memcmp(j, "QZSTXN\0\0", 8) == 0 && get32(j + 8) == 1 &&
            get32(j + 12) <= 7 && memchr(j + 16, 0, 64) && memchr(j + 80, 0, 64);
  if (ok) {
    qz_save_hash(j, 224, digest);
    ok = memcmp(digest, j + 224, 32) == 0;
  }
  if (ok) {
    memcpy(tx->staging, j + 16, 64);
    memcpy(tx->backup, j + 80, 64);
    memcpy(tx->binding.game_digest, j + 144, 32);
    memcpy(tx->binding.sidecar_digest, j + 176, 32);
    tx->binding.game_size = get64(j + 208);
    tx->binding.sidecar_size = get64(j + 216);
    const uint32_t flags = get32(j + 12);
    // A matching hash only shows intact bytes, so the contents are checked too. Each name must
    // carry its own prefix because recovery renames or deletes these folders, and the sidecar flag
    // must agree with the size: flag 2 with a sidecar size of 0 is rejected.
    ok = owned_name(tx->staging) &&
         strncmp(tx->staging, kStagePrefix, sizeof kStagePrefix - 1) == 0 &&
         owned_name(tx->backup) && strncmp(tx->backup, kBackupPrefix, sizeof kBackupPrefix - 1) == 0 &&
         strcmp(tx->staging, tx->backup) != 0 && binding_ok(&tx->binding) &&
         ((flags & 2) != 0) == (tx->binding.sidecar_size != 0);
    tx->replacing = (flags & 1) ? 1 : 0;
    *published = (flags & 4) ? 1 : 0;
  }
  if (!ok)
    return fail(message, size, "Corrupt save journal; generations retained for manual recovery: %s",
                path.c_str());
  return 0;
}

// Decides by the journal's published flag and by which folders exist: slot (s), staging (t) and
// backup (b). Commit's order explains the cases: flag written, slot renamed to backup, staging
// renamed to slot, cleanup. A replacement cut off after the first rename shows s = 0, t = 1, b =
// 1. A result of -1 stops the recovery of the card.
int recover_slot(const char* card, const char* slot, const std::string& jname, char* message,
                 size_t size) {
  SaveTransaction tx{};
  snprintf(tx.slot, sizeof tx.slot, "%s", slot);
  int published = 0;
  if (read_journal(card, jname, &tx, &published, message, size) != 0) return -1;
  tx.published = published;
  const std::string jpath = in_card(card, jname.c_str());
  const char* jp = jpath.c_str();
  const int s = qzsave::has_entry(card, slot);
  const int t = qzsave::has_entry(card, tx.staging);
  const int b = qzsave::has_entry(card, tx.backup);
  if (s < 0 || t < 0 || b < 0) return fail(message, size, "Cannot inspect interrupted save generations");
  const std::string slot_path = in_card(card, slot);
  const std::string backup_path = in_card(card, tx.backup);
  const bool slot_dir = s && qz_os_is_dir_nofollow(slot_path.c_str());
  if (!published) {
    // While the flag is clear no rename is outstanding, so the slot must be as begin found it:
    // present for a replacement, absent for a new save, and without a backup. A replacement whose
    // slot is missing is refused here.
    if (b || s != tx.replacing || (s && !slot_dir))
      return fail(message, size, "Pending save has ambiguous external changes; generations retained: %s", jp);
    if (remove_if_present(card, tx.staging) != 0) {
      // The old save never changed: the staging that cannot be removed is an orphan, and the
      // journal goes anyway so that the slot can be replaced again.
      fprintf(stderr, "qzpc: save staging cleanup retained: %s/%s\n", qzdiag_escaped(card).c_str(),
              qzdiag_escaped(tx.staging).c_str());
    }
    if (remove_journal(card, slot) != 0)
      return fail(message, size, "Original save unchanged; staging cleanup retained: %s", jp);
    return 0;
  }
  // A match means that the staging folder already became the slot and only cleanup is left, so a
  // failed cleanup still returns 0. The check gets no message buffer because a mismatch is no
  // error yet; it only leads on to the cases below.
  if (slot_dir && qzsave::verify_generation(card, slot, slot, &tx.binding, nullptr, 0) == 0) {
    if (cleanup_committed(card, tx, true) != 0)
      fprintf(stderr, "qzpc: committed save retained with deferred journal cleanup: %s\n", qzdiag_escaped(jp).c_str());
    return 0;
  }
  if (b) {
    // The crash fell between the two renames: the old generation sits in the backup and the slot
    // name is free. The old save is put back rather than the new one finished.
    if (!s && tx.replacing && qz_os_is_dir_nofollow(backup_path.c_str())) {
      if (qz_os_rename_noreplace(backup_path.c_str(), slot_path.c_str()) != 0)
        return fail(message, size, "Cannot restore previous save generation: %s", backup_path.c_str());
      // The flag is cleared before the staging is deleted. A crash after that leaves an ordinary
      // pending save with its old slot in place; a crash before it leads to the case of slot and
      // staging below.
      if (journal_write(&tx, card, false, 0) != 0 || discard_staging(card, tx) != 0)
        return fail(message, size, "Previous save restored; journal/staging retained: %s", jp);
      return 0;
    }
    return fail(message, size, "Ambiguous interrupted save; original/new generations retained: %s", jp);
  }
  // Either the slot was not moved yet, or it was already moved back. It failed the check against
  // the new binding, so it counts as the old generation and stays, while the staging goes.
  if (s && t && tx.replacing) {
    if (!slot_dir || journal_write(&tx, card, false, 0) != 0 || discard_staging(card, tx) != 0)
      return fail(message, size, "Cannot abort interrupted save staging: %s", jp);
    return 0;
  }
  // A new save has no older generation to return to, so publication is completed, but only once
  // the staged files match the journal. The rename uses up the staging folder, which leaves just
  // the journal to remove.
  if (!s && t && !tx.replacing) {
    if (qzsave::verify_generation(card, tx.staging, slot, &tx.binding, nullptr, 0) != 0)
      return fail(message, size,
                  "Interrupted save has no provable complete publication; generations retained: %s", jp);
    const std::string stage_path = in_card(card, tx.staging);
    if (qz_os_rename_noreplace(stage_path.c_str(), slot_path.c_str()) != 0 ||
        remove_journal(card, slot) != 0)
      return fail(message, size, "Cannot finish complete interrupted save: %s", jp);
    return 0;
  }
  return fail(message, size,
              "Interrupted save has no provable complete publication; generations retained: %s", jp);
}

int recover_locked(const char* card, char* message, size_t size) {
  std::vector<std::string> names;
  if (qzsave::list_sorted(card, &names) != 0)
    return fail(message, size, "Cannot inspect memory-card recovery journals");
  // One listing serves all slots, since recovering one slot leaves the journals of the others
  // alone. The first slot that fails ends the loop, and begin then refuses the card whichever slot
  // it was asked for.
  for (unsigned slot = 0; slot < kQzSaveSlots; ++slot) {
    char slot_name[33];
    qz_save_slot_name(slot, slot_name);
    const std::string jname = journal_name(slot_name);
    const std::string uname = update_name(slot_name);
    bool present = false, update = false;
    for (const std::string& n : names) {
      present = present || n == jname;
      update = update || n == uname;
    }
    if (present && recover_slot(card, slot_name, jname, message, size) != 0) return -1;
    // An update file without a journal is a journal whose creation a crash interrupted: no
    // generation depends on it.
    if (!present && update) remove_regular(card, uname);
  }
  return 0;
}

// Holds the whole file in memory and writes it only after the checks, so refused input creates no
// copy. `total` runs on across calls: with 6 MiB already copied, a file of 3 MiB is refused
// because 9 exceeds the limit of 8.
bool copy_file(const std::string& from, const std::string& to, uint64_t* total) {
  FILE* f = qz_os_fopen_regular_rb(from.c_str());
  if (!f) return false;
  QzFileIdentity before{}, after{};
  bool ok = qz_os_file_identity(f, &before) == 0 && *total + before.size <= kCloneTotal;
  std::vector<uint8_t> data;
  if (ok) {
    uint8_t block[kBlock];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) {
      data.insert(data.end(), block, block + n);
      // Applies the limit again to the bytes really read, as the file may have grown since its
      // size was taken.
      if (*total + data.size() > kCloneTotal) {
        ok = false;
        break;
      }
    }
    // Turns down a file whose identity or length changed while it was being read.
    ok = ok && ferror(f) == 0 && qz_os_file_identity(f, &after) == 0 &&
         memcmp(&before, &after, sizeof before) == 0 && data.size() == before.size;
  }
  if (fclose(f) != 0) ok = false;
  if (!ok) return false;
  *total += data.size();
  return qz_os_write_new_file(to.c_str(), data.data(), data.size(), false) == 0;
}

}  // namespace

void qz_save_slot_name(unsigned slot, char* out) { snprintf(out, 33, "%s%u", kQzSaveSlotPrefix, slot); }

int qz_save_transaction_begin(SaveTransaction* tx, const char* card, unsigned slot, int replace,
                              int pick_free_slot, char* message, size_t size) {
  if (!tx || !card || slot >= kQzSaveSlots || tx->state != 0 || tx->lock.held || active_transaction ||
      (replace && pick_free_slot))
    return fail(message, size, "Invalid/busy memory-card transaction");
  tx->lock = QZ_DIRECTORY_LOCK_INIT;
  if (qz_os_directory_lock(card, &tx->lock) != 0)
    return fail(message, size, "Memory card is busy/unavailable: %s", strerror(errno));
  tx->card = card;
  tx->state = 1;
  active_transaction = tx;
  tx->staging[0] = tx->backup[0] = 0;
  tx->replacing = tx->journal_written = tx->owns_staging = tx->published = 0;
  // The lock is held from here on, so each failing exit goes through this to give it back.
  auto failed = [&](int rc) {
    release(tx);
    return rc;
  };
  // Recovery comes before the look at the slots because it can move a backup or staging folder to
  // a slot name, which turns a free slot into an occupied one.
  if (recover_locked(card, message, size) != 0) return failed(-1);
  qz_save_slot_name(slot, tx->slot);
  const int taken = qzsave::has_entry(card, tx->slot);
  if (taken < 0) return failed(fail(message, size, "Cannot inspect memory-card save slots"));
  if (!taken || replace) {
    if (taken) {
      const std::string path = in_card(card, tx->slot);
      if (qz_host_wide(path.c_str(), nullptr) != 0 || !qz_os_is_dir_nofollow(path.c_str()))
        return failed(fail(message, size, "Existing save destination is linked/non-directory"));
    }
    tx->replacing = taken;
    return 0;
  }
  if (pick_free_slot) {
    // The search starts at slot 0, not at the requested slot. Asking for slot 3 while 0 and 3 are
    // taken gives slot 1 if that is free.
    for (unsigned s = 0; s < kQzSaveSlots; ++s) {
      char name[33];
      qz_save_slot_name(s, name);
      const int used = qzsave::has_entry(card, name);
      if (used < 0) return failed(fail(message, size, "Cannot inspect memory-card save slots"));
      if (!used) {
        memcpy(tx->slot, name, sizeof name);
        tx->replacing = 0;
        return 0;
      }
    }
    return failed(fail(message, size, "Memory card has no free save slot"));
  }
  return failed(fail(message, size, "Save slot is occupied; not replaced"));
}

int qz_save_transaction_stage(SaveTransaction* tx, const SaveBinding* binding, char* message,
                              size_t size) {
  if (!tx || tx != active_transaction || tx->state != 1 || !binding_ok(binding))
    return fail(message, size, "Invalid save stage/binding");
  const char* card = tx->card;
  if (!qz_os_is_dir_nofollow(card)) return fail(message, size, "Invalid memory-card staging root");
  int err = EEXIST;
  bool made = false;
  // Each attempt draws a new name because the counter moves on, and only EEXIST is tried again.
  // After 100 collisions `err` still holds EEXIST for the message.
  for (int attempt = 0; attempt < kStageAttempts && !made; ++attempt) {
    if (!owned_fresh(kStagePrefix, tx->staging)) {
      tx->staging[0] = 0;
      return fail(message, size, "Save staging path is too long");
    }
    if (qz_os_mkdir(in_card(card, tx->staging).c_str()) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      err = errno;
      break;
    }
  }
  if (!made) {
    tx->staging[0] = 0;
    return fail(message, size, "Cannot create save staging directory: %s", strerror(err));
  }
  // Ownership is recorded before the steps that can still fail. After a failure below, the caller
  // must abort to remove the folder and free the lock; after a failure above, the state is still 1
  // and abort only frees the lock.
  tx->owns_staging = 1;
  tx->binding = *binding;
  tx->state = 2;
  // The journal's update file may be the orphan of a crash while a journal was being created;
  // writing the journal clears it, so only the journal itself must be absent here.
  int found = 0;
  if (!owned_fresh(kBackupPrefix, tx->backup) ||
      (found = qzsave::has_entry(card, tx->backup)) != 0 ||
      (found = qzsave::has_entry(card, journal_name(tx->slot).c_str())) != 0 ||
      journal_write(tx, card, true, 0) != 0)
    return fail(message, size, "Cannot record exclusive save staging intent: %s",
                strerror(found ? EEXIST : errno));
  return 0;
}

int qz_save_transaction_path(const SaveTransaction* tx, const char* name, char* out, size_t out_size) {
  if (!tx || !out || !out_size) return -1;
  out[0] = 0;
  if (tx != active_transaction || tx->state == 0 || !tx->card) return -1;
  if (name) {
    // Only a plain file name is accepted, which keeps the path directly inside the working folder:
    // "icon.sys" passes, while "..", "a/b" and "a:b" give -1 and an empty `out`.
    const size_t n = strlen(name);
    if (n < 1 || n > 32 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return -1;
    for (const char* p = name; *p; ++p)
      if (*p < ' ' || *p > '~' || *p == '/' || *p == '\\' || *p == ':') return -1;
  }
  // The same call names the old generation's file before staging and the new one's after it, so a
  // path fetched before stage must not be used to write the new save.
  const char* folder = tx->state == 2 ? tx->staging : tx->slot;
  char path[kQzHostPathMax];
  const int n = name ? snprintf(path, sizeof path, "%s/%s/%s", tx->card, folder, name)
                     : snprintf(path, sizeof path, "%s/%s", tx->card, folder);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return -1;
  if (qz_os_extended_path(path, sizeof path) != 0 || strlen(path) >= out_size) {
    out[0] = 0;
    return -1;
  }
  memcpy(out, path, strlen(path) + 1);
  return 0;
}

int qz_save_transaction_tagged(const SaveTransaction* tx) {
  if (!tx || tx->state == 0 || !tx->card) return -1;
  if (!tx->replacing) return 0;
  const std::string dir = in_card(tx->card, tx->slot);
  // Either file is enough for 1, but both lookups must succeed: an error is not taken for an
  // absent file.
  const int sidecar = qzsave::has_entry(dir.c_str(), kQzSaveSidecarName);
  const int mark = qzsave::has_entry(dir.c_str(), kQzSaveMarkerName);
  if (sidecar < 0 || mark < 0) return -1;
  return sidecar || mark ? 1 : 0;
}

int qz_save_transaction_staged(const SaveTransaction* tx) {
  return tx && tx == active_transaction && tx->state == 2 ? 1 : 0;
}

int qz_save_transaction_clone_extra(SaveTransaction* tx, char* message, size_t size) {
  if (!tx || tx != active_transaction || tx->state != 2)
    return fail(message, size, "Save clone requires an owned stage");
  if (!tx->replacing) return 0;
  const std::string from = in_card(tx->card, tx->slot);
  const std::string to = in_card(tx->card, tx->staging);
  std::vector<std::string> names;
  auto refuse = [&] {
    return fail(message, size,
                "Cannot preserve extra save files (linked/subdirectory/oversize/changed input)");
  };
  if (qzsave::list_sorted(from.c_str(), &names) != 0) return refuse();
  size_t files = 0;
  uint64_t total = 0;
  for (const std::string& n : names) {
    if (n == tx->slot || n == "icon.ico" || n == "icon.sys" || n == kQzSaveSidecarName ||
        n == kQzSaveMarkerName || qz_save_witness_name(n.c_str()))
      continue;
    // After a refusal the files copied so far remain in the staging folder, so the caller should
    // abort. 64 extra files pass and the 65th is refused; the names skipped above do not count.
    const std::string src = from + "/" + n;
    if (!qz_os_is_file_nofollow(src.c_str()) || ++files > kCloneFiles ||
        !copy_file(src, to + "/" + n, &total))
      return refuse();
  }
  return 0;
}

int qz_save_transaction_commit(SaveTransaction* tx, char* message, size_t size) {
  if (!tx || tx != active_transaction || (tx->state != 1 && tx->state != 2))
    return fail(message, size, "No owned save transaction");
  // Nothing was staged, so there is nothing to publish or undo.
  if (tx->state == 1) {
    release(tx);
    return 0;
  }
  const char* card = tx->card;
  auto aborted = [&](int rc) {
    qz_save_transaction_abort(tx);
    return rc;
  };
  // Done while the old save still stands in its place, so a bad staged generation costs only the
  // staging.
  if (qzsave::verify_generation(card, tx->staging, tx->slot, &tx->binding, message, size) != 0)
    return aborted(-1);
  // The flag must be in the journal before the first rename. With the flag still clear,
  // recover_slot would find a slot or backup that does not fit a pending save and refuse it as
  // ambiguous.
  if (journal_write(tx, card, false, 1) != 0)
    return aborted(fail(message, size, "Cannot record save publication: %s", strerror(errno)));
  const std::string stage = in_card(card, tx->staging);
  const std::string slot = in_card(card, tx->slot);
  const std::string backup = in_card(card, tx->backup);
  if (stage.size() >= kQzHostPathMax || slot.size() >= kQzHostPathMax ||
      backup.size() >= kQzHostPathMax)
    return aborted(fail(message, size, "Save publication path too long"));
  if (tx->replacing && qz_os_rename_noreplace(slot.c_str(), backup.c_str()) != 0)
    return aborted(fail(message, size, "Cannot retain previous save generation: %s", strerror(errno)));
  // The slot name is taken only while nothing holds it: a folder that appeared there meanwhile
  // is never merged with or replaced by the new generation.
  if (qz_os_rename_noreplace(stage.c_str(), slot.c_str()) == 0) {
    // The staging folder is the slot now, so it is no longer this transaction's to delete. A
    // failed cleanup does not fail the commit, as the next recovery takes it up from the journal.
    tx->owns_staging = 0;
    if (cleanup_committed(card, *tx, false) != 0)
      fprintf(stderr, "qzpc: save published; backup/journal cleanup deferred: %s/%s\n", qzdiag_escaped(card).c_str(),
              qzdiag_escaped(tx->slot).c_str());
    release(tx);
    return 0;
  }
  const int err = errno;
  // When the old save cannot be moved back, abort must not run: it would clear the flag and delete
  // the staging, and recovery refuses a pending journal that has a backup. Releasing alone keeps
  // the published journal, from which the backup can be restored later.
  if (tx->replacing && qz_os_rename_noreplace(backup.c_str(), slot.c_str()) != 0) {
    fail(message, size, "Cannot publish/restore save; original retained at %s; stage %s",
         backup.c_str(), stage.c_str());
    release(tx);
    return -1;
  }
  return aborted(fail(message, size, "Cannot publish save generation: %s", strerror(err)));
}

void qz_save_transaction_abort(SaveTransaction* tx) {
  // commit ends in release, so an abort after it returns here and changes nothing.
  if (!tx || tx != active_transaction) return;
  const char* card = tx->card;
  if (tx->owns_staging) {
    // The flag is cleared before the staging is deleted. A published journal with the old slot
    // present but neither staging nor backup fits none of recover_slot's cases and would block the
    // card. If the flag cannot be cleared, everything stays for the next recovery.
    if (tx->published && journal_write(tx, card, false, 0) != 0) {
      fprintf(stderr, "qzpc: save generations/journal retained: %s/%s\n", qzdiag_escaped(card).c_str(),
              qzdiag_escaped(tx->slot).c_str());
    } else if (stage_remove(card, tx->staging) != 0 ||
               (tx->journal_written && remove_journal(card, tx->slot) != 0)) {
      fprintf(stderr, "qzpc: save staging cleanup retained: %s/%s\n", qzdiag_escaped(card).c_str(),
              qzdiag_escaped(tx->staging).c_str());
    }
    tx->owns_staging = 0;
  }
  release(tx);
}

int qz_save_transactions_recover(const char* card, char* message, size_t size) {
  if (active_transaction) return fail(message, size, "Memory-card transaction is busy");
  QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
  // A null card never reaches the lock call, so errno says nothing about it and EINVAL is reported
  // instead.
  if (!card || qz_os_directory_lock(card, &lock) != 0)
    return fail(message, size, "Cannot own memory-card recovery root: %s", strerror(card ? errno : EINVAL));
  const int rc = recover_locked(card, message, size);
  qz_os_directory_unlock(&lock);
  return rc;
}

QZ_HOSTFN_NOSIG(qz_save_transaction_begin);
// Each string gives the result and then the parameters, so it must change with the signature:
// "ipppi" here stands for an int result, three pointers and a size.
QZ_HOSTFN(qz_save_transaction_stage, "ipppi");
QZ_HOSTFN(qz_save_transaction_path, "ipppi");
QZ_HOSTFN(qz_save_transaction_clone_extra, "ippi");
QZ_HOSTFN(qz_save_transaction_tagged, "ip");
QZ_HOSTFN(qz_save_transaction_staged, "ip");
QZ_HOSTFN(qz_save_transaction_commit, "ippi");
QZ_HOSTFN(qz_save_transaction_abort, "vp");
QZ_HOSTFN(qz_save_transactions_recover, "ippi");
