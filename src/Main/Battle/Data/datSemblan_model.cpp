// The Semblan model table ("facility/ps_model.bin"): per Semblan id the offsets, scale, start
// animation and light colours with which the facility screens show its model.
#include <cstdio>
#include <cstring>

#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/g_data_internal.h"
#include "platform/guestlib/memstr.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kRecordBytes = 32;
constexpr uint32_t kRotationBytes = 16;
constexpr uint32_t kEngineHint = 0x40000;

// The table's header: per set {record count, rotation count, records, rotations}.
struct Set {
  int32_t records;
  int32_t rotations;
  GuestAddress recordsAt;
  GuestAddress rotationsAt;
};
static_assert(sizeof(Set) == 16);

const Set* set_of(int32_t set) {
  const GuestAddress table = qz_guest_read32(kDatPsModelTableWord);
  // Mend: without a table, or for a set other than 0 and 1, there is nothing to look up.
  if (table == 0 || static_cast<uint16_t>(set) > 1) return nullptr;
  return qz_guest_ptr<Set>(table + sizeof(Set) * static_cast<uint16_t>(set));
}

// The record of (set, index), or null ("none") when the table has no such record.
const uint8_t* record_of(int32_t set, int32_t index, int line) {
  if (qz_guest_read32(kDatPsModelTableWord) == 0) Q_Assert(dat::kSource, line);
  const Set* s = set_of(set);
  const auto i = static_cast<uint16_t>(index);
  // Mend: an index past the set's records would read past the table.
  if (!s || i >= static_cast<uint32_t>(s->records)) return nullptr;
  return qz_guest_ptr<uint8_t>(s->recordsAt + kRecordBytes * i);
}

int16_t i16_at(const uint8_t* r, int offset) {
  int16_t v;
  std::memcpy(&v, r + offset, 2);
  return v;
}

float i16_field(int32_t set, int32_t index, int offset, int line) {
  const uint8_t* r = record_of(set, index, line);
  return r ? static_cast<float>(i16_at(r, offset)) : 0.0f;
}

// {red, green, blue, alpha} from the bytes alpha, blue, green, red at `offset`.
void colour(int32_t set, int32_t index, int offset, int line, float* out) {
  const uint8_t* r = record_of(set, index, line);
  for (int c = 0; c < 4; ++c) out[c] = r ? qzpc_ee_div(static_cast<float>(r[offset + 3 - c]), 255.0f) : 0.0f;
}

}  // namespace

bool dat::ps_model_counts(const uint8_t* file, uint32_t size, int32_t counts[4]) {
  if (size < kHeaderBytes) return false;
  uint64_t need = kHeaderBytes;
  for (int k = 0; k < 4; ++k) {
    std::memcpy(&counts[k], file + (k / 2) * 16 + (k % 2) * 4, 4);
    if (counts[k] < 0) return false;
    need += static_cast<uint64_t>(counts[k]) * ((k % 2) ? kRotationBytes : kRecordBytes);
  }
  return need <= size;
}

void datPsModelLoadTable() {
  const DatOutsideCalls& out = dat::outside();
  HCdvdRequest* request = out.file_request("facility/ps_model.bin", 0);
  if (!request) {
    fprintf(stderr, "jqpc: dat: \"facility/ps_model.bin\" cannot be requested; no Semblan model table\n");
    return;
  }
  out.file_read_sync(request);
  int32_t n[4];
  const uint8_t* file = request->data ? qz_guest_ptr<uint8_t>(request->data) : nullptr;
  // Mend: the counts come from the file; they must be sound and their arrays inside it.
  if (request->state != kCdvdDone || !file || !dat::ps_model_counts(file, request->size, n)) {
    fprintf(stderr, "jqpc: dat: \"facility/ps_model.bin\" is missing or its counts run past its end; "
                    "no Semblan model table\n");
    out.file_destroy(request);
    return;
  }
  // The counts are checked: the sum below fits in the file's size.
  const uint32_t body = static_cast<uint32_t>(n[0] + n[2]) * kRecordBytes + static_cast<uint32_t>(n[1] + n[3]) * kRotationBytes;
  auto* block = static_cast<uint8_t*>(kwln::sg_malloc(body + kHeaderBytes, kEngineHint));
  if (!block) {
    fprintf(stderr, "jqpc: dat: no engine memory for the Semblan model table\n");
    out.file_destroy(request);
    return;
  }
  const GuestAddress table = qz_h2g(block);
  Set* sets = reinterpret_cast<Set*>(block);
  GuestAddress at = table + kHeaderBytes;
  for (int s = 0; s < 2; ++s) {
    sets[s].records = n[2 * s];
    sets[s].rotations = n[2 * s + 1];
    sets[s].recordsAt = at;
    sets[s].rotationsAt = at + kRecordBytes * static_cast<uint32_t>(n[2 * s]);
    at = sets[s].rotationsAt + kRotationBytes * static_cast<uint32_t>(n[2 * s + 1]);
  }
  // The block after the header is the file after its header, byte for byte.
  func_00521250(block + kHeaderBytes, file + kHeaderBytes, body);
  qz_guest_write32(kDatPsModelTableWord, table);
  out.file_destroy(request);
}

float datPsModelGetScale(int32_t set, int32_t index) {
  const uint8_t* r = record_of(set, index, 134);
  float v = 0.0f;
  if (r) std::memcpy(&v, r + 8, 4);
  return v;
}
float datPsModelGetOffsetX(int32_t set, int32_t index) { return i16_field(set, index, 0, 139); }
float datPsModelGetOffsetY(int32_t set, int32_t index) { return i16_field(set, index, 2, 144); }
float datPsModelGetOffsetZ(int32_t set, int32_t index) { return i16_field(set, index, 4, 149); }
float datPsModelGetStartAnimation(int32_t set, int32_t index) { return i16_field(set, index, 6, 154); }
void datPsModelGetAmbientColor(int32_t set, int32_t index, float* out) { colour(set, index, 20, 165, out); }
void datPsModelGetDirectionalColor(int32_t set, int32_t index, float* out) { colour(set, index, 24, 175, out); }

void datPsModelGetLightRotation(int32_t set, int32_t index, void* out) {
  const uint8_t* r = record_of(set, index, 184);
  const Set* s = set_of(set);
  const int16_t k = r ? i16_at(r, 18) : -1;
  // Mend: a rotation index outside the set's rotations gives "none" (zeros).
  if (!r || k < 0 || k >= s->rotations) {
    std::memset(out, 0, kRotationBytes);
    return;
  }
  std::memcpy(out, qz_guest_ptr<uint8_t>(s->rotationsAt + kRotationBytes * static_cast<uint32_t>(k)), kRotationBytes);
}

void datPsModelGetRecord(int32_t set, int32_t index, void* out) {
  if (!out) {
    Q_Assert(dat::kSource, 195);
    return;
  }
  const uint8_t* r = record_of(set, index, 195);
  if (r) std::memcpy(out, r, kRecordBytes);
  else std::memset(out, 0, kRecordBytes);
}
