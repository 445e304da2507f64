#include "field_builders.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "pak_builder.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace field_test {

namespace {

std::vector<std::string> sCalls;
FieldAnswers sAnswers;

void rec(const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  sCalls.push_back(text);
}

GuestAddress standin_update(KwlnTask*) { return 0; }

// A stand-in task named after what it stands for, under the parent.
KwlnTask* task(KwlnTask* parent, const char* name) {
  rec("create %s", name);
  if (!sAnswers.tasks) return nullptr;
  // No end delay: a test's end of a stand-in is seen at the next update.
  KwlnTask* t = kwlnTaskInitEx(name, 100, 0, 0, standin_update, nullptr, nullptr);
  if (t) kwlnTaskAddChild(parent, t);
  return t;
}
const char* name_of(KwlnTask* t) { return t ? t->name : "none"; }
KwlnTask* script(const char* from, int32_t procedure) {
  char name[24];
  std::snprintf(name, sizeof name, "script %s %d", from, procedure);
  return task(nullptr, name);
}

const FldCalls kRecording = {
    {[](int32_t s) { rec("destroy_pc_model %d", s); }, [](int32_t p) { rec("create_pc_units %d", p); },
     [] { return sAnswers.party_set_up; }, [] { rec("show_pc_models"); },
     [](float* out) {
       std::memcpy(out, sAnswers.hero_position, sizeof sAnswers.hero_position);
       return sAnswers.hero;
     },
     [] { rec("suspend_all_think"); }, [] { rec("reset_pc_model_slots"); }, [] { rec("destroy_all_units"); },
     [](int32_t a, int32_t b) {
       rec("request_event_table %d %d", a, b);
       return GuestAddress{0x40};
     },
     [](GuestAddress) { return sAnswers.event_table_installed; }, [] { rec("rebuild_event_grid"); },
     [](KwlnTask* p) { return task(p, "patrol reader"); }, [](KwlnTask* p) { return task(p, "field events"); },
     [](KwlnTask* p) { return task(p, "player pad proc"); }},
    {[](KwlnTask* p) { return task(p, "enemy pop"); }, [](KwlnTask*) { return sAnswers.pop_ready; },
     [](KwlnTask*) { rec("pop pause"); }, [](KwlnTask*) { rec("pop resume"); }},
    {[] { return sAnswers.current_floor; },
     [] {
       rec("dungeon shutdown");
       return sAnswers.dungeon_shutdown;
     },
     [] { return sAnswers.floor_change; }, [] { rec("clear_floor_change"); },
     [](KwlnTask* p) { return task(p, "trans wall"); }, [] { rec("place_pad_and_objects"); },
     [] { rec("reset_follower_and_smap"); }, [] { rec("resume_followers"); },
     [](uint32_t* size) {
       *size = 64;
       return sAnswers.dungeon_script;
     },
     [] {
       rec("request_block_script");
       return GuestAddress{0x50};
     },
     [](GuestAddress) { return sAnswers.block_loaded; },
     [](GuestAddress, uint32_t* size) {
       *size = 64;
       return sAnswers.block_image;
     },
     [](GuestAddress r) { rec("destroy_block_script %x", r); }, [] { rec("request_battle_effects"); },
     [] { return sAnswers.battle_effects_ready; }, [] { rec("destroy_battle_effects"); }},
    {[](KwlnTask* p) { return task(p, "supporter proc"); }, [](KwlnTask*) { return sAnswers.supporter_ready; },
     [](int32_t on) { rec("support periodic %d", on); }},
    {[] { return sAnswers.has_party_panel; }, [](KwlnTask* p) { return task(p, "party panel"); },
     [](KwlnTask*) { return sAnswers.panel_ready; }, [](KwlnTask* p) { return task(p, "area panel"); },
     [](KwlnTask* t, int32_t on) { rec("show %s %d", name_of(t), on); }},
    {[](KwlnTask* p, uint64_t) { return task(p, "w_smap draw proc"); }, [](KwlnTask*) { return sAnswers.smap_ready; },
     [](KwlnTask* t, int32_t on) { rec("show %s %d", name_of(t), on); }},
    {[] { rec("field_takes_over"); }, [](KwlnTask* p) { return task(p, "now loading"); },
     [](KwlnTask* t) { rec("fade out %s", name_of(t)); }, [](int32_t run) { rec("time_limit %d", run); }},
    {[](KwlnTask* p, int32_t id, int32_t minor, int32_t variant, int32_t hdd) {
       rec("reader %d %d %d %d", id, minor, variant, hdd);
       return task(p, "event reader");
     },
     [](KwlnTask*) { return sAnswers.reader_ready; },
     [](KwlnTask*, FldEventPlace* out) {
       *out = {sAnswers.place[0], sAnswers.place[1], sAnswers.place[2], sAnswers.place[3]};
       return sAnswers.place_read;
     },
     [](KwlnTask* p, KwlnTask*) { return task(p, "event viewer"); }, [](KwlnTask*) { return sAnswers.key_free_start; },
     [](int32_t) { return sAnswers.social_link_event; }},
    {[] { return sAnswers.startup_ready; },
     [](int32_t major) {
       rec("request_field_script %d", major);
       return GuestAddress{0x60};
     },
     [](GuestAddress) {
       if (!sAnswers.script_installed) return 0;
       fld_state()->scriptImage = sAnswers.script_image;
       fld_state()->scriptSize = sAnswers.script_size;
       return 1;
     },
     [] { rec("release_field_script"); },
     [](int32_t, int32_t) {
       rec("choose_alt_minor");
       return sAnswers.alt_minor;
     },
     [](KwlnTask* p) { return task(p, "field camera controler"); }, [] { rec("camera_follow_hero"); },
     [](KwlnTask* p) { return task(p, "epl delay(harlow)"); }, [](int32_t bgm) { rec("start_music %d", bgm); },
     [] { rec("hide_field"); }, [] { rec("clear_effect_slots"); }, [] { rec("reset_main_camera"); },
     [](float* out) {
       std::memcpy(out, sAnswers.camera_position, sizeof sAnswers.camera_position);
       return 1;
     },
     [] { rec("close_facility_requests"); },
     [](int32_t a, int32_t b) {
       rec("request_map %d %d", a, b);
       return sAnswers.map_request;
     }},
    {[](uint16_t type, int16_t id, const char* path, uint32_t) -> GuestAddress {
      rec("model %d %x %s", type, unsigned(uint16_t(id)), path);
      return qz_h2g(sg_malloc(16, 0));
    }},
    {[](const void*, uint32_t, int32_t p) { return script("memory", p); },
     [](void*, uint32_t, int32_t p) { return script("header", p); }, [] { rec("release_all_scripts"); },
     [](int32_t kind) {
       rec("fade_out %d", kind);
       return 1;
     },
     [] {
       rec("fade_in");
       return 1;
     },
     [](int32_t frames) { rec("fade_duration %d", frames); }, [] { return sAnswers.fade_done; },
     [](int32_t id, const void* p, uint32_t size) {
       const auto* s = static_cast<const FldSeqParams*>(p);
       rec("change_seq %d %u %d %d %d %d %d", id, size, s->major, s->minor, s->startPosition, s->placement,
           s->altMinor);
     },
     [] { return sAnswers.next_seq; }, [](int32_t a, int32_t b) { rec("scene_load %d %d", a, b); },
     [](int32_t p) { rec("scene_placement %d", p); }, [](int32_t a) { rec("scene_alt_minor %d", a); },
     [] { return sAnswers.scene_finished; }, [] { rec("scene_destroy"); }, [] { rec("stop_sound"); },
     [] { rec("stop_channel4_fade"); }, [](int32_t) { return sAnswers.flags_set; },
     [](int32_t f) { rec("clear_flag %d", f); }},
};

}  // namespace

