// The script interpreter: the trace loop, the 35 opcode handlers, the two-operand operations,
// the command call and the functions commands use to talk to the running script.
//
// Indices that come from the script file (instruction, procedure, label, variable and command
// indices) and the stack limits are checked before use. The game only asserts on them, and its
// assertions do nothing; here a failed check is reported and ends the script, so that nothing is
// read outside the code or written outside the record and its variable arrays.
#include "Script/scrTraceCode.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Kernel/h_dbprt.h"
#include "Kernel/process.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

GuestAddress gScrMemory = 0;

namespace {

constexpr const char* kSource = "src/Script/scrTraceCode";
constexpr FnSignature kHandlerSig = qz_fn_sig_parse("ip");
constexpr FnSignature kCommandSig = qz_fn_sig_parse("i");

// The opcode handlers as guest function handles, in opcode order.
GuestAddress sCodeFuncTable[kScrOpcodeCount] = {};

// The record being traced and the counts of its image; a trace run from inside a command keeps
// the outer one and puts it back when it returns.
struct Trace {
  ScrProcessRecord* record;
  ScrLimits limits;
  Trace* outer;  // kept here rather than in a register the loop needs
};
Trace* sTrace = nullptr;

const ScrLimits& limits_of(ScrProcessRecord* r, ScrLimits* scratch) {
  if (sTrace && sTrace->record == r) return sTrace->limits;
  *scratch = scrLimitsOf(r);
  return *scratch;
}

bool in_ram(GuestAddress start, uint64_t bytes) {
  return start != 0 && start < kGuestRamEnd && bytes <= kGuestRamEnd - start;
}

// The number of `size`-byte rows of a table of `count` rows at `base` that lie inside the
// record's image.
int32_t rows_in_image(const ScrProcessRecord* r, GuestAddress base, int32_t count, uint32_t size) {
  if (count <= 0 || !scrImageHolds(r->image, r->imageBytes, base, size)) return 0;
  const uint64_t fit = (r->imageBytes - (base - r->image)) / size;
  return static_cast<uint64_t>(count) < fit ? count : static_cast<int32_t>(fit);
}

// A refused script fault: the report, and 0, which ends the script.
__attribute__((format(printf, 3, 4))) int32_t refuse(const ScrProcessRecord* r, int line, const char* fmt, ...) {
  char what[192] = "";
  if (scrRefusalShown(r)) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(what, sizeof what, fmt, ap);
    va_end(ap);
  }
  scrReportRefused(r, kSource, line, what);
  return 0;
}

const ScrInstruction& instruction(const ScrProcessRecord* r) {
  return qz_guest_ptr<const ScrInstruction>(r->code)[r->pc];
}
int16_t operand(const ScrProcessRecord* r) { return instruction(r).operand; }

// Float values travel as bit patterns in the value words.
float as_float_bits(int32_t v) { return qzpc_ee_float(static_cast<uint32_t>(v)); }
int32_t float_bits(float f) { return static_cast<int32_t>(qzpc_ee_bits(f)); }

// Truncation toward 0; beyond the integer range the console's conversion saturates.
int32_t truncate(float f) {
  const uint32_t b = qzpc_ee_bits(f);
  if (((b >> 23) & 0xFFu) >= 158u) return (b >> 31) ? INT32_MIN : INT32_MAX;
  return static_cast<int32_t>(f);
}

// Global variables; null for an index outside the 256 of each kind.
int32_t* global_int(int32_t i) {
  if (i < 0 || i >= kScrGlobalCount) return nullptr;
  return qz_guest_ptr<int32_t>(gScrMemory) + i;
}
int32_t* global_float(int32_t i) {
  if (i < 0 || i >= kScrGlobalCount) return nullptr;
  return qz_guest_ptr<int32_t>(gScrMemory) + kScrGlobalCount + i;
}
int32_t* local_int(ScrProcessRecord* r, int32_t i) {
  ScrLimits s;
  if (!r->localInts || i < 0 || i >= limits_of(r, &s).localInts) return nullptr;
  return qz_guest_ptr<int32_t>(r->localInts) + i;
}
int32_t* local_float(ScrProcessRecord* r, int32_t i) {
  ScrLimits s;
  if (!r->localFloats || i < 0 || i >= limits_of(r, &s).localFloats) return nullptr;
  return qz_guest_ptr<int32_t>(r->localFloats) + i;
}

// A type-2 or type-3 entry whose variable index lies outside the area reads as 0.
int32_t read_global(int32_t* p, const ScrProcessRecord* r, int line) {
  if (p) return *p;
  refuse(r, line, "global variable index outside 0..255 read as 0");
  return 0;
}

// Reading entries by the type table. `ok` is false for a type the reader rejects.
[[gnu::always_inline]] inline int32_t entry_int(const ScrProcessRecord* r, uint8_t type, int32_t v, bool* ok) {
  *ok = true;
  switch (type) {
    case kScrTypeInt:
    case kScrTypeReturn: return v;
    case kScrTypeFloat: return truncate(as_float_bits(v));
    case kScrTypeGlobalInt: return read_global(global_int(v), r, 120);
    case kScrTypeGlobalFloat: return truncate(as_float_bits(read_global(global_float(v), r, 121)));
    default: *ok = false; return 0;
  }
}
[[gnu::always_inline]] inline float entry_float(const ScrProcessRecord* r, uint8_t type, int32_t v, bool returnOk, bool* ok) {
  *ok = true;
  switch (type) {
    case kScrTypeInt: return static_cast<float>(v);
    case kScrTypeFloat: return as_float_bits(v);
    case kScrTypeGlobalInt: return static_cast<float>(read_global(global_int(v), r, 130));
    case kScrTypeGlobalFloat: return as_float_bits(read_global(global_float(v), r, 131));
    case kScrTypeReturn:
      if (returnOk) return static_cast<float>(v);
      [[fallthrough]];
    default: *ok = false; return 0.0f;
  }
}

