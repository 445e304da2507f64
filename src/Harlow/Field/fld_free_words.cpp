// The block of the field's own words.
#include "Harlow/Field/fld_free_words.h"

#include <cstdio>

#include "platform/guestlib/gport.h"
#include "platform/os/crash.h"

// Keeps the block's address in a static, 0 meaning not yet allocated, so every FldFreeWord
// resolves against one base.
GuestAddress fld_free_block() {
  static GuestAddress block = 0;
  if (block) return block;
  block = qz_gport_alloc(kFldFreeBlockBytes, 16);
  // Returning 0 would turn each word's offset into a bare low guest address, so failure aborts.
  if (!block) {
    std::fprintf(stderr, "jqpc: field: no port memory for the field's own %u bytes of words\n", kFldFreeBlockBytes);
    qz_os_abort();
  }
  return block;
}
