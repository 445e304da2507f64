// The pad trace, without its tooling yet.
#include "platform/pad/pad_sources.h"

void qzpc_pad_trace_packet(const uint8_t*) {}
