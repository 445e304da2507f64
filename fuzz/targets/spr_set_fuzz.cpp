// Fuzzes the sprite-set loader over an .spr image (byte 0 the widescreen and menu switches, the
// rest the file) placed against the end of guest RAM, so that every read must stay inside it: the set is stepped until loaded, each frame (up to 64) is drawn through the sprite drawer
// with the record's stretches taken from the input, and the set is destroyed. Nothing may stay
// allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../tmx_standins.h"
#include "Presentation/spr_set.h"
#include "Presentation/uttmx.h"
#include "platform/runtime/ee_float.h"
#include "sg_test_arena.h"

namespace {

uint8_t sSwitches = 0;
HCdvdRequest* no_request(const char*, int32_t) { return nullptr; }
int32_t not_loaded(HCdvdRequest*) { return 0; }
int32_t no_destroy(HCdvdRequest*) { return 1; }
int gs_state(int32_t, uint32_t) { return 1; }
int wide() { return sSwitches & 1; }
int menu() { return (sSwitches >> 1) & 1; }
const SprServices kServices = {no_request, not_loaded, no_destroy, uttmxCreateRasterFromTmxBounded,
                               tmx_standins::raster_destroy, gs_state, wide, menu};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !sgtest::fuzz_engine_start(size, false)) return 0;
  QzpcEeFloatModeScope mode;
  tmx_standins::reset();
  uttmxUseEngine(&tmx_standins::kUttmxEngine);
  sprUseServices(&kServices);
  sprResetLists();
  sSwitches = data[0];
  const uint32_t n = static_cast<uint32_t>(size - 1);
  // Against the end of guest RAM, below the engine arena that the set's tables come from.
  const GuestAddress image = kGuestRamEnd - n;
  FUZZ_UNPOISON(qz_g2h(image), n);
  if (n) std::memcpy(qz_g2h(image), data + 1, n);

  const GuestAddress set = func_00112420(image);
  for (int step = 0; step < 3 && !H_Maestro_00111f30(set); ++step) func_001120c0();
  if (!H_Maestro_00111f30(set)) abort();  // a memory set is loaded by its second step at the latest
  const SprSet* s = qz_guest_ptr<SprSet>(set);
  for (int32_t frame = -1; frame <= int32_t(s->frameCount) && frame < 64; ++frame) {
    const GuestAddress sprite = campD8MakeSprite(0, set, frame);
    if (!sprite) break;  // a frame table as large as the arena leaves no room for a record
    auto* sp = qz_guest_ptr<CampD8Sprite>(sprite);
    sp->stretchWidth = int16_t(data[0] >> 2 & 3), sp->stretchHeight = int16_t(data[0] >> 4 & 3);
    sp->scaleX = uint16_t(frame * 1000);
    campD8SetSprite(sprite, frame & 1);
    sp->x = float(func_001126b0(sprite));
    sp->y = float(func_00112740(sprite));
    campD8SubmitSprite(sprite);
  }
  func_001124b0(set);
  if (sprSetListHead() || sprSpriteListHead()) abort();
  FUZZ_POISON(qz_g2h(image), n);
  sprUseServices(nullptr);
  uttmxUseEngine(nullptr);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
