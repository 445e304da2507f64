// Test data and stand-ins for the field: a recording table of the field root's neighbours (each
// call logged as one line, answers set per test), the field's archive images and requests loaded
// by hand.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Harlow/Field/field_calls.h"
#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;

namespace field_test {

// What the stand-ins answer. Tasks the creators make are real kernel tasks (children of the
// parent they are given) that run until a test ends them.
struct FieldAnswers {
  int32_t startup_ready = 1;
  int32_t script_installed = 1;
  GuestAddress script_image = 0;  // installed into FldState by the stand-in
  uint32_t script_size = 0;
  int32_t event_table_installed = 1;
  int32_t scene_finished = 1;
  int32_t party_set_up = 1;
  int32_t pop_ready = 1;
  int32_t supporter_ready = 1;
  int32_t has_party_panel = 0;
  int32_t panel_ready = 1;
  int32_t smap_ready = 1;
  int32_t fade_done = 1;
  int32_t hero = 0;  // a hero unit is set
  float hero_position[3] = {0, 0, 0};
  float camera_position[3] = {0, 0, 0};
  int32_t flags_set = 0;  // every event flag reads this
  int32_t next_seq = 2;
  int32_t current_floor = 0;
  int32_t dungeon_shutdown = 0;
  int32_t floor_change = 0;
  GuestAddress dungeon_script = 0;
  GuestAddress block_image = 0;
  int32_t block_loaded = 1;
  int32_t battle_effects_ready = 1;
  int32_t reader_ready = 1;
  int32_t place_read = 1;
  int32_t place[4] = {0, 0, 0, 0};  // major, minor, placement, alternative minor
  int32_t key_free_start = -1;
  int32_t social_link_event = 0;
  int32_t alt_minor = 0;
  GuestAddress map_request = 0;
  bool tasks = true;  // creators make tasks (false: they return null)
};

// The recorder's lines and answers.
std::vector<std::string>& calls();
FieldAnswers& answers();
// Lines that start with a prefix, in order.
std::vector<std::string> calls_of(const std::string& prefix);
bool called(const std::string& line);
// The recording table (the answers reset to their defaults and the lines cleared by reset()).
const FldCalls& recording_calls();
void reset();
// The guest function address the stand-in tasks update through (registered by reset()).
constexpr GuestAddress kStandInUpdate = 0x1F00100;

// A field archive: the given members under "field/pack/".
std::string field_archive(const std::vector<std::pair<std::string, std::string>>& members);
// Gives a request its file by hand (an engine block holding the image), parses it as the file
// service would and marks it loaded.
bool load_request_by_hand(HCdvdRequest* request, const std::string& image);

}  // namespace field_test
