// The sound-driver calls: dispatch of the driver's modules, the processor RAM and sound memory
// with their allocators, DMA into processor RAM, the common commands (master volume, mute and the
// reverb's effect mode, enable and volume) and the reporting of calls not carried out.
#include "platform/sound/sdr_driver.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/disc/vfs.h"
#include "platform/guestlib/gport.h"
#include "platform/os/files.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/digest.h"
#include "platform/sound/reverb.h"
#include "platform/sound/sdr.h"
#include "platform/sound/sound.h"

namespace {

// Carries out sound-driver calls on tables of slots. qzsdr_command takes the driver lock and
// dispatch picks the common, bank or sequence commands. The working order is to give a bank its
// header and body, load an instrument from it, load a sequence, bind the two and then start
// players. Slot numbers link the tables, so freeing an instrument also clears its bindings and
// their players. Reverb commands take the mixer lock while the driver lock is held. The memory
// functions and guest entry points at the end manage the two RAMs, their allocators and DMA.
std::mutex* driver_mutex = nullptr;
SdrTables* tables = nullptr;

// Processor RAM (a port-arena block) and sound memory.
GuestAddress iop_block = 0;
uint8_t spu_memory[kSdrMemSize];

// One stretch of the sound-memory heap. Entries stay sorted by address and adjoin each other,
// which is what lets qzsdr_spu_free merge by looking only at its neighbours in the table.
struct HeapRegion {
  uint32_t start, size;
  int32_t free, used;
};
constexpr int kHeapRegions = 32;
HeapRegion heap[kHeapRegions];
int heap_count = 0;

// A size of 0 marks an unused entry. The entries are in no address order, unlike the heap regions.
struct IopAllocation {
  uint32_t start, size;
};
IopAllocation iop_allocs[64];

uint32_t ni_keys[64];
int ni_count = 0;
uint64_t ni_dropped = 0;

int master_left = 127, master_right = 127;
bool muted = false;
uint32_t dma_id = 1;

// Effect presets.
constexpr uint32_t kWorkBytes[10] = {0, 9920, 8000, 18496, 28640, 44512, 63168, 98368, 98368, 15360};
constexpr const char* kLibraryPath = "LIB31/LIBSD.IRX";
// The smallest accepted size, 20792, is the preset offset 20180 plus the 612-byte block, so the
// block lies within any file that passes. The upper limit itself is already refused.
constexpr int64_t kLibraryMinSize = 20792, kLibraryMaxSize = 16777216;
constexpr int64_t kPresetOffset = 20180;
constexpr int kPresetBlock = 612;
// The expected digests of the file and of its preset block. They can come only from the game's
// disc and are not known here: while one is empty its comparison is skipped.
constexpr const char kLibraryDigest[] = "";
constexpr const char kPresetDigest[] = "";
std::string expected_file = kLibraryDigest, expected_block = kPresetDigest;
int16_t presets[10][32];
int preset_state = 0;  // 0 not tried, 1 loaded, -1 unavailable

// Makes the mutex and tables on first use; they are never deleted. Voice numbers start at -1
// because 0 is a valid index and would name a real voice.
bool ensure_init() {
  if (!driver_mutex) {
    driver_mutex = new std::mutex;
    tables = new SdrTables{};
    for (SdrSeVoice& v : tables->voices) v = {nullptr, -1};
    for (SdrPlayer& p : tables->players)
      for (SdrNoteSlot& n : p.notes) n.voice = -1;
  }
  return true;
}

// Holds the driver lock for a scope. The mutex is not recursive, so code that runs under this
// guard must not call qzsdr_command, qzsdr_reset or sdr_lock.
struct DriverLock {
  DriverLock() { sdr_lock(); }
  ~DriverLock() { sdr_unlock(); }
};

// Subtracts instead of adding so that a large address cannot wrap: 0xFFFFFFF0 plus 0x20 would come
// out as 0x10 and pass. An address equal to the memory size passes only with length 0.
bool range_ok(uint32_t address, uint32_t length) { return address <= kSdrMemSize && length <= kSdrMemSize - address; }

// Gives the fallback when the call has fewer words. Callers that need a slot pass -2, which
// pick_slot turns down, so a missing slot number is not mistaken for -1, the request for a free
// one.
int32_t arg(const int32_t* a, int count, int i, int32_t absent) { return i < count ? a[i] : absent; }

// The slot a call names: 0..7, or the first free one for -1 when allowed; -1 when none.
template <class T>
int pick_slot(T (&slots)[kSdrSlots], int32_t want, bool first_free) {
  if (want == -1 && first_free) {
    for (int i = 0; i < kSdrSlots; ++i)
      if (!slots[i].used) return i;
    return -1;
  }
  return want >= 0 && want < kSdrSlots ? want : -1;
}

// There is one master gain, so left and right are averaged: 127 and 127 give 1.0, 127 and 0 give
// 0.5. Muting leaves the two stored volumes alone, and unmuting brings them back.
void apply_master() { qzsnd_set_master(muted ? 0.0f : float(master_left + master_right) / 254.0f); }

// Reads the effect presets once and remembers the outcome. The state is set to -1 before the work
// starts, so each failing return below is final and later calls answer false without opening the
// file again, until qzsdr_expect_preset_digests resets it.
bool load_presets() {
  if (preset_state) return preset_state > 0;
  preset_state = -1;
  auto fail = [](const char* why) {
    fprintf(stderr, "[sound] %s %s: no reverb\n", kLibraryPath, why);
    return false;
  };
  const int h = vfs_open(kLibraryPath, 0);
  if (h < 0) return fail("cannot be opened");
  // Closes the file on every return from here on, including the failures.
  struct Closer {
    int h;
    ~Closer() { vfs_close(h); }
  } closer{h};
  // Seeking to the end gives the size; the second seek goes back to the start for the digest loop.
  const int64_t size = vfs_seek(h, 0, 2);
  if (size < kLibraryMinSize || size >= kLibraryMaxSize || vfs_seek(h, 0, 0) != 0)
    return fail("has an invalid size or cannot be rewound");
  const bool check_file = !expected_file.empty(), check_block = !expected_block.empty();
  if (!check_file || !check_block)  // departure: the game's digests are not known here
    fprintf(stderr, "[sound] %s: the expected SHA-256 digests are not known; the presets are taken unchecked\n",
            kLibraryPath);
  QzDigestContext ctx;
  qz_content_digest_begin(&ctx);
  uint8_t piece[kPresetBlock];
  // The whole file is digested in pieces of at most 612 bytes, so the small buffer serves both
  // this loop and the preset block. A short read counts as a failure.
  for (int64_t done = 0; done < size;) {
    const int64_t want = size - done < kPresetBlock ? size - done : kPresetBlock;
    if (vfs_read(h, piece, want) != want) return fail("could not be read completely");
    qz_content_digest_update(&ctx, piece, static_cast<size_t>(want));
    done += want;
  }
  char text[kQzDigestTextSize];
  qz_content_digest_end(&ctx, text);
  if (check_file && expected_file != text) return fail("file SHA-256 mismatch");
  // The loop left the position at the end of the file, so the block has to be sought and read
  // again.
  if (vfs_seek(h, kPresetOffset, 0) != kPresetOffset) return fail("preset seek failed");
  if (vfs_read(h, piece, kPresetBlock) != kPresetBlock) return fail("preset block could not be read completely");
  qz_content_digest(piece, kPresetBlock, text);
  if (check_block && expected_block != text) return fail("preset block SHA-256 mismatch");
  std::memset(presets, 0, sizeof presets);
  for (int k = 0; k < 9; ++k)
    for (int w = 0; w < 32; ++w) {
      // The block is 9 records of 68 bytes: 4 bytes that are skipped, then 32 little-endian words.
      // Record 0 goes to presets[1], since mode 0 has no record and stays zero. The last word, k =
      // 8 and w = 31, starts at byte 610 and ends the 612-byte block.
      const uint8_t* p = piece + 68 * k + 4 + 2 * w;
      presets[k + 1][w] = static_cast<int16_t>(p[0] | p[1] << 8);
    }
  preset_state = 1;
  return true;
}

// Word 2 holds the mode in its low byte. Modes above 9 and unavailable presets leave the current
// reverb as it is.
void effect_mode(const int32_t* a, int count) {
  static const int16_t zero[32] = {};
  const int mode = count <= 2 ? 0 : (a[2] & 0xFF);
  if (mode > 9) return;
  if (mode == 0) {
    // A work area of 0 bytes empties the reverb's buffer, and qzrev_process then returns without
    // mixing anything.
    qzsnd_reverb_setup(zero, 0);
    return;
  }
  if (!load_presets()) {
    log_once(0, 3, mode, "the effect presets (LIB31/LIBSD.IRX) are unavailable or unverified: no reverb");
    return;
  }
  if (mode == 7 || mode == 8) log_once(0, 4, mode, "echo and delay effect modes: the delay and feedback are not applied");
  // Setup clears the work area and rings but leaves enable and volume, which have commands of
  // their own.
  qzsnd_reverb_setup(presets[mode], kWorkBytes[mode]);
}

// Word 1 selects the command and its arguments start at word 2; word 0 is not read.
int32_t common_command(const int32_t* a, int count) {
  if (count < 2) return kSdrBad;
  switch (a[1]) {
    case 1:
    case 2:
    case 143:
      return 0;
    case 128:
      master_left = arg(a, count, 2, 127);
      master_right = arg(a, count, 3, 127);
      apply_master();
      return 0;
    case 129:
      muted = arg(a, count, 2, 0) != 0;
      apply_master();
      return 0;
    case 130:
      qzsnd_reverb_enable(arg(a, count, 2, 0) != 0);
      return 0;
    case 131:
      effect_mode(a, count);
      return 0;
    case 132:
      // Scales 0..127 to the reverb's 15-bit gain: 127 becomes 32767 and 64 becomes 16512.
      qzsnd_reverb_volume(arg(a, count, 2, 0) * 32767 / 127, arg(a, count, 3, 0) * 32767 / 127);
      return 0;
    default:
      return kSdrBad;
  }
}

// Frees an instrument and all that refers to it: first its voices, then each binding that names it
// with that binding's players, then its sample cache and parsed header. The sequence of a cleared
// binding stays loaded. qzsdr_reset calls this for unused slots as well.
void inst_free(int i) {
  SdrTables& t = *tables;
  se_kill_instrument(i);
  for (int b = 0; b < kSdrSlots; ++b) {
    if (!t.binds[b].used || t.binds[b].inst != i) continue;
    // Binding b owns the kSdrPlayersPerBinding consecutive players that start at b *
    // kSdrPlayersPerBinding.
    for (int k = 0; k < kSdrPlayersPerBinding; ++k) t.players[b * kSdrPlayersPerBinding + k].used = 0;
    t.binds[b] = {};
  }
  t.insts[i].cache.clear();
  qzhd_free(&t.insts[i].parsed);
  t.insts[i].used = t.insts[i].bank = 0;
}

void seq_free(int i) {
  qzsq_free(&tables->seqs[i].file);
  tables->seqs[i].used = tables->seqs[i].parsed = 0;
  tables->seqs[i].addr = tables->seqs[i].size = 0;
}

// Builds an instrument from a bank: word 1 is the instrument slot or -1, word 2 the bank, and the
// result is the slot used. The bank needs flags 3, that is both header and body.
int32_t instrument_load(const int32_t* a, int count) {
  SdrTables& t = *tables;
  const int32_t bank = arg(a, count, 2, -1);
  if (bank < 0 || bank >= kSdrSlots) return kSdrBad;
  const int slot = pick_slot(t.insts, arg(a, count, 1, -2), true);
  if (slot < 0) return kSdrBad;
  const SdrBankSlot& b = t.banks[bank];
  if (!b.used || b.flags != 3) return kSdrBankIncomplete;
  if (count > 3 && a[3] > 15) return kSdrHeaderBig;
  // The old instrument goes before the new header is parsed, so when parsing fails the slot is
  // left empty.
  if (t.insts[slot].used) inst_free(slot);
  const uint8_t* hd = qzsdr_iop_ptr(b.hd_addr, b.hd_size);
  SdrInstSlot& in = t.insts[slot];
  if (!hd || qzhd_parse(hd, b.hd_size, &in.parsed) != 0) {
    fprintf(stderr, "[sound] bank header at IOP 0x%x (%u bytes) is not a sound header\n", b.hd_addr, b.hd_size);
    return kSdrBadData;
  }
  // The cache needs one entry per sample before the decode loop below runs over the same count.
  in.cache.assign(in.parsed.sample_count, SdrSampleCacheEntry{});
  in.used = 1;
  in.bank = bank;
  // Mend: samples are decoded here on the game thread, not on the first note on the render thread.
  for (uint32_t s = 0; s < in.parsed.sample_count; ++s) sdr_decode_sample(slot, s);
  return slot;
}

// Function 0 gives a bank its parts or loads an instrument (op 5); function 1 takes them away
// again. For banks op is a bit mask: 1 is the header, 2 the body, 3 both.
int32_t module_bank(uint32_t function, const int32_t* a, int count) {
  SdrTables& t = *tables;
  const int32_t op = arg(a, count, 0, 0);
  if (function == 0) {
    if (op == 5) return instrument_load(a, count);
    if (op < 1 || op > 3) {
      log_once(1, 0, op, "hsyn command");
      return kSdrNotDone;
    }
    // Mend: the bank slot is range-checked (0..7, or -1 for the first free one).
    const int slot = pick_slot(t.banks, arg(a, count, 1, -2), true);
    if (slot < 0) return kSdrBad;
    SdrBankSlot& b = t.banks[slot];
    if (op == 1 || op == 3) {
      b.hd_addr = static_cast<uint32_t>(arg(a, count, 2, 0));
      b.hd_size = static_cast<uint32_t>(arg(a, count, 3, 0));
    }
    if (op == 2) {
      b.bd_addr = static_cast<uint32_t>(arg(a, count, 2, 0));
      b.bd_size = static_cast<uint32_t>(arg(a, count, 3, 0));
    }
    if (op == 3) {
      b.bd_addr = static_cast<uint32_t>(arg(a, count, 4, 0));
      b.bd_size = static_cast<uint32_t>(arg(a, count, 5, 0));
    }
    // The bits add up over calls: op 1 and then op 2 on the same slot give 3, which
    // instrument_load asks for. With -1 each call takes a new free slot, so the second call has to
    // name the slot returned by the first.
    b.flags |= op;
    b.used = 1;
    return slot;
  }
  if (function == 1) {
    if (op == 5) {
      const int slot = pick_slot(t.insts, arg(a, count, 1, -2), false);
      if (slot < 0) return kSdrBad;  // mend: the instrument slot is range-checked
      inst_free(slot);
      return 0;
    }
    if (op < 1 || op > 3) {
      log_once(1, 1, op, "hsyn command");
      return kSdrNotDone;
    }
    const int slot = pick_slot(t.banks, arg(a, count, 1, -2), false);  // mend: range-checked
    if (slot < 0) return kSdrBad;
    // Taking both parts empties the slot. Taking one only clears its bit, so flags 3 with op 1
    // become 2 and the slot stays in use.
    if (op == 3) t.banks[slot] = {};
    else t.banks[slot].flags &= ~op;
    return 0;
  }
  log_once(1, function, op, "hsyn sub-command");
  return kSdrNotDone;
}

// Returns the first binding of the instrument, or -1. Later commands name a binding by its
// instrument, not by its index.
int find_binding(int32_t inst) {
  for (int b = 0; b < kSdrSlots; ++b)
    if (tables->binds[b].used && tables->binds[b].inst == inst) return b;
  return -1;
}

// Word 1 is the slot or -1, words 2 and 3 the address and size in processor RAM. Data that does
// not parse still takes the slot and returns its number; the failure shows up later, when bind
// answers kSdrBadData.
int32_t sequence_load(const int32_t* a, int count) {
  SdrTables& t = *tables;
  if (count < 4) return kSdrBad;
  const int slot = pick_slot(t.seqs, a[1], true);
  if (slot < 0) return kSdrBad;
  if (t.seqs[slot].used) seq_free(slot);
  SdrSeqSlot& s = t.seqs[slot];
  s.used = 1;
  s.addr = static_cast<uint32_t>(a[2]);
  s.size = static_cast<uint32_t>(a[3]);
  const uint8_t* data = qzsdr_iop_ptr(s.addr, s.size);
  s.parsed = data && qzsq_parse(data, s.size, &s.file) == 0;
  if (!s.parsed) {
    uint32_t w[4] = {};
    if (data) std::memcpy(w, data, s.size < 16 ? s.size : 16);
    fprintf(stderr,
            "[sound] sequence data at IOP 0x%x (%u bytes) is not an SE sequence file (first words %08x %08x %08x "
            "%08x, %s)\n",
            s.addr, s.size, w[0], w[1], w[2], w[3], data ? "mapped" : "no IOP pointer");
  }
  return slot;
}

int32_t bind(const int32_t* a, int count) {
  SdrTables& t = *tables;
  const int inst = pick_slot(t.insts, arg(a, count, 1, -2), true);
  const int32_t seq = arg(a, count, 2, -1);
  if (inst < 0 || seq < 0 || seq >= kSdrSlots) return kSdrBad;
  if (!t.seqs[seq].used) return kSdrBankIncomplete;
  if (!t.insts[inst].used) return kSdrNoInstrument;
  if (!t.seqs[seq].parsed) return kSdrBadData;
  for (SdrBinding& b : t.binds)
    if (!b.used) {
      b = {1, inst, seq};
      // The result is the instrument slot, the number that find_binding searches for, and not the
      // index of the binding.
      return inst;
    }
  return kSdrBad;
}

// Function 0 loads or binds and function 1 undoes that. Functions 2 and 3 play and stop, and there
// word 0 is not an operation but the instrument whose binding is meant.
int32_t module_sequence(uint32_t function, const int32_t* a, int count) {
  SdrTables& t = *tables;
  const int32_t op = arg(a, count, 0, 0);
  if (function == 0) {
    if (op == 0) return sequence_load(a, count);
    if (op == 5) return bind(a, count);
    log_once(4, 0, op, "sesq command");
    return kSdrNotDone;
  }
  if (function == 1) {
    if (op == 5) {
      const int b = find_binding(arg(a, count, 1, -2));
      if (b < 0) return kSdrBad;
      for (int k = 0; k < kSdrPlayersPerBinding; ++k) {
        SdrPlayer& p = t.players[b * kSdrPlayersPerBinding + k];
        // Players are stopped before the binding is cleared, because their place in the table
        // follows from its index.
        if (p.used) play_stop(&p);
        p.used = 0;
      }
      t.binds[b] = {};
      return 0;
    }
    if (op == 0) {
      const int slot = pick_slot(t.seqs, arg(a, count, 1, -2), false);
      if (slot < 0) return kSdrBad;
      // A sequence that a binding still uses is not freed; the binding has to go first.
      for (const SdrBinding& b : t.binds)
        if (b.used && b.seq == slot) return kSdrBad;
      seq_free(slot);
      return 0;
    }
    log_once(4, 1, op, "sesq command");
    return kSdrNotDone;
  }
  if (function == 2 || function == 3) {
    if (arg(a, count, 2, 0) != 10) return 0;
    const int b = find_binding(op);
    if (b < 0) return kSdrBad;
    const int32_t what = arg(a, count, 1, 0);
    const int32_t player = arg(a, count, 3, 0);
    // Null for a player number out of range; the stop branches below test for it.
    SdrPlayer* p = player >= 0 && player < kSdrPlayersPerBinding ? &t.players[b * kSdrPlayersPerBinding + player]
                                                                  : nullptr;
    if (function == 2) {
      if (what == 0 || what == 7)
        return sdr_player_start(b, arg(a, count, 3, 0) & 0xFF, arg(a, count, 4, 0) & 0xFF);
      if (what == 2) {
        if (!p) return kSdrBad;
        if (p->used) play_stop(p);
        // This stop also gives the player back, while function 3 stops it and leaves it marked as
        // used.
        p->used = 0;
        return 0;
      }
      log_once(4, 2, what, "sesq play operation");
      return kSdrNotDone;
    }
    if (what == 1) {
      if (!p || !p->used || p->finished) return kSdrNotPlaying;
      play_stop(p);
      return 0;
    }
    log_once(4, 3, what, "sesq stop operation");
    return kSdrNotDone;
  }
  log_once(4, function, op, "sesq sub-command");
  return kSdrNotDone;
}

int32_t dispatch(uint32_t module, uint32_t function, const int32_t* a, int count) {
  switch (module) {
    case 0:
      switch (function) {
        case 0:
        case 1:
          return 0;
        case 2:
          return common_command(a, count);
        case 3:
          return arg(a, count, 0, 0) == 0 ? 0 : kSdrNotDone;
        case 10:
          if (count < 4) return kSdrBad;
          // Words 1 to 3 are the processor RAM address, the sound memory address and the length;
          // word 0 is not read.
          return qzsdr_iop_to_spu(static_cast<uint32_t>(a[1]), static_cast<uint32_t>(a[2]),
                                  static_cast<uint32_t>(a[3])) == 0
                     ? 0
                     : kSdrBad;
        default:
          return kSdrNotDone;
      }
    case 1:
      return module_bank(function, a, count);
    case 4:
      return module_sequence(function, a, count);
    default:
      log_once(module, function, arg(a, count, 0, 0), "module the game does not use (midi, midi stream)");
      return kSdrNotDone;
  }
}

}  // namespace

