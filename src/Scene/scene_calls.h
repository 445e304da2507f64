// The calls the scene makes into the models, effects, field, engine and sequence modules, behind
// one replaceable table: the program uses those modules' own functions, tests a recording
// stand-in.
#pragma once
#include <cstdint>

// Declares the table of function pointers through which the scene reaches other modules, with the
// functions that fetch, replace and restore it. A caller takes the reference from scene_calls()
// and invokes a member, so the choice between real and replacement functions is made in one place.
// Models, effects and frames travel as untyped pointers and vectors as plain floats, while tasks
// and matrices need only the forward declarations here; a replacement table can therefore be
// written without the modules' own headers.
struct KwlnTask;
struct SgMatrix;

// Member order matters, because the default table is initialised by position: a new member needs
// its function at the same place there. If the list there falls short, the language sets the
// remaining pointers to null without an error.
struct SceneCalls {
  // Models.
  void (*mdl_destroy)(void* model);
  SgMatrix* (*mdl_get_matrix)(void* model);
  void* (*mdl_get_clump_frame)(void* model);
  void (*mdl_translate)(void* model, const float* vector, int32_t combine);
  void (*mdl_rotate)(void* model, const float* axis, float angle, int32_t combine);
  void (*mdl_scale)(void* model, const float* scale, int32_t combine);
  int32_t (*mdl_anim_is_placeholder)(void* model, int32_t group, int32_t motion);
  void (*mdl_anim_set_speed)(void* model, int32_t group, float speed);
  void (*mdl_anim_set)(void* model, int32_t group, int32_t motion, int32_t blend, int32_t loop);
  void (*mdl_anim_set_time)(void* model, int32_t group, float time);
  uint8_t* (*mdl_get_color)(void* model);
  void (*mdl_set_color)(void* model, const uint8_t* rgba);
  void (*mdl_set_special_transparency)(void* model);
  void (*mdl_clear_special_transparency)(void* model);
  // Effects.
  void* (*eff_create)(const void* image);
  void (*eff_destroy)(void* tree);
  void (*eff_restart)(void* tree);
  void (*eff_step)(void* tree);
  void (*eff_queue_draw)(void* tree, int32_t layer);
  void (*eff_set_scale)(void* tree, float scale);
  void (*eff_set_child_position)(void* tree, const float* position);
  void (*eff_set_matrix_pose)(void* tree, const SgMatrix* matrix);
  void (*eff_build_object_matrix)(void* tree, SgMatrix* out);
  uint32_t (*eff_get_packed_color)(void* tree, uint8_t* rgba);
  void (*eff_set_packed_color)(void* tree, const uint8_t* rgba);
  void (*eff_seq_start)(int32_t frames, int32_t strength);
  void (*eff_seq_stop)();
  float (*eff_rand_float)();
  // Field.
  void* (*field_get)();
  void (*fldrc_request_pac)(int32_t major, int32_t minor);
  void (*fldrc_queue_resources)(int32_t major, int32_t minor);
  KwlnTask* (*fldrc_create_filter_task)(KwlnTask* parent);
  int32_t (*fldrc_init)();
  void (*init_char_light)();
  void (*init_npc_light)();
  void (*fldrc_destroy)(void* resource);
  int32_t (*dungeon_current_floor)();
  void (*release_pack_data)();
  void (*release_nm_script)();
  void (*release_ns_script)();
  void (*release_event_table)();
  KwlnTask* (*create_ctl_task)(KwlnTask* parent, int32_t resId, int32_t zero, float radius);
  KwlnTask* (*create_shadow_task)(KwlnTask* parent, int32_t resId, int32_t shadow);
  void (*set_shadow_mode)(KwlnTask* shadowTask, int32_t mode);
  void (*build_rotated_quad)(float* corners, const float* centre, float width, float depth, float angle);
  int32_t (*point_in_triangle)(const float* p, const float* a, const float* b, const float* c, const float* up);
  void (*view_set_fov)(void* camera, float fov);
  // Engine.
  SgMatrix* (*matrix_create)();
  int (*matrix_destroy)(SgMatrix* matrix);
  SgMatrix* (*matrix_invert)(SgMatrix* out, const SgMatrix* in);
  SgMatrix* (*matrix_multiply)(SgMatrix* out, const SgMatrix* a, const SgMatrix* b);
  // The default adapter reads three floats from axis and hands angle and combine on unchanged.
  SgMatrix* (*matrix_rotate)(SgMatrix* matrix, const float* axis, float angle, int32_t combine);
  SgMatrix* (*matrix_translate)(SgMatrix* matrix, const float* vector, int32_t combine);
  SgMatrix* (*matrix_update)(SgMatrix* matrix);
  float (*v3d_length)(const float* vector);
  // By default this reads three floats, writes three to out and returns what the engine's
  // normalise function returned, not the vector.
  float (*v3d_normalize)(float* out, const float* in);
  // The default returns out itself, so calls can be nested; out may be the same array as vector.
  float* (*v3d_transform_vector)(float* out, const float* vector, const SgMatrix* matrix);
  SgMatrix* (*frame_get_ltm)(void* frame);
  void* (*frame_detach)(void* frame);
  int (*free_list_purge_all)();
  void* (*frame_set_identity)(void* frame);
  void* (*frame_transform)(void* frame, const SgMatrix* matrix, int32_t combine);
  // Kernel services.
  int32_t (*now_seq_id)();
  int32_t (*file_exists)(const char* path);
  // The result is an untyped request to hand to file_read_sync.
  void* (*file_request)(const char* path, int32_t archive);
  // The default casts the pointer to HCdvdRequest without a check, so pass only what the matching
  // file_request returned.
  void (*file_read_sync)(void* request);
  void* (*cache_find_file)(const char* path, uint32_t* size);
  void (*snd_start_stream)(int32_t slot, int32_t cueChannel, int32_t set, int32_t number);
  float (*scene_fov)(float fov);
  int32_t (*script_int_para)(int32_t n);
};

// The calls in force.
const SceneCalls& scene_calls();
// Replaces the calls (null: the modules' own functions again).
void MT_Scene_UseCalls(const SceneCalls* calls);
// The modules' own functions.
const SceneCalls& scene_default_calls();
