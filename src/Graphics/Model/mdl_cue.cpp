// Model sound cues: bank records, side-file loading, cue rows and the tick countdowns.
#include "Graphics/Model/mdl_cue.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_file.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_memory.h"

namespace {

// Loads the sound bank of a player or enemy model and turns its animation changes into delayed
// voices and sound effects. FUN_0031e4d0 starts a disc request that mdlCueOwnerPoll later
// completes, while func_0031e8d0 takes file data already in memory. Once the bank is ready,
// func_0031ef80 fills the block's pending voice and effect, and FUN_0031f5c0 counts them down and
// plays them. Blocks can share one reference-counted bank record, but each has its own countdowns.
// The record's data field is a bank slot number for enemies and the address of an owned copy for
// players.
MdlCueBank* bank_of(const MdlCueBlock* b) { return b->bank ? qz_guest_ptr<MdlCueBank>(b->bank) : nullptr; }
HCdvdRequest* request_of(const MdlCueBank* r) { return r->request ? qz_guest_ptr<HCdvdRequest>(r->request) : nullptr; }
const char* root() { return qz_guest_ptr<const char>(kMdlSideFileRoot); }

// Enemy ids 226 to 231 and 278 to 280 get no bank record from either loader; the same ids on a
// player are unaffected.
bool without_side_file(int16_t type, int16_t id) {
  return type == kMdlTypeEnemy && ((id >= 226 && id <= 231) || (id >= 278 && id <= 280));
}

// The costume flag of a player id 2 or more: its 0x69BA18 entry is set and the scenario mode is
// on or that event flag is set.
bool costume_applies(int16_t id) { return FUN_0031e420(kMdlTypePlayer, id) != 0; }

// Steps 1 to 3 of both loaders: the record, or null when there is nothing to load.
MdlCueBank* prepare(MdlCueBlock* block, int16_t type, int16_t id) {
  if (without_side_file(type, id)) return nullptr;
  MdlCueBank* r = bank_of(block);
  // A ready record needs no second load, while one that exists but is not ready is reused with its
  // reference count unchanged.
  if (r && (r->state & kMdlCueReady)) return nullptr;
  if (type != kMdlTypePlayer && type != kMdlTypeEnemy) return nullptr;
  if (!r) {
    block->bank = sg_malloc_guest(sizeof(MdlCueBank), kMdlHint);
    r = bank_of(block);
    // Clearing the record leaves state, request and data at 0, which the poll and the release read
    // as nothing loading and nothing to free.
    std::memset(r, 0, sizeof *r);
    r->refs = 1;
    r->type = type;
    r->id = id;
    r->kind = type;
  }
  return r;
}

// The row of a cue table, or 0 when the id lies beyond its rows.
GuestAddress row(GuestAddress table, uint32_t rows, int16_t anim) {
  // Mend: the animation id indexes the table unchecked on the console, so ids past its rows read
  // the neighbouring tables; such ids give no cue here.
  if (anim < 0 || uint32_t(anim) >= rows) return 0;
  return table + 12u * uint32_t(anim);
}

}  // namespace

bool mdlCueSideFilePath(int16_t type, int16_t id, char* out, size_t size) {
  // The scenario test comes before the weapon and costume tests, so player 1 in scenario mode
  // ignores the held weapon. Enemy 27 gives enemy/em01B.se, as ids are printed in hexadecimal.
  const bool scenario = type == kMdlTypePlayer && mdl_calls().scenario_mode() != 0;
  if (type == kMdlTypeEnemy)
    std::snprintf(out, size, "%senemy/em%03X.se", root(), unsigned(id));
  else if (type != kMdlTypePlayer)
    return false;
  else if ((id == 1 || id == 9) && scenario)
    std::snprintf(out, size, "%splayer/bc%03Xf.acx", root(), unsigned(id));
  else if (id == 1)
    std::snprintf(out, size, "%splayer/bc%03X_wp%X.acx", root(), 1u, unsigned(mdl_calls().held_weapon()));
  else if (costume_applies(id))
    std::snprintf(out, size, "%splayer/bc%03Xa.acx", root(), unsigned(id));
  else
    std::snprintf(out, size, "%splayer/bc%03X.acx", root(), unsigned(id));
  return true;
}