// Stack operations; each refuses what would leave the 27 entries.
bool push(ScrProcessRecord* r, uint8_t type, int32_t value) {
  if (r->depth < 0 || r->depth >= kScrStackEntries) {
    refuse(r, 160, "push at depth %d refused; the script ends", r->depth);
    return false;
  }
  r->types[r->depth] = type;
  r->values[r->depth] = value;
  ++r->depth;
  return true;
}
bool has_entries(ScrProcessRecord* r, int32_t n, const char* what) {
  if (r->depth >= n && r->depth <= kScrStackEntries) return true;
  refuse(r, 170, "%s needs %d stack entries and the depth is %d; the script ends", what, n, r->depth);
  return false;
}
int32_t pop_int(ScrProcessRecord* r) {
  --r->depth;
  bool ok;
  const int32_t v = entry_int(r, r->types[r->depth], r->values[r->depth], &ok);
  if (!ok) Q_Abort("PopInt(..) invalid stack type!!\n", kSource, 180);
  return v;
}
float pop_float(ScrProcessRecord* r) {
  --r->depth;
  const uint8_t type = r->types[r->depth];
  bool ok;
  const float v = entry_float(r, type, r->values[r->depth], false, &ok);
  if (!ok)
    Q_Abort(type == kScrTypeReturn ? "PopFloat(..) invalid stack type(RET)!!\n" : "PopFloat(..) invalid stack type(?)!!\n",
            kSource, 190);
  return v;
}

// The instruction index a procedure or label row gives, or -1 (with the report) for an index
// outside the table or a start outside the code.
// Mend: a row's start comes from the file; one outside the code is refused with its line here,
// where a start of 2^31 or more, read as negative, ended the script with none.
int32_t procedure_start(ScrProcessRecord* r, int32_t i) {
  ScrLimits s;
  const ScrLimits& l = limits_of(r, &s);
  if (i < 0 || i >= l.procedures) {
    refuse(r, 200, "procedure index %d outside the procedure table; the script ends", i);
    return -1;
  }
  const uint32_t to = qz_guest_ptr<ScrNameEntry>(r->procedures)[i].index;
  if (to >= static_cast<uint32_t>(l.code)) {
    refuse(r, 205, "procedure %d starts at instruction %u outside the code of %d words; the script ends", i, to,
           l.code);
    return -1;
  }
  return static_cast<int32_t>(to);
}
int32_t label_start(ScrProcessRecord* r, int32_t i) {
  ScrLimits s;
  const ScrLimits& l = limits_of(r, &s);
  if (!r->labels || i < 0 || i >= l.labels) {
    refuse(r, 210, "label index %d outside the label table", i);
    return -1;
  }
  const uint32_t to = qz_guest_ptr<ScrNameEntry>(r->labels)[i].index;
  if (to >= static_cast<uint32_t>(l.code)) {
    refuse(r, 215, "label %d starts at instruction %u outside the code of %d words", i, to, l.code);
    return -1;
  }
  return static_cast<int32_t>(to);
}

// ---- Opcode handlers: 1 go on, 2 yield, 0 end ----

constexpr const char* kGlobals = "0..255";
constexpr const char* kLocals = "the script's locals";

// PushI and PushF: the next code word as an entry of `type`.
int32_t push_immediate(ScrProcessRecord* r, uint8_t type, const char* name) {
  ScrLimits s;
  if (r->pc + 1 >= limits_of(r, &s).code) return refuse(r, 300, "%s immediate beyond the code; the script ends", name);
  if (!push(r, type, qz_guest_ptr<const int32_t>(r->code)[r->pc + 1])) return 0;
  r->pc += 2;
  return 1;
}
// Pushes a variable (null: its index lies outside its array) as an entry of `type`.
int32_t push_variable(ScrProcessRecord* r, const int32_t* v, uint8_t type, const char* kind, const char* range) {
  if (!v) return refuse(r, 320, "%s index %d outside %s; the script ends", kind, operand(r), range);
  if (!push(r, type, *v)) return 0;
  ++r->pc;
  return 1;
}
// Pops the top into a variable, as a float's bits or as an integer.
int32_t pop_variable(ScrProcessRecord* r, int32_t* v, bool asFloat, const char* kind, const char* range,
                     const char* name) {
  if (!v) return refuse(r, 350, "%s index %d outside %s; the script ends", kind, operand(r), range);
  if (!has_entries(r, 1, name)) return 0;
  *v = asFloat ? float_bits(pop_float(r)) : pop_int(r);
  ++r->pc;
  return 1;
}

int32_t CodeFunc_PushI(ScrProcessRecord* r) { return push_immediate(r, kScrTypeInt, "PushI"); }
int32_t CodeFunc_PushF(ScrProcessRecord* r) { return push_immediate(r, kScrTypeFloat, "PushF"); }
int32_t CodeFunc_PushIX(ScrProcessRecord* r) {
  return push_variable(r, global_int(operand(r)), kScrTypeInt, "global integer", kGlobals);
}
int32_t CodeFunc_PushIF(ScrProcessRecord* r) {
  return push_variable(r, global_float(operand(r)), kScrTypeFloat, "global float", kGlobals);
}
int32_t CodeFunc_PushREG(ScrProcessRecord* r) {
  if (!push(r, r->types[kScrReturnRegister], r->values[kScrReturnRegister])) return 0;
  ++r->pc;
  return 1;
}
int32_t CodeFunc_PopIX(ScrProcessRecord* r) {
  return pop_variable(r, global_int(operand(r)), false, "global integer", kGlobals, "PopIX");
}
int32_t CodeFunc_PopFX(ScrProcessRecord* r) {
  return pop_variable(r, global_float(operand(r)), true, "global float", kGlobals, "PopFX");
}
int32_t CodeFunc_Proc(ScrProcessRecord* r) {
  ++r->pc;
  return 1;
}

