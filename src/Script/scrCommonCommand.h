// The common script commands: event flags, random numbers, frame waits, debug output, the
// computed jump, pad buttons, starting and stopping sibling script tasks and a square root. Each
// follows the command protocol: no arguments, 0 while not finished, another value once finished.
#pragma once
#include <cstdint>

int32_t scrCommand_RESOURCE_LOADED();          // 7
int32_t scrCommand_LOAD_RESOURCE();            // 8
int32_t scrCommand_UNLOAD_RESOURCE();          // 9
int32_t scrCommand_RAND();                     // 10
int32_t scrCommand_SYNC();                     // 11
int32_t scrCommand_WAIT();                     // 12
int32_t scrCommand_SWITCH();                   // 15
int32_t scrCommand_PUT();                      // 16
int32_t scrCommand_PUTSTR();                   // 18
int32_t scrCommand_GET_TRIGGERED_BUTTONS();    // 19
int32_t scrCommand_GET_HELD_BUTTONS();         // 20
int32_t scrCommand_NOOP3();                    // 21
int32_t scrCommand_NOOP();                     // 22
int32_t scrCommand_SCR_RUN();                  // 23
int32_t scrCommand_SCR_KILL();                 // 24
int32_t scrCommand_SCR_KILL_SYNC();            // 25
int32_t scrCommand_SCR_EXISTS();               // 26
int32_t scrCommand_SCR_GET_TIMER();            // 27
int32_t scrCommand_SQRT();                     // 46
