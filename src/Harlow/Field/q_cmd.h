// The field script commands: handlers bound to their entries of the script command table
// (8 bytes per entry from 0x7B92B0, so the entry of id n lies at 0x7B92B0 + 8n). Each reads its
// parameters from the running script, answers through the result word and returns 1 when done, 0
// to be called again on the next update.
#pragma once
#include <cstdint>

#include "Harlow/Field/fld_free_words.h"
#include "platform/runtime/guest_memory.h"

// The commands' own words, among the field's run words (no place in the executable's data is
// known), beside the footstep counters and the status check stage.
// sFldReleaseSceneOnExit: 1 makes the field root's destroy reset the party model slots and destroy
// the loaded scene (the dungeon-floor-change word).
constexpr FldFreeWord kFldReleaseSceneOnExit{kFldFreeRunWords + 0x70};
constexpr FldFreeWord kFldTimeUpFrames{kFldFreeRunWords + 0x74};   // sFldTimeUpFrames, i32
constexpr FldFreeWord kFldTimeUpPending{kFldFreeRunWords + 0x78};  // sFldTimeUpPending, i32

struct DatEquipEntry;
// Puts a copy of an equipment entry into the first free entry (item id 0) of the party's shared
// equipment list (20 entries); false when all are taken. The commands that fill the list share it.
bool fld_cmd_put_shared_equipment(const DatEquipEntry* piece);

// The command table slot of a command id.
constexpr GuestAddress fld_cmd_slot(uint32_t id) { return 0x7B92B0 + 8 * id; }

// ---- Sequence changes and calendar skips ----
int32_t Q_Cmd_CHANGE_FIELD();
int32_t FUN_001c20b0();  // CHANGE_FIELD_NEW_VARIANT
int32_t Q_Cmd_CALL_EVENT();
int32_t Q_Cmd_CALL_LINK_EVENT();
int32_t Q_Cmd_CHANGE_DUNGEON_FLOOR();
int32_t Q_Cmd_CHANGE_DUNGEON_FLOOR_AT_ENTRY();
int32_t Q_Cmd_ADVANCE_DUNGEON_FLOOR();
int32_t Q_Cmd_SKIP_TO_DARK_HOUR();
int32_t Q_Cmd_REQ_CLND_SKIP();

// ---- Screen, pad and sound ----
int32_t Q_Cmd_FADE_IN();
int32_t Q_Cmd_FADE_OUT();
int32_t Q_Cmd_FADE_OUT_SYNC();
int32_t Q_Cmd_START_RUMBLE();
int32_t Q_Cmd_STOP_RUMBLE();
int32_t func_001c5340();  // PLAY_SOUND_CUE
int32_t func_001c5400();  // PLAY_FIELD_SOUND_CUE
int32_t func_001c55b0();  // PLAY_AMBIENCE
int32_t Q_Cmd_PLAY_BGM();
int32_t Q_Cmd_STOP_BGM_FADE();
int32_t func_001c5550();  // QUEUE_BGM
int32_t Q_Cmd_GET_BGM();
// sFldEnvSoundFiles: the ambience names of PLAY_AMBIENCE, 0 to 13 (0 the empty name).
const char* Q_Cmd_AmbienceName(int32_t index);

// ---- Calendar ----
int32_t Q_Cmd_GET_MONTH();
int32_t Q_Cmd_GET_DAY();
int32_t Q_Cmd_GET_DAY_OF_WEEK();
int32_t Q_Cmd_GET_TIME();
int32_t Q_Cmd_DATE_IN_RANGE();
int32_t Q_Cmd_GET_MOON_PHASE();

// ---- Character data ----
int32_t Q_Cmd_GET_LEVEL();
int32_t Q_Cmd_GET_HP();
int32_t Q_Cmd_GET_MAX_HP();
int32_t Q_Cmd_001c30a0();  // GET_SP
int32_t Q_Cmd_GET_MAX_SP();
int32_t Q_Cmd_GET_SOCIAL_STAT();
int32_t Q_Cmd_GET_SOCIAL_LEVEL();
int32_t Q_Cmd_001c3370();  // GET_FATIGUE
int32_t Q_Cmd_001c33c0();  // GET_OLD_FATIGUE
int32_t Q_Cmd_001c3410();  // GET_EXP
int32_t Q_Cmd_GET_PHYSICAL_CONDITION();
int32_t Q_Cmd_SET_PHYSICAL_CONDITION();
int32_t Q_Cmd_001c3540();  // GET_BAD_STATUS
int32_t Q_Cmd_REVIVE_FROM_DOWN();
int32_t Q_Cmd_SET_HP();
int32_t Q_Cmd_SET_SP();
int32_t Q_Cmd_GET_EQUIPPED_ID();
int32_t Q_Cmd_SET_EQUIPMENT_INDEX();
int32_t Q_Cmd_GET_ITEM_COUNT();
int32_t Q_Cmd_SET_ITEM_COUNT();
int32_t Q_Cmd_GET_AUX_DATA();
int32_t Q_Cmd_SET_AUX_DATA();
int32_t Q_Cmd_PC_HAS_SKILL();
int32_t Q_Cmd_CHK_SCENARIO_ANSWER();
int32_t func_001c5eb0();  // ROLL_PARTY_FATIGUE

