// Trap bodies of the save importer's parts that are not built yet.
#include "platform/runtime/trap.h"
#include "platform/save/import.h"

int qzsave_import(const char*, const char*, int, char* message, size_t message_size) {
  if (message && message_size) message[0] = 0;
  QZPC_PENDING("qzsave_import");
  return -1;
}
int qzsave_default_card(char* out, size_t size) {
  if (out && size) out[0] = 0;
  QZPC_PENDING("qzsave_default_card");
  return -1;
}