int32_t mdlFileSelectCacheSlot(int16_t type, int16_t id) {
  struct Entry {
    uint32_t stamp;
    int16_t type, id;
  };
  Entry* e = qz_guest_ptr<Entry>(kMdlBankSlotTable);
  // A hit returns the slot without renewing its stamp, so replacement follows the order of
  // assignment, not of last use.
  for (int i = 0; i < 3; ++i)
    if (e[i].type == type && e[i].id == id) return 3 + i;
  const uint32_t stamp = qz_guest_read32(kMdlBankStampCounter) + 1;
  qz_guest_write32(kMdlBankStampCounter, stamp);
  // The strict comparisons send ties to a lower index, except that slot 1 beats slot 0 only when
  // older. Stamps 7, 5, 6 choose index 1, which is returned as bank slot 4.
  int i = 0;
  if (e[2].stamp < e[0].stamp && e[2].stamp < e[1].stamp)
    i = 2;
  else if (e[1].stamp < e[0].stamp)
    i = 1;
  e[i] = {stamp, type, id};
  return 3 + i;
}

int32_t func_0031c7e0(GuestAddress model) {
  MdlModel* m = mdl_at(model);
  FUN_0031e4d0(reinterpret_cast<MdlCueBlock*>(m->cues), int16_t(m->type), m->id);
  return 1;
}

void FUN_0031e4d0(MdlCueBlock* block, int16_t type, int16_t id) {
  MdlCueBank* r = prepare(block, type, id);
  if (!r) return;
  char path[256];
  if (type == kMdlTypeEnemy) r->data = static_cast<GuestAddress>(mdlFileSelectCacheSlot(type, id));
  // The result can be ignored because prepare lets through only the two types that have a path.
  mdlCueSideFilePath(type, id, path, sizeof path);
  HCdvdRequest* q = mdl_calls().cdvd_request(path, type == kMdlTypeEnemy ? 1 : 0);
  r->request = q ? qz_h2g(q) : 0;
  r->state |= kMdlCueLoading;
}

void func_0031e8d0(MdlCueBlock* block, int16_t type, int16_t id, GuestAddress data, uint32_t length) {
  MdlCueBank* r = prepare(block, type, id);
  if (!r) return;
  if (type == kMdlTypeEnemy) {
    r->request = 0;
    r->data = static_cast<GuestAddress>(mdlFileSelectCacheSlot(type, id));
    GuestAddress member[3] = {};
    uint32_t sizes[3] = {};
    // A 64-bit offset keeps the bounds sums below from wrapping when a member states a size near 4
    // GB.
    uint64_t at = 0;
    for (int i = 0; i < 3; ++i) {
      // Mend: the member sizes come from the pack file; a member that runs past the given length
      // loads nothing and the record stays unready.
      if (at + 256 > length) return;
      // Each member starts with a 256-byte header whose last word is the data size. Data is padded
      // to 64 bytes, so a first member of 100 bytes puts the next header at 256 + 128 = 384.
      sizes[i] = qz_guest_read32(data + uint32_t(at) + 252);
      if (at + 256 + sizes[i] > length) return;
      member[i] = data + uint32_t(at) + 256;
      at += 256 + ((uint64_t(sizes[i]) + 63) & ~uint64_t(63));
    }
    mdl_calls().load_bank(int32_t(r->data), member[0], sizes[0], member[1], sizes[1], member[2], sizes[2]);
    r->state |= kMdlCueHandedOver;
  } else {
    const GuestAddress copy = sg_malloc_guest(length, kMdlHint);
    // Mend: an empty side file (or a failed allocation) copies nothing; a copy from address 0 was
    // undefined.
    if (copy && data && length) std::memcpy(qz_g2h(copy), qz_g2h(data), length);
    // The record owns this copy, which mdlCueRelease frees with the last reference; the caller's
    // buffer is not kept.
    r->data = copy;
    r->state &= uint16_t(~kMdlCueLoading);
  }
  r->state |= uint16_t(type);
}

