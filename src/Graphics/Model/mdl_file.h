// Model file names: the single-file and pack paths of a model type and id, the npc substitutions
// (event flags, seasons, party members as npcs), the playable characters' costume files, and the
// weapon models attached to character models.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Console data read by the path rules (values come from the disc).
constexpr GuestAddress kMdlNameTables = 0x69AE80;    // 12 x 8 bytes: word 0 = array of string addresses by id
constexpr GuestAddress kMdlNpcSubstitutes = 0x69AEE0;  // 4 x {u16 flag, u16 npc, u16 replacement}
constexpr GuestAddress kMdlSeasonalNpcs = 0x69AF00;  // 190 ascending u16 npc ids
constexpr GuestAddress kMdlCharacterNpcs = 0x69B0D0;  // i16 npc id per character 0 to 10
constexpr uint32_t kMdlSeasonalNpcCount = 190, kMdlCharacterNpcCount = 11, kMdlNpcSubstituteCount = 4;
// Every model path is built into a buffer of this size.
constexpr uint32_t kMdlPathSize = 256;

int32_t mdlFileFormatModelPath(uint16_t type, uint16_t id, char* out);
int32_t mdlFileResolvePackPath(uint16_t type, uint16_t id, char* out);
int32_t mdlFileIsTypePac(uint16_t type, uint16_t id);
// 1 when a player model (type 1, id 2 or more) uses its "a" files.
int32_t FUN_0031e420(uint16_t type, int16_t id);
int32_t mdlFileFormatNpcModelPath(char* out, uint16_t npc);
int32_t mdlFileResolveNpcModelPath(char* out, uint16_t npc);
int32_t mdlFileDecodePcModelId(int32_t type, int32_t id, int32_t* character, int32_t* costume);
void mdlFileAttachPcNpcWeapons(GuestAddress model, int32_t character);
int32_t func_0031be80(GuestAddress model);
int32_t mdlFileAttachBtlCharWeapons(GuestAddress model);
