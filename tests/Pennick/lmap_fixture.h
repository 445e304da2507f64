// Guest state for the town map's tests: the kernel's task system over a test arena, the engine's
// memory stand-in, the two files of a visit (a script image and an lmap_dat archive made with the
// pak builder) behind planted file requests, a planted main camera, lights and world, and
// recording stand-ins for the scene, sound, fade, script, sprite-set and model services. The
// archive's members are read with the program's own archive reader.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Graphics/Model/mdl.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Pennick/w_misc_lmap.h"
#include "Presentation/spr_set.h"
#include "Scene/resrc_mng.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "pak_builder.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"

namespace lmap_test {

// Guest places of the planted records (clear of the arenas of the task and engine stand-ins).
constexpr GuestAddress kFiles = 0x1A00000;  // file images
// SetUp zeroes 0x4000 bytes from kCamera before planting, so the records from here to kScrRecord
// start clean for each test. A new record should stay below 0x1B04000 to be cleared with them.
constexpr GuestAddress kCamera = 0x1B00000, kCameraFrame = 0x1B00200;
constexpr GuestAddress kAmbient = 0x1B00400, kDirectional = 0x1B00480, kSecondary = 0x1B00500;
constexpr GuestAddress kDirFrame = 0x1B00600, kWorld = 0x1B00800, kLightRes = 0x1B01000;
constexpr GuestAddress kScrRecord = 0x1B02000;
constexpr uint32_t kModelBytes = 256;

struct Outside {
  std::vector<std::string> calls;
  std::map<std::string, bool> loaded;  // by path; a request not named here is loaded
  // The latest request for each path. Its size also places the next file image, see request().
  std::map<std::string, GuestAddress> requests;
  std::vector<std::string> destroyed;  // released request paths
  // The defaults let a visit run straight through. A test sets one to false to hold the step that
  // asks for it, or to make that call return null.
  bool scene_ready = true, fade_done = true, set_ready = true, begin_ok = true, light_res = true;
  int slow_model = -1;                       // the index (made order) of a model not ready yet
  std::vector<GuestAddress> models;          // made, in order
  std::vector<uint32_t> model_sizes;
  std::vector<GuestAddress> model_images;
  GuestAddress set_image = 0, set = 0;
  std::vector<GuestAddress> destroyed_sets, destroyed_models;
  std::vector<int> procedures;
  std::vector<std::string> script_images;  // what each started procedure was given
  KwlnTask* script = nullptr;
  // The bytes of the last sequence change, copied so that a test can read them after the call has
  // returned.
  std::vector<uint8_t> seq_block;
  struct Sprite {
    int32_t frame;
    float x, y, depth;
    int fade;
  };
  std::vector<Sprite> drawn;  // sprites drawn at once
  float ambient_seen[4] = {}, directional_seen[4] = {};  // the lights' colours while a model draws
  bool secondary_out = false;
};
inline Outside& outside() {
  static Outside o;
  return o;
}
inline void note(const std::string& s) { outside().calls.push_back(s); }

// The count 27 is the exact length of the literal without its terminator; the two must change
// together.
inline std::string script_bytes() { return std::string("LMAPSCRIPT-0123456789abcdef", 27); }
// The text and the length both depend on the index, so a mixed-up entry shows in its size too:
// entry 2 is 8 characters and 14 x's, 22 bytes.
inline std::string member_bytes(int i) { return "member " + std::to_string(i) + std::string(static_cast<size_t>(i) * 7, 'x'); }
// The loop includes kLmapMenuArchiveEntry, so the archive holds one member more than that number.
// request() reports the same count for mode 1.
inline std::string archive_bytes() {
  PakBuilder p;
  for (int i = 0; i <= kLmapMenuArchiveEntry; ++i) p.member("m" + std::to_string(i), member_bytes(i));
  return p.build();
}

// The script's task does no work of its own; a test plays the script through command() and ends it
// with end_script().
inline GuestAddress idle_update(KwlnTask*) { return 0; }
// These values are exact in binary and differ from the planted ambient colour of 0.1, so a test
// can tell which of the two a light holds.
inline const float kFieldAmbient[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// Builds the file image at once and leaves only the loaded answer to the test. The image goes
// 0x10000 bytes further on for each path already recorded: the first to 0x1A00000, the second to
// 0x1A10000. An image must therefore stay under 0x10000 bytes.
inline HCdvdRequest* request(const char* path, int32_t mode) {
  note(std::string("request ") + path + " " + std::to_string(mode));
  const std::string image = std::string(path) == kLmapArchiveFile ? archive_bytes() : script_bytes();
  const GuestAddress data = kFiles + 0x10000 * static_cast<GuestAddress>(outside().requests.size());
  std::memcpy(qz_g2h(data), image.data(), image.size());
  auto* r = static_cast<HCdvdRequest*>(sg_calloc(1, sizeof(HCdvdRequest), 0));
  std::snprintf(r->name, sizeof r->name, "%s", path);
  r->data = data;
  r->size = r->size2 = static_cast<uint32_t>(image.size());
  r->members = static_cast<int16_t>(mode == 1 ? kLmapMenuArchiveEntry + 1 : 1);
  outside().requests[path] = qz_h2g(r);
  return r;
}
// Looks the request up by the name stored in its record, so the path must fit there whole to match
// an entry in loaded.
inline int32_t is_loaded(HCdvdRequest* r) {
  const auto it = outside().loaded.find(r->name);
  return it == outside().loaded.end() || it->second ? 1 : 0;
}
// Only records the release. The request's memory stays as it was, so a test can still read the
// record through requests.
inline int32_t destroy_request(HCdvdRequest* r) {
  outside().destroyed.push_back(r->name);
  return 0;
}
// Keeps a copy of the image by its length, zero bytes included, so it can be compared after the
// file is released. The priority asked for is only noted; the task itself is made with a fixed 10.
inline KwlnTask* script(uint32_t priority, const void* image, uint32_t length, int32_t procedure) {
  note("script " + std::to_string(procedure) + " priority " + std::to_string(priority));
  outside().procedures.push_back(procedure);
  outside().script_images.emplace_back(static_cast<const char*>(image), length);
  return outside().script = kwlnTaskCreate(nullptr, "script", 10, idle_update, nullptr, nullptr);
}
// Frames are told apart by address and matrices by right.x, which works as a tag: 7 is the camera
// resource's, 3 the directional light's own and 11 the light set's first matrix.
inline void* frame_transform(void* frame, const SgMatrix* m, int32_t combine) {
  const GuestAddress f = qz_h2g(frame);
  note(std::string(f == kCameraFrame ? "camera" : f == kDirFrame ? "light" : "?") + " frame " +
       std::to_string(static_cast<int>(m->right.x)) + " mode " + std::to_string(combine));
  return frame;
}
// Writes the colour into the light as well as noting it, because model_draw reads the lights back.
// Only the first component is noted, with six decimals: 0.625 appears as 0.625000.
inline void* light_colour(void* light, const void* colour) {
  const GuestAddress l = qz_h2g(light);
  std::memcpy(static_cast<SgpLight*>(light)->colour, colour, 16);
  note(std::string(l == kAmbient ? "ambient" : l == kDirectional ? "directional" : "?") + " colour " +
       std::to_string(static_cast<const float*>(colour)[0]));
  return light;
}
// The OR is zero only if type, id and flags are all zero, so one check covers the three. The
// zeroed block serves as an identity: its address gives the model's index.
inline GuestAddress model_create(uint16_t type, int16_t id, GuestAddress image, uint32_t size, uint32_t flags) {
  EXPECT_EQ(type | id | flags, 0u);
  auto* m = sg_calloc(1, kModelBytes, 0);
  outside().models.push_back(qz_h2g(m));
  outside().model_images.push_back(image);
  outside().model_sizes.push_back(size);
  return qz_h2g(m);
}
// The index of a made model (entry order), -1 for another.
inline int model_index(const void* m) {
  for (size_t i = 0; i < outside().models.size(); ++i)
    if (outside().models[i] == qz_h2g(m)) return static_cast<int>(i);
  return -1;
}

inline LmapCalls make_calls() {
  LmapCalls c = lmap_default_calls();  // the archive reader stays the program's own
  c.request = request;
  c.is_loaded = is_loaded;
  c.destroy_request = destroy_request;
  c.script_from_memory = script;
  c.scene_load = [](int32_t a, int32_t b) { note("scene " + std::to_string(a) + " " + std::to_string(b)); };
  // Mixes both arguments into the result, so the noted id shows what was passed: 2 and 3 give 209.
  c.alt_minor = [](int32_t a, int32_t b) { return a * 100 + b + 6; };
  c.scene_set_alt_minor = [](int32_t id) { note("alt minor " + std::to_string(id)); };
  c.scene_try_finish = [] { return outside().scene_ready ? 1 : 0; };
  c.scene_destroy = [] { note("scene destroy"); };
  // Static because the caller gets a pointer that must outlive the call.
  c.camera_res_matrix = [] {
    static SgMatrix m{};
    m.right.x = 7.0f;
    return &m;
  };
  c.camera_res_fov = [] { return 33.5f; };
  c.set_fov = [](void* cam, float fov) {
    EXPECT_EQ(qz_h2g(cam), kCamera);
    note("fov " + std::to_string(fov));
  };
  c.frame_transform = frame_transform;
  c.play_bgm = [](int32_t t) {
    note("bgm " + std::to_string(t));
    return 0;
  };
  c.fade_in = [] {
    note("fade in");
    return 0;
  };
  c.fade_out_done = [] { return outside().fade_done ? 1 : 0; };
  c.stop_channel = [](int32_t ch, int32_t) {
    note("stop channel " + std::to_string(ch));
    return 0;
  };
  c.change_seq = [](int32_t id, const void* block, uint32_t size, int32_t mark) {
    note("seq " + std::to_string(id) + " size " + std::to_string(size) + " mark " + std::to_string(mark));
    const auto* b = static_cast<const uint8_t*>(block);
    outside().seq_block.assign(b, b + size);
  };
  // Slot, channel and set are written without spaces, so cue 1 on 0, 0, 0 reads "cue 000 1". Tests
  // match this text exactly.
  c.sound_cue = [](int32_t slot, int32_t ch, int32_t set, int32_t cue) {
    note("cue " + std::to_string(slot) + std::to_string(ch) + std::to_string(set) + " " + std::to_string(cue));
  };
  c.make_set = [](GuestAddress image) {
    outside().set_image = image;
    outside().set = qz_h2g(sg_calloc(1, sizeof(SprSet), 0));
    return outside().set;
  };
  c.set_loaded = [](GuestAddress) { return outside().set_ready ? 1 : 0; };
  c.destroy_set = [](GuestAddress s) { outside().destroyed_sets.push_back(s); };
  // Copies the fields during the call, since the sprite's record may be released right after it is
  // drawn.
  c.draw_sprite = [](GuestAddress a, int32_t states) {
    EXPECT_EQ(states, 1);
    const auto* s = qz_guest_ptr<CampD8Sprite>(a);
    outside().drawn.push_back({s->frame, s->x, s->y, s->depth, s->fade});
  };
  // Goes into the same list as destroy_request, with a suffix that tells the two ways of release
  // apart.
  c.release_file = [](HCdvdRequest* r) { outside().destroyed.push_back(std::string(r->name) + " once unread"); };
  c.model_create = model_create;
  // Every poll is noted. With slow_model at -1 each made model is ready, while an address that
  // model_create did not return has index -1 as well and gets 0.
  c.model_ready = [](GuestAddress m) {
    const int i = model_index(qz_g2h(m));
    note("ready? " + std::to_string(i));
    return i == outside().slow_model ? 0 : 1;
  };
  c.anim_set = [](void* m, int32_t group, int32_t motion, int32_t blend, int32_t loop) {
    note("anim " + std::to_string(model_index(m)) + " group " + std::to_string(group) + " motion " +
         std::to_string(motion) + " blend " + std::to_string(blend) + " loop " + std::to_string(loop));
  };
  c.anim_speed = [](void* m, int32_t group, float speed) {
    note("speed " + std::to_string(model_index(m)) + " group " + std::to_string(group) + " " +
         std::to_string(speed));
  };
  // Takes the lights' colours at the moment of drawing; read after the pass, they could already
  // have been set back.
  c.model_draw = [](void* m) {
    note("draw " + std::to_string(model_index(m)));
    std::memcpy(outside().ambient_seen, qz_guest_ptr<SgpLight>(kAmbient)->colour, 16);
    std::memcpy(outside().directional_seen, qz_guest_ptr<SgpLight>(kDirectional)->colour, 16);
  };
  c.model_destroy = [](void* m) { outside().destroyed_models.push_back(qz_h2g(m)); };
  c.camera_begin = [](void* cam) -> void* {
    note("begin");
    return outside().begin_ok ? cam : nullptr;
  };
  c.camera_end = [](void* cam) {
    note("end");
    return cam;
  };
  c.res_list_head = [](uint32_t type) -> SceneRes* {
    EXPECT_EQ(type, 4u);
    return outside().light_res ? qz_guest_ptr<SceneRes>(kLightRes) : nullptr;
  };
  // The cast only fits the call's signature. The array is const, so callers must not write through
  // the pointer.
  c.field_ambient = [] { return const_cast<float*>(kFieldAmbient); };
  c.light_colour = light_colour;
  // Together with world_add_light this tracks whether the secondary light is out of the world; a
  // test can check that it is back after a draw.
  c.world_remove_light = [](SgpWorld* w, SgpLight* l) {
    EXPECT_EQ(qz_h2g(w), kWorld);
    EXPECT_EQ(qz_h2g(l), kSecondary);
    outside().secondary_out = true;
    note("remove secondary");
    return w;
  };
  c.world_add_light = [](SgpWorld* w, SgpLight* l) {
    EXPECT_EQ(qz_h2g(l), kSecondary);
    outside().secondary_out = false;
    note("add secondary");
    return w;
  };
  return c;
}

// Drives a whole visit one pass at a time. visit() starts the process and declares the places,
// to_menu_input() goes on until the menu takes keys, and command() acts as the script. The
// accessors below follow guest words from the process task, so they need a live visit.
class LmapTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    outside() = Outside{};
    sprResetLists();
    calls_ = make_calls();
    W_Misc_UseLmapCalls(&calls_);
    // Clears the words that would otherwise show a visit or a request left by an earlier test.
    for (GuestAddress a : {kLmapProcTaskSlot, kLmapScrCmdStateWord, kLmapQuitRequest, kLmapMoveTaskSlot})
      qz_guest_write32(a, 0);
    std::memset(qz_g2h(kLmapHighlightModels), 0, 0x40);
    datSetDaysSinceApr5(30);  // 5 May
    plant_camera_and_lights();
  }
  void TearDown() override {
    W_Misc_UseLmapCalls(nullptr);
    kwln::set_word(kwln::kMainCamera, 0);
    for (GuestAddress a : {kwln::kAmbientLight, kwln::kDirectionalLight, kwln::kSecondaryLight, kwln::kWorldSlots})
      kwln::set_word(a, 0);
  }