int32_t mdlCueOwnerPoll(MdlCueBlock* block) {
  MdlCueBank* r = bank_of(block);
  // A result of 1 means there is nothing to wait for, not that a bank is ready: it also covers a
  // block with no bank.
  if (!r || (r->state & kMdlCueReady) || !(r->state & kMdlCueLoading)) return 1;
  MdlCalls& c = mdl_calls();
  if (r->type == kMdlTypeEnemy) {
    if (!(r->state & kMdlCueHandedOver)) {
      if (cdvd::loaded_or_stop(request_of(r), c.cdvd_loaded(request_of(r)))) {
        GuestAddress member[3];
        uint32_t sizes[3] = {};
        for (int i = 0; i < 3; ++i) {
          void* p = c.cdvd_member(request_of(r), i, &sizes[i]);
          member[i] = p ? qz_h2g(p) : 0;
        }
        c.load_bank(int32_t(r->data), member[0], sizes[0], member[1], sizes[1], member[2], sizes[2]);
        // This flag keeps later polls from submitting the bank again; they only ask whether it is
        // ready.
        r->state |= kMdlCueHandedOver;
      }
      return 0;
    }
    if (!c.bank_ready(int32_t(r->data))) return 0;
    // The bank load was given member addresses obtained from the request, so the request is kept
    // until the bank reports ready. A bank loaded from memory has none.
    if (r->request) c.cdvd_destroy(request_of(r));
    r->request = 0;
    r->state = uint16_t((r->state | kMdlCueReady | kMdlCueSlotLoaded) & ~(kMdlCueLoading | kMdlCueHandedOver));
    return 1;
  }
  if (r->type == kMdlTypePlayer) {
    HCdvdRequest* q = request_of(r);
    if (!cdvd::loaded_or_stop(q, c.cdvd_loaded(q))) return 0;
    const GuestAddress copy = sg_malloc_guest(q->size, kMdlHint);
    // The copy must come before the request is destroyed, since the source data is reached through
    // it.
    std::memcpy(qz_g2h(copy), qz_g2h(q->data), q->size);
    r->data = copy;
    c.cdvd_destroy(q);
    r->request = 0;
    r->state = uint16_t((r->state | kMdlCueReady) & ~kMdlCueLoading);
    return 1;
  }
  return 1;
}

void mdlCueRetain(MdlCueBlock* destination, const MdlCueBlock* source) {
  // The destination's previous bank address is overwritten without a release, so it must not still
  // hold a reference.
  destination->bank = source->bank;
  if (MdlCueBank* r = bank_of(source)) r->refs += 1;
}

void mdlCueRelease(MdlCueBlock* block) {
  if (MdlCueBank* r = bank_of(block)) {
    if (--r->refs == 0) {
      // An enemy's data is a slot number, not an allocation, so only a player's data may be freed.
      if (r->kind == kMdlTypePlayer && r->data) sg_free_guest(r->data);
      sg_free_guest(block->bank);
    }
  }
  block->bank = 0;
}

