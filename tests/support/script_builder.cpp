// Script assembler for tests.
#include "script_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Overwrites bytes in place and does not grow the vector, so the caller sizes `out` to at least at
// + 4 first.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Rounds up to a multiple of 16: 33 becomes 48, and 32 stays 32.
size_t align16(size_t n) { return (n + 15) & ~size_t{15}; }
// The opcode fills the low half and the operand the high half. PushS (29) with operand -1 gives
// 0xFFFF001D.
uint32_t instruction(bf::Op op, int16_t operand) {
  return static_cast<uint16_t>(op) | static_cast<uint32_t>(static_cast<uint16_t>(operand)) << 16;
}

}  // namespace

// A new name gets the next number but no start, which lets a jump refer to a label that is placed
// later. A name's number is also its position in `names`, so entries must not be removed or
// reordered.
int32_t ScriptBuilder::Named::of(const std::string& name) {
  auto it = index.find(name);
  if (it != index.end()) return it->second;
  const auto i = static_cast<int32_t>(names.size());
  names.push_back(name);
  index[name] = i;
  return i;
}

ScriptBuilder& ScriptBuilder::locals(int16_t ints, int16_t floats) {
  local_ints_ = ints;
  local_floats_ = floats;
  return *this;
}

ScriptBuilder& ScriptBuilder::proc(const std::string& name) {
  // The start is taken before the marker is appended, so it is the index of the Proc instruction
  // itself. Placing the same name again moves its start but keeps its number.
  procs_.start[procs_.of(name)] = here();
  return op(bf::Proc);
}

// Adds no instruction, so several labels can share one index, and a label after the last
// instruction gets the index just past the code.
ScriptBuilder& ScriptBuilder::label(const std::string& name) {
  labels_.start[labels_.of(name)] = here();
  return *this;
}

ScriptBuilder& ScriptBuilder::op(bf::Op op, int16_t operand) {
  code_.push_back(instruction(op, operand));
  return *this;
}

ScriptBuilder& ScriptBuilder::word(uint32_t raw) {
  code_.push_back(raw);
  return *this;
}

// Takes two code words, so here() and any label placed afterwards move on by two.
ScriptBuilder& ScriptBuilder::push_int(int32_t value) { return op(bf::PushI).word(static_cast<uint32_t>(value)); }

ScriptBuilder& ScriptBuilder::push_float(float value) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000.
  std::memcpy(&bits, &value, 4);
  return op(bf::PushF).word(bits);
}

// The operand is the text's byte offset in the string section, and equal texts share one copy.
// Pushing "ab", "c" and "ab" gives 0, 3 and 0. The offset must fit the 16-bit operand.
ScriptBuilder& ScriptBuilder::push_str(const std::string& text) {
  auto it = string_at_.find(text);
  if (it == string_at_.end()) {
    it = string_at_.emplace(text, strings_.size()).first;
    strings_ += text;
    strings_ += '\0';
  }
  return op(bf::PushSTR, static_cast<int16_t>(it->second));
}

ScriptBuilder& ScriptBuilder::messages(const std::vector<uint8_t>& data) {
  messages_ = data;
  has_messages_ = true;
  return *this;
}

ScriptBuilder& ScriptBuilder::magic(const std::string& four) {
  magic_ = four.substr(0, 4);
  // Pads a shorter magic with NULs, because build() copies four bytes.
  magic_.resize(4, '\0');
  return *this;
}

ScriptBuilder& ScriptBuilder::omit(uint32_t type) {
  omitted_.push_back(type);
  return *this;
}

// Adds a table entry only. No data is written for it, and the offset is stored as given.
ScriptBuilder& ScriptBuilder::extra_section(uint32_t type, int32_t count, int32_t offset) {
  extras_.push_back({type, count, offset});
  return *this;
}

ScriptBuilder& ScriptBuilder::recorded_count(uint32_t type, int32_t count) {
  recorded_[type] = count;
  return *this;
}

int32_t ScriptBuilder::label_index(const std::string& name) { return labels_.of(name); }
int32_t ScriptBuilder::proc_index(const std::string& name) { return procs_.of(name); }

// Omission wins over everything else. Message data counts as present once messages() was called,
// even with an empty vector.
bool ScriptBuilder::present(uint32_t type) const {
  if (std::find(omitted_.begin(), omitted_.end(), type) != omitted_.end()) return false;
  return type != bf::kMessages || has_messages_;
}

