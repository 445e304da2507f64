// Battle core: the battle tables. Each descriptor names a file of length-prefixed records and the
// slot words its records go to; the records are copied into one arena and the slots pointed at
// the copies.
#include "Battle/btl_table.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

namespace {

constexpr uint32_t kReloadPriority = 10;

// Host-side: the length of the table in each slot word the loader filled.
std::map<GuestAddress, uint32_t>& slot_bytes() {
  static std::map<GuestAddress, uint32_t> bytes;
  return bytes;
}

uint64_t round16(uint64_t n) { return (n + 15u) & ~uint64_t{15}; }

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
void set_word(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }

HCdvdRequest* pending_request() {
  const GuestAddress a = word(kBtlPendingRequestWord);
  return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr;
}

const char* path_of(const BtlTableDesc* desc) {
  const GuestAddress path = datGetScenarioMode() != 0 ? desc->answerPath : desc->mainPath;
  return path ? qz_guest_ptr<const char>(path) : "";
}

// The battle's table words that no battle table file filled. The skill attribute and skill name
// tables are the battle core's to load through its table descriptors, so a descriptor that names
// them fills them; the arcana and enemy name tables come from start-up data whose place is not
// known, and they lie in the data the entry zeroes. A word still 0 after the boot load gets a
// table of its size in platform memory, so the battle reads rows with no attribute and empty names
// where it read through a null address.
struct UnplacedTable {
  GuestAddress word;
  uint32_t bytes;
  const char* what;
  const char* fallback;
  bool descriptor_named;  // a table descriptor may name the word
  uint8_t row_fill;       // byte 0 of each 2-byte row (the attribute), or 0 for a zeroed table
};
constexpr UnplacedTable kUnplacedTables[] = {
    {0x7CE3F4, 2 * 624, "the skill attribute table (0x7CE3F4)", "624 rows of attribute 0xFF (none)", true, 0xFF},
    {0x7CE4EC, 19 * 624, "the skill name table (0x7CE4EC)", "a zeroed table of 624 empty names", true, 0},
    {0x7CE4F0, 21 * 32, "the arcana name table (0x7CE4F0)", "a zeroed table of 32 empty names", false, 0},
    {0x7CE4E8, 19 * 336, "the enemy name table (0x7CE4E8)", "a zeroed table of 336 empty names", false, 0},
};

void provide_unplaced_tables() {
  static bool said[std::size(kUnplacedTables)] = {};
  for (size_t i = 0; i < std::size(kUnplacedTables); ++i) {
    const UnplacedTable& t = kUnplacedTables[i];
    if (word(t.word) != 0) continue;
    const GuestAddress room = qz_gport_alloc(t.bytes, 16);
    if (!room) continue;
    auto* rows = static_cast<uint8_t*>(qz_g2h(room));
    std::memset(rows, 0, t.bytes);
    // Attribute 0 is a real attribute; a row of no attribute holds 0xFF.
    if (t.row_fill)
      for (uint32_t r = 0; r < t.bytes; r += 2) rows[r] = t.row_fill;
    set_word(t.word, room);
    if (!t.descriptor_named) {
      qzpc_unknown_place(t.what, t.fallback);
    } else if (!said[i]) {
      said[i] = true;
      std::fprintf(stderr, "jqpc: %s: no battle table descriptor named the word; using %s\n", t.what, t.fallback);
    }
  }
}

void reset_loader() {
  set_word(kBtlArenaOffsetWord, 0);
  set_word(kBtlPendingRequestWord, 0);
  set_word(kBtlDescIndexWord, 0);
}

BtlTableDesc* desc_at(uint32_t k) { return qz_guest_ptr<BtlTableDesc>(kBtlTableDescs + k * sizeof(BtlTableDesc)); }

// Copies `n` guest bytes (no copy's source and destination overlap).
void copy(GuestAddress to, GuestAddress from, uint32_t n) { std::memmove(qz_g2h(to), qz_g2h(from), n); }

// One step of a step-wise load; true once the eighth descriptor is done.
bool load_step() {
  const uint32_t index = word(kBtlDescIndexWord);
  if (index >= kBtlTableDescCount) return true;
  if (btlLoadResourceDesc(desc_at(index), 0) == 0) return false;
  set_word(kBtlDescIndexWord, index + 1);
  return index + 1 == kBtlTableDescCount;
}

KwlnTask* create_reload_task(KwlnTask* parent) {
  reset_loader();
  return kwlnTaskCreate(parent, "btlTableReload", kReloadPriority, btlUpdateTableReloadTask, nullptr, nullptr);
}

}  // namespace

