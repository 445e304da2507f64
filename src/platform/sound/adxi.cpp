// The ADX server emulation.
#include "platform/sound/adxi.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sound/axrna.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sdr_driver.h"
#include "platform/sound/sj.h"

namespace {

// A slot of the table behind commands 0x400 to 0x402. A handle is kAdxiSjxBase plus 20 times the
// slot index; `words` keeps the create arguments, the third reduced to a flag that is 0 when the
// argument was 1.
struct Ext {
  uint8_t in_use;
  int16_t id;
  int32_t words[4];
};
// A PCM output slot. It owns `stream` but only borrows its joints, which belong to the table in
// State. `in_use` keeps the handle valid, while `active` falls to 0 once the stream is dropped.
struct Out {
  uint8_t in_use, active;
  int32_t channels, core;
  GuestAddress joints[2];
  // `moved` marks an output that 0x40E shifted from core 0 to core 1, so that 0x40F brings back
  // just those.
  int32_t rate, moved;
  SndVoice* stream;
};
struct State {
  // Holds the request and then the reply of the same call, so a command must read an argument
  // before a reply overwrites that word.
  uint8_t buffer[kAdxiBufferSize];
  GuestAddress joints[64];
  Ext ext[32];
  Out out[16];
  // `requested` remembers what each core should do apart from pausing, and `running` is what the
  // pump obeys. A resume rebuilds the second from the first.
  int32_t mode, paused, inits, running[2], requested[2], all_on, rate;
  std::set<std::string> once;
  std::set<int32_t> unhandled;
  std::set<GuestAddress> clients;
  bool end_reported;
  GuestAddress pump_error;  // a joint the pump refused, reported at the next remote call
};

// Departure: a std::mutex instead of the spin lock; its holder may be preempted on the audio thread.
std::mutex g_lock;
State g;
// Kept outside State so that a reset does not clear it; otherwise the next output would register
// the tick hook a second time.
bool g_hook = false;

uint32_t arg(int i) {
  uint32_t v;
  std::memcpy(&v, g.buffer + 4 * i, 4);
  return v;
}
void reply(int i, uint32_t v) { std::memcpy(g.buffer + 4 * i, &v, 4); }
void log_bad(const char* what, uint32_t value) {
  // Only the text is the key, so a message prints once even when later calls bring other values.
  if (g.once.insert(what).second) fprintf(stderr, "adxi_rpc: %s 0x%x\n", what, value);
}
bool known_joint(GuestAddress j) {
  // Free slots hold 0, so without this test a zero handle would match one of them.
  if (!j) return false;
  for (GuestAddress t : g.joints)
    if (t == j) return true;
  return false;
}
// A processor-RAM range as a guest range: 0 when it is not inside processor RAM.
GuestAddress iop_range(uint32_t address, uint32_t length) {
  if (!qzsdr_iop_ptr(address, length)) return 0;
  return qzsdr_iop_gaddr(address);
}
// Leaves `in_use` set: the handle stays reserved, and the pump passes over the slot until it is
// destroyed and created again.
void drop_stream(Out& o) {
  if (o.stream) qzsnd_voice_destroy(o.stream);
  o.stream = nullptr;
  o.active = 0;
}
// Modes 0 and 1 run the core of that number and mode 2 runs both. Streams left in occupied slots
// are dropped, so outputs do not survive a fresh start.
void power_up() {
  g.requested[0] = g.requested[1] = 1;
  g.running[0] = g.mode == 0 || g.mode == 2;
  g.running[1] = g.mode == 1 || g.mode == 2;
  for (Out& o : g.out)
    if (o.in_use) drop_stream(o);
}
// Counts down nested starts: from 2 it goes to 1 and nothing stops; from 1, or from 0 with the
// count held at 0, the outputs are dropped and both cores stop.
void rna_finish() {
  if (--g.inits > 0) return;
  g.inits = 0;
  for (Out& o : g.out)
    if (o.active) drop_stream(o);
  g.running[0] = g.running[1] = g.requested[0] = g.requested[1] = 0;
}
void adxi_tick(double) { qzadxi_pump(); }

void sjx_cmd(int32_t fno) {
  auto index = [](uint32_t h) -> int {
    // The lower bound comes first because the unsigned subtraction would wrap. For example 0x15C68
    // is 40 past the base, a multiple of 20, and gives slot 2; 0x15C69 is refused.
    if (h < uint32_t(kAdxiSjxBase) || (h - kAdxiSjxBase) % kAdxiSjxStride) return -1;
    const uint32_t i = (h - kAdxiSjxBase) / kAdxiSjxStride;
    return i < 32 ? int(i) : -1;
  };
  if (fno == 0x400) {
    for (int i = 0; i < 32; ++i) {
      if (g.ext[i].in_use) continue;
      g.ext[i] = {1, 0, {int32_t(arg(0)), int32_t(arg(1)), arg(2) != 1, int32_t(arg(3))}};
      reply(0, kAdxiSjxBase + kAdxiSjxStride * i);
      return;
    }
    reply(0, 0);
  } else if (fno == 0x401) {
    const int i = index(arg(0));
    if (i < 0) return log_bad("SJX destroy on a bad handle", arg(0));
    g.ext[i] = {};
  } else if (fno == 0x402) {
    const int i = index(arg(0));
    if (i < 0) return log_bad("SJX set id on a bad handle", arg(0));
    g.ext[i].id = int16_t(arg(1));
  }
}

void rna_cmd(int32_t fno) {
  auto out_of = [](uint32_t h) -> Out* {
    if (h < uint32_t(kAdxiOutBase) || (h - kAdxiOutBase) % kAdxiOutStride) return nullptr;
    const uint32_t i = (h - kAdxiOutBase) / kAdxiOutStride;
    return i < 16 && g.out[i].in_use ? &g.out[i] : nullptr;
  };
  const bool m0 = g.mode == 0 || g.mode == 2, m1 = g.mode == 1 || g.mode == 2;
  switch (fno) {
    case 0x408: {
      const int32_t ch = int32_t(arg(0)), core = int32_t(arg(1));
      int i = 0;
      while (i < 16 && g.out[i].in_use) ++i;
      // Answers 0 in advance, so every refusal below reports no handle. `ch` and `core` are
      // already read, and the joint arguments start at word 2.
      reply(0, 0);
      if (i == 16) return;
      if (ch < 0 || ch > 2 || core < 0 || core > 1) return log_bad("PSM_Create refused (core/channels), nch", uint32_t(ch));
      Out& o = g.out[i];
      // An output without channels gets a handle but no stream, so the pump skips it.
      if (ch == 0) {
        o = {1, 1, 0, core, {0, 0}, g.rate, 0, nullptr};
        reply(0, kAdxiOutBase + kAdxiOutStride * i);
        return;
      }
      for (int c = 0; c < ch; ++c)
        if (!known_joint(arg(2 + c))) return log_bad("PSM_Create on an unknown joint handle", arg(2 + c));
      SndVoice* s = qzsnd_stream_create(ch, kAxrnaStreamFrames);
      if (!s) return log_bad("PSM_Create: no mixer voice, nch", uint32_t(ch));
      // The rate is 0 until a 0x40C sets it, hence the fallback. Later rate changes do not reach
      // streams that already exist.
      qzsnd_voice_set_rate(s, g.rate > 0 ? g.rate : 48000);
      float l, r;
      qzsnd_cri_gains(0, ch == 2 ? -15 : 0, &l, &r);
      qzsnd_voice_set_gain(s, 0, l, r);
      if (ch == 2) {
        qzsnd_cri_gains(0, 15, &l, &r);
        qzsnd_voice_set_gain(s, 1, l, r);
      }
      o = {1, 1, ch, core, {arg(2), ch == 2 ? arg(3) : 0}, g.rate, 0, s};
      if (!g_hook) {
        g_hook = true;
        qzsnd_add_tick_hook(&adxi_tick);
      }
      reply(0, kAdxiOutBase + kAdxiOutStride * i);
      return;
    }
    case 0x409: {
      Out* o = out_of(arg(0));
      if (!o) return log_bad("IOPRNA destroy on a bad handle", arg(0));
      // The stream must go before the slot is cleared, or its only pointer would be lost.
      drop_stream(*o);
      *o = {};
      return;
    }
    case 0x40B:
      // The unsigned comparison also rejects negative modes. With a start count of 1 the finish
      // reaches 0 and the cores restart in the new mode; with 2 it stops at 1, so the mode is
      // stored but the running flags stay.
      if (arg(0) <= 2) g.mode = int32_t(arg(0));
      rna_finish();
      if (g.inits == 0) power_up();
      ++g.inits;
      return;
    case 0x40C:
      g.rate = int32_t(arg(0));
      if (g.inits == 0) power_up();
      ++g.inits;
      reply(0, uint32_t(g.mode));
      reply(1, uint32_t(g.running[0]));
      reply(2, uint32_t(g.running[1]));
      return;
    case 0x40D:
      rna_finish();
      reply(0, uint32_t(g.running[0]));
      reply(1, uint32_t(g.running[1]));
      return;
    case 0x40E: {
      g.running[0] = g.running[1] = 0;
      // While this is set both cores run whatever the mode, and 0x411 cannot stop one.
      g.all_on = 1;
      for (Out& o : g.out)
        if (o.active && o.core == 0) o.core = 1, o.moved = 1;
      const int started = !g.paused;
      if (started) g.running[0] = g.running[1] = 1;
      reply(0, uint32_t(started));
      reply(1, uint32_t(g.running[1]));
      return;
    }
    case 0x40F: {
      g.running[0] = g.running[1] = 0;
      g.all_on = 0;
      for (Out& o : g.out)
        if (o.moved) o.core = 0, o.moved = 0;
      int started = 0;
      if (!g.paused) {
        if (m0 && g.requested[0]) g.running[0] = 1, started = 1;
        if (m1 && g.requested[1]) g.running[1] = 1;
      }
      reply(0, uint32_t(started));
      reply(1, uint32_t(g.running[1]));
      return;
    }
    case 0x410:
    case 0x411: {
      const uint32_t c = arg(0);
      if (c > 1) {
        log_bad(fno == 0x410 ? "IOPRNA start of a bad core" : "IOPRNA stop of a bad core", c);
        reply(0, 0);
        return;
      }
      // Single cores can be switched in mode 2 only, and a start is ignored while paused. The
      // reply gives the core's actual state, so the caller sees whether the command took effect.
      if (fno == 0x410 && g.mode == 2 && !g.paused) g.requested[c] = g.running[c] = 1;
      if (fno == 0x411 && g.mode == 2 && !g.all_on) g.requested[c] = g.running[c] = 0;
      reply(0, uint32_t(g.running[c]));
      return;
    }
    case 0x412: {
      const int32_t flag = int32_t(arg(0));
      // Repeating the current flag changes nothing. In mode 2 with core 1 stopped by 0x411, a
      // pause stops core 0 as well, and the resume restarts core 0 only because `requested[1]` is
      // still 0.
      if (flag != g.paused) {
        g.paused = flag;
        if (flag == 1) {
          if (g.all_on || m0) g.running[0] = 0;
          if (g.all_on || m1) g.running[1] = 0;
        } else if (g.all_on) {
          g.running[0] = g.running[1] = 1;
        } else {
          if (m0 && g.requested[0]) g.running[0] = 1;
          if (m1 && g.requested[1]) g.running[1] = 1;
        }
      }
      reply(0, uint32_t(g.running[0]));
      reply(1, uint32_t(g.running[1]));
      return;
    }
    default:
      return;  // 0x40A: no effect
  }
}

// A chunk from a processor-RAM range: a zero length is the empty chunk; otherwise the range must
// lie in processor RAM (false when it does not).
bool ck_from_wire(uint32_t address, int32_t length, SjChunk* out) {
  *out = SjChunk{0, length};
  if (length == 0) return true;
  // A negative length leaves the address 0 and so fails.
  out->data = length > 0 ? iop_range(address, uint32_t(length)) : 0;
  return out->data != 0;
}

void sj_cmd(int32_t fno) {
  if (fno >= 0x420 && fno <= 0x422) {
    GuestAddress j = 0;
    if (fno == 0x420) {
      const int32_t size = int32_t(arg(1)), extra = int32_t(arg(2));
      // The range must cover the buffer and its extra part: size 0x1000 with extra 0x100 needs
      // 0x1100 bytes. Both are checked for sign first, so their unsigned sum cannot wrap.
      const GuestAddress at = size >= 0 && extra >= 0 ? iop_range(arg(0), uint32_t(size) + uint32_t(extra)) : 0;
      if (at) j = func_005623e0(at, size, extra);
    } else if (fno == 0x421) {
      const GuestAddress at = int32_t(arg(1)) >= 0 ? iop_range(arg(0), arg(1)) : 0;
      if (at) j = func_005619b8(at, int32_t(arg(1)));
    } else {
      const GuestAddress at = int32_t(arg(2)) >= 0 ? iop_range(arg(1), arg(2)) : 0;
      if (at) j = SJUNI_Create(int32_t(arg(0)), at, int32_t(arg(2)));
    }
    // Written after the arguments are used; a bad range, a failed creation and a full table all
    // answer 0.
    reply(0, 0);
    if (!j) return;
    for (GuestAddress& slot : g.joints)
      if (!slot) {
        slot = j;
        reply(0, j);
        return;
      }
    // The table is full: the joint goes again.
    sj_destroy_obj(j);
    return;
  }
  const GuestAddress j = arg(0);
  if (!known_joint(j)) {
    log_bad("remote SJ call on an unknown handle", j);
    // Clears as many bytes as the command would have answered, so the caller does not take its own
    // arguments for a result.
    std::memset(g.buffer, 0, fno == 0x424 ? 16 : fno == 0x426 || fno == 0x42A ? 8 : 4);
    return;
  }
  const int32_t line = int32_t(arg(1));
  // The joint's first word points to its function table; this fetches the entry at a byte offset,
  // for calls made directly through the table.
  auto slot = [j](uint32_t at) { return qz_guest_read32(qz_guest_read32(j) + at); };
  switch (fno) {
    case 0x423:
      for (GuestAddress& s : g.joints)
        if (s == j) s = 0;
      sj_destroy_obj(j);
      return;
    case 0x424: {
      const GuestAddress id = qz_fn_call_target<uint32_t(uint32_t)>(slot(kSjSlotIdentity), qz_fn_sig_parse("ii"))(j);
      std::memset(g.buffer, 0, 16);
      if (id && qz_guest_range_ok(id, 16)) std::memcpy(g.buffer, qz_g2h(id), 16);
      return;
    }
    case 0x425:
      sj_reset(j);
      return;
    case 0x426: {
      SjChunk c{};
      sj_get(j, line, int32_t(arg(2)), &c);
      const GuestAddress base = qzsdr_iop_gaddr(0);
      // The caller expects an offset into processor RAM: a chunk 0x2000 past the base with length
      // 0x400 answers 0x2000 and 0x400. An empty chunk or one outside that memory answers address
      // 0 with its length unchanged.
      const bool inside = c.length > 0 && base && c.data >= base && c.data - base + uint32_t(c.length) <= kSdrMemSize;
      reply(0, inside ? c.data - base : 0);
      reply(1, uint32_t(c.length));
      return;
    }
    case 0x427:
    case 0x428: {
      SjChunk c{};
      if (!ck_from_wire(arg(2), int32_t(arg(3)), &c))
        return log_bad(fno == 0x427 ? "remote SJ UngetChunk outside IOP RAM, addr" : "remote SJ PutChunk outside IOP RAM, addr", arg(2));
      if (fno == 0x427)
        sj_unget(j, line, &c);
      else
        sj_put(j, line, &c);
      return;
    }
    case 0x429:
      reply(0, uint32_t(sj_num(j, line)));
      return;
    case 0x42A: {
      // Starts at 0 so that the second reply word is defined even if the joint's function does not
      // write it.
      int32_t length = 0;
      const int32_t r = qz_fn_call_target<int32_t(uint32_t, int32_t, int32_t, int32_t*)>(
          slot(kSjSlotIsGet), qz_fn_sig_parse("iiiip"))(j, line, int32_t(arg(2)), &length);
      reply(0, uint32_t(r));
      reply(1, uint32_t(length));
      return;
    }
    default:
      return;
  }
}

}  // namespace