std::vector<std::string>& calls() { return sCalls; }
FieldAnswers& answers() { return sAnswers; }
std::vector<std::string> calls_of(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : sCalls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}
bool called(const std::string& line) {
  for (const auto& c : sCalls)
    if (c == line) return true;
  return false;
}
const FldCalls& recording_calls() { return kRecording; }
void reset() {
  sCalls.clear();
  sAnswers = FieldAnswers{};
  qz_fn_register_sig(kStandInUpdate, reinterpret_cast<const void*>(&standin_update), "ip");
}

std::string field_archive(const std::vector<std::pair<std::string, std::string>>& members) {
  PakBuilder p;
  for (const auto& [name, data] : members) p.member(name, data);
  return p.build();
}

bool load_request_by_hand(HCdvdRequest* r, const std::string& image) {
  if (!r) return false;
  void* block = sg_malloc(static_cast<uint32_t>(image.size()) + 320, kCdvdAllocHint);
  if (!block) return false;
  r->buffer = qz_h2g(block);
  r->data = (r->buffer + 63) & ~63u;
  std::memcpy(qz_g2h(r->data), image.data(), image.size());
  std::memset(static_cast<uint8_t*>(qz_g2h(r->data)) + image.size(), 0, 256);
  r->size = r->size2 = static_cast<uint32_t>(image.size());
  H_Cdvd_ParseArchive(&r->caller_buffer);
  r->state = kCdvdDone;
  return true;
}

}  // namespace field_test
