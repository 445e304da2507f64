// Input-script services of the input layer that other subsystems call.
#pragma once
#include <cstdint>

// 1 while an input script runs, else 0.
int qzpc_input_script_active();
// Sets the decision (the input macro makes scripted input active and gives the old one back).
void qzpc_input_script_set_active(int active);
// While a script runs, stores the text (without trailing line ends) as one entry of the script
// log; null, empty texts and texts of line ends only are ignored.
void qzpc_input_script_log_line(const char* text);
// The input script's buttons for a clock frame (a pad bit mask); 0 while no script runs.
uint16_t qzpc_input_script_buttons(uint32_t frame);
