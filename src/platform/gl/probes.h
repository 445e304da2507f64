// Start-up probes of the driver (output rounding, the edge rule, window sRGB encoding) and their
// per-driver cache file; run at every GL load.
#pragma once
#include <cstdint>

void probe_cache_begin();
void probe_window_srgb();
void probe_output_rounding();
void probe_edge_rule();
void probe_cache_end();
uint64_t probe_now();

int qzgl_gl_round_bias();
int qzgl_gl_tie_bias();
int qzgl_gl_window_srgb();
// 1 when the results came from the cache / the cache is in use this time.
int qzgl_probe_hit();
int qzgl_probe_use();
const char* qzgl_probe_path();

// The probe record (also the cache file's payload).
struct QzglProbeRecord {
  int32_t round;
  int32_t edge;
  int32_t window_encoded;
  int32_t window_still;
  int32_t first25;
  int32_t first128;
  int32_t srgb_off;
  int32_t valid;
};
static_assert(sizeof(QzglProbeRecord) == 32);
const QzglProbeRecord& qzgl_probe_record();
// The edge probe's last picture, rows from the top, "#" covered and "." empty.
const char* qzgl_probe_edge_picture();
// Whether a renderer name is one of the software renderers (ignoring case).
int qzgl_is_software_renderer(const char* renderer);
