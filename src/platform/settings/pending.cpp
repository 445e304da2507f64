// Trap bodies of settings and support, which are not built yet.
#include "platform/runtime/trap.h"
#include "platform/settings/qzreport.h"
#include "platform/settings/qzupdate.h"

int qzreport_create(const CrashReportRequest*, char* out, size_t out_size, char* error, size_t error_size) {
  if (out && out_size) out[0] = 0;
  if (error && error_size) error[0] = 0;
  QZPC_PENDING("qzreport_create");
  return -1;
}
int qzreport_pending(const char*) { return QZPC_PENDING("qzreport_pending"); }
int qzreport_ack(const char*) {
  QZPC_PENDING("qzreport_ack");
  return -1;
}
int qzreport_folder(const char*, char* out, size_t size) {
  if (out && size) out[0] = 0;
  QZPC_PENDING("qzreport_folder");
  return -1;
}

void qzupdate_init(const char*, const char*) { QZPC_PENDING("qzupdate_init"); }
int qzupdate_enabled() { return QZPC_PENDING("qzupdate_enabled"); }
int qzupdate_set_enabled(int) {
  QZPC_PENDING("qzupdate_set_enabled");
  return -1;
}
int qzupdate_get(QzupdateStatus* out) {
  if (out) *out = QzupdateStatus{};
  return QZPC_PENDING("qzupdate_get");
}
int qzupdate_check_now() {
  QZPC_PENDING("qzupdate_check_now");
  return -1;
}
