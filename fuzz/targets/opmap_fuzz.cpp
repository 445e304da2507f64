// The floor-map table ("field/table/opmap.bin") as the floor map reads it: byte 0 picks the major
// (28 to 39, so majors without a block are reached), bytes 1 and 2 the minor, byte 3 the fixed
// flag and the texture size; the rest is the file, installed as the start-up load does (a block of
// at least the eight majors' blocks, zeroed past a short file). The floor map's steps then run over
// stand-in neighbours with a hero, a follower and an enemy on the field: the picture count stays
// 0 to 9, every row it keeps is a row of the block of the current row's group, every path is a
// terminated picture name, and nothing is read outside the block.
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_misc_smap_draw.h"
#include "Pennick/w_misc_smap_floor.h"
#include "Pennick/w_misc_smap_symbols.h"
#include "Presentation/spr_set.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_memory.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace {

constexpr GuestAddress kArena = 0x1EC0000;
constexpr uint32_t kArenaSize = 0x100000;
// Bytes 0 to 3 steer the run; the table file starts at byte 4.
constexpr int kHeader = 4;

GuestAddress sTexture = 0, sSprite = 0, sTiles = 0;
int sRequests = 0;

// Traps when the heap has no room, so callers use the result unchecked.
void* zeroed(uint32_t n) {
  void* p = sg_calloc(1, n, 0);
  if (!p) __builtin_trap();
  return p;
}
// The bounded memchr comes first: it proves a NUL inside the buffer before the prefix is compared.
void check_path(GuestAddress buffer) {
  const char* p = static_cast<const char*>(qz_g2h(buffer));
  if (std::memchr(p, 0, kSmapFloorPathSize) == nullptr || std::strncmp(p, "smap/s", 6) != 0) __builtin_trap();
}

SmapCalls sSmap;
SmapDrawCalls sDraw;
SmapSymbolCalls sSymbols;
const SmapFloorCalls kFloor = {
    [](float* out, KwlnTask* ctl) {
      // The control task is never read: the low byte of its address is the id that unit() put
      // there, and the position follows from it. Id 2 gives x = 2 * 137 - 9000 = -8726 and z =
      // 4000 - 142 = 3858, so the three units stand apart.
      const uint32_t k = qz_h2g(ctl) & 0xFF;
      out[0] = static_cast<float>(k) * 137.0f - 9000.0f;
      out[1] = 0.0f;
      out[2] = static_cast<float>(k) * -71.0f + 4000.0f;
      return out;
    },
    [](KwlnTask*, GuestAddress texture, float, float, uint32_t, float, float, float, float, float,
       const int32_t*) -> KwlnTask* {
      if (texture != sTexture) __builtin_trap();
      return qz_guest_ptr<KwlnTask>(sTiles);
    },
    [](KwlnTask*, float) {},
};