// Runs the command to its end under the lock before returning, so the reply is ready at once and
// the pump never sees half-changed state. A foreign client or an oversized transfer gives -1; an
// unknown command still gives 0.
int32_t sceSifCallRpc(GuestAddress client, int32_t fno, int32_t, void* send, int32_t send_size, void* recv,
                      int32_t recv_size, GuestAddress end_fn, GuestAddress) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (client != kAdxiClient) {
    if (g.clients.size() < 8 && g.clients.insert(client).second)
      fprintf(stderr, "adxi_rpc: sceSifCallRpc on client 0x%08x (fno 0x%x) is not the CRI_ADXI server\n", client, fno);
    return -1;
  }
  // The casts turn a negative size into a huge one, which fails the same test.
  if (uint32_t(send_size) > kAdxiBufferSize || uint32_t(recv_size) > kAdxiBufferSize) {
    fprintf(stderr, "adxi_rpc: fno 0x%x moves %u/%u bytes, the server buffer is %u\n", fno, uint32_t(send_size),
            uint32_t(recv_size), kAdxiBufferSize);
    return -1;
  }
  if (end_fn && !g.end_reported) {
    g.end_reported = true;
    fprintf(stderr, "adxi_rpc: end function 0x%x of fno 0x%x is not called\n", end_fn, fno);
  }
  if (g.pump_error) {
    log_bad("the pump skipped an output over a destroyed joint", g.pump_error);
    g.pump_error = 0;
  }
  // The buffer is not cleared between calls: words beyond `send_size` keep what the previous call
  // left.
  if (send && send_size > 0) std::memcpy(g.buffer, send, size_t(send_size));
  if (fno >= 0x400 && fno <= 0x403)
    sjx_cmd(fno);
  else if (fno >= 0x408 && fno <= 0x412)
    rna_cmd(fno);
  else if (fno >= 0x420 && fno <= 0x42A)
    sj_cmd(fno);
  else if (fno > 1 && g.unhandled.size() < 64 && g.unhandled.insert(fno).second) {
    if (fno >= 0x400 && fno <= 0x43F)
      fprintf(stderr, "adxi_rpc: unhandled command id %u (fno 0x%x)\n", uint32_t(fno - 0x400), fno);
    else
      fprintf(stderr, "adxi_rpc: unhandled fno 0x%x\n", fno);
  }
  if (recv && recv_size > 0) std::memcpy(recv, g.buffer, size_t(recv_size));
  return 0;
}
// Nine arguments: more than a signature string covers.
QZ_NATIVE_NOSIG(0x507230, sceSifCallRpc);

