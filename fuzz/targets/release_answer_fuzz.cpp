// Fuzzes the release check's reading of the release service's answer (qzupdate_parse_release)
// and of version texts (qzupdate_parse_version) with arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "platform/settings/qzupdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* body = reinterpret_cast<const char*>(data);
  char tag[32];
  const int result = qzupdate_parse_release(body, size, tag, sizeof tag);
  if (result >= 0) {
    // A tag it accepts is a valid version of at most 31 characters.
    QzupdateVersion v;
    if (strlen(tag) > 31 || qzupdate_parse_version(tag, &v) != 0) abort();
  } else if (tag[0] != 0) {
    abort();
  }
  char small[4];
  (void)qzupdate_parse_release(body, size, small, sizeof small);
  const std::string text(body, size);  // the version reader takes terminated text
  QzupdateVersion v;
  (void)qzupdate_parse_version(text.c_str(), &v);
  return 0;
}
