// Battle core: the battle tables, loaded from the disc into one arena at boot and again when a
// scenario's files are set up, and the answer scenario's edits of them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Battle/btl_boot.h"
#include "Battle/btl_main.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// A table descriptor (168 bytes of the executable's data): the file of each scenario and the slot
// words that receive the file's records, in order; a zero slot address ends the list.
constexpr int kBtlTableDescSlots = 20;
struct BtlTableDesc {
  GuestAddress mainPath;    // game path of the main scenario's file
  GuestAddress answerPath;  // game path of the answer scenario's file
  struct Entry {
    GuestAddress slot;      // word that receives the record's table address
    uint32_t unused;
  } entries[kBtlTableDescSlots];
};
static_assert(sizeof(BtlTableDesc) == 168 && offsetof(BtlTableDesc, entries) == 8);

constexpr GuestAddress kBtlTableDescs = 0x692D40;  // eight descriptors
constexpr int kBtlTableDescCount = 8;

// The arena the tables are copied to. Its end is the next fixed block of the memory map (the
// script interpreter's global area).
constexpr GuestAddress kBtlTableArena = 0x875D00;
constexpr GuestAddress kBtlTableArenaEnd = 0x957C00;
constexpr uint32_t kBtlTableArenaBytes = kBtlTableArenaEnd - kBtlTableArena;

// Loader globals.
constexpr GuestAddress kBtlArenaOffsetWord = 0x7CE4D4;   // bytes of the arena in use
constexpr GuestAddress kBtlPendingRequestWord = 0x7CE4D8; // the file request, 0 when none
constexpr GuestAddress kBtlDescIndexWord = 0x7CE4DC;     // next descriptor of a step-wise load

// Table slots the answer scenario's edits read.
constexpr GuestAddress kBtlHeroActorTableWord = 0x7CE408;   // 296-byte rows by held weapon type
constexpr GuestAddress kBtlMemberActorTableWord = 0x7CE40C; // 266-byte rows by character
constexpr GuestAddress kBtlEnemyModelTableWord = 0x7CE418;  // 232-byte rows by enemy id
constexpr GuestAddress kBtlHeroSwingWord = 0x7CE4C4;        // 8 bytes per held weapon type
constexpr GuestAddress kBtlMemberSwingWord = 0x7CE4C8;      // 8 bytes per character from 2
constexpr GuestAddress kBtlBossCameraTableWord = 0x7CE4BC;  // the 22 boss camera blocks of 1,044 bytes
constexpr GuestAddress kBtlEnemyScriptWord = 0x7CE4D0;      // the enemy AI script image
constexpr GuestAddress kBtlFusionSpellTableWord = 0x7CE3FC;  // 6-byte rows {spell, Semblan A, Semblan B}
constexpr uint32_t kBtlHeroActorRowBytes = 296;
constexpr uint32_t kBtlMemberActorRowBytes = 266;

// Model cue tables of the executable's data (12-byte entries).
constexpr GuestAddress kBtlHeroCueTable = 0x68F0F0;         // 312-byte rows by held weapon type
constexpr GuestAddress kBtlMemberCueTable = 0x68F888;       // 276-byte rows
constexpr GuestAddress kBtlAltMemberCueTable = 0x69023C;    // 276-byte rows (answer scenario)
constexpr uint32_t kBtlHeroCueRowBytes = 312;
constexpr uint32_t kBtlMemberCueRowBytes = 276;
constexpr uint32_t kBtlCueEntryBytes = 12;

// The plan of one table file: where each record's payload lies in the file, checked against the
// file's size and the arena's room. `count` records; `ok` false when the file cannot be used
// (`error` says why).
struct BtlTablePlan {
  bool ok = false;
  int count = 0;
  uint32_t payloadAt[kBtlTableDescSlots] = {};   // offset of the payload in the file
  uint32_t length[kBtlTableDescSlots] = {};      // payload bytes
  uint32_t arenaAt[kBtlTableDescSlots] = {};     // arena offset the payload goes to
  uint32_t arenaEnd = 0;                         // arena offset after the file
  const char* error = nullptr;
};
// Plans the records of `image` (`size` bytes) for the descriptor's slots, the arena in use up to
// `arenaOffset` of `arenaBytes`.
BtlTablePlan btl_table_plan(const uint8_t* image, uint32_t size, const BtlTableDesc& desc, uint32_t arenaOffset,
                            uint32_t arenaBytes);

// Copies the planned records of a loaded file into the arena from its offset in use and points
// the slots at them; a file the plan refuses is reported on one line (naming `path`) and
// changes nothing.
bool btl_table_distribute(const BtlTableDesc& desc, const uint8_t* image, uint32_t size, const char* path);

// The bytes of the table the loader last pointed a slot word at, so that readers can bound their
// indices; 0 for a slot the loader has not filled, and for a table of 0 bytes, which
// `btl_table_slot_noted` tells apart (a noted table of 0 bytes has no rows).
// `btl_table_note_slot_bytes` records it (the loader does; a test planting a table may too), 0
// bytes too; `btl_table_forget_slot` makes the slot not noted again.
uint32_t btl_table_slot_bytes(GuestAddress slot);
bool btl_table_slot_noted(GuestAddress slot);
void btl_table_note_slot_bytes(GuestAddress slot, uint32_t bytes);
void btl_table_forget_slot(GuestAddress slot);

int32_t btlLoadResourceDesc(BtlTableDesc* desc, int32_t sync);
int32_t btlLoadResourceDescs(int32_t sync);
void btlInitAnswerPlayerRecord();
GuestAddress btlUpdateTableReloadTask(KwlnTask* task);

// Battle camera: copies the 244-byte path record at 0x6941D4 over the one at 0x694C90.
void func_002b6490();

// Battle effects and voices: the boot loads that follow the tables.
void btlEffectLoadShadowFormations();
void btlVoiceLoadAfs();