SdrTables& sdr_tables() {
  ensure_init();
  return *tables;
}
void sdr_lock() {
  ensure_init();
  driver_mutex->lock();
}
void sdr_unlock() { driver_mutex->unlock(); }

bool qzsdr_log_on() {
  const char* e = qz_host_getenv("QZPC_SOUND_LOG");
  return e && std::strcmp(e, "1") == 0;
}

void log_once(uint32_t module, uint32_t function, int32_t value, const char* text) {
  // Packs the call into one key: module 4, function 2, value 3 give 0x04020003. Only the low 16
  // bits of the value count, so values that differ above them share one report.
  const uint32_t key = module << 24 | (function & 0xFF) << 16 | (static_cast<uint32_t>(value) & 0xFFFF);
  for (int i = 0; i < ni_count; ++i)
    if (ni_keys[i] == key) return;
  if (ni_count < 64) {
    ni_keys[ni_count++] = key;
    fprintf(stderr, "[sound] not implemented: handler %u sub %u cmd %d (%s)\n", module, function, value, text);
    return;
  }
  // Mend: once the table is full, further keys are counted with one summary line, not printed every call.
  if (ni_dropped++ == 0)
    fprintf(stderr, "[sound] not implemented: the report table is full; further kinds are counted, not printed\n");
}
uint64_t qzsdr_unreported_keys() { return ni_dropped; }
void qzsdr_reports_reset_for_test() {
  DriverLock lock;
  ni_count = 0;
  ni_dropped = 0;
}