int32_t CodeFunc_Comm(ScrProcessRecord* r) {
  const int32_t id = operand(r);
  const auto count = static_cast<int32_t>(qz_guest_read32(kScrCommandCount));
  if (id < 0 || id >= count || !in_ram(kScrCommandTable + static_cast<uint32_t>(id) * 8u, sizeof(ScrCommandEntry))) {
    return refuse(r, 400, "command %d outside the command table of %d entries; the script ends", id, count);
  }
  const ScrCommandEntry* entry = qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + static_cast<uint32_t>(id) * 8u);
  if (!entry->function) {
    return refuse(r, 410, "command %d has no function; the script ends", id);
  }
  auto* fn = qz_fn_call_target<int32_t()>(entry->function, kCommandSig);
  const int32_t pc = r->pc;
  qz_guest_write32(kScrCurrentScript, qz_h2g(r));
  if (fn() == 0) return 2;
  const int32_t argc = entry->argumentCount;
  if (argc < 0 || argc > r->depth)
    return refuse(r, 420, "command %d takes %d arguments and the depth is %d; the script ends", id, argc, r->depth);
  r->depth -= argc;
  if (r->pc == pc) r->pc = pc + 1;
  return 1;
}

int32_t CodeFunc_End(ScrProcessRecord* r) {
  if (r->depth == 0) return 0;
  if (!has_entries(r, 1, "End")) return 0;
  if (r->types[r->depth - 1] != kScrTypeReturn) {
    return refuse(r, 440, "End with no return address on top of the stack; the script ends");
  }
  --r->depth;
  r->pc = r->values[r->depth] + 1;
  return 1;
}
int32_t CodeFunc_Jmp(ScrProcessRecord* r) {
  const int32_t to = procedure_start(r, operand(r));
  if (to < 0) return 0;
  r->pc = to;
  return 1;
}
int32_t CodeFunc_Call(ScrProcessRecord* r) {
  const int32_t to = procedure_start(r, operand(r));
  if (to < 0 || !push(r, kScrTypeReturn, r->pc)) return 0;
  r->pc = to;
  return 1;
}
int32_t CodeFunc_Run(ScrProcessRecord* r) {
  Q_Abort("CodeFunc_Run(..) Can't running command!!\n", kSource, 480);
  ++r->pc;
  return 1;
}
int32_t CodeFunc_Goto(ScrProcessRecord* r) {
  const int32_t to = label_start(r, operand(r));
  if (to < 0) return 0;
  r->pc = to;
  return 1;
}

// The two-operand operations, numbered in the order of their opcodes from Add.
enum Operation { kAdd, kSub, kMul, kDiv, kOr, kAnd, kEq, kNeq, kS, kL, kSE, kLE };

template <class T>
int32_t compare(Operation op, T a, T b) {
  switch (op) {
    case kOr: return a != 0 || b != 0;
    case kAnd: return a != 0 && b != 0;
    case kEq: return a == b;
    case kNeq: return a != b;
    case kS: return a < b;
    case kL: return a > b;
    case kSE: return a <= b;
    default: return a >= b;
  }
}

// Whether an operation of these entry types (the top's, the one's below) takes the integer form.
bool integer_form(uint8_t ta, uint8_t tb) {
  return (ta == kScrTypeInt || ta == kScrTypeGlobalInt) && (tb == kScrTypeInt || tb == kScrTypeGlobalInt);
}
// The integer form of A (the top) op B; a divisor of 0 gives 0 (the caller reports it), and the
// one overflowing quotient wraps to INT32_MIN.
[[gnu::always_inline]] inline int32_t integer_operation(Operation op, int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case kAdd: return static_cast<int32_t>(ua + ub);
    case kSub: return static_cast<int32_t>(ua - ub);
    case kMul: return static_cast<int32_t>(ua * ub);
    case kDiv: return b == 0 ? 0 : (b == -1 ? static_cast<int32_t>(0u - ua) : a / b);
    default: return compare(op, a, b);
  }
}
// The float form: the result's value word, and its type in `type`.
[[gnu::always_inline]] inline int32_t float_operation(Operation op, float a, float b, uint8_t* type) {
  *type = kScrTypeFloat;
  switch (op) {
    case kAdd: return float_bits(qzpc_ee_add(a, b));
    case kSub: return float_bits(qzpc_ee_sub(a, b));
    case kMul: return float_bits(a * b);
    case kDiv: return float_bits(qzpc_ee_div(a, b));
    default: *type = kScrTypeInt; return compare(op, a, b);
  }
}

int32_t scrOperation(ScrProcessRecord* r, Operation op) {
  if (!has_entries(r, 2, "a two-operand operation")) return 0;
  if (integer_form(r->types[r->depth - 1], r->types[r->depth - 2])) {
    const int32_t a = pop_int(r), b = pop_int(r);
    if (op == kDiv && b == 0) Q_Assert(kSource, 520);
    push(r, kScrTypeInt, integer_operation(op, a, b));
  } else {
    const float a = pop_float(r), b = pop_float(r);
    if (op == kDiv && b == 0.0f) Q_Assert(kSource, 530);
    uint8_t type;
    const int32_t v = float_operation(op, a, b, &type);
    push(r, type, v);
  }
  ++r->pc;
  return 1;
}

int32_t CodeFunc_Add(ScrProcessRecord* r) { return scrOperation(r, kAdd); }
int32_t CodeFunc_Sub(ScrProcessRecord* r) { return scrOperation(r, kSub); }
int32_t CodeFunc_Mul(ScrProcessRecord* r) { return scrOperation(r, kMul); }
int32_t CodeFunc_Div(ScrProcessRecord* r) { return scrOperation(r, kDiv); }
int32_t CodeFunc_Or(ScrProcessRecord* r) { return scrOperation(r, kOr); }
int32_t CodeFunc_And(ScrProcessRecord* r) { return scrOperation(r, kAnd); }
int32_t CodeFunc_Eq(ScrProcessRecord* r) { return scrOperation(r, kEq); }
int32_t CodeFunc_Neq(ScrProcessRecord* r) { return scrOperation(r, kNeq); }
int32_t CodeFunc_S(ScrProcessRecord* r) { return scrOperation(r, kS); }
int32_t CodeFunc_L(ScrProcessRecord* r) { return scrOperation(r, kL); }
int32_t CodeFunc_SE(ScrProcessRecord* r) { return scrOperation(r, kSE); }
int32_t CodeFunc_LE(ScrProcessRecord* r) { return scrOperation(r, kLE); }

