// The script interpreter: a stack machine of 35 opcodes over a script record, with global and
// local variables, procedure calls, labels and the call-out to the script command table in the
// executable's data; and the functions through which commands read their arguments, give their
// results and count their waited frames.
#pragma once
#include <cstdint>

#include "Script/scrScriptProcess.h"
#include "platform/runtime/guest_memory.h"

// One instruction: opcode and signed operand. PushI and PushF take the next word as immediate.
struct ScrInstruction {
  int16_t opcode;
  int16_t operand;
};
static_assert(sizeof(ScrInstruction) == 4);

enum ScrOpcode : int16_t {
  kScrPushI, kScrPushF, kScrPushIX, kScrPushIF, kScrPushREG, kScrPopIX, kScrPopFX, kScrProc, kScrComm,
  kScrEnd, kScrJmp, kScrCall, kScrRun, kScrGoto, kScrAdd, kScrSub, kScrMul, kScrDiv, kScrMinus, kScrNot,
  kScrOr, kScrAnd, kScrEq, kScrNeq, kScrS, kScrL, kScrSE, kScrLE, kScrIF, kScrPushS, kScrPushLIX,
  kScrPushLFX, kScrPopLIX, kScrPopLFX, kScrPushSTR,
  kScrOpcodeCount
};
static_assert(kScrOpcodeCount == 35);

// Stack entry types.
constexpr uint8_t kScrTypeInt = 0;
constexpr uint8_t kScrTypeFloat = 1;
constexpr uint8_t kScrTypeGlobalInt = 2;
constexpr uint8_t kScrTypeGlobalFloat = 3;
constexpr uint8_t kScrTypeReturn = 4;
constexpr uint8_t kScrTypeString = 5;

// The script command table of the executable's data and its entry count.
struct ScrCommandEntry {
  GuestAddress function;  // takes nothing, returns an integer
  int32_t argumentCount;
};
static_assert(sizeof(ScrCommandEntry) == 8);
constexpr GuestAddress kScrCommandTable = 0x7B92B0;
constexpr GuestAddress kScrCommandCount = 0x7BA260;

// Interpreter words: the current script record and the trace switch (1 = trace).
constexpr GuestAddress kScrCurrentScript = 0x7CE5A8;
constexpr GuestAddress kScrTraceSwitch = 0x7CE208;

// The global variables: 256 integers, then 256 floats, at the address gScrMemory holds.
constexpr GuestAddress kScrGlobalArea = 0x957C00;
constexpr int kScrGlobalCount = 256;
extern GuestAddress gScrMemory;

// Runs the record from its program counter until a command waits (1) or the script ends (2). A
// script that runs kScrInstructionsWithoutYield instructions in one call without a command waiting
// stops the run in order (qzpc_stop_in_order), far above any frame's work.
constexpr uint32_t kScrInstructionsWithoutYield = 10000000;
int32_t scrTraceCode(ScrProcessRecord* record);

// For commands; all act on the current script record.
int32_t scrGetIntPara(int32_t n);
float scrGetFloatPara(int32_t n);
const char* scrGetStrPara(int32_t n);
void scrSetIntReturnVal(int32_t value);
void scrSetFloatReturnVal(float value);
int32_t scrGetLabelAddr(int32_t index);
void scrSetPC(int32_t index);
int32_t scrGetCmdTimer();
int32_t scrGetMesHandleIdx();
ScrProcessRecord* scrGetCurrent();
void* scrGetUserData();

// The counts a record's image gives (procedures, labels, code words, local variables, string
// bytes), each cut to what lies inside the image.
struct ScrLimits {
  int32_t procedures;
  int32_t labels;
  int32_t code;
  int32_t localInts;
  int32_t localFloats;
  int32_t stringBytes;  // of the string section, within the image
};
ScrLimits scrLimitsOf(const ScrProcessRecord* record);

// The guest function address through which the interpreter calls an opcode's handler (0 outside
// the 35 opcodes). Harnesses wrap these to count instructions; the interpreter does not change.
GuestAddress scrCodeFuncAddress(int32_t opcode);