BtlTablePlan btl_table_plan(const uint8_t* image, uint32_t size, const BtlTableDesc& desc, uint32_t arenaOffset,
                            uint32_t arenaBytes) {
  BtlTablePlan plan;
  uint64_t at = 0, arena = arenaOffset;
  for (int i = 0; i < kBtlTableDescSlots && desc.entries[i].slot != 0; ++i) {
    if (at + 4 > size) {
      plan.error = "a record starts past the end of the file";
      return plan;
    }
    uint32_t length;
    std::memcpy(&length, image + at, 4);
    if (length > size - at - 4) {
      plan.error = "a record runs past the end of the file";
      return plan;
    }
    if (arena + round16(length) > arenaBytes) {
      plan.error = "its tables do not fit the battle table arena";
      return plan;
    }
    plan.payloadAt[i] = static_cast<uint32_t>(at + 4);
    plan.length[i] = length;
    plan.arenaAt[i] = static_cast<uint32_t>(arena);
    arena += round16(length);
    at += round16(uint64_t{length} + 4u);
    plan.count = i + 1;
  }
  plan.arenaEnd = static_cast<uint32_t>(arena);
  plan.ok = true;
  return plan;
}

bool btl_table_distribute(const BtlTableDesc& desc, const uint8_t* image, uint32_t size, const char* path) {
  const BtlTablePlan plan = btl_table_plan(image, size, desc, word(kBtlArenaOffsetWord), kBtlTableArenaBytes);
  if (!plan.ok) {
    // Mend: a file whose records run past its end, or whose tables would not fit the arena, is
    // refused with one line and every slot keeps its table.
    fprintf(stderr, "jqpc: btl: the battle table file \"%s\" is refused: %s\n", path, plan.error);
    return false;
  }
  for (int i = 0; i < plan.count; ++i) {
    const GuestAddress to = kBtlTableArena + plan.arenaAt[i];
    set_word(desc.entries[i].slot, to);
    btl_table_note_slot_bytes(desc.entries[i].slot, plan.length[i]);
    std::memcpy(qz_g2h(to), image + plan.payloadAt[i], plan.length[i]);
  }
  set_word(kBtlArenaOffsetWord, plan.arenaEnd);
  return true;
}

uint32_t btl_table_slot_bytes(GuestAddress slot) {
  const auto it = slot_bytes().find(slot);
  return it == slot_bytes().end() ? 0 : it->second;
}

bool btl_table_slot_noted(GuestAddress slot) { return slot_bytes().count(slot) != 0; }

// Mend: a note of 0 bytes erased the note, so a placed table of 0 bytes (an empty record) read as
// one the loader never filled, and its readers took whole tables from the bytes after it; a note
// of 0 bytes is now kept, and only forgetting a slot erases it.
void btl_table_note_slot_bytes(GuestAddress slot, uint32_t bytes) { slot_bytes()[slot] = bytes; }

void btl_table_forget_slot(GuestAddress slot) { slot_bytes().erase(slot); }

int32_t btlLoadResourceDesc(BtlTableDesc* desc, int32_t sync) {
  const char* path = path_of(desc);
  HCdvdRequest* request = pending_request();
  if (!request) {
    request = H_Cdvd_Request(path, 0);
    if (!request) {
      // Mend: a file that cannot even be requested fills nothing and counts as done.
      fprintf(stderr, "jqpc: btl: the battle table file \"%s\" cannot be requested; its tables are not loaded\n", path);
      return 1;
    }
    set_word(kBtlPendingRequestWord, qz_h2g(request));
  }
  if (sync) {
    H_Cdvd_ReadSync(request);
  } else if (!cdvd::request_ended(request)) {
    return 0;
  }
  if (request->state == kCdvdDone && request->data != 0) {
    btl_table_distribute(*desc, qz_guest_ptr<const uint8_t>(request->data), request->size, path);
  } else {
    // Mend: a file that could not be read fills nothing (the slots keep what they had).
    fprintf(stderr, "jqpc: btl: the battle table file \"%s\" could not be read; its tables are not loaded\n", path);
  }
  H_Cdvd_Destroy(request);
  set_word(kBtlPendingRequestWord, 0);
  return 1;
}