// ---- Field object in reach ----
int32_t Q_Cmd_GET_FIELD_OBJECT_ID();
int32_t Q_Cmd_GET_FIELD_OBJECT_KIND();
int32_t Q_Cmd_GET_FIELD_OBJECT_TYPE();
int32_t Q_Cmd_GET_FIELD_OBJECT_TYPE_COPY();
int32_t Q_Cmd_GET_FIELD_OBJECT_COUNT();
int32_t Q_Cmd_GET_FIELD_OBJECT_ACTIVE();
int32_t Q_Cmd_GET_FIELD_OBJECT_PARAM();
int32_t Q_Cmd_GET_FIELD_OBJECT_VARIANT();
int32_t Q_Cmd_RESET_FIELD_OBJECT();
int32_t Q_Cmd_ADD_FIELD_OBJECT();

// ---- Camera, field and dungeon queries ----
int32_t Q_Cmd_SET_CAMERA_FOCUS();
int32_t Q_Cmd_SET_CAMERA_HEADING();
int32_t Q_Cmd_GET_FIELD_SCRIPT_PHASE();
int32_t Q_Cmd_GET_DUNGEON_FLOOR();
int32_t Q_Cmd_GET_ENCOUNTER_RESULT();

// ---- Party and followers ----
int32_t Q_Cmd_SET_PARTY_SPREAD_OUT();
int32_t Q_Cmd_SET_PARTY_AVOID_COMBAT();
int32_t Q_Cmd_IS_FOLLOWER_IN_BATTLE();

// ---- Status check ----
int32_t Q_Cmd_BEGIN_STATUS_CHECK();

// ---- Mini-map, support, report messages ----
int32_t FUN_001C3DF0();  // SET_MINIMAP_VISIBLE
int32_t Q_Cmd_GET_SUPPORT_MEMBER_COUNT();
int32_t Q_Cmd_GET_SUPPORT_MEMBER_ID();
int32_t FUN_001C3FE0();  // IS_SUPPORT_MEMBER
int32_t Q_Cmd_PLAY_TRAEST_EFFECT_AND_WAIT();
int32_t Q_Cmd_QUEUE_REPORT_MESSAGE();
int32_t Q_Cmd_REPORT_MESSAGE_DONE();
int32_t Q_Cmd_001c3dc0();  // END_REPORT_MESSAGES

// ---- Saved equipment ----
int32_t Q_Cmd_HAS_SAVED_EQUIPMENT();
int32_t func_001c4d90();  // GET_SAVED_EQUIPMENT_RANK
int32_t func_001c4df0();  // GET_SAVED_EQUIPMENT_ID
int32_t Q_Cmd_MOVE_SAVED_EQUIPMENT_TO_STOCK();
int32_t Q_Cmd_COUNT_ZUDIVOR_EQUIPMENT();
int32_t Q_Cmd_GET_ZUDIVOR_EQUIPMENT_ID();
int32_t Q_Cmd_COPY_ZUDIVOR_EQUIPMENT_TO_STOCK();

// ---- Countdown time limit ----
int32_t func_001c5d30();  // TIME_LIMIT_CHECK_EXPIRED
int32_t func_001c5d80();  // TIME_LIMIT_GAME_OVER

// ---- Scene resources and models ----
int32_t Q_Cmd_SET_RESRC_VISIBLE();
int32_t Q_Cmd_RESRC_MDL_ANIM();
int32_t Q_Cmd_RESRC_MDL_ANIM_SYNC();
int32_t Q_Cmd_RESRC_MODEL_SCALE();
int32_t Q_Cmd_SET_NPC_SHADOW();
int32_t Q_Cmd_RESRC_MDL_SET_COLLIS_RADIUS();
int32_t Q_Cmd_PLACE_RESRC_AT_MARKER();
int32_t Q_Cmd_GET_PC_RESRC_ID();
int32_t Q_Cmd_CREATE_MDL();
int32_t Q_Cmd_CREATE_FLD_MDL();
int32_t Q_Cmd_CREATE_FLD_MDL_SYNC();
int32_t Cmd_CreateModelResource();  // CREATE_FLD_MDL_RESRC_SYNC
int32_t func_001c4990();            // SET_FLD_MDL_COLLIS
int32_t Q_Cmd_CREATE_NPC_SYNC();
int32_t Q_Cmd_GET_NPC_COUNT();
int32_t Q_Cmd_GET_NPC_PC_ID();
int32_t Cmd_SetResourceValueByte();  // SET_PC_MDL_ICON