// Runs one command with the driver lock held from start to end. The module is bits 24 to 30 of its
// word, so 0x1000000 is module 1.
int32_t qzsdr_command(uint32_t module_word, uint32_t function, const int32_t* args, int count) {
  DriverLock lock;
  const uint32_t module = (module_word >> 24) & 0x7F;
  const bool log = qzsdr_log_on();
  if (log) {
    fprintf(stderr, "[sound] id=%u sub=%u args=", module, function);
    for (int i = 0; i < count; ++i) fprintf(stderr, "%s%d", i ? "," : "", args[i]);
    fprintf(stderr, "\n");
  }
  const int32_t r = dispatch(module, function, args, count);
  if (log) fprintf(stderr, "[sound]   -> %d\n", r);
  return r;
}

int32_t qzpc_sdr_call(const SdrCall& call) {
  int32_t a[14];
  for (int i = 0; i < 14; ++i) a[i] = static_cast<int32_t>(call.words[i]);
  // The count is always 14, so words the caller left out arrive as 0 and the fallbacks of arg do
  // not apply. A master volume call without volumes therefore sets 0, not 127.
  return qzsdr_command(call.module, call.function, a, 14);
}

void qzsdr_reset() {
  muted = false;
  // The reverb calls come before the guard, so here the mixer lock is not taken inside the driver
  // lock.
  qzsnd_reverb_enable(0);
  qzsnd_reverb_volume(0, 0);
  DriverLock lock;
  for (int i = 0; i < kSdrSlots; ++i) {
    inst_free(i);
    seq_free(i);
  }
  SdrTables& t = *tables;
  for (SdrBankSlot& b : t.banks) b = {};
  for (SdrBinding& b : t.binds) b = {};
  for (SdrPlayer& p : t.players) {
    p = SdrPlayer{};
    // The fresh player has its voices at 0, which would name voice 0, so they go back to -1.
    for (SdrNoteSlot& n : p.notes) n.voice = -1;
  }
  se_kill_all();
}

