// The executable loader on any file. The loader ends the program with exit status 2 on a file it
// refuses; here that exit returns to the target instead (and the file it left open is closed),
// so that one run covers many files. Loaded ranges lie inside the load area.
#include <fcntl.h>
#include <setjmp.h>
#include <unistd.h>

#include <cstdlib>

#include "../fuzz_target.h"
#include "platform/runtime/loader.h"

namespace {
jmp_buf* g_refused = nullptr;
}

// The loader's refusal comes back here while a load runs; any other exit ends the process.
extern "C" __attribute__((noreturn)) void exit(int status) noexcept {
  if (g_refused) longjmp(*g_refused, 1);
  fflush(nullptr);
  _exit(status);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// A refused load leaves the FILE record of the image it opened behind by design: only leaks made
// through the program's file opener are let pass, every other leak still fails the input. The
// exact unwinder on allocations lets the record's stack reach that opener through the C library.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:qz_os_fopen_utf8\n"; }
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzz::scratch_file(data, size);
  const int first_free = dup(0);
  close(first_free);
  jmp_buf refused;
  if (setjmp(refused) == 0) {
    g_refused = &refused;
    qzpc_load_image(path.c_str());
    g_refused = nullptr;
    unsigned n = 0;
    const QzpcImageRange* ranges = qzpc_image_guest_ranges(&n);
    for (unsigned i = 0; i < n; ++i)
      if (ranges[i].start < kGuestLoadStart || ranges[i].end > kGuestLoadEnd || ranges[i].end < ranges[i].start) abort();
  } else {
    g_refused = nullptr;
    for (int fd = first_free; fd < first_free + 4; ++fd) close(fd);
  }
  fuzz::scratch_remove();  // this program's exit skips the clean-up run at exit
  return 0;
}