int32_t CodeFunc_Minus(ScrProcessRecord* r) {
  if (!has_entries(r, 1, "Minus")) return 0;
  const int32_t top = r->depth - 1;
  int32_t& v = r->values[top];
  switch (r->types[top]) {
    case kScrTypeInt: v = static_cast<int32_t>(0u - static_cast<uint32_t>(v)); break;
    case kScrTypeFloat: v ^= INT32_MIN; break;
    case kScrTypeGlobalInt:
      if (int32_t* g = global_int(v)) *g = static_cast<int32_t>(0u - static_cast<uint32_t>(*g));
      else return refuse(r, 560, "global integer index %d outside 0..255; the script ends", v);
      break;
    case kScrTypeGlobalFloat:
      if (int32_t* g = global_float(v)) *g ^= INT32_MIN;
      else return refuse(r, 561, "global float index %d outside 0..255; the script ends", v);
      break;
    case kScrTypeReturn: Q_Abort("CodeFunc_Minus(..) invalid stack type(RET)!!\n", kSource, 565); break;
    default: Q_Abort("CodeFunc_Minus(..) invalid stack type(?)!!\n", kSource, 567); break;
  }
  ++r->pc;
  return 1;
}
int32_t CodeFunc_Not(ScrProcessRecord* r) {
  if (!has_entries(r, 1, "Not")) return 0;
  const uint8_t type = r->types[r->depth - 1];
  if (type == kScrTypeFloat || type == kScrTypeGlobalFloat) {
    const float f = pop_float(r);
    push(r, kScrTypeInt, f == 0.0f);
  } else if (type == kScrTypeInt || type == kScrTypeGlobalInt) {
    const int32_t i = pop_int(r);
    push(r, kScrTypeInt, i == 0);
  } else if (type == kScrTypeReturn) {
    Q_Abort("CodeFunc_Not(..) invalid stack type(RET)!!\n", kSource, 580);
  } else {
    Q_Abort("CodeFunc_Not(..) invalid stack type(?)!!\n", kSource, 582);
  }
  ++r->pc;
  return 1;
}
int32_t CodeFunc_IF(ScrProcessRecord* r) {
  if (!has_entries(r, 1, "IF")) return 0;
  const uint8_t type = r->types[r->depth - 1];
  bool jump;
  if (type == kScrTypeFloat || type == kScrTypeGlobalFloat) {
    jump = pop_float(r) == 0.0f;
  } else if (type == kScrTypeInt || type == kScrTypeGlobalInt) {
    jump = pop_int(r) == 0;
  } else {
    Q_Abort(type == kScrTypeReturn ? "CodeFunc_IF(..) invalid stack type(RET)!!\n" : "CodeFunc_IF(..) invalid stack type(?)!!\n",
            kSource, 595);
    jump = true;
  }
  if (!jump) {
    ++r->pc;
    return 1;
  }
  const int32_t to = label_start(r, operand(r));
  if (to < 0) return 0;
  r->pc = to;
  return 1;
}
int32_t CodeFunc_PushS(ScrProcessRecord* r) {
  if (!push(r, kScrTypeInt, operand(r))) return 0;
  ++r->pc;
  return 1;
}
int32_t CodeFunc_PushLIX(ScrProcessRecord* r) {
  return push_variable(r, local_int(r, operand(r)), kScrTypeInt, "local integer", kLocals);
}
int32_t CodeFunc_PushLFX(ScrProcessRecord* r) {
  return push_variable(r, local_float(r, operand(r)), kScrTypeFloat, "local float", kLocals);
}
int32_t CodeFunc_PopLIX(ScrProcessRecord* r) {
  return pop_variable(r, local_int(r, operand(r)), false, "local integer", kLocals, "PopLIX");
}
int32_t CodeFunc_PopLFX(ScrProcessRecord* r) {
  return pop_variable(r, local_float(r, operand(r)), true, "local float", kLocals, "PopLFX");
}
int32_t CodeFunc_PushSTR(ScrProcessRecord* r) {
  const int32_t offset = operand(r);
  // Mend: the offset comes from the file; it must name a string that ends inside the string
  // section, where the console took any address.
  ScrLimits s;
  const int32_t bytes = limits_of(r, &s).stringBytes;
  const auto* section = static_cast<const char*>(r->strings ? qz_g2h(r->strings) : nullptr);
  if (!section || offset < 0 || offset >= bytes ||
      !std::memchr(section + offset, 0, static_cast<size_t>(bytes - offset)))
    return refuse(r, 440, "string offset %d outside the %d bytes of the string section; the script ends", offset,
                  bytes);
  if (!push(r, kScrTypeString, static_cast<int32_t>(r->strings + static_cast<uint32_t>(offset)))) return 0;
  ++r->pc;
  return 1;
}

using Handler = int32_t (*)(ScrProcessRecord*);
constexpr Handler kHandlers[kScrOpcodeCount] = {
    CodeFunc_PushI, CodeFunc_PushF, CodeFunc_PushIX,  CodeFunc_PushIF,  CodeFunc_PushREG, CodeFunc_PopIX,
    CodeFunc_PopFX, CodeFunc_Proc,  CodeFunc_Comm,    CodeFunc_End,     CodeFunc_Jmp,     CodeFunc_Call,
    CodeFunc_Run,   CodeFunc_Goto,  CodeFunc_Add,     CodeFunc_Sub,     CodeFunc_Mul,     CodeFunc_Div,
    CodeFunc_Minus, CodeFunc_Not,   CodeFunc_Or,      CodeFunc_And,     CodeFunc_Eq,      CodeFunc_Neq,
    CodeFunc_S,     CodeFunc_L,     CodeFunc_SE,      CodeFunc_LE,      CodeFunc_IF,      CodeFunc_PushS,
    CodeFunc_PushLIX, CodeFunc_PushLFX, CodeFunc_PopLIX, CodeFunc_PopLFX, CodeFunc_PushSTR};

// What the trace loop calls for each opcode: the table's handles resolved through the call cache
// once per registry epoch (the same bodies a resolution per instruction gives), and the opcodes
// whose entry is the standard handler and simple enough for the loop to run in place.
struct Dispatch {
  uint32_t epoch;  // 0: not resolved
  Handler fn[kScrOpcodeCount];
  uint64_t inlined;  // bit per opcode
};
Dispatch sDispatch = {};

