// The calls the models make into the field's clump drawing and material user data and into the
// render states, behind one replaceable table: the program uses those modules' own functions,
// tests recording stand-ins.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgMatrix;
struct HCdvdRequest;
struct SgpClump;
struct SgIm2DVertex;

struct MdlCalls {
  int32_t (*mat_user_int)(GuestAddress material, const char* name);
  void (*set_mat_colour_user_data)(GuestAddress material, const uint8_t* rgba);
  void (*ensure_mat_colour_backup)(GuestAddress material);
  void (*render_visible_atomics)(GuestAddress clump);
  void (*bucket_pass[3])(GuestAddress buckets, int32_t z);
  int (*gs_state_set)(int32_t state, uint32_t value);  // console states 2 and 3
  void (*state_set)(uint32_t state, uint32_t value);   // engine render states
  uint32_t (*state_get)(uint32_t state);
  // Effect trees (instances are records in guest memory) and after-image packs.
  void* (*tree_create)(const void* image);
  void (*tree_destroy)(void* tree);
  void* (*tree_share)(void* tree);
  void (*tree_step)(void* tree);
  void (*tree_restart)(void* tree);
  void (*tree_scale)(void* tree, float scale);
  void (*tree_draw)(void* tree, int32_t layer);
  void (*tree_pose)(void* tree, const SgMatrix* matrix);
  void (*tree_colour)(void* tree, const uint8_t* rgba);
  void* (*pack_create)(const void* data, uint32_t size, GuestAddress owner);
  void (*pack_release)(void* pack);
  void (*pack_refresh)(void* pack);
  void (*pack_dirty)(void* pack);
  void (*pack_colour)(void* pack, uint32_t colour);
  void (*pack_hook)(void* pack);
  // A helper point's world matrix on a model: 1, or 0 when the model has no such helper.
  int32_t (*helper_matrix)(GuestAddress model, uint16_t helper, SgMatrix* out);
  // The disc requests and the sound service of the sound cues.
  HCdvdRequest* (*cdvd_request)(const char* path, int32_t archive);
  int32_t (*cdvd_loaded)(HCdvdRequest* request);
  void* (*cdvd_member)(HCdvdRequest* request, int32_t index, uint32_t* size);
  int32_t (*cdvd_destroy)(HCdvdRequest* request);
  int32_t (*load_bank)(int32_t slot, GuestAddress hd, uint32_t hd_size, GuestAddress bd, uint32_t bd_size,
                       GuestAddress sq, uint32_t sq_size);
  int32_t (*bank_ready)(int32_t slot);
  int32_t (*channel_playing)(int32_t channel);
  int32_t (*play_voice)(int32_t channel, GuestAddress image, int32_t entry);
  void (*start_se)(int32_t bank, int32_t slot, int32_t a, int32_t b);
  void (*stop_se)(int32_t bank, int32_t slot);
  // The battle and game data the cues read.
  int32_t (*boss_index)(int32_t enemy_id);
  GuestAddress (*boss_pack)();
  int32_t (*rand)(int32_t n);
  int32_t (*held_weapon)();  // of character 1
  uint32_t (*scenario_mode)();
  int32_t (*get_flag)(int32_t flag);
  // The engine's skins, material effects and platform pipelines used by the atomic set-up.
  GuestAddress (*geometry_skin)(GuestAddress geometry);
  uint32_t (*skin_bones)(GuestAddress skin);
  int32_t (*skin_type)(GuestAddress atomic);
  GuestAddress (*set_skin_type)(GuestAddress atomic, int32_t type);
  GuestAddress (*enable_matfx)(GuestAddress atomic);
  GuestAddress (*platform_pipeline)(uint32_t id);
  int32_t (*matfx_effects)(GuestAddress material);
  // UV animation: the materials' UV interpolators, dictionaries and interpolator times.
  GuestAddress (*uv_interp)(GuestAddress material, int32_t slot);
  void (*set_uv_interp)(GuestAddress material, GuestAddress interpolator, int32_t slot);
  GuestAddress (*uv_make_interp)(GuestAddress material, GuestAddress animation, int32_t slot);
  GuestAddress (*uv_apply)(GuestAddress material);
  GuestAddress (*dict_find)(GuestAddress dictionary, GuestAddress name);
  int32_t (*dict_destroy)(GuestAddress dictionary);
  int32_t (*anim_release)(GuestAddress animation);
  GuestAddress (*anim_add_ref)(GuestAddress animation);
  int32_t (*anim_nodes)(GuestAddress animation);
  int32_t (*interp_set_anim)(GuestAddress interpolator, GuestAddress animation);
  void (*interp_destroy)(GuestAddress interpolator);
  int32_t (*interp_set_time)(GuestAddress interpolator, float time);
  int32_t (*interp_add_time)(GuestAddress interpolator, float delta);
  GuestAddress (*set_matfx_effects)(GuestAddress material, int32_t type);
  GuestAddress (*clear_uv_matrices)(GuestAddress material, GuestAddress base, GuestAddress dual);
  // A raster from a TMX image (the cut-ins' converter).
  GuestAddress (*tmx_raster)(GuestAddress tmx);
  // The game data the path rules read: the calendar day, the party line-up and the item in an
  // equipment slot (0 weapon, 1 body) of a character.
  int32_t (*days_since_apr5)();
  int32_t (*party_id)(int32_t position);
  int32_t (*equipment_item)(int32_t character, int32_t slot);
  // Attached models: by type and id (a twin is copied), from an explicit path, and the helper id
  // a slot follows.
  GuestAddress (*attach_by_id)(GuestAddress parent, uint16_t slot, uint16_t type, int16_t id, uint32_t flags);
  GuestAddress (*attach_path)(GuestAddress parent, uint16_t slot, uint16_t type, int16_t id, const char* path,
                              uint32_t flags);
  void (*attach_helper)(GuestAddress parent, uint16_t slot, int32_t helper);
  // The model file reader's engine readers (each reads one object from the stream), the load's
  // texture list and the asynchronous file worker.
  void* (*clump_read)(void* stream);
  void* (*texdict_read)(void* stream);
  int32_t (*texdict_destroy)(void* dictionary);
  GuestAddress (*anim_read)(GuestAddress stream);
  GuestAddress (*pi_texdict_read)(GuestAddress stream);
  GuestAddress (*uv_dict_read)(GuestAddress schema, GuestAddress stream);
  GuestAddress (*uv_dict_current)(GuestAddress schema, GuestAddress dictionary);
  void (*texture_append)(GuestAddress list_word, GuestAddress texture);
  void (*texture_list_destroy)(GuestAddress list_word);
  GuestAddress (*async_request)(int32_t kind, const char* name, const char* path, int32_t fileFlags, void* stream,
                                void* buffer, int32_t size, const char* imagePath, void* target, void* uvDictionary,
                                const char* sourceFile, int32_t sourceLine);
  GuestAddress (*async_take)(GuestAddress record, int32_t* done, uint32_t* streamOut);
  // Loading, copies and destruction: the synchronous file read, the engine's clump destruction
  // and clone, the field's draw buckets and object update, sub-hierarchies, the after-image packs
  // of an owner and the animation start of a fresh model.
  void (*cdvd_read_sync)(HCdvdRequest* request);
  int (*clump_destroy)(SgpClump* clump);
  GuestAddress (*clump_clone)(GuestAddress clump);
  GuestAddress (*buckets_create)(GuestAddress clump);
  void (*buckets_free)(GuestAddress buckets);
  void (*update_objects)(GuestAddress clump, GuestAddress hierarchy);
  GuestAddress (*sub_hierarchy)(GuestAddress hierarchy, int32_t node, uint32_t flags);
  void (*pack_release_by_owner)(GuestAddress owner);
  void (*anim_set)(void* model, int32_t slot, int32_t id, int32_t blend, int32_t flags);
  // Helper frames of models without a helper table: the frame whose integer user data under the
  // key equals the value (0 none), and the number of frames carrying it.
  GuestAddress (*helper_frame)(GuestAddress clump, const char* key, int32_t value);
  int32_t (*helper_frames)(GuestAddress clump, const char* key);
  // Draws the effects queued on the model-attached effect layer (8) at once.
  void (*effect_layer_draw)();
  // The engine's immediate 3D (transform, line, end) and immediate 2D primitive of the debug shapes.
  void* (*im3d_transform)(void* vertices, int32_t count, void* matrix, uint32_t flags);
  int32_t (*im3d_line)(int32_t index1, int32_t index2);
  int32_t (*im3d_end)();
  void (*im2d_primitive)(int32_t type, SgIm2DVertex* vertices, int32_t count);
};

MdlCalls& mdl_calls();
// The key of a material's stored colour.
inline constexpr char kMdlMatColorKey[] = "tarnmodelMatColor";