void func_0031ef80(MdlCueBlock* block, int16_t anim, int16_t blend) {
  const MdlCueBank* r = bank_of(block);
  if (!(block->flags & kMdlCueAnimCues) || !r || !(r->state & kMdlCueReady)) return;
  MdlCalls& c = mdl_calls();
  const bool enemy = r->kind == kMdlTypeEnemy;
  GuestAddress at = 0;
  if (enemy) {
    const int32_t boss = c.boss_index(r->id);
    if (boss < 0) {
      // Enemies without a boss index have cues only for animations 4 and 5, which become effect
      // numbers 0 and 1. Other animations leave the block untouched, including a pending
      // countdown.
      if ((anim == 4 || anim == 5) && c.bank_ready(int32_t(r->data))) {
        block->se_bank = int16_t(r->data);
        block->se_countdown = blend;
        block->se_a = 0;
        block->se_b = int16_t(anim - 4);
        block->se_slot = int16_t(int32_t(r->data) - 2);
        block->last_anim = anim;
      }
      return;
    }
    // Each boss has 228 bytes, or 19 rows of 12; the weapon and player tables below use 26 and 23
    // rows.
    at = row(kMdlCueRowsBoss + uint32_t(boss) * 228u, kMdlCueRowsPerBoss, anim);
  } else if (r->id == 1) {
    at = row(kMdlCueRowsWeapon + uint32_t(c.held_weapon()) * 312u, kMdlCueRowsPerWeapon, anim);
  } else {
    const bool costume = r->id >= 2 && costume_applies(r->id);
    at = row((costume ? kMdlCueRowsCostume : kMdlCueRowsPlayer) + uint32_t(r->id) * 276u, kMdlCueRowsPerPlayer, anim);
  }
  if (!at) return;
  const uint8_t* bytes = qz_guest_ptr<const uint8_t>(at);
  int n = 0;
  // The count also limits the random pick, so used voice bytes must come before the 0xFF ones: 10,
  // 12, 0xFF gives a count of 2 and a choice between the first two.
  for (int i = 0; i < 3; ++i) n += bytes[i] != 0xFF;
  // Animation 2 following itself does not restart the voice while its channel is still playing.
  if ((block->flags & kMdlCueVoices) && n > 0 &&
      !(anim == 2 && block->last_anim == 2 && c.channel_playing(block->voice_channel))) {
    block->voice_channel = enemy ? 4 : 3;
    // The row's delay is signed: a blend of 10 with byte 0xFD waits 7 ticks. A negative sum never
    // plays.
    block->voice_countdown = int16_t(blend + int8_t(bytes[3]));
    block->voice_number = int8_t(bytes[c.rand(n)]);
    block->voice_data = enemy ? c.boss_pack() : r->data;
  }
  uint32_t word = 0;
  std::memcpy(&word, bytes + 4, 4);
  if (word == 0xFFFFFFFFu) {
    // A word of all ones means the row has no effect; -2 asks the next tick to stop the last one
    // started. A voice chosen above stays pending.
    block->se_countdown = -2;
    block->last_anim = anim;
    return;
  }
  if (enemy) {
    // If none of the three bits is set, the bank from the previous cue is kept.
    if (word & (1u << 29))
      block->se_bank = 0;
    else if (word & (1u << 30))
      block->se_bank = 1;
    else if (word & (1u << 13))
      block->se_bank = int16_t(r->data);
    if (r->data >= 3 && r->data <= 5) block->se_slot = int16_t(int32_t(r->data) - 2);
  } else {
    block->se_bank = (word & (1u << 29)) ? 0 : 1;
    block->se_slot = 11;
  }
  block->se_countdown = int16_t(blend + int8_t(bytes[8]));
  // For a player, 0x20050012 gives bank 0 from bit 29, first number 5 and second number 0x12.
  block->se_a = int16_t((word >> 16) & 0xFFF);
  block->se_b = int16_t(word & 0xFFFF);
  block->last_anim = anim;
}

void FUN_0031f5c0(MdlCueBlock* block) {
  if (qz_dt_ticks == 0) return;  // countdowns count game ticks only
  // Polling first lets a bank that becomes ready on this tick be used at once.
  mdlCueOwnerPoll(block);
  const MdlCueBank* r = bank_of(block);
  if (!r || !(r->state & kMdlCueReady)) return;
  MdlCalls& c = mdl_calls();
  // A countdown of 2 is lowered on two ticks and plays on the third, then rests at -1.
  if (block->voice_countdown > 0) {
    --block->voice_countdown;
  } else if (block->voice_countdown == 0) {
    c.play_voice(block->voice_channel, block->voice_data, block->voice_number);
    block->voice_countdown = -1;
  }
  if (block->se_countdown > 0) {
    --block->se_countdown;
  } else if (block->se_countdown == 0) {
    c.start_se(block->se_bank, block->se_slot, block->se_a, block->se_b);
    block->se_last_bank = block->se_bank;
    block->se_countdown = -1;
  } else if (block->se_countdown == -2) {
    // A last bank of -1 means no started effect is recorded, so there is nothing to stop.
    if (block->se_last_bank != -1) {
      c.stop_se(block->se_last_bank, block->se_slot);
      block->se_last_bank = -1;
    }
    block->se_countdown = -1;
  }
}

void FUN_0031f6d0(MdlCueBlock* block, int16_t slot, int16_t a, int16_t b) {
  const MdlCueBank* r = bank_of(block);
  // This starts an effect at once, without the countdown. The poll sets the slot-loaded bit only
  // for enemy banks, where data is a slot number.
  if (r && (r->state & (kMdlCueReady | kMdlCueSlotLoaded)) == (kMdlCueReady | kMdlCueSlotLoaded))
    mdl_calls().start_se(int32_t(r->data), slot, a, b);
}