// ---- Memories ----

uint8_t* qzsdr_iop_ptr(uint32_t address, uint32_t length) {
  if (!range_ok(address, length)) return nullptr;
  // The block is taken from the arena on first use and then kept. If that fails iop_block stays 0
  // and the next call tries again.
  if (!iop_block) iop_block = qz_gport_alloc(kSdrMemSize, 4096);
  return iop_block ? static_cast<uint8_t*>(qz_g2h(iop_block)) + address : nullptr;
}

GuestAddress qzsdr_iop_gaddr(uint32_t address) {
  // The empty request makes sure the block exists before its guest address is used. 0 means
  // failure.
  if (address > kSdrMemSize || !qzsdr_iop_ptr(0, 0)) return 0;
  return iop_block + address;
}

uint8_t* qzsdr_spu_ptr(uint32_t address, uint32_t length) {
  return range_ok(address, length) ? spu_memory + address : nullptr;
}

// Both ranges are checked before the copy, so a refused transfer changes nothing.
int32_t qzsdr_iop_to_spu(uint32_t iop, uint32_t spu, uint32_t length) {
  const uint8_t* s = qzsdr_iop_ptr(iop, length);
  uint8_t* d = qzsdr_spu_ptr(spu, length);
  if (!s || !d) return -1;
  std::memmove(d, s, length);
  return 0;
}

