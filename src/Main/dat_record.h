// The game state record: one instance at fixed guest addresses (0x833C20..0x83AA9B), laid out
// block by block as other modules and the save image read it. Every other module reaches it
// through the dat* accessors only; the store itself reaches it through datGameData().
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A character's unit record (the hero's and each member's); the first 60 bytes are the battle
// layer's.
struct DatUnit {
  uint16_t flags;          // bit 2: an enemy unit (never set for a character)
  int16_t charId;
  int16_t secondId;
  uint8_t level;           // the hero's level (members take theirs from their Semblan)
  uint8_t pad7;
  uint16_t hp;
  uint16_t sp;
  uint32_t badStatus;      // bits 0..19 ailments, 20..31 further battle states
  uint8_t aiTactic;        // 0..10
  uint8_t battle[43];      // bytes 17..59: the battle layer's
  uint16_t academics;
  uint16_t charm;
  uint16_t courage;
  uint8_t pad66[2];
  uint32_t exp;            // the hero's experience
  uint16_t condition;      // physical condition 0..5
  uint16_t fatigue;
  uint16_t oldFatigue;     // what fatigue returns to, and its upper bound
  uint8_t pad78[2];
};
static_assert(sizeof(DatUnit) == 80);
static_assert(offsetof(DatUnit, level) == 6 && offsetof(DatUnit, hp) == 8 && offsetof(DatUnit, badStatus) == 12);
static_assert(offsetof(DatUnit, aiTactic) == 16 && offsetof(DatUnit, academics) == 60);
static_assert(offsetof(DatUnit, exp) == 68 && offsetof(DatUnit, condition) == 72 && offsetof(DatUnit, oldFatigue) == 76);

// One piece of equipment.
struct DatEquipEntry {
  uint16_t itemId;  // 0: empty
  uint8_t reserved2[2];
  uint32_t type;    // kind mask
  uint8_t rank;
  uint8_t effect;
  uint16_t attack;
  uint16_t accuracy;
  uint16_t defense;
  uint16_t evasion;
  uint8_t reserved18[2];
};
static_assert(sizeof(DatEquipEntry) == 20 && offsetof(DatEquipEntry, rank) == 8 && offsetof(DatEquipEntry, evasion) == 16);

// A Semblan.
struct DatSemblan {
  uint16_t flags;  // bit 0: valid
  uint16_t id;
  uint8_t level;
  uint8_t byte5;
  uint8_t pad6[2];
  uint32_t exp;
  int16_t skills[8];
  uint8_t natural[5];
  int8_t bonus[5];
  int8_t carried[5];
  uint8_t pad43;
  uint32_t word44;
  uint32_t word48;
};
static_assert(sizeof(DatSemblan) == 52 && offsetof(DatSemblan, exp) == 8 && offsetof(DatSemblan, natural) == 28);
static_assert(offsetof(DatSemblan, carried) == 38 && offsetof(DatSemblan, word44) == 44);

// A party member's record (character ids 2..11).
struct DatMemberRecord {
  uint32_t lead;
  DatUnit unit;
  int16_t equipIdx[4];
  DatEquipEntry equipped[4];
  uint32_t itemSlots[12];          // {u16 item id, u16 count}
  DatSemblan semblan;
  uint32_t playerEquipped[4];
  uint8_t unused288[16];
  DatEquipEntry saved[4];
  DatEquipEntry collected[20];
  uint32_t collectedPairs[20];     // {u16 item id, u16 count}
  int32_t presetLevel;
};
static_assert(sizeof(DatMemberRecord) == 868);
static_assert(offsetof(DatMemberRecord, unit) == 4 && offsetof(DatMemberRecord, equipIdx) == 84);
static_assert(offsetof(DatMemberRecord, equipped) == 92 && offsetof(DatMemberRecord, itemSlots) == 172);
static_assert(offsetof(DatMemberRecord, semblan) == 220 && offsetof(DatMemberRecord, playerEquipped) == 272);
static_assert(offsetof(DatMemberRecord, saved) == 304 && offsetof(DatMemberRecord, collected) == 384);
static_assert(offsetof(DatMemberRecord, collectedPairs) == 784 && offsetof(DatMemberRecord, presetLevel) == 864);

