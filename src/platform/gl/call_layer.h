// The GL call layer's wrappers over the entry-point table: statistics and hitch timing, the state
// cache and the error check. Each layer keeps the pointers it replaced and calls down through them.
#pragma once
#include <cstdint>

// Installs a layer over the current table entries.
void qzgl_gl_stats_install();
void qzgl_gl_state_cache_install();
void errcheck_install();
// 1 while the state cache is installed over the current table.
int qzgl_gl_state_cache_installed();
// Counts the draws, clears, blits, copies, framebuffer binds and texture uploads made through the
// state cache (which must be installed).
uint64_t qzgl_gl_write_serial();
// Drops every deferred request and frees the capability slots (the state at program start).
void qzgl_gl_state_cache_clear_requests();
// The hitch trace (opened by the loading when QZPC_GL_HITCH_TRACE names a path).
void qzgl_gl_hitch_open(const char* path);
uint64_t qzgl_gl_hitch_begin();
void qzgl_gl_hitch_api(const char* kind, uint64_t start, uint32_t object, int width, int height);
// Marks the statistics layer on (the report line is printed only then).
void qzgl_gl_stats_set_on();
// GL errors the error check reported since start.
uint32_t qzgl_gl_errors_seen();