int32_t btlLoadResourceDescs(int32_t sync) {
  if (!sync) return load_step() ? 1 : 0;
  for (uint32_t k = 0; k < kBtlTableDescCount; ++k) btlLoadResourceDesc(desc_at(k), 1);
  return 1;
}

void btlInitAnswerPlayerRecord() {
  if (datGetScenarioMode() != 0) {
    const GuestAddress hero_actor = word(kBtlHeroActorTableWord), member_actor = word(kBtlMemberActorTableWord);
    const auto cue_entry = [](GuestAddress table, uint32_t row_bytes, uint32_t row, uint32_t entry) {
      return table + row * row_bytes + entry * kBtlCueEntryBytes;
    };
    constexpr uint32_t kRowEntries = 23;
    // 1: the hero with weapon type 7 takes member 3's actor row and the alternative cues of row 3.
    copy(hero_actor + 7 * kBtlHeroActorRowBytes, member_actor + 3 * kBtlMemberActorRowBytes, kBtlMemberActorRowBytes);
    copy(cue_entry(kBtlHeroCueTable, kBtlHeroCueRowBytes, 7, 0), cue_entry(kBtlAltMemberCueTable, kBtlMemberCueRowBytes, 3, 0),
         kRowEntries * kBtlCueEntryBytes);
    // 2: member 9 takes member 0's actor row.
    copy(member_actor + 9 * kBtlMemberActorRowBytes, member_actor, kBtlMemberActorRowBytes);
    // 3: member 9 swings like the hero with weapon type 5.
    copy(word(kBtlMemberSwingWord) + 56, word(kBtlHeroSwingWord) + 40, 8);
    // 4: the camera path record.
    func_002b6490();
    // 5: the alternative row 0 takes the hero's weapon type 5 cues.
    copy(cue_entry(kBtlAltMemberCueTable, kBtlMemberCueRowBytes, 0, 0), cue_entry(kBtlHeroCueTable, kBtlHeroCueRowBytes, 5, 0),
         kRowEntries * kBtlCueEntryBytes);
    // 6 and 7: entry 20 becomes entry 22 in the hero's weapon type 7 row and member rows 2 to 19.
    copy(cue_entry(kBtlHeroCueTable, kBtlHeroCueRowBytes, 7, 20), cue_entry(kBtlHeroCueTable, kBtlHeroCueRowBytes, 7, 22),
         kBtlCueEntryBytes);
    for (uint32_t row = 2; row <= 19; ++row)
      copy(cue_entry(kBtlMemberCueTable, kBtlMemberCueRowBytes, row, 20),
           cue_entry(kBtlMemberCueTable, kBtlMemberCueRowBytes, row, 22), kBtlCueEntryBytes);
  }
  func_00177270();
}

void btlBootInit() {
  reset_loader();
  btlLoadResourceDescs(1);
  // Departure: the table words outside the loader's range that are still 0 get zeroed tables.
  provide_unplaced_tables();
  btlInitAnswerPlayerRecord();
  btlEffectLoadShadowFormations();
  btlVoiceLoadAfs();
}

KwlnTask* btlCreateTableReloadTask(KwlnTask* parent) { return create_reload_task(parent); }
KwlnTask* func_0027e2c0(KwlnTask* parent) { return create_reload_task(parent); }
QZ_NATIVE(0x27E2C0, func_0027e2c0, "pp");

GuestAddress btlUpdateTableReloadTask(KwlnTask*) {
  if (!load_step()) return 0;
  btlInitAnswerPlayerRecord();
  return kKwlnTaskEnd;
}
QZ_HOSTFN(btlUpdateTableReloadTask, "ip");

void func_002b6490() { copy(0x694C90, 0x6941D4, 244); }
QZ_NATIVE(0x2B6490, func_002b6490, "v");
