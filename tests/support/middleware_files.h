// The console executable's data that the middleware's file reads go through, for synthetic
// executables and for tests that run the file service in one process: the stream controllers'
// two pools, the ring joints' interface table, the two disc device tables and the volumes' image
// paths. A function slot holds a guest code address (that of the body bound there), which the
// patch table binds at start-up.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct MiddlewareWord {
  uint32_t address, value;
};
std::vector<MiddlewareWord> middleware_file_words();
// {guest address, text} of the image paths of the volumes "VOL", "BGM" and "BTL".
std::vector<std::pair<uint32_t, std::string>> middleware_volume_paths();

// In one process, after the disc is mounted: plants the data above into guest memory, applies
// the patch table, initialises the joints, controllers and file-read handles, and registers the
// disc's volumes with "VOL" as the default device, as the boot's middleware set-up does.
void start_middleware_files();
