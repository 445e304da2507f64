// The walk-script parser on any text: a script within its limits, or null with a message naming
// the first bad line or the command limit.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "platform/pad/walk_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // the text ends at a NUL
  char error[200];
  memset(error, 0x5A, sizeof error);
  QzwalkScript* s = qzwalk_parse(text.c_str(), error, int(sizeof error));
  if (!s) {
    if (!memchr(error, 0, sizeof error)) abort();
    if (strncmp(error, "line ", 5) != 0 && strcmp(error, "too many commands") != 0) abort();
    return 0;
  }
  if (s->count < 0 || s->count > kQzwalkMaxCommands || s->status != 0 || s->autoskip != 1) abort();
  for (int i = 0; i < s->count; ++i) {
    const QzwalkCommand& c = s->commands[i];
    if (c.kind < kQzwalkWalk || c.kind > kQzwalkExit || c.timeout == 0) abort();
    if (!memchr(c.text, 0, sizeof c.text) || !c.text[0]) abort();
    if ((c.kind == kQzwalkPress || c.kind == kQzwalkSkipTask || c.kind == kQzwalkWaitTask) &&
        (c.button < 0 || c.button > 15))
      abort();
    if (c.kind == kQzwalkWalk && !(c.radius > 0.0f)) abort();
    if (c.kind == kQzwalkPress && !(c.x >= 3.0f)) abort();
    if (c.kind == kQzwalkChoose && (c.second < 1 || c.second > 32)) abort();
  }
  qzwalk_free(s);
  return 0;
}