// Called from the mixer tick; feeds each output whose core runs and stops the voice of the others.
// Stopped outputs keep their stream and joints, so they continue once the core runs again.
void qzadxi_pump() {
  std::lock_guard<std::mutex> lock(g_lock);
  for (Out& o : g.out) {
    if (!o.in_use || !o.active || !o.stream) continue;
    if (o.core > 1 || !g.running[o.core]) {
      qzsnd_voice_play(o.stream, 0);
      continue;
    }
    // Mend: the pump runs on the audio thread, so it calls no joint that might report through a
    // guest error callback: a joint destroyed under the output stops it, and the error waits for
    // the next remote call on the game thread.
    bool valid = true;
    for (int c = 0; c < o.channels; ++c)
      if (!known_joint(o.joints[c])) valid = false, g.pump_error = o.joints[c];
    if (!valid) {
      qzsnd_voice_play(o.stream, 0);
      continue;
    }
    qzsnd_voice_play(o.stream, 1);
    int32_t n = int32_t(qzsnd_stream_room(o.stream));
    // Takes the smallest amount over the channels so that they stay in step: with room for 1000
    // and joints holding 1600 and 1200, the halves are 800 and 600, and 600 are moved.
    for (int c = 0; c < o.channels; ++c) n = std::min(n, sj_num(o.joints[c], 1) / 2);
    if (n > 0) axrna_transfer(o.stream, o.joints, o.channels, n);
  }
}

