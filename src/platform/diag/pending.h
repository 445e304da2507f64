// Diagnostics work that is not built yet; each traps by name.
#pragma once

void qzdiag_start_run(const char* executable_path);
int qzlat_start_trace();