// The command bodies the registry gave under the dispatch's epoch, by command id (the low bits):
// a command called again takes its body from here without the registry's lookup.
struct CommandSlot {
  GuestAddress function;  // 0: empty
  int32_t (*body)();
};
constexpr uint32_t kCommandSlots = 512;
CommandSlot sCommandSlots[kCommandSlots] = {};

constexpr uint64_t bit(ScrOpcode op) { return uint64_t{1} << op; }
// The opcodes the loop runs in place while their entry is the standard handler.
constexpr uint64_t kInlineOpcodes =
    bit(kScrPushI) | bit(kScrPushF) | bit(kScrPushIX) | bit(kScrPushIF) | bit(kScrPushREG) | bit(kScrPopIX) |
    bit(kScrPopFX) | bit(kScrProc) | bit(kScrEnd) | bit(kScrJmp) | bit(kScrCall) | bit(kScrGoto) | bit(kScrAdd) |
    bit(kScrSub) | bit(kScrMul) | bit(kScrDiv) | bit(kScrOr) | bit(kScrAnd) | bit(kScrEq) | bit(kScrNeq) |
    bit(kScrS) | bit(kScrL) | bit(kScrSE) | bit(kScrLE) | bit(kScrIF) | bit(kScrPushS) | bit(kScrPushLIX) |
    bit(kScrPushLFX) | bit(kScrPopLIX) | bit(kScrPopLFX) | bit(kScrNot) | bit(kScrComm);

void refresh_dispatch() {
  uint32_t epoch = qz_fn_cache_epoch;
  if (sDispatch.epoch == epoch) return;
  do {  // a resolution that rebinds anything resolves again
    epoch = qz_fn_cache_epoch;
    sDispatch.inlined = 0;
    for (int i = 0; i < kScrOpcodeCount; ++i) {
      sDispatch.fn[i] = qz_fn_call_target<int32_t(ScrProcessRecord*)>(sCodeFuncTable[i], kHandlerSig);
      if (sDispatch.fn[i] == kHandlers[i]) sDispatch.inlined |= uint64_t{1} << i;
    }
  } while (epoch != qz_fn_cache_epoch);
  sDispatch.inlined &= kInlineOpcodes;
  std::memset(sCommandSlots, 0, sizeof sCommandSlots);
  sDispatch.epoch = epoch;
}

// The interpreter's start-up initialiser, run once the guest memory exists.
void scrInitInterpreter() {
  gScrMemory = kScrGlobalArea;
  for (int i = 0; i < kScrOpcodeCount; ++i)
    sCodeFuncTable[i] = qz_fn_h2g_sig(reinterpret_cast<const void*>(kHandlers[i]), "ip");
  sDispatch.epoch = 0;
}

// The trace loop's state: the views of what the record and the interpreter's words name (taken
// again after a handler, and after a command that changed what they are taken from) and the
// opcodes the loop runs itself.
struct Loop {
  ScrProcessRecord* r;
  ScrLimits limits;
  const ScrInstruction* code;
  int32_t* globals;
  int32_t* localInts;  // null without the array
  int32_t* localFloats;
  const ScrNameEntry* procedures;
  const ScrNameEntry* labels;  // null without the table
  const ScrCommandEntry* commands;
  // The opcodes run in the loop: none while the trace switch is on, so that each instruction
  // takes its handler's road with its trace line. Only a handler or a command can turn the
  // switch, so it is read after each.
  uint64_t inlined;
  // What the views were taken from, to tell after a command whether any changed.
  uint64_t tables;  // the record's procedure and label addresses
  GuestAddress codeAt;
  uint64_t localsAt;  // the record's integer and float local addresses
  GuestAddress memory;
  uint32_t epoch;

  [[gnu::always_inline]] static uint64_t pair_at(const GuestAddress* first) {
    uint64_t v;
    std::memcpy(&v, first, 8);
    return v;
  }
  [[gnu::always_inline]] static bool tracing() { return qz_guest_read32(kScrTraceSwitch) == 1; }
  [[gnu::noinline]] void take_views() {
    code = qz_guest_ptr<const ScrInstruction>(r->code);
    globals = qz_guest_ptr<int32_t>(gScrMemory);
    localInts = r->localInts ? qz_guest_ptr<int32_t>(r->localInts) : nullptr;
    localFloats = r->localFloats ? qz_guest_ptr<int32_t>(r->localFloats) : nullptr;
    procedures = qz_guest_ptr<const ScrNameEntry>(r->procedures);
    labels = r->labels ? qz_guest_ptr<const ScrNameEntry>(r->labels) : nullptr;
    commands = qz_guest_ptr<const ScrCommandEntry>(kScrCommandTable);
    tables = pair_at(&r->procedures);
    codeAt = r->code;
    localsAt = pair_at(&r->localInts);
    memory = gScrMemory;
    refresh_dispatch();
    epoch = sDispatch.epoch;
    inlined = tracing() ? 0 : sDispatch.inlined;
  }
  // After a command: the views again only when what they are taken from changed.
  [[gnu::always_inline]] void check_views() {
    const uint64_t changed = (pair_at(&r->procedures) ^ tables) | (r->code ^ codeAt) |
                             (pair_at(&r->localInts) ^ localsAt) | (gScrMemory ^ memory) |
                             (qz_fn_cache_epoch ^ epoch);
    if (changed) [[unlikely]] {
      take_views();
      return;
    }
    inlined = tracing() ? 0 : sDispatch.inlined;
  }
};

// The program counter and the depth, kept by the loop and written to the record (with the
// command timer's reset) only before something that may read them there: a command, a handler,
// a refusal, the stop and the return.
struct Cursor {
  int32_t pc, depth;
  bool ran;  // an instruction completed since the record was written: its command timer is 0

  // The two stay in general registers and go to the record as two words: packed into one vector
  // register they cost each instruction a move, and written as one 8-byte word they stall a
  // command's 4-byte read of the depth.
  [[gnu::always_inline]] void load(const ScrProcessRecord* r) {
    pc = r->pc;
    depth = r->depth;
    asm("" : "+r"(pc), "+r"(depth));
  }
  [[gnu::always_inline]] void store(ScrProcessRecord* r) {
    asm("" : "+r"(pc), "+r"(depth));
    r->pc = pc;
    r->depth = depth;
    if (ran) r->cmdTimer = 0;
    ran = false;
  }
};