// The hero's names: family part, then given part, each ended by a zero byte.
struct DatHeroNames {
  char family[18];
  char given[18];
};
static_assert(sizeof(DatHeroNames) == 36);

// The social-link block (its fields are laid out in g_data_comu.h).
struct DatSocialLinkBlock {
  uint8_t links[484];
  uint8_t pendingEvent[56];  // valid while flag 2432 is set
  uint8_t seen[8];
  uint8_t dayEvent[36];      // the day's event record, zeroed at every change of day
  uint8_t rest[704];
};
static_assert(sizeof(DatSocialLinkBlock) == 1288);
static_assert(offsetof(DatSocialLinkBlock, pendingEvent) == 484 && offsetof(DatSocialLinkBlock, dayEvent) == 548);

constexpr int kDatFlagCount = 5632;
constexpr int kDatFlagWords = kDatFlagCount / 32;
constexpr int kDatAuxCount = 128;
constexpr int kDatMemberRecords = 10;  // character ids 2..11
constexpr int kDatStockSlots = 12;
constexpr int kDatCompendiumSize = 256;

// The record, block by block in address order.
struct DatGameData {
  uint16_t pendingCounts[300];           // 0x833C20 item ids 4000..4299 of the pending store
  uint8_t unused833E78[8];
  DatEquipEntry pendingEquip[20];        // 0x833E80
  DatMemberRecord members[kDatMemberRecords];  // 0x834010
  uint8_t unused8361F8[8];
  DatHeroNames heroNames;                // 0x836200
  DatUnit heroUnit;                      // 0x836224
  DatSocialLinkBlock socialLink;         // 0x836274
  uint8_t heroBlock[16];                 // 0x83677C
  int16_t heroEquipIdx[4];               // 0x83678C
  GuestAddress heroBag;                  // 0x836794 300 x DatEquipEntry
  GuestAddress heroCounts;               // 0x836798 300 x u16
  int16_t dayCount;                      // 0x83679C
  uint8_t timeSlot;                      // 0x83679E
  uint8_t unused83679F;
  uint32_t skipRequest;                  // 0x8367A0
  uint16_t daySkipTarget;                // 0x8367A4
  uint8_t timeSkipTarget;                // 0x8367A6
  uint8_t dateList[1024];                // 0x8367A7 social-link date list, 256 x 4 bytes
  uint8_t unused836BA7;
  int16_t equippedStockSlot;             // 0x836BA8
  uint8_t unused836BAA[2];
  DatSemblan stock[kDatStockSlots];      // 0x836BAC
  DatSemblan compendium[kDatCompendiumSize];  // 0x836E1C
  uint32_t flags[kDatFlagWords];         // 0x83A21C
  int32_t aux[kDatAuxCount];             // 0x83A4DC
  uint32_t money;                        // 0x83A6DC
  int16_t party[4];                      // 0x83A6E0
  uint32_t totalBattles;                 // 0x83A6E8
  uint32_t sceneMajor;                   // 0x83A6EC
  uint32_t sceneMinor;                   // 0x83A6F0
  uint32_t dungeonFloor;                 // 0x83A6F4
  uint32_t epilogueSeq;                  // 0x83A6F8
  uint8_t shopDelivery[28];              // 0x83A6FC
  uint8_t requestSlots[16];              // 0x83A718
  uint8_t messageChoices[8];             // 0x83A728
  uint32_t pairCounterSeq;               // 0x83A730
  uint8_t pairCounters[256];             // 0x83A734
  uint8_t shopStockHistory[144];         // 0x83A834
  uint8_t charIdBits[44];                // 0x83A8C4
  uint8_t affinityBits[424];             // 0x83A8F0
  uint32_t cycleCount;                   // 0x83AA98
};

constexpr GuestAddress kDatGameDataAddress = 0x833C20;
constexpr GuestAddress kDatGameDataEnd = 0x83AA9C;
static_assert(sizeof(DatGameData) == kDatGameDataEnd - kDatGameDataAddress && sizeof(DatGameData) == 28284);