  static void plant_camera_and_lights() {
    std::memset(qz_g2h(kCamera), 0, 0x4000);
    qz_guest_ptr<SgCamera>(kCamera)->frame = kCameraFrame;
    kwln::set_word(kwln::kMainCamera, kCamera);
    // The planted colours differ from those of the field and the light set, so a test can see both
    // the change for the draw and the return to the old values.
    const float amb[4] = {0.1f, 0.1f, 0.1f, 1.0f}, dir[4] = {0.9f, 0.8f, 0.7f, 1.0f};
    std::memcpy(qz_guest_ptr<SgpLight>(kAmbient)->colour, amb, 16);
    std::memcpy(qz_guest_ptr<SgpLight>(kDirectional)->colour, dir, 16);
    qz_guest_ptr<SgpLight>(kDirectional)->frame = kDirFrame;
    qz_guest_ptr<SgFrame>(kDirFrame)->modelling.right.x = 3.0f;
    auto* set = qz_guest_ptr<SceneLightSet>(kLightRes + kSceneLightSetOffset);
    set->first[0] = 0.625f;
    set->firstMatrix.right.x = 11.0f;
    set->second[0] = 0.375f;
    kwln::set_word(kwln::kAmbientLight, kAmbient);
    kwln::set_word(kwln::kDirectionalLight, kDirectional);
    kwln::set_word(kwln::kSecondaryLight, kSecondary);
    kwln::set_word(kwln::kWorldSlots, kWorld);
  }