// The command table's rows that lie in guest RAM.
constexpr int32_t kCommandRowsInRam = static_cast<int32_t>((kGuestRamEnd - kScrCommandTable) / sizeof(ScrCommandEntry));

// Runs a Comm in the loop as CodeFunc_Comm runs it on its ordinary road and gives the handler's
// result (1 go on, 2 wait); gives -1, having changed nothing, where the handler would refuse
// before the call, so that the handler itself runs it.
[[gnu::always_inline]] inline int32_t run_command(ScrProcessRecord* const r, Loop& s, Cursor& c, int32_t id) {
  const auto count = static_cast<int32_t>(qz_guest_read32(kScrCommandCount));
  if (id < 0 || id >= count || id >= kCommandRowsInRam) return -1;
  const ScrCommandEntry* entry = s.commands + id;
  CommandSlot& slot = sCommandSlots[static_cast<uint32_t>(id) % kCommandSlots];
  const GuestAddress function = entry->function;
  int32_t (*fn)() = slot.body;
  if (slot.function != function || function == 0) [[unlikely]] {
    if (!function) return -1;
    fn = qz_fn_call_target<int32_t()>(function, kCommandSig);
    slot = {function, fn};
  }
  const int32_t pc = c.pc;
  c.store(r);
  qz_guest_write32(kScrCurrentScript, qz_h2g(r));
  if (fn() == 0) return 2;
  const int32_t argc = entry->argumentCount;
  if (argc < 0 || argc > r->depth)
    return refuse(r, 420, "command %d takes %d arguments and the depth is %d; the script ends", id, argc, r->depth);
  s.check_views();
  c.load(r);
  c.depth -= argc;
  if (c.pc == pc) c.pc = pc + 1;
  return 1;
}

// Runs the instruction in place as its standard handler would on its ordinary road and gives the
// handler's result (a Comm's through run_command); gives -1, having changed nothing, wherever the
// handler would report, refuse or end the script, so that the handler itself runs it. Only the
// opcodes of kInlineOpcodes come here.
[[gnu::always_inline]] inline int32_t run_in_place(ScrProcessRecord* const r, Loop& s, Cursor& c, ScrInstruction in) {
  const int32_t d = c.depth;
  const bool room = d >= 0 && d < kScrStackEntries;  // for a push
  const auto has = [d](int32_t n) __attribute__((always_inline)) { return d >= n && d <= kScrStackEntries; };
  const auto push = [&](uint8_t type, int32_t value) __attribute__((always_inline)) {
    r->types[d] = type;
    r->values[d] = value;
    c.depth = d + 1;
    ++c.pc;
  };
  // The top entry popped as an integer or a float, for the types that convert without a report.
  const auto int_poppable = [&] {
    const uint8_t t = r->types[d - 1];
    return t == kScrTypeInt || t == kScrTypeFloat || t == kScrTypeReturn;
  };
  const auto float_poppable = [&] { return r->types[d - 1] <= kScrTypeFloat; };
  const auto pop_to = [&](int32_t* v, bool asFloat) __attribute__((always_inline)) {
    bool ok;
    const int32_t value = asFloat ? float_bits(entry_float(r, r->types[d - 1], r->values[d - 1], false, &ok))
                                  : entry_int(r, r->types[d - 1], r->values[d - 1], &ok);
    *v = value;
    c.depth = d - 1;
    ++c.pc;
  };
  // A start outside the code is the handler's to refuse.
  const auto label = [&](int32_t i, int32_t* to) __attribute__((always_inline)) {
    if (!s.labels || i < 0 || i >= s.limits.labels) return false;
    if (s.labels[i].index >= static_cast<uint32_t>(s.limits.code)) return false;
    *to = static_cast<int32_t>(s.labels[i].index);
    return true;
  };
  const int32_t x = in.operand;
  const bool global = x >= 0 && x < kScrGlobalCount;
  switch (in.opcode) {
    case kScrPushI:
    case kScrPushF: {
      if (c.pc + 1 >= s.limits.code || !room) return -1;
      int32_t immediate;
      std::memcpy(&immediate, &s.code[c.pc + 1], 4);
      push(in.opcode == kScrPushI ? kScrTypeInt : kScrTypeFloat, immediate);
      ++c.pc;
      return 1;
    }
    case kScrPushIX:
    case kScrPushIF:
      if (!global || !room) return -1;
      push(in.opcode == kScrPushIX ? kScrTypeInt : kScrTypeFloat,
           s.globals[in.opcode == kScrPushIX ? x : kScrGlobalCount + x]);
      return 1;
    case kScrPushREG:
      if (!room) return -1;
      push(r->types[kScrReturnRegister], r->values[kScrReturnRegister]);
      return 1;
    case kScrPopIX:
      if (!global || !has(1) || !int_poppable()) return -1;
      pop_to(s.globals + x, false);
      return 1;
    case kScrPopFX:
      if (!global || !has(1) || !float_poppable()) return -1;
      pop_to(s.globals + kScrGlobalCount + x, true);
      return 1;
    case kScrProc: ++c.pc; return 1;
    case kScrEnd:
      if (d == 0 || !has(1) || r->types[d - 1] != kScrTypeReturn) return -1;
      c.depth = d - 1;
      c.pc = r->values[d - 1] + 1;
      return 1;
    case kScrJmp:
    case kScrCall:
      if (x < 0 || x >= s.limits.procedures || (in.opcode == kScrCall && !room)) return -1;
      if (s.procedures[x].index >= static_cast<uint32_t>(s.limits.code)) return -1;
      if (in.opcode == kScrCall) {
        r->types[d] = kScrTypeReturn;
        r->values[d] = c.pc;
        c.depth = d + 1;
      }
      c.pc = static_cast<int32_t>(s.procedures[x].index);
      return 1;
    case kScrGoto: return label(x, &c.pc) ? 1 : -1;
    case kScrAdd:
    case kScrSub:
    case kScrMul:
    case kScrDiv:
    case kScrOr:
    case kScrAnd:
    case kScrEq:
    case kScrNeq:
    case kScrS:
    case kScrL:
    case kScrSE:
    case kScrLE: {
      if (!has(2)) return -1;
      const uint8_t ta = r->types[d - 1], tb = r->types[d - 2];
      if (ta > kScrTypeFloat || tb > kScrTypeFloat) return -1;
      const auto op = static_cast<Operation>(in.opcode < kScrMinus ? in.opcode - kScrAdd : in.opcode - kScrOr + kOr);
      const int32_t va = r->values[d - 1], vb = r->values[d - 2];
      uint8_t type = kScrTypeInt;
      int32_t v;
      if (integer_form(ta, tb)) {
        if (op == kDiv && vb == 0) return -1;
        v = integer_operation(op, va, vb);
      } else {
        bool ok;
        const float a = entry_float(r, ta, va, false, &ok), b = entry_float(r, tb, vb, false, &ok);
        if (op == kDiv && b == 0.0f) return -1;
        v = float_operation(op, a, b, &type);
      }
      r->types[d - 2] = type;
      r->values[d - 2] = v;
      c.depth = d - 1;
      ++c.pc;
      return 1;
    }
    case kScrIF: {
      if (!has(1) || !float_poppable()) return -1;
      const bool jump = r->types[d - 1] == kScrTypeFloat ? as_float_bits(r->values[d - 1]) == 0.0f
                                                         : r->values[d - 1] == 0;
      int32_t to = c.pc + 1;
      if (jump && !label(x, &to)) return -1;
      c.depth = d - 1;
      c.pc = to;
      return 1;
    }
    case kScrNot: {
      if (!has(1) || !float_poppable()) return -1;
      const int32_t v = r->values[d - 1];
      const bool zero = r->types[d - 1] == kScrTypeFloat ? as_float_bits(v) == 0.0f : v == 0;
      r->types[d - 1] = kScrTypeInt;
      r->values[d - 1] = zero;
      ++c.pc;
      return 1;
    }
    case kScrPushS:
      if (!room) return -1;
      push(kScrTypeInt, x);
      return 1;
    case kScrPushLIX:
    case kScrPushLFX: {
      const bool ints = in.opcode == kScrPushLIX;
      int32_t* const v = ints ? s.localInts : s.localFloats;
      if (!v || x < 0 || x >= (ints ? s.limits.localInts : s.limits.localFloats) || !room) return -1;
      push(ints ? kScrTypeInt : kScrTypeFloat, v[x]);
      return 1;
    }
    case kScrPopLIX:
    case kScrPopLFX: {
      const bool ints = in.opcode == kScrPopLIX;
      int32_t* const v = ints ? s.localInts : s.localFloats;
      if (!v || x < 0 || x >= (ints ? s.limits.localInts : s.limits.localFloats) || !has(1)) return -1;
      if (ints ? !int_poppable() : !float_poppable()) return -1;
      pop_to(v + x, !ints);
      return 1;
    }
    case kScrComm: return run_command(r, s, c, x);
    default: __builtin_unreachable();
  }
}
struct Registration {
  Registration() { qz_guest_on_init(scrInitInterpreter); }
} const registration;

