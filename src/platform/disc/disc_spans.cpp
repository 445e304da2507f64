// The disc and file layer's span switch, decided once on its first use.
#include "platform/disc/disc_spans.h"

#include <cerrno>

#include "platform/os/prof_span.h"
#include "platform/os/crash.h"

namespace {
QzpcProfSpans disc_spans("-");
}

uint64_t qzdisc_span_begin() { return disc_spans.qzpc_prof_span_begin(); }

void qzdisc_span_end(uint64_t start, const char* label, uint64_t length, int64_t result,
                     uint64_t field, const char* key) {
  // A null or empty key becomes "-", so that the key's place on the line is not left blank.
  disc_spans.qzpc_prof_span_end(start, label, length, result, field, key && *key ? key : "-");
}

bool qzdisc_spans_on() { return disc_spans.qzpc_prof_spans_on(); }

void qzdisc_span_extent(uint64_t offset, uint64_t size, const char* key) {
  if (!qzdisc_spans_on()) return;
  // Printing may change errno, and the caller may still need the value from its own call. With
  // spans off nothing is printed, so the early return has nothing to restore.
  const int saved = errno;
  qz_os_report("PROF-EXTENT 0x%llx 0x%llx %s\n", static_cast<unsigned long long>(offset),
               static_cast<unsigned long long>(size), key ? key : "-");
  errno = saved;
}