  // Runs the bound script command `id` with the given integer parameters; its result.
  static int32_t command(uint32_t id, std::vector<int32_t> params = {}) {
    // Builds a fresh script record for the one call; the current-script word points to it only
    // while the command runs.
    std::memset(qz_g2h(kScrRecord), 0, sizeof(ScrProcessRecord));
    qz_guest_write32(kScrCurrentScript, kScrRecord);
    auto* r = qz_guest_ptr<ScrProcessRecord>(kScrRecord);
    r->depth = static_cast<int32_t>(params.size());
    // Parameters are stored in reverse, the first at the highest index: for {a, b, c} the depth is
    // 3, values[2] is a and values[0] is c.
    for (size_t n = 0; n < params.size(); ++n) {
      r->types[params.size() - 1 - n] = kScrTypeInt;
      r->values[params.size() - 1 - n] = params[n];
    }
    // The command table has 8 bytes per entry with the handler's address in the first word;
    // command 189 is read at 0x7B9898.
    const int32_t result =
        qz_fn_call_target<int32_t()>(qz_guest_read32(0x7B92B0 + 8 * id), qz_fn_sig_parse("i"))();
    qz_guest_write32(kScrCurrentScript, 0);
    return result;
  }
  // Fills the slots that command() reads, so it must run first. Each command gets an address of
  // its own, 16 apart: 119 gets 0x1E00770.
  static void bind_commands() {
    for (uint32_t id : {119u, 188u, 189u, 190u, 191u, 206u}) qz_guest_write32(0x7B92B0 + 8 * id, 0x1E00000 + 16 * id);
    qzpc_apply_patches();
  }