ScrProcessRecord* current() { return scrRecordAt(qz_guest_read32(kScrCurrentScript)); }

// The report of a parameter read that has no entry.
[[gnu::noinline, gnu::cold]] bool parameter_refused(ScrProcessRecord* r, int32_t n, const char* fn) {
  if (!r) refuse(nullptr, 700, "%s(%d) without a running script read as nothing", fn, n);
  else refuse(r, 705, "%s(%d) beyond the stack's depth %d read as nothing", fn, n, r->depth);
  return false;
}

// The stack entry of parameter n of the current script, or false (with the report) when there is
// no such entry. One check covers both bounds of n and of the depth.
[[gnu::always_inline]] inline bool parameter(int32_t n, const char* fn, ScrProcessRecord** out, int32_t* index) {
  ScrProcessRecord* r = current();
  *out = r;
  if (!r || static_cast<uint32_t>(n) >= static_cast<uint32_t>(r->depth) ||
      static_cast<uint32_t>(r->depth) > static_cast<uint32_t>(kScrStackEntries)) [[unlikely]]
    return parameter_refused(r, n, fn);
  *index = r->depth - 1 - n;
  return true;
}

}  // namespace

ScrLimits scrLimitsOf(const ScrProcessRecord* r) {
  ScrLimits l{};
  if (!r || r->imageBytes < sizeof(ScrFileHeader) || !in_ram(r->image, r->imageBytes)) return l;
  const auto* h = qz_guest_ptr<const ScrFileHeader>(r->image);
  const int32_t n = rows_in_image(r, r->sectionTable, h->sectionCount, sizeof(ScrSectionEntry));
  const auto* e = n > 0 ? qz_guest_ptr<const ScrSectionEntry>(r->sectionTable) : nullptr;
  if (n > 0 && r->procedures) l.procedures = rows_in_image(r, r->procedures, e[0].count, sizeof(ScrNameEntry));
  if (n > 1 && r->labels) l.labels = rows_in_image(r, r->labels, e[1].count, sizeof(ScrNameEntry));
  for (int32_t i = 0; i < n; ++i) {
    if (e[i].type == kScrSectionCode) l.code = rows_in_image(r, r->code, e[i].count, sizeof(ScrInstruction));
    if (e[i].type == kScrSectionStrings && r->strings) l.stringBytes = rows_in_image(r, r->strings, e[i].count, 1);
  }
  l.localInts = r->localInts && h->localIntCount > 0 ? h->localIntCount : 0;
  l.localFloats = r->localFloats && h->localFloatCount > 0 ? h->localFloatCount : 0;
  return l;
}