// Starts the heap afresh as one free region and forgets earlier allocations. It returns the size:
// 0x1FAFF0 with the flag set, 0x1BAFF0 without.
int32_t qzsdr_spu_heap_init(int32_t flag) {
  const uint32_t start = 0x5010, end = flag ? 0x200000 : 0x1C0000;
  heap[0] = {start, end - start, 1, 1};
  heap_count = 1;
  return static_cast<int32_t>(end - start);
}

int32_t qzsdr_spu_alloc(uint32_t size) {
  if (size == 0 || heap_count == 0 || size > kSdrMemSize) return -1;
  // Sizes are rounded up to 16. After a fresh init a request for 100 bytes takes 112, returns
  // 0x5010 and leaves the rest free from 0x5080. The size check above keeps this addition from
  // wrapping.
  size = (size + 15) & ~15u;
  for (int i = 0; i < heap_count; ++i) {
    HeapRegion& r = heap[i];
    if (!r.free || r.size < size) continue;
    // The first region that fits is split and the rest inserted after it. With all 32 entries
    // taken there is no split and the caller gets the whole region.
    if (r.size > size && heap_count < kHeapRegions) {
      for (int j = heap_count; j > i + 1; --j) heap[j] = heap[j - 1];
      heap[i + 1] = {r.start + size, r.size - size, 1, 1};
      ++heap_count;
      r.size = size;
    }
    r.free = 0;
    return static_cast<int32_t>(r.start);
  }
  return -1;
}