  static KwlnTask* proc() { return task_at(qz_guest_read32(kLmapProcTaskSlot)); }
  static LmapProcWork* work() { return lmap_proc(proc()); }
  // A zero guest word becomes a null pointer here, so tests can compare a missing task with
  // nullptr.
  static KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
  static LMapMenuWork* menu() { return lmap_menu_work(task_at(work()->menuTask)); }
  static LmapModelWork* models() { return static_cast<LmapModelWork*>(kwlnTaskGetWorkData(task_at(work()->modelTask))); }
  static LmapScrCmdState* cmd() { return lmap_cmd_state(); }
  // Pad 0 as the kernel hands it to every task of the next pass.
  static HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kWorkPads); }

  // One pass of the task system; the calls made in it.
  static std::vector<std::string> frame() {
    // The log is cleared before the pass, so the result holds that pass's calls alone.
    outside().calls.clear();
    pass();
    return outside().calls;
  }
  // Passes until the process reaches `state` (at most `limit`); the number taken.
  static int run_to(uint32_t state, int limit = 80) {
    // The state is tested before each pass, so the result is 0 when it already holds. Reaching the
    // limit fails the test but still returns.
    int n = 0;
    while (work()->state != state && n < limit) {
      frame();
      ++n;
    }
    EXPECT_EQ(work()->state, state);
    return n;
  }
  // Starts a visit at `place` with the available places that procedure 0 declares.
  static void visit(uint8_t place, std::vector<int32_t> available = {1, 1, 1, 1, 1, 1}) {
    // The place is the first byte of the block. The process must be waiting in kPlaces before
    // command 189 declares the places, and the script ends only after that, in the order a real
    // script would follow.
    bind_commands();
    const uint8_t block[5] = {place, 0, 0, 0, 0};
    W_Misc_SeqCallMap(0, const_cast<uint8_t*>(block));
    ASSERT_NE(proc(), nullptr);
    run_to(lmap_state::kPlaces);
    EXPECT_EQ(command(189, available), 1);
    end_script();
  }
  static void end_script() {
    // Clearing the pointer makes a second call fail unless another script has started. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(outside().script, nullptr);
    kwlnTaskDestroyWithHierarchy(outside().script);
    outside().script = nullptr;
  }
  // A visit whose menu takes input.
  static void at_menu_input(uint8_t place, std::vector<int32_t> available = {1, 1, 1, 1, 1, 1}) {
    visit(place, available);
    to_menu_input();
  }
  static void to_menu_input() {
    // The process has to reach kChoose first; the menu then needs further passes of its own to get
    // to its input state, at most 80 here.
    run_to(lmap_state::kChoose);
    for (int n = 0; n < 80 && menu()->state != lmap_menu::kInput; ++n) frame();
    ASSERT_EQ(menu()->state, lmap_menu::kInput);
  }

  LmapCalls calls_{};
};

}  // namespace lmap_test
