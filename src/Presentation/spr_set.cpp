// Sprite sets: the list of sets, their load state machine over the .spr file and their
// destruction.
#include "Presentation/spr_set.h"

#include <algorithm>
#include <cstring>

#include "Camp/camp_menu.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Presentation/uttmx.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/bindings.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"

namespace {

const SprServices kOwn = {H_Cdvd_Request,  H_Cdvd_IsFileLoaded, H_Cdvd_Destroy, uttmxCreateRasterFromTmxBounded,
                          qzsg_SgRasterDestroy, SgpGsRenderStateSet, jqws_active, jqws_menu_open};
const SprServices* sServices = &kOwn;

GuestAddress sSetHead = 0;

SprSet* set_at(GuestAddress a) { return a ? qz_guest_ptr<SprSet>(a) : nullptr; }
HCdvdRequest* request_of(const SprSet* s) { return s->fileRequest ? qz_guest_ptr<HCdvdRequest>(s->fileRequest) : nullptr; }

// Bytes of the set's data that may be read: the loaded file's size; for an image given at
// creation, the size of the loaded file or archive member holding it, else up to the end of guest
// memory.
// Mend: an image handed over with no size (an archive member) is bounded by its member.
uint32_t data_bytes(const SprSet* s) {
  if (const HCdvdRequest* r = request_of(s)) return r->data == s->data ? r->size : 0;
  return std::min(H_Cdvd_CacheBytesFrom(s->data, UINT32_MAX), uttmxReadableBytes(s->data));
}

// Copies `count` bytes at `offset` of the data; bytes past its end read as 0.
// Mend: the .spr file is outside input, so no read goes past it.
void read_data(const SprSet* s, uint64_t offset, void* out, uint32_t count) {
  std::memset(out, 0, count);
  const uint32_t have = data_bytes(s);
  if (offset >= have) return;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, have - offset));
  std::memcpy(out, qz_g2h(s->data + static_cast<GuestAddress>(offset)), n);
}

uint16_t header_u16(const SprSet* s, uint32_t offset) {
  uint16_t v;
  std::memcpy(&v, s->header + offset, 2);
  return v;
}
// Mend: at most 32 textures fit the raster slots; more would write past the record.
uint16_t texture_count(const SprSet* s) {
  return std::min<uint16_t>(header_u16(s, kSprTextureCountOffset), kSprSetRasterSlots);
}

// The next 8-byte table entry's offset word; the cursor moves on.
uint32_t next_entry(SprSet* s) {
  uint32_t entry[2];
  read_data(s, static_cast<uint32_t>(s->cursor), entry, sizeof entry);
  s->cursor += kSprEntryBytes;
  return entry[1];
}

void drop_request(SprSet* s) {
  if (HCdvdRequest* r = request_of(s)) sServices->destroy_request(r);
  s->fileRequest = 0;
}

GuestAddress append_set(SprSet* s) {
  const GuestAddress a = qz_h2g(s);
  if (!sSetHead) {
    sSetHead = a;
    return a;
  }
  GuestAddress last = sSetHead;
  while (set_at(last)->next) last = set_at(last)->next;
  set_at(last)->next = a;
  s->prev = last;
  return a;
}

SprSet* new_set() { return static_cast<SprSet*>(kwln::sg_calloc(1, sizeof(SprSet), kSprAllocHint)); }

void make_rasters(SprSet* s) {
  const uint16_t count = texture_count(s);
  while (s->rasterCount < count) {
    const uint32_t offset = next_entry(s);
    const uint32_t have = data_bytes(s);
    // An image offset outside the file leaves the slot empty (drawn untextured).
    const GuestAddress raster = offset < have ? sServices->raster_from_tmx(s->data + offset, have - offset) : 0;
    s->rasters[s->rasterCount] = raster;
    ++s->rasterCount;
  }
}