int32_t qzsdr_spu_free(uint32_t start) {
  for (int i = 0; i < heap_count; ++i) {
    if (heap[i].start != start || heap[i].free) continue;
    heap[i].free = 1;
    // The following region is merged first, which leaves index i valid for the merge with the one
    // before. With both neighbours free, three regions become one.
    if (i + 1 < heap_count && heap[i + 1].free) {
      heap[i].size += heap[i + 1].size;
      for (int j = i + 1; j + 1 < heap_count; ++j) heap[j] = heap[j + 1];
      --heap_count;
    }
    if (i > 0 && heap[i - 1].free) {
      heap[i - 1].size += heap[i].size;
      for (int j = i; j + 1 < heap_count; ++j) heap[j] = heap[j + 1];
      --heap_count;
    }
    break;
  }
  // The count comes back whether or not a region was freed; an unknown or already free address
  // changes nothing.
  return heap_count;
}

void qzsdr_expect_preset_digests(const char* file, const char* block) {
  expected_file = file ? file : "";
  expected_block = block ? block : "";
  // Makes the next load_presets read the file again, also after a failure.
  preset_state = 0;
}
bool qzsdr_presets_loaded() { return preset_state > 0; }
const int16_t* qzsdr_preset(int mode) { return mode >= 0 && mode < 10 ? presets[mode] : nullptr; }