void qzadxi_reset() {
  std::lock_guard<std::mutex> lock(g_lock);
  // Streams and joints are released while the tables still list them, since the rebuilt State
  // remembers neither.
  for (Out& o : g.out) drop_stream(o);
  for (GuestAddress j : g.joints)
    if (j) sj_destroy_obj(j);
  g.~State();
  // Value initialisation zeroes the plain fields and builds empty sets, giving the same state as
  // at program start.
  new (&g) State();
}
QZ_HOSTFN(qzadxi_reset, "v");

int32_t qzadxi_core_running(int32_t core) { return core >= 0 && core <= 1 ? g.running[core] : 0; }
// Null for a handle that is not the exact start of an occupied slot, and also for an output
// without a stream.
SndVoice* qzadxi_rna_voice(int32_t handle) {
  if (handle < kAdxiOutBase || (handle - kAdxiOutBase) % kAdxiOutStride) return nullptr;
  const int32_t i = (handle - kAdxiOutBase) / kAdxiOutStride;
  return i < 16 && g.out[i].in_use ? g.out[i].stream : nullptr;
}
// Gives the current core, so an output moved by 0x40E reports 1 until 0x40F; a bad handle gives
// -1.
int32_t qzadxi_rna_core(int32_t handle) {
  if (handle < kAdxiOutBase || (handle - kAdxiOutBase) % kAdxiOutStride) return -1;
  const int32_t i = (handle - kAdxiOutBase) / kAdxiOutStride;
  return i < 16 && g.out[i].in_use ? g.out[i].core : -1;
}
