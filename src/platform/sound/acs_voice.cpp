// The sound control's voice objects: the operations behind the ADX and AIX interface tables in
// the executable's data (bound through the patch table to whatever functions those slots hold).
// An ADX voice object is {table, player handle, 0}; its operations forward to the ADX player.
// The AIX multi-track player is not part of this program: its creation fails with a report.
#include <cstdio>

#include "platform/runtime/bindings.h"
#include "platform/sound/acs.h"
#include "platform/sound/adxt.h"

namespace {

GuestAddress player(GuestAddress vo) { return qz_guest_read32(vo + 4); }

}  // namespace

// Slot 0: (voice object, {channels, tracks, selector}, work, bytes) -> non-zero on success.
int32_t acs_adx_create(GuestAddress vo, GuestAddress params, GuestAddress work, int32_t bytes) {
  const GuestAddress h = func_00547c18(static_cast<int32_t>(qz_guest_read32(params)), work, bytes);
  qz_guest_write32(vo + 4, h);
  return h != 0;
}
QZ_PATCH(0x7C0520, acs_adx_create, "iiiii");
void acs_adx_destroy(GuestAddress vo) {
  ADXT_Destroy(player(vo));
  qz_guest_write32(vo + 4, 0);
}
QZ_PATCH(0x7C0524, acs_adx_destroy, "vi");
void acs_adx_start_fname(GuestAddress vo, GuestAddress name) { ADXT_StartFname(player(vo), name); }
QZ_PATCH(0x7C0528, acs_adx_start_fname, "vii");
void acs_adx_start_afs(GuestAddress vo, int32_t partition, int32_t file_id) { ADXT_StartAfs(player(vo), partition, file_id); }
QZ_PATCH(0x7C052C, acs_adx_start_afs, "viii");
void acs_adx_start_mem(GuestAddress vo, GuestAddress data, int32_t bytes) { ADXT_StartMem(player(vo), data, bytes); }
QZ_PATCH(0x7C0530, acs_adx_start_mem, "viii");
void acs_adx_start_mem_idx(GuestAddress vo, GuestAddress data, int32_t index) { ADXT_StartMemIdx(player(vo), data, index); }
QZ_PATCH(0x7C0534, acs_adx_start_mem_idx, "viii");
void acs_adx_stop(GuestAddress vo) { func_005486a8(player(vo)); }
QZ_PATCH(0x7C0538, acs_adx_stop, "vi");
void acs_adx_pause(GuestAddress vo, int32_t on) { func_0054a400(player(vo), on); }
QZ_PATCH(0x7C053C, acs_adx_pause, "vii");
int32_t acs_adx_pause_state(GuestAddress vo) {
  const GuestAddress h = player(vo);
  return h ? qz_guest_ptr<AdxtHandle>(h)->paused : 0;
}
QZ_PATCH(0x7C0540, acs_adx_pause_state, "ii");

// Slot 9: the player's status 0 to 5 as 0, 1, 1, 2, 2, 3; anything else 4.
int32_t func_00532310(GuestAddress vo) {
  const GuestAddress h = player(vo);
  static constexpr int32_t kMap[] = {0, 1, 1, 2, 2, 3};
  const uint8_t st = h ? qz_guest_ptr<AdxtHandle>(h)->status : 0;
  return st < 6 ? kMap[st] : 4;
}
QZ_NATIVE(0x532310, func_00532310, "ii");
QZ_PATCH(0x7C0544, func_00532310, "ii");
void acs_adx_volume(GuestAddress vo, int32_t volume) { func_005494c0(player(vo), volume); }
QZ_PATCH(0x7C0548, acs_adx_volume, "vii");
// Slot 12: an ADX voice object has one track, its output.
void acs_adx_track_volume(GuestAddress vo, int32_t, int32_t volume) { func_005494c0(player(vo), volume); }
QZ_PATCH(0x7C0550, acs_adx_track_volume, "viii");
void func_00532420(GuestAddress vo, int32_t flag) { func_0054a178(player(vo), flag); }
QZ_NATIVE(0x532420, func_00532420, "vii");
QZ_PATCH(0x7C0558, func_00532420, "vii");
GuestAddress func_00532438(GuestAddress vo) { return player(vo); }
QZ_NATIVE(0x532438, func_00532438, "ii");
QZ_PATCH(0x7C055C, func_00532438, "ii");

// The AIX table's creation: this program has no multi-track player.
int32_t acs_aix_create(GuestAddress, GuestAddress, GuestAddress, int32_t) {
  static bool reported = false;
  if (!reported) {
    reported = true;
    std::fprintf(stderr, "AIX not supported\n");
  }
  func_00531a10("E1110: AIX not supported");
  return 0;
}
QZ_PATCH(0x7C0630, acs_aix_create, "iiiii");
