// The guest library's reentrancy record: where it lives and its error number.
#include "platform/guestlib/reent.h"

#include <cstdio>

#include "platform/os/crash.h"

namespace {

[[noreturn]] void reent_missing(const char* what) {
  std::fprintf(stderr, "qzpc: %s: the guest library's reentrancy record (word 0x%06X) is not set\n", what,
               static_cast<unsigned>(kGuestReentWord));
  // Flushed by hand so the message is out before the process ends, whatever qz_os_abort does with
  // open streams.
  std::fflush(stderr);
  qz_os_abort();
}

}  // namespace

GuestAddress qz_reent_global() {
  // The short circuit keeps the word from being read before guest memory is set up; r is then 0
  // and takes the same fatal path as a zero word.
  GuestAddress r = qz_guest_inited() ? qz_guest_read32(kGuestReentWord) : 0;
  if (r == 0) reent_missing("reentrancy record");
  return r;
}

GuestReent* qz_reent_at(GuestAddress record, const char* what) {
  if (record == 0) reent_missing(what);
  return qz_guest_ptr<GuestReent>(record);
}

void qz_reent_set_errno(GuestAddress record, int32_t value) {
  qz_reent_at(record, "errno")->err = value;
}

int32_t qz_reent_errno() { return qz_reent()->err; }
