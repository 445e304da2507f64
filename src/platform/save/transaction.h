// Save transactions: one save folder of a card folder replaced or created so that a crash at any
// moment leaves the old generation or the complete new one, and the next start can tell which.
// The new generation is written into a staging folder beside the slot folder, a journal records
// the intent, and publication is two folder renames. Every transaction, and every card mount,
// first recovers what an interrupted transaction left. The card folder is locked against other
// processes for the life of a transaction.
//
// Calling order: begin, stage, write the files through qz_save_transaction_path (and optionally
// clone the old folder's extra files), then commit or abort. Functions return 0 or -1 unless
// said otherwise; on -1 they write a one-line message into the caller's buffer (when its size is
// not 0). One transaction of a process may be active at a time; all run on the calling thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/os/files.h"
#include "platform/save/sidecar.h"

// Owned by the caller and zeroed before begin. `card` points at the caller's text, which must
// stay valid until commit or abort.
struct SaveTransaction {
  const char* card;        // null when idle
  char slot[33];           // the slot folder name
  char staging[64];        // empty before staging
  char backup[64];         // empty before staging
  QzDirectoryLock lock;    // the card folder's lock
  SaveBinding binding;     // the generation being staged
  int32_t state;           // 0 idle, 1 begun, 2 staged
  int32_t replacing;       // the slot folder existed at begin
  int32_t journal_written;
  int32_t owns_staging;
  int32_t published;       // the published flag last written to the journal
};

constexpr size_t kQzSaveJournalSize = 256;

// Takes the card folder's lock, recovers interrupted transactions and chooses the slot: `slot`
// itself when it is free or `replace` is set, else the first free slot when `pick_free_slot`.
int qz_save_transaction_begin(SaveTransaction* tx, const char* card, unsigned slot, int replace,
                              int pick_free_slot, char* message, size_t message_size);
// Creates the staging folder and the journal for the generation `binding` names.
int qz_save_transaction_stage(SaveTransaction* tx, const SaveBinding* binding, char* message,
                              size_t message_size);
// The path of the file `name` (or, with null, of the folder itself) in the transaction's working
// folder: the staging folder once staged, else the slot folder.
int qz_save_transaction_path(const SaveTransaction* tx, const char* name, char* out, size_t out_size);
// Copies the replaced slot folder's extra files (not the game's own files or sidecars) into the
// staging folder.
int qz_save_transaction_clone_extra(SaveTransaction* tx, char* message, size_t message_size);
// 1 when the slot folder being replaced holds ".qzmods" or ".qzmods-commit", 0 when neither or
// nothing is replaced, -1 on error.
int qz_save_transaction_tagged(const SaveTransaction* tx);
// 1 when `tx` is the active transaction and staged, else 0.
int qz_save_transaction_staged(const SaveTransaction* tx);
// Verifies the staged generation and publishes it; releases the lock.
int qz_save_transaction_commit(SaveTransaction* tx, char* message, size_t message_size);
// Discards the staging and releases the lock; safe in any state.
void qz_save_transaction_abort(SaveTransaction* tx);
// Recovery of a card folder under its lock, without a transaction.
int qz_save_transactions_recover(const char* card, char* message, size_t message_size);

// The slot folder name of slot 0 to 15 into out (33 bytes).
void qz_save_slot_name(unsigned slot, char* out);
