// The calls the field root makes into its neighbours, one replaceable table per neighbour: the
// program uses the neighbours' own functions (trap bodies where a neighbour is not built yet),
// tests put recorders in their place.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Field units, field events and the hero's pad control.
struct FldPartyCalls {
  void (*destroy_pc_model)(int32_t slot);
  void (*create_pc_units)(int32_t startPosition);
  int32_t (*setup_pc_units)();  // non-zero once the party is set up
  void (*show_pc_models)();
  // The hero model's position into out; 0 when the hero's unit or controller record is not set.
  int32_t (*hero_position)(float* out);
  void (*suspend_all_think)();
  void (*reset_pc_model_slots)();
  void (*destroy_all_units)();  // party, enemies and patrol rows
  GuestAddress (*request_event_table)(int32_t major, int32_t minor);
  int32_t (*event_table_installed)(GuestAddress request);
  void (*rebuild_event_grid)();
  KwlnTask* (*create_patrol_reader)(KwlnTask* parent);  // field 14/5
  KwlnTask* (*create_event_tasks)(KwlnTask* parent);
  KwlnTask* (*create_pad_task)(KwlnTask* parent);
};

// The enemy pop scheduler.
struct FldPopCalls {
  KwlnTask* (*create)(KwlnTask* parent);
  int32_t (*is_ready)(KwlnTask* pop);
  void (*pause)(KwlnTask* pop);   // with every enemy row
  void (*resume)(KwlnTask* pop);  // with every enemy row
};

// The dungeon task and the dungeon floor.
struct FldDungeonCalls {
  int32_t (*current_floor)();
  // Asks the dungeon task to shut down: 0 when there is none.
  int32_t (*request_shutdown)();
  int32_t (*floor_change_word)();
  void (*clear_floor_change_word)();
  KwlnTask* (*create_trans_wall_task)(KwlnTask* parent);
  void (*place_pad_and_objects)();
  void (*reset_follower_and_smap)();  // func_001d8cb0: the skirmish slots, the followers and the mini-map
  void (*resume_followers)();
  // The dungeon script memory (image and size; 0 when none).
  GuestAddress (*script_memory)(uint32_t* size);
  GuestAddress (*request_block_script)();
  int32_t (*block_script_loaded)(GuestAddress request);
  GuestAddress (*block_script_image)(GuestAddress request, uint32_t* size);
  void (*destroy_block_script)(GuestAddress request);
  void (*request_battle_effects)();
  int32_t (*battle_effects_ready)();
  void (*destroy_battle_effects)();
};

// The supporter.
struct FldSupporterCalls {
  KwlnTask* (*create)(KwlnTask* parent);
  int32_t (*is_ready)(KwlnTask* supporter);  // func_001d9fd0
  void (*set_periodic)(int32_t on);
};

// The field party and area panels.
struct FldPanelCalls {
  int32_t (*field_has_party_panel)();
  KwlnTask* (*create_party_panel)(KwlnTask* parent);  // created hidden
  int32_t (*party_panel_ready)(KwlnTask* panel);      // refreshes it once ready
  KwlnTask* (*create_area_panel)(KwlnTask* parent);   // shows the area name (-1), then hides
  void (*show)(KwlnTask* panel, int32_t on);
};

// The floor mini-map.
struct FldSmapCalls {
  // The value is handed on unchanged (the box position of the executable's data).
  KwlnTask* (*create)(KwlnTask* parent, uint64_t value);
  int32_t (*is_ready)(KwlnTask* smap);  // FUN_0042ba30
  void (*show)(KwlnTask* smap, int32_t on);
};

// The calendar: the time slot hand-over, the loading icon and the time limit.
struct FldCalendarCalls {
  void (*field_takes_over)();  // func_0017f8d0
  KwlnTask* (*create_loading_icon)(KwlnTask* parent);
  void (*fade_out_loading_icon)(KwlnTask* icon);
  void (*time_limit_frozen)(int32_t flag);  // W_TimeLimit_SetFrozen
  void (*time_limit_paused)(int32_t flag);  // W_TimeLimit_SetPaused
  void (*time_limit_stop)();                // W_TimeLimit_Stop
};