std::vector<uint8_t> ScriptBuilder::section_bytes(uint32_t type) const {
  std::vector<uint8_t> out;
  auto rows = [&](const Named& n) {
    out.assign(n.names.size() * 32, 0);
    for (size_t i = 0; i < n.names.size(); ++i) {
      auto s = n.start.find(static_cast<int32_t>(i));
      // A name that was only jumped to ends here, so a misspelt target stops the build.
      if (s == n.start.end()) throw std::logic_error("script builder: " + n.names[i] + " is named but not placed");
      // Cutting the name at 23 bytes leaves the last byte of the 24-byte field zero.
      std::memcpy(&out[i * 32], n.names[i].data(), std::min<size_t>(n.names[i].size(), 23));
      put32(out, i * 32 + 24, static_cast<uint32_t>(s->second));
    }
  };
  switch (type) {
    case bf::kProcedures: rows(procs_); break;
    case bf::kLabels: rows(labels_); break;
    case bf::kCode:
      out.assign(code_.size() * 4, 0);
      for (size_t i = 0; i < code_.size(); ++i) put32(out, i * 4, code_[i]);
      break;
    case bf::kMessages: out = messages_; break;
    default: out.assign(strings_.begin(), strings_.end()); break;
  }
  return out;
}

// Repeats the layout arithmetic of build(), so the two must change together. With one procedure,
// no labels and no messages, four entries end at 96, the procedure row fills 96 to 127, and the
// code starts at 128. Names, code or extra entries added later can move the result.
size_t ScriptBuilder::section_offset(uint32_t type) const {
  size_t entries = extras_.size();
  for (uint32_t t = 0; t <= bf::kStrings; ++t) entries += present(t);
  size_t at = align16(32 + 16 * entries);
  for (uint32_t t = 0; t < type; ++t)
    if (present(t)) at = align16(at + section_bytes(t).size());
  return at;
}

// Relative to the string section, so add section_offset(bf::kStrings) for a position in the image.
// Throws if the text was never pushed.
size_t ScriptBuilder::string_offset(const std::string& text) const { return string_at_.at(text); }

std::vector<uint8_t> ScriptBuilder::build() const {
  static constexpr uint32_t kElementSize[] = {32, 32, 4, 1, 1};
  std::vector<uint32_t> types;
  for (uint32_t t = 0; t <= bf::kStrings; ++t)
    if (present(t)) types.push_back(t);
  const size_t entries = types.size() + extras_.size();
  // The header and the whole table are reserved first, so entries can be filled in while section
  // data is appended behind them.
  std::vector<uint8_t> out(align16(32 + 16 * entries), 0);
  std::memcpy(&out[8], magic_.data(), 4);
  put32(out, 16, static_cast<uint32_t>(entries));
  out[20] = static_cast<uint8_t>(local_ints_);
  out[21] = static_cast<uint8_t>(static_cast<uint16_t>(local_ints_) >> 8);
  out[22] = static_cast<uint8_t>(local_floats_);
  out[23] = static_cast<uint8_t>(static_cast<uint16_t>(local_floats_) >> 8);
  size_t e = 32;
  for (uint32_t t : types) {
    const std::vector<uint8_t> bytes = section_bytes(t);
    // The image's length is a multiple of 16 at this point, which makes it the section's aligned
    // start.
    const size_t at = out.size();
    auto rec = recorded_.find(t);
    // A recorded count replaces only the number in the entry; the section's bytes stay complete.
    const auto count = rec != recorded_.end() ? rec->second : static_cast<int32_t>(bytes.size() / kElementSize[t]);
    put32(out, e, t);
    put32(out, e + 4, kElementSize[t]);
    put32(out, e + 8, static_cast<uint32_t>(count));
    put32(out, e + 12, static_cast<uint32_t>(at));
    e += 16;
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize(align16(out.size()), 0);
  }
  for (const Extra& x : extras_) {
    put32(out, e, x.type);
    put32(out, e + 4, 0);
    put32(out, e + 8, static_cast<uint32_t>(x.count));
    put32(out, e + 12, static_cast<uint32_t>(x.offset));
    e += 16;
  }
  return out;
}