// ---- Guest entry points ----

int32_t func_00512868() {
  qzsnd_open();
  qzsdr_reset();
  return 0;
}
QZ_NATIVE(0x512868, func_00512868, "i");

int32_t func_005129c0(int32_t, int32_t command, int32_t, int32_t) {
  static bool seen = false;
  if (command != 0x8010 && !seen) {
    seen = true;
    fprintf(stderr, "[sound] not implemented: sceSdRemote command 0x%x (first one seen)\n", command);
  }
  return 0;
}
QZ_NATIVE(0x5129C0, func_005129c0, "iiiii");

int32_t func_0051da50() { return 0; }
QZ_NATIVE(0x51DA50, func_0051da50, "i");

// The buffer is only tested for null; the heap's bookkeeping is in the heap table.
int32_t func_0051d5b0(void* buffer, int32_t, int32_t flag) {
  if (!buffer) return -1;
  qzsdr_spu_heap_init(flag);
  return 0;
}
QZ_NATIVE(0x51D5B0, func_0051d5b0, "ipii");

// A failed allocation comes back as 0xFFFFFFFF, not 0.
uint32_t func_0051d6f8(uint32_t size) { return static_cast<uint32_t>(qzsdr_spu_alloc(size)); }
QZ_NATIVE(0x51D6F8, func_0051d6f8, "ii");

