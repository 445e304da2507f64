// The message-window layer's current window record.
#include <cstring>

#include "Text/text.h"
#include "platform/runtime/bindings.h"

void nmMesWindowInitRecord(GuestAddress record) {
  if (!record) return;
  auto* r = qz_guest_ptr<NmMesWindowState>(record);
  std::memset(r, 0, sizeof *r);
  r->handle = -1;
  r->pendingChoice = -1;
  r->startCursor = 1;
  r->chosen = 1;
}

void nmMesWindowInitCurrent() { nmMesWindowInitRecord(kNmMesWindowCurrent); }
