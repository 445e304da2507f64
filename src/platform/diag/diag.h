// Developer diagnostics switched by environment variables: the diagnostics run, the latency
// trace and the float-state log.
#pragma once

int qzdiag_active();
void qzdiag_startup(const char* executable_path);
int qzlat_enabled();
int qzlat_install();
void qzpc_fpu_state_log(const char* label);