uint32_t func_0050b690(uint32_t, uint32_t size, uint32_t) {
  if (size < 1 || size > 0x100000) return 0;
  size = (size + 15) & ~15u;
  int free_entry = -1;
  for (int i = 0; i < 64; ++i)
    if (iop_allocs[i].size == 0) {
      free_entry = i;
      break;
    }
  if (free_entry < 0) return 0;
  uint32_t candidate = 0x100000;
  // Moves the candidate past each block it overlaps and repeats until a whole pass moves nothing,
  // since the table is unsorted. With 0x100040 (0x20 bytes) listed before 0x100000 (0x40 bytes), a
  // 16-byte request moves to 0x100040 in the first pass and to 0x100060 in the second.
  for (bool moved = true; moved;) {
    moved = false;
    for (const IopAllocation& a : iop_allocs)
      if (a.size && a.start < candidate + size && candidate < a.start + a.size) {
        candidate = a.start + a.size;
        moved = true;
      }
  }
  if (candidate + size > kSdrMemSize) return 0;
  iop_allocs[free_entry] = {candidate, size};
  return candidate;
}
QZ_NATIVE(0x50B690, func_0050b690, "iiii");

int32_t func_0050b710(uint32_t address) {
  for (IopAllocation& a : iop_allocs)
    if (a.size && a.start == address) {
      a = {};
      return 0;
    }
  return -1;
}
QZ_NATIVE(0x50B710, func_0050b710, "ii");

// Copies at once, so the data is in place when the call returns. Each 16-byte descriptor gives
// source, destination and size; the fourth word is not used. A bad descriptor returns 0, but the
// ones before it have already been copied.
uint32_t sceSifSetDma(void* descriptors, int32_t count) {
  const uint8_t* d = static_cast<const uint8_t*>(descriptors);
  if (!d && count > 0) return 0;  // mend: no descriptors to read
  for (int32_t i = 0; i < count; ++i) {
    uint32_t w[4];
    std::memcpy(w, d + 16 * i, 16);
    const int32_t size = static_cast<int32_t>(w[2]);
    if (size < 0) return 0;
    // Keeps the low 21 bits of the destination, so 0x80100000 becomes 0x100000.
    const uint32_t dst = w[1] & 0x1FFFFF;
    uint8_t* to = qzsdr_iop_ptr(dst, static_cast<uint32_t>(size));
    if (!to) {
      fprintf(stderr, "qzsnd: SifSetDma to IOP 0x%08x size %d is outside IOP RAM\n", dst, size);
      return 0;
    }
    // Mend: the source range is checked against guest memory as well as the destination.
    if (size > 0 && !qz_guest_range_ok(w[0], static_cast<uint64_t>(size))) {
      fprintf(stderr, "qzsnd: SifSetDma from guest 0x%08x size %d is outside guest memory\n", w[0], size);
      return 0;
    }
    if (size > 0) std::memmove(to, qz_g2h(w[0]), static_cast<size_t>(size));
  }
  return dma_id++;
}
QZ_NATIVE(0x506088, sceSifSetDma, "ipi");