// The event viewer and its scene file reader.
struct FldEventPlace {
  int32_t major, minor, placement, altMinor;
};
struct FldEventCalls {
  KwlnTask* (*create_reader)(KwlnTask* parent, int32_t eventId, int32_t minor, int32_t variant, int32_t fromHdd);
  int32_t (*reader_ready)(KwlnTask* reader);
  int32_t (*read_place)(KwlnTask* reader, FldEventPlace* out);  // 0: the read failed
  KwlnTask* (*create_viewer)(KwlnTask* parent, KwlnTask* reader);
  // The key-free start position when the event has one, else -1.
  int32_t (*key_free_start)(KwlnTask* reader);
  int32_t (*is_social_link_event)(KwlnTask* reader);  // func_003982d0
};

// The field's own parts that are built elsewhere in the field (start-up data, field scripts,
// camera, effects, music, filter and visibility).
struct FldPartsCalls {
  int32_t (*startup_ready)();  // the start-up stream task and the field base model
  GuestAddress (*request_field_script)(int32_t major);
  // Installs the script into FldState when loaded: non-zero once installed.
  int32_t (*install_field_script)(GuestAddress request);
  void (*release_field_script)();
  int32_t (*choose_alt_minor)(int32_t major, int32_t minor);  // Q_Fldrc_GetAltMinorId
  KwlnTask* (*create_camera)(KwlnTask* parent);               // camera controller + the scene's camera
  void (*camera_follow_hero)();  // follow the hero's resource and turn to its heading
  KwlnTask* (*create_epl_delay_task)(KwlnTask* parent);
  void (*start_music)(int32_t bgm);  // field BGM (when bgm) and ambience
  void (*hide_field)();              // resources hidden, filter alpha 0, clear colours black
  void (*clear_effect_slots)();      // slots 0, 2, 3 and 5
  void (*reset_main_camera)();       // identity at the default camera position
  int32_t (*main_camera_position)(float* out);
  void (*close_facility_requests)();  // the assist message and finished requests
  GuestAddress (*request_map)(int32_t first, int32_t second);  // Q_VPad_RequestMap
  void (*apply_camera_resource)();  // the scene's camera resource into the controller
};

// Models.
struct FldModelCalls {
  GuestAddress (*create_from_path)(uint16_t type, int16_t id, const char* path, uint32_t flags);  // 0: none
};

// The built kernel services the root uses.
struct FldKernelCalls {
  KwlnTask* (*script_from_memory)(const void* image, uint32_t size, int32_t procedure);
  KwlnTask* (*script_from_header)(void* image, uint32_t size, int32_t procedure);
  void (*release_all_scripts)();
  int32_t (*fade_out)(int32_t kind);
  int32_t (*fade_in)();
  void (*fade_duration)(int32_t frames);
  int32_t (*fade_done)();
  void (*change_seq)(int32_t id, const void* parameters, uint32_t size);
  int32_t (*next_seq_id)();
  void (*scene_load)(int32_t major, int32_t minor);
  void (*scene_placement)(int32_t placement);
  void (*scene_alt_minor)(int32_t altMinor);
  int32_t (*scene_try_finish)();
  void (*scene_destroy)();
  void (*stop_sound)();  // BGM over 10 frames, channels 3 and 4 at once
  void (*stop_channel4_fade)();
  int32_t (*flag)(int32_t flag);
  void (*clear_flag)(int32_t flag);
};

struct FldCalls {
  FldPartyCalls party;
  FldPopCalls pop;
  FldDungeonCalls dungeon;
  FldSupporterCalls supporter;
  FldPanelCalls panels;
  FldSmapCalls smap;
  FldCalendarCalls calendar;
  FldEventCalls event;
  FldPartsCalls parts;
  FldModelCalls models;
  FldKernelCalls kernel;
};

// The calls in force.
const FldCalls& fld_calls();
// The neighbours' own functions.
const FldCalls& fld_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_Field_UseCalls(const FldCalls* calls);