int32_t scrTraceCode(ScrProcessRecord* r) {
  Trace trace{r, scrLimitsOf(r), sTrace};
  sTrace = &trace;
  Loop s{};
  s.r = r;
  s.limits = trace.limits;
  s.take_views();
  Cursor c{};
  c.load(r);
  int32_t result;
  // Departure: kScrInstructionsWithoutYield instructions without a yield stop the run in order: the frame never ended.
  for (uint32_t run = 0;; ++run) {
    // The ordinary instruction takes one test for the count and the code's bounds together and
    // one for being run in place (an opcode of 64 or above has no bit in the mask).
    const bool limit = run == kScrInstructionsWithoutYield;
    if (!(limit | (static_cast<uint32_t>(c.pc) >= static_cast<uint32_t>(s.limits.code)))) [[likely]] {
      const ScrInstruction in = s.code[c.pc];
      const auto op = static_cast<uint16_t>(in.opcode);
      if ((op < 64) & ((s.inlined >> (op & 63)) & 1)) [[likely]] {
        result = run_in_place(r, s, c, in);
        if (result == 1) {
          c.ran = true;
          continue;
        }
        if (result >= 0) break;
      }
      if (op >= kScrOpcodeCount) {
        c.store(r);
        result = refuse(r, 805, "opcode %d at instruction %d; the script ends", in.opcode, r->pc);
      } else {
        c.store(r);
        if (qz_guest_read32(kScrTraceSwitch) == 1)
          H_Dbprt_FmtLog(">>>SCRIPT TRACE <0x%X>\n", static_cast<int32_t>(in.operand));
        result = sDispatch.fn[op](r);
        s.take_views();
        c.load(r);
      }
    } else if (limit) {
      c.store(r);
      char line[160];
      std::snprintf(line, sizeof line,
                    "qzpc: script at 0x%X, procedure <%.24s> (%d): %u instructions without yielding; "
                    "the run stops (exit code %d)\n",
                    r->image, r->name, r->procIndex, kScrInstructionsWithoutYield, kPendingStopExitCode);
      sTrace = trace.outer;
      qzpc_stop_in_order(line);
    } else {
      c.store(r);
      result = refuse(r, 800, "instruction index %d outside the code of %d words; the script ends", r->pc,
                      s.limits.code);
    }
    if (result == 1) {
      r->cmdTimer = 0;
      continue;
    }
    break;
  }
  sTrace = trace.outer;
  if (result == 2) {
    ++r->cmdTimer;
    ++r->yieldCount;
    return 1;
  }
  r->cmdTimer = 0;
  return 2;
}

namespace {

// scrGetIntPara on every road.
[[gnu::noinline]] int32_t int_para(int32_t n) {
  ScrProcessRecord* r;
  int32_t i = 0;
  if (!parameter(n, "scrGetIntPara", &r, &i)) return 0;
  bool ok;
  const int32_t v = entry_int(r, r->types[i], r->values[i], &ok);
  if (!ok) Q_Abort("scrGetIntPara(..) invalid stack type!!\n", kSource, 860);
  return v;
}

}  // namespace

// The ordinary read (a record in guest RAM, the entry there, an integer) is taken here without a
// register to save; everything else goes to int_para.
int32_t scrGetIntPara(int32_t n) {
  const GuestAddress a = qz_guest_read32(kScrCurrentScript);
  if (a - 1u < kGuestBlockSize - 1u) {
    const auto* r = reinterpret_cast<const ScrProcessRecord*>(qz_guest_base + a);
    const int32_t depth = r->depth;
    if (static_cast<uint32_t>(n) < static_cast<uint32_t>(depth) &&
        static_cast<uint32_t>(depth) <= static_cast<uint32_t>(kScrStackEntries)) {
      const int32_t i = depth - 1 - n;
      if (r->types[i] == kScrTypeInt) return r->values[i];
    }
  }
  return int_para(n);
}

float scrGetFloatPara(int32_t n) {
  ScrProcessRecord* r;
  int32_t i = 0;
  if (!parameter(n, "scrGetFloatPara", &r, &i)) return 0.0f;
  bool ok;
  const float v = entry_float(r, r->types[i], r->values[i], true, &ok);
  if (!ok) Q_Abort("scrGetFloatPara(..) invalid stack type!!\n", kSource, 870);
  return v;
}

const char* scrGetStrPara(int32_t n) {
  ScrProcessRecord* r;
  int32_t i = 0;
  if (!parameter(n, "scrGetStrPara", &r, &i)) return nullptr;
  if (r->types[i] != kScrTypeString) {
    Q_Abort("scrGetStrPara(..) invalid stack type!!\n", kSource, 880);
    return nullptr;
  }
  const auto a = static_cast<GuestAddress>(r->values[i]);
  // A string offset from the file that leaves guest memory gives no string.
  if (!in_ram(a, 1)) {
    refuse(r, 885, "scrGetStrPara(%d) string address 0x%08x outside guest memory read as nothing", n, a);
    return nullptr;
  }
  return static_cast<const char*>(qz_g2h(a));
}

void scrSetIntReturnVal(int32_t value) {
  if (ScrProcessRecord* r = current()) {
    r->types[kScrReturnRegister] = kScrTypeInt;
    r->values[kScrReturnRegister] = value;
  }
}

void scrSetFloatReturnVal(float value) {
  if (ScrProcessRecord* r = current()) {
    r->types[kScrReturnRegister] = kScrTypeFloat;
    r->values[kScrReturnRegister] = float_bits(value);
  }
}

int32_t scrGetLabelAddr(int32_t index) {
  ScrProcessRecord* r = current();
  return r ? label_start(r, index) : -1;
}

void scrSetPC(int32_t index) {
  if (ScrProcessRecord* r = current()) r->pc = index;
}

int32_t scrGetCmdTimer() {
  const ScrProcessRecord* r = current();
  return r ? r->cmdTimer : 0;
}

int32_t scrGetMesHandleIdx() {
  const ScrProcessRecord* r = current();
  return r ? r->mesHandle : -1;
}

ScrProcessRecord* scrGetCurrent() { return current(); }

void* scrGetUserData() {
  const ScrProcessRecord* r = current();
  return r && r->userData ? qz_g2h(r->userData) : nullptr;
}

GuestAddress scrCodeFuncAddress(int32_t opcode) {
  return opcode >= 0 && opcode < kScrOpcodeCount ? sCodeFuncTable[opcode] : 0;
}
