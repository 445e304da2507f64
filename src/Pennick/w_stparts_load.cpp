// The stratum presentation's loading (states 0 to 24): the stratum archive, the configuration
// script's procedure 0 that fills the configuration list, the sprite sets of the mode and the
// thirteen images of the stack view, taken strictly in order.
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Pennick/w_stparts_stage.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_memory.h"

namespace {

const StratumStageCalls& c() { return stratum_stage_calls(); }

HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }

constexpr const char* kImageFiles[kStratumImages] = {
    "stratum/tile1.tmx",  "stratum/tile2.tmx",  "stratum/tile3.tmx",  "stratum/tile4.tmx", "stratum/tile5.tmx",
    "stratum/tile6.tmx",  "stratum/tile1u.tmx", "stratum/tile2u.tmx", "stratum/tile3u.tmx", "stratum/tile4u.tmx",
    "stratum/tile5u.tmx", "stratum/bg1.tmx",    "stratum/f_tar1.tmx",
};
constexpr int32_t kFirstImageLine = 200;  // the loader's diagnostics name a line per request

enum : uint8_t {
  kRequest = 0, kArchiveWait = 1, kScriptCopy = 2, kScriptWait = 3, kMenuSet = 4, kMenuSetWait = 5,
  kArrivalSet = 6, kArrivalSetWait = 7, kDigitSet = 8, kDigitSetWait = 9, kLoaded = 10, kImages = 11,
  kTakeFirst = 12,
};

GuestAddress member_set(StratumPartsWork* w, int32_t member) {
  uint32_t size = 0;
  void* image = c().archive_member(request_at(w->archiveRequest), member, &size);
  // Mended: a member the archive does not hold gives no sprite set (nothing to draw from).
  return image ? c().make_set(qz_h2g(image)) : 0;
}
bool set_ready(GuestAddress set) { return !set || c().set_loaded(set) == 1; }

// The menu's kept pieces: one map cell per row with a frame, and the six stratum marks.
void make_menu_sprites(StratumPartsWork* w, const StratumCfg* l) {
  for (int i = 0; i < 56; ++i) {
    const StratumMapCell& cell = sMapSpriteCells[i];
    if (cell.frame == 255) continue;
    const GuestAddress s = campD8MakeSprite(0, w->mainSprites, cell.frame);
    w->mapCellSprites[i] = s;
    stratum_place(s, static_cast<float>(cell.x), static_cast<float>(cell.y), kDepthFront, kInvisible);
  }
  for (int i = 0; i < kStrata; ++i) {
    w->stratumMarks[i] = campD8MakeSprite(0, w->mainSprites, 28);
    if (w->stratumMarks[i]) qz_guest_ptr<CampD8Sprite>(w->stratumMarks[i])->fade = kInvisible;
    w->markRecords[i][0] = 20;  // the first word of each record
    w->markRecords[i][1] = 0;
    w->markStagger[i] = static_cast<uint8_t>((l ? l->markStagger : 0) * i);
  }
}

}  // namespace

GuestAddress W_StParts_UpdateStratumLoading(KwlnTask* task) {
  StratumPartsWork* w = stratum_parts(task);
  if (!w) return 0;
  switch (w->state) {
    case kRequest:
      w->archiveRequest = qz_h2g(c().request(kStratumArchiveFile, 1));
      w->state = kArchiveWait;
      [[fallthrough]];
    case kArchiveWait: {
      // Mend: a failed request ends the run in order (the console waited for ever).
      if (!cdvd::loaded_or_stop(request_at(w->archiveRequest), c().is_loaded(request_at(w->archiveRequest)))) return 0;
      if (w->external == 1) {
        w->state = w->mode == kStratumMenu ? kMenuSet : kArrivalSet;
        return 0;
      }
      StratumCfg* l = W_StParts_InitStratumCfg();
      w->scriptRequest = qz_h2g(c().request(kStratumScriptFile, 0));
      if (l) l->mode = w->mode;
      w->state = kScriptCopy;
      c().field_res_visible(0, 0);
      return 0;
    }
    case kScriptCopy: {
      HCdvdRequest* r = request_at(w->scriptRequest);
      if (!cdvd::loaded_or_stop(r, c().is_loaded(r))) return 0;  // mend: as the archive's wait
      const uint32_t size = r ? r->size : 0;
      void* copy = size ? sg_calloc(1, size, 0) : nullptr;
      w->scriptSize = size;
      w->scriptCopy = copy ? qz_h2g(copy) : 0;
      if (copy) {
        std::memcpy(copy, qz_g2h(r->data), size);
        KwlnTask* s = c().script_from_memory(kStratumScriptPriority, copy, size, 0);
        w->scriptTask = s ? qz_h2g(s) : 0;
      }
      c().destroy_request(r);
      w->scriptRequest = 0;
      w->state = kScriptWait;
      return 0;
    }
    case kScriptWait:
      if (w->scriptTask && c().task_exists(qz_guest_ptr<KwlnTask>(w->scriptTask))) return 0;
      w->state = w->mode == kStratumMenu ? kMenuSet : kArrivalSet;
      return 0;
    case kMenuSet:
      w->mainSprites = member_set(w, kStratumMenuMember);
      w->state = kMenuSetWait;
      return 0;
    case kMenuSetWait:
      if (!set_ready(w->mainSprites)) return 0;
      make_menu_sprites(w, stratum_cfg());
      w->state = kDigitSet;
      return 0;
    case kArrivalSet:
      w->mainSprites = member_set(w, kStratumArrivalMember);
      w->state = kArrivalSetWait;
      return 0;
    case kArrivalSetWait:
      if (!set_ready(w->mainSprites)) return 0;
      w->state = kLoaded;
      return 0;
    case kDigitSet:
      w->digitSprites = member_set(w, kStratumDigitMember);
      w->state = kDigitSetWait;
      return 0;
    case kDigitSetWait:
      if (!set_ready(w->digitSprites)) return 0;
      w->state = kLoaded;
      return 0;
    case kLoaded:
      w->state = kImages;
      return 0;
    case kImages:
      for (int i = 0; i < kStratumImages; ++i)
        w->loadHandles[i] = c().texture_request(kImageFiles[i], kStratumSource, kFirstImageLine + i);
      w->state = kTakeFirst;
      [[fallthrough]];
    default: {
      const int i = w->state - kTakeFirst;
      if (i < 0 || i >= kStratumImages) return 0;
      int32_t done = 0;
      // Mended: a request the loader refused (no handle) counts as done with no texture.
      const GuestAddress t = w->loadHandles[i] ? c().texture_take(w->loadHandles[i], &done) : (done = 1, 0);
      GuestAddress& slot = i < 6 ? w->tileTextures[i] : i < 11 ? w->overlayTextures[i - 6]
                                                      : i == 11 ? w->backgroundTexture : w->topTexture;
      slot = t;
      if (!done) return 0;
      w->loadHandles[i] = 0;
      if (w->state == kStratumLoadLast) {
        c().destroy_request(request_at(w->archiveRequest));
        w->archiveRequest = 0;
        w->state = kStratumViewPlace;
      } else {
        ++w->state;
      }
      return 0;
    }
  }
}