void copy_frames(SprSet* s) {
  uint16_t count = header_u16(s, kSprFrameCountOffset);
  auto* table = static_cast<uint8_t*>(count ? kwln::sg_calloc(count, sizeof(SprFrame), kSprAllocHint) : nullptr);
  if (!table) count = 0;  // Mend: without a table the set has no frames to draw.
  s->frameTable = table ? qz_h2g(table) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = next_entry(s);
    read_data(s, offset, table + i * sizeof(SprFrame), sizeof(SprFrame));
  }
  drop_request(s);
  s->frameCount = count;
  s->state = kSprSetLoaded;
}

}  // namespace

void spr_reset_set_list() { sSetHead = 0; }
void sprUseServices(const SprServices* services) { sServices = services ? services : &kOwn; }
GuestAddress sprSetListHead() { return sSetHead; }

GuestAddress func_00112370(const char* file) {
  SprSet* s = new_set();
  if (!s) return 0;  // Mend: no record, no set (the console wrote through a null pointer).
  std::strncpy(s->fileName, file ? file : "", sizeof s->fileName - 1);
  s->state = 0;
  return append_set(s);
}

GuestAddress func_00112420(GuestAddress image) {
  SprSet* s = new_set();
  if (!s) return 0;  // Mend: as above.
  s->data = image;
  s->state = 1;
  return append_set(s);
}

void func_00112110(GuestAddress set) {
  SprSet* s = set_at(set);
  if (!s) return;
  switch (s->state) {
    case 0:
      if (HCdvdRequest* r = sServices->request(s->fileName, 0)) s->fileRequest = qz_h2g(r);
      s->state = 1;
      return;
    case 1: {
      HCdvdRequest* r = request_of(s);
      // Mend: a failed request ends the wait too; with no data the set loads empty (no textures,
      // no frames) and draws nothing, as for a set made without a file.
      if (r && sServices->is_loaded(r) != 1 && !cdvd::request_failed(r)) return;
      if (r) s->data = r->data;
      read_data(s, 0, s->header, kSprHeaderBytes);
      s->cursor += kSprHeaderBytes;
      s->state = 2;
      s->rasterCount = 0;
      if (texture_count(s) == 0) {
        s->state = 4;
        return;
      }
      make_rasters(s);
      s->state = 4;
      copy_frames(s);
      return;
    }
    case 2:
      make_rasters(s);
      s->state = 4;
      copy_frames(s);
      return;
    case 4:
      copy_frames(s);
      return;
    default:
      return;
  }
}

int func_001120c0() {
  for (GuestAddress a = sSetHead; a;) {
    const GuestAddress next = set_at(a)->next;
    func_00112110(a);
    a = next;
  }
  return 0;
}

int H_Maestro_00111f30(GuestAddress set) {
  const SprSet* s = set_at(set);
  return s && s->state == kSprSetLoaded ? 1 : 0;
}

bool spr_set_file_failed(GuestAddress set) {
  const SprSet* s = set_at(set);
  return s && s->state == kSprSetLoaded && s->fileName[0] && !s->data;
}

void func_001124b0(GuestAddress set) {
  SprSet* s = set_at(set);
  if (!s) return;
  if (s->prev) {
    set_at(s->prev)->next = s->next;
  } else if (sSetHead == set) {
    sSetHead = s->next;
  }
  if (s->next) set_at(s->next)->prev = s->prev;
  for (GuestAddress& r : s->rasters) {
    if (r) sServices->raster_destroy(qz_g2h(r));
    r = 0;
  }
  drop_request(s);
  if (s->frameTable) kwln::sg_free(qz_g2h(s->frameTable));
  s->frameTable = 0;
  kwln::sg_free(s);
}

QZ_NATIVE(0x112370, func_00112370, "ip");
QZ_NATIVE(0x112420, func_00112420, "ii");
QZ_NATIVE(0x112110, func_00112110, "vi");
QZ_NATIVE(0x1120C0, func_001120c0, "i");
QZ_NATIVE(0x111F30, H_Maestro_00111f30, "ii");
QZ_NATIVE(0x1124B0, func_001124b0, "vi");

// Services shared with the drawer (camp_d8_sprite.cpp).
const SprServices& spr_services() { return *sServices; }