// Where a block of the record lies in guest memory.
#define DAT_AT(field) (kDatGameDataAddress + static_cast<GuestAddress>(offsetof(DatGameData, field)))
static_assert(DAT_AT(pendingEquip) == 0x833E80 && DAT_AT(members) == 0x834010 && DAT_AT(heroNames) == 0x836200);
static_assert(DAT_AT(heroUnit) == 0x836224 && DAT_AT(socialLink) == 0x836274 && DAT_AT(heroBlock) == 0x83677C);
static_assert(DAT_AT(heroEquipIdx) == 0x83678C && DAT_AT(heroBag) == 0x836794 && DAT_AT(heroCounts) == 0x836798);
static_assert(DAT_AT(dayCount) == 0x83679C && DAT_AT(timeSlot) == 0x83679E && DAT_AT(skipRequest) == 0x8367A0);
static_assert(DAT_AT(daySkipTarget) == 0x8367A4 && DAT_AT(timeSkipTarget) == 0x8367A6 && DAT_AT(dateList) == 0x8367A7);
static_assert(DAT_AT(equippedStockSlot) == 0x836BA8 && DAT_AT(stock) == 0x836BAC && DAT_AT(compendium) == 0x836E1C);
static_assert(DAT_AT(flags) == 0x83A21C && DAT_AT(aux) == 0x83A4DC && DAT_AT(money) == 0x83A6DC);
static_assert(DAT_AT(party) == 0x83A6E0 && DAT_AT(totalBattles) == 0x83A6E8 && DAT_AT(sceneMajor) == 0x83A6EC);
static_assert(DAT_AT(sceneMinor) == 0x83A6F0 && DAT_AT(dungeonFloor) == 0x83A6F4 && DAT_AT(epilogueSeq) == 0x83A6F8);
static_assert(DAT_AT(shopDelivery) == 0x83A6FC && DAT_AT(requestSlots) == 0x83A718 && DAT_AT(messageChoices) == 0x83A728);
static_assert(DAT_AT(pairCounterSeq) == 0x83A730 && DAT_AT(pairCounters) == 0x83A734);
static_assert(DAT_AT(shopStockHistory) == 0x83A834 && DAT_AT(charIdBits) == 0x83A8C4);
static_assert(DAT_AT(affinityBits) == 0x83A8F0 && DAT_AT(cycleCount) == 0x83AA98);

// The one record.
inline DatGameData& datGameData() { return *qz_guest_ptr<DatGameData>(kDatGameDataAddress); }

// Game-state words outside the record (not saved).
constexpr GuestAddress kDatScenarioModeWord = 0x7CDFA4;  // 0 main story, 1 epilogue
constexpr GuestAddress kDatSavedPartyWord = 0x7CDFA8;    // 8 bytes: a copy of the line-up
// The hero's display names, rebuilt from the names block (not saved).
constexpr GuestAddress kDatFamilyDisplayName = 0x833BB0;  // 18 bytes
constexpr GuestAddress kDatGivenDisplayName = 0x833BD0;   // 18 bytes
constexpr GuestAddress kDatFullDisplayName = 0x833BF0;    // 36 bytes
constexpr uint32_t kDatNamePartBytes = 18;
constexpr uint32_t kDatFullNameBytes = 36;
// Tables of the console executable's data.
constexpr GuestAddress kDatBaseHpSpTable = 0x5DC1B4;       // 44-byte rows by level: 11 x {u16 HP, u16 SP}
constexpr GuestAddress kDatStartSemblansMain = 0x5E4F1E;   // i16 Semblan id per character id
constexpr GuestAddress kDatStartSemblansEpilogue = 0x5E4F3E;
constexpr GuestAddress kDatNameFormatText = 0x7CC078;      // the full display name's format
constexpr GuestAddress kDatSemblanBaseRowsWord = 0x7CE420; // guest address of the Semblan base rows
// Guest words of the battle tables read by the skill accessors.
constexpr GuestAddress kDatSkillClassRowsWord = 0x7CE3F4;  // 2 bytes per skill 0..623
constexpr GuestAddress kDatSkillRowsWord = 0x7CE3F8;       // 44 bytes per skill 0..463
constexpr GuestAddress kDatSemblanFlagRowsWord = 0x7CE42C; // 88 bytes per Semblan id
constexpr GuestAddress kDatSpecialIdRowsWord = 0x7CE4A0;   // 5 bytes per id 447..463