void unit(FldUnit* u, uint32_t id) {
  u->genus = qz_h2g(zeroed(12));
  u->sceneRes = qz_h2g(zeroed(512));
  qz_guest_write32(u->sceneRes + scene_res::kCharCtlTask, 0x1E00000 + id);
}
// The blocks are freed through their addresses before those are cleared; the cleared row then
// holds nothing stale for the next input.
void drop(FldUnit* u) {
  sg_free(qz_g2h(u->sceneRes));
  sg_free(qz_g2h(u->genus));
  u->genus = u->sceneRes = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static const bool ready = [] {
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    // The heap is set up once per process, so blocks left from one input would use up room until
    // zeroed() traps.
    H_Malloc_Init(qz_g2h(kArena), kArenaSize);
    H_ChkMem_InstallSgMemoryFunctions();
    // The defaults are copied first, and only the calls assigned below are replaced.
    sSmap = smap_default_calls();
    sSmap.request = [](const char*, int32_t) {
      check_path(kSmapFloorFilePath);
      ++sRequests;
      return static_cast<HCdvdRequest*>(qz_g2h(sTiles));
    };
    sSmap.texture_read = [](const char*) {
      check_path(kSmapFloorTexturePath);
      return sTexture;
    };
    sSmap.tile_hidden = [](KwlnTask* t, int32_t) {
      if (qz_h2g(t) != sTiles) __builtin_trap();
    };
    sSmap.box_anchor = [](int32_t, int16_t, int16_t, int16_t, int16_t) { return SgV2d{63.0f, 63.0f}; };
    sSmap.direction_icon = [](KwlnTask*, float, float, int32_t, int32_t, float) -> KwlnTask* { return nullptr; };
    sDraw = smap_draw_default_calls();
    sDraw.tile_position = [](KwlnTask* t, float, float) {
      if (qz_h2g(t) != sTiles) __builtin_trap();
    };
    sSymbols = smap_symbol_default_calls();
    sSymbols.make_sprite = [](GuestAddress, GuestAddress, int32_t) { return sSprite; };
    sSymbols.set_sprite = [](GuestAddress, int32_t) {};
    sSymbols.submit_sprite = [](GuestAddress) {};
    sSymbols.sprite_width = [](GuestAddress) { return 16.0f; };
    sSymbols.sprite_height = [](GuestAddress) { return 24.0f; };
    W_Misc_UseSmapCalls(&sSmap);
    W_Misc_UseSmapDrawCalls(&sDraw);
    W_Misc_UseSmapSymbolCalls(&sSymbols);
    W_Misc_UseSmapFloorCalls(&kFloor);
    return true;
  }();
  (void)ready;
  if (size < kHeader) return 0;
  // Minor is little-endian: bytes 0x34, 0x12 give 0x1234 = 4660.
  const int32_t major = 28 + data[0] % 12, minor = data[1] | data[2] << 8;
  const uint32_t fileSize = static_cast<uint32_t>(size - kHeader);
  // A short file still gets the full table size, its tail left zero; a longer one keeps its own
  // length.
  const uint32_t blockSize = fileSize > kOpmapTableSize ? fileSize : kOpmapTableSize;
  void* table = zeroed(blockSize);
  std::memcpy(table, data + kHeader, fileSize);
  qz_guest_write32(kFldOpmapTable, qz_h2g(table));

  auto* scene = static_cast<SceneInfo*>(zeroed(sizeof(SceneInfo)));
  scene->major = major;
  scene->minor = minor;
  qz_guest_write32(kSceneInfoWord, qz_h2g(scene));
  auto* raster = static_cast<SgRaster*>(zeroed(sizeof(SgRaster)));
  raster->width = data[3] >> 1;  // 0 to 127: a zero size too
  raster->height = 64;
  auto* texture = static_cast<SgTexture*>(zeroed(sizeof(SgTexture)));
  texture->raster = qz_h2g(raster);
  sTexture = qz_h2g(texture);
  sSprite = qz_h2g(zeroed(sizeof(CampD8Sprite)));
  sTiles = qz_h2g(zeroed(sizeof(KwlnTask)));
  sRequests = 0;
  auto* w = static_cast<SmapDraw*>(zeroed(sizeof(SmapDraw)));
  w->boxX = 32.0f, w->boxY = 251.0f;
  // Bit 0 of the byte whose upper bits gave the width: 0x81 means fixed, with width 64.
  w->fixed = data[3] & 1;
  // -1 stands for no current row, which the check after the request accepts only when no picture
  // was asked for.
  w->floorMapEntry = -1;
  auto* task = static_cast<KwlnTask*>(zeroed(sizeof(KwlnTask)));
  task->work = qz_h2g(w);
  unit(fld_party_row(0), 0);
  unit(fld_party_row(2), 2);
  unit(fld_enemy_row(7), 40);

  const int32_t n = W_Misc_RequestSmapFloorFiles(task, major, minor);
  if (n < 0 || n > kSmapFloorMaxPictures || n != sRequests) __builtin_trap();
  const int32_t rows = smap_floor_row_count(major);
  if (rows < 0 || rows > kOpmapMaxRows) __builtin_trap();
  if (w->floorMapEntry < -1 || w->floorMapEntry >= rows || (n > 0 && w->floorMapEntry < 0)) __builtin_trap();
  for (int j = 0; j < 10; ++j) {
    // Used slots come first and the rest hold -1: with n = 3, slots 0 to 2 are rows and 3 to 9 are
    // -1.
    const int16_t k = w->floorRows[j];
    if (j >= n ? k != -1 : (k < 0 || k >= rows)) __builtin_trap();
    // Here n > 0, so the earlier check has already shown floorMapEntry to be a valid row index.
    if (j < n && smap_floor_row(major, k)->group !=
                     static_cast<int8_t>(smap_floor_row(major, w->floorMapEntry)->group))
      __builtin_trap();
  }
  // The count is stored in the work record before the later steps run on it; 0 to 9 fits the
  // signed byte.
  w->requestCount = static_cast<int8_t>(n);
  W_Misc_LoadSmapFloorTextures(task, major);
  W_Misc_CreateSmapFloorTileSprites(task);
  W_Misc_CreateSmapFloorCursor(task);
  W_Misc_UpdateSmapFloorTilePositions(task);
  W_Misc_DrawSmapFloorPartyArrows(task);
  W_Misc_DrawSmapFloorEnemyArrows(task);
  for (int j = 0; j < n; ++j)
    if (w->tiles[j].task != 0 && w->tiles[j].task != sTiles) __builtin_trap();

  drop(fld_party_row(0));
  drop(fld_party_row(2));
  drop(fld_enemy_row(7));
  for (void* p : {static_cast<void*>(task), static_cast<void*>(w), qz_g2h(sTiles), qz_g2h(sSprite),
                  static_cast<void*>(texture), static_cast<void*>(raster), static_cast<void*>(scene), table})
    sg_free(p);
  // Both words still point at freed blocks, so they are zeroed before the next input.
  qz_guest_write32(kFldOpmapTable, 0);
  qz_guest_write32(kSceneInfoWord, 0);
  return 0;
}
