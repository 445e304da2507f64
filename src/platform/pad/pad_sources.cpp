// The scripted sources, the virtual test pad's feed and the trace, all without their tooling yet.
#include "platform/pad/pad_sources.h"

void qzpc_pad_scripted_buttons(QzpcPadSnapshot*) {}
void qzpc_pad_autopress_buttons(QzpcPadSnapshot*) {}
void qzpc_pad_virtual_feed() {}
void qzpc_pad_trace_packet(const uint8_t*) {}
