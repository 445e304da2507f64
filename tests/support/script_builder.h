// Script assembler for tests: builds ".bf" script files as the script loader reads them. A file is
// a 32-byte header ("FLW0" at byte 8, the section count at 16, the local integer and float counts
// at 20 and 22), a table of 16-byte section entries {type, element size, count, offset}, and the
// sections: procedures (0) and labels (1) as 32-byte rows {name[24], instruction index, 0}, the
// code (2) as 4-byte instructions {i16 opcode, i16 operand} (PushI and PushF take the next word as
// immediate), optional message data (3) and the strings (4). Procedures and labels are numbered
// in the order they are first named, whether by their definition or by a jump to them.
//
//   ScriptBuilder s;
//   s.proc("main").push_short(3).push_short(4).op(bf::Add).pop_global_int(0).end();
//   std::vector<uint8_t> image = s.build();
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bf {
enum Op : int16_t {
  PushI, PushF, PushIX, PushIF, PushREG, PopIX, PopFX, Proc, Comm, End, Jmp, Call, Run, Goto, Add, Sub, Mul,
  Div, Minus, Not, Or, And, Eq, Neq, S, L, SE, LE, IF, PushS, PushLIX, PushLFX, PopLIX, PopLFX, PushSTR,
};
constexpr uint32_t kProcedures = 0, kLabels = 1, kCode = 2, kMessages = 3, kStrings = 4;
}  // namespace bf

class ScriptBuilder {
 public:
  ScriptBuilder& locals(int16_t ints, int16_t floats);
  // A procedure that starts at the next instruction, which is its Proc marker.
  ScriptBuilder& proc(const std::string& name);
  // A label at the next instruction.
  ScriptBuilder& label(const std::string& name);
  // Any instruction with its operand as given.
  ScriptBuilder& op(bf::Op op, int16_t operand = 0);
  ScriptBuilder& word(uint32_t raw);  // a raw code word
  ScriptBuilder& push_int(int32_t value);
  ScriptBuilder& push_float(float value);
  ScriptBuilder& push_short(int16_t value) { return op(bf::PushS, value); }
  ScriptBuilder& push_str(const std::string& text);  // the text joins the string section
  ScriptBuilder& pop_global_int(int16_t index) { return op(bf::PopIX, index); }
  ScriptBuilder& pop_global_float(int16_t index) { return op(bf::PopFX, index); }
  ScriptBuilder& comm(int16_t id) { return op(bf::Comm, id); }
  ScriptBuilder& end() { return op(bf::End); }
  ScriptBuilder& go_to(const std::string& label) { return op(bf::Goto, static_cast<int16_t>(label_index(label))); }
  ScriptBuilder& if_zero_goto(const std::string& label) { return op(bf::IF, static_cast<int16_t>(label_index(label))); }
  ScriptBuilder& call(const std::string& proc) { return op(bf::Call, static_cast<int16_t>(proc_index(proc))); }
  ScriptBuilder& jmp(const std::string& proc) { return op(bf::Jmp, static_cast<int16_t>(proc_index(proc))); }
  ScriptBuilder& messages(const std::vector<uint8_t>& data);

  // Faults: another magic; a section left out; a further section entry behind the others; the
  // count a section's entry records.
  ScriptBuilder& magic(const std::string& four);
  ScriptBuilder& omit(uint32_t type);
  ScriptBuilder& extra_section(uint32_t type, int32_t count, int32_t offset);
  ScriptBuilder& recorded_count(uint32_t type, int32_t count);

  std::vector<uint8_t> build() const;

  int32_t label_index(const std::string& name);
  int32_t proc_index(const std::string& name);
  int32_t here() const { return static_cast<int32_t>(code_.size()); }  // index of the next instruction
  // Byte offset of a section in the built image (section order 0, 1, 2, 3, 4, each 16-aligned).
  size_t section_offset(uint32_t type) const;
  size_t string_offset(const std::string& text) const;

 private:
  struct Named {
    std::vector<std::string> names;
    std::map<std::string, int32_t> index;
    std::map<int32_t, int32_t> start;  // index -> instruction
    int32_t of(const std::string& name);
  };
  std::vector<uint8_t> section_bytes(uint32_t type) const;
  bool present(uint32_t type) const;

  Named procs_, labels_;
  std::vector<uint32_t> code_;
  std::string strings_;
  std::map<std::string, size_t> string_at_;
  std::vector<uint8_t> messages_;
  bool has_messages_ = false;
  int16_t local_ints_ = 0, local_floats_ = 0;
  std::string magic_ = "FLW0";
  std::vector<uint32_t> omitted_;
  struct Extra {
    uint32_t type;
    int32_t count, offset;
  };
  std::vector<Extra> extras_;
  std::map<uint32_t, int32_t> recorded_;
};
