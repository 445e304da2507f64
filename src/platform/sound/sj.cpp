// Stream joints: memory, ring-buffer and unified joints over guest memory, their dispatch helpers
// and the chunk split. The records live at fixed guest addresses (the unified joints in a handle
// block of the port arena) because the middleware's other parts reach them by guest address.
#include "platform/sound/sj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sound/jqnat.h"
#include "platform/sound/svm.h"

namespace {

// Keeps fixed-size pools of joint records and moves chunks of guest memory in and out of them. A
// create claims the first record not in use, fills it and resets it; get hands out a chunk, put
// passes one on, unget returns one, and destroy zeroes the record so it can be claimed again. Get,
// put and unget move only positions, counts and list links, except that a ring put also copies
// bytes to keep its mirror area equal to the buffer's start. Init has to come before the creates,
// because its first call wipes the pool. The sj_ helpers at the end reach these functions through
// the joint's own table.
int sMemInits = 0, sRingInits = 0, sUniInits = 0;
// Stays 0 until the first create allocates the block, which is why Init and Finish test it before
// wiping.
GuestAddress sUniBlock = 0;
GuestAddress sUniMessage = 0;  // the guest text of a coded message while it is reported
constexpr uint32_t kUniMessageSize = 72;
constexpr uint32_t kUniBlockSize = sizeof(SjUniJoint) * kSjUniCount;

template <class T>
T* record(GuestAddress g) {
  // The check spans the whole record, so an address that starts in range but runs past the end
  // also gives null.
  return qz_guest_range_ok(g, sizeof(T)) ? qz_guest_ptr<T>(g) : nullptr;
}

void clear(SjChunk* c) {
  if (c) *c = {0, 0};
}

// The callback takes its registered object first, then the code. A function of 0 means no callback
// is made.
void call_err(GuestAddress fn, GuestAddress obj, int32_t code) {
  jqnat_cover("SJ: a joint reported an error");
  if (fn) qz_fn_call_target<void(uint32_t, int32_t)>(fn, qz_fn_sig_parse("vii"))(obj, code);
}
template <class J>
void joint_err(J* j) {
  call_err(j->err_fn, j->err_obj, kSjError);
}

// A memory or ring joint that is null or not in use: the joint error reporter, result 0.
template <class J>
J* live(GuestAddress g, const char* kind) {
  // An address that cannot hold a record gets the NULL message; a readable record with in_use 0,
  // such as a destroyed joint, gets the invalid-handle one. Neither goes to the joint's own
  // callback, since there is no live record to take it from.
  J* j = record<J>(g);
  if (j && j->in_use) return j;
  func_00561828(kind, j ? " : Specified handle is invalid." : " : NULL pointer is specified.");
  return nullptr;
}
SjMemJoint* mem(GuestAddress g) { return live<SjMemJoint>(g, "SJMEM"); }
SjRingJoint* ring(GuestAddress g) {
  SjRingJoint* r = live<SjRingJoint>(g, "SJRBF");
  // Position steps take a remainder by size, so a record without a positive size is treated as
  // absent, with no message.
  return r && r->size > 0 ? r : nullptr;
}

// A unified joint, or null after its coded message ("E2004090261" and so on, two per operation).
SjUniJoint* uni(GuestAddress g, int op) {
  SjUniJoint* j = record<SjUniJoint>(g);
  if (j && j->in_use) return j;
  if (!sUniMessage) sUniMessage = qz_gport_alloc(kUniMessageSize, 16);
  char text[kUniMessageSize];
  // Each operation owns two numbers from 61 up: the odd one for null, the next for not in use. For
  // kGet (5) that is 61 + 10 = 71, giving E2004090271, or E2004090272 when the record exists but
  // is not in use.
  snprintf(text, sizeof text, "E20040902%02d%s", 61 + 2 * op + (j ? 1 : 0),
           j ? " : Specified handle is invalid." : " : NULL pointer is specified.");
  // If no guest memory could be had for the text, the host copy is reported instead.
  if (sUniMessage) {
    memcpy(qz_g2h(sUniMessage), text, strlen(text) + 1);
    func_00561828(static_cast<const char*>(qz_g2h(sUniMessage)), "");
  } else {
    func_00561828(text, "");
  }
  return nullptr;
}
// The order matters: each value is multiplied into the message number in uni().
enum UniOp { kDestroy, kIdentity, kSetErr, kReset, kBytes, kGet, kPut, kUnget, kIsGet };

template <class J>
GuestAddress first_free(GuestAddress base, int count) {
  // Claims nothing itself: the record stays free until the caller sets in_use, so scan and claim
  // belong under one lock.
  for (int i = 0; i < count; ++i) {
    const GuestAddress g = base + static_cast<GuestAddress>(sizeof(J)) * i;
    if (!qz_guest_ptr<J>(g)->in_use) return g;
  }
  return 0;
}

// Reads the table address from the joint's first word, then the function address at the slot's
// byte offset. Either one unreadable gives 0, which the sj_ helpers take as nothing to call.
GuestAddress dispatch_slot(GuestAddress joint, uint32_t slot) {
  const GuestAddress* table = record<GuestAddress>(joint);
  if (!table || !qz_guest_range_ok(*table, slot + 4)) return 0;
  return qz_guest_read32(*table + slot);
}

}  // namespace

// ---- Memory joint ----

int32_t func_00561870() {
  // Only the first call wipes the records. The count is not lowered again, so later calls leave
  // live joints alone.
  if (sMemInits++ == 0) memset(qz_g2h(kSjMemJoints), 0, sizeof(SjMemJoint) * kSjMemCount);
  return 0;
}
QZ_NATIVE(0x561870, func_00561870, "i");

GuestAddress func_005619b8(GuestAddress buffer, int32_t size) {
  // Held from the scan until the joint is filled in, so two creates cannot claim the same record.
  svm_lock();
  const GuestAddress g = first_free<SjMemJoint>(kSjMemJoints, kSjMemCount);
  if (g) {
    SjMemJoint* j = qz_guest_ptr<SjMemJoint>(g);
    *j = {};
    j->table = kSjMemTable;
    j->in_use = 1;
    j->identity = kSjMemIdentity;
    j->buffer = buffer;
    j->size = size;
    j->err_fn = kSjMemDefaultErr;
    j->err_obj = g;
    // Must come after in_use and size are set: the reset looks the joint up through mem(), which
    // refuses a record not in use, and copies size into left.
    func_00561ca8(g);
  }
  svm_unlock();
  return g;
}
QZ_NATIVE(0x5619B8, func_005619b8, "iii");

void func_00561ca8(GuestAddress joint) {
  if (SjMemJoint* j = mem(joint)) {
    // Rewinds to the start of the buffer, so all of it can be read again; the bytes themselves are
    // not touched.
    j->taken = 0;
    j->left = j->size;
  }
}
QZ_NATIVE(0x561CA8, func_00561ca8, "vi");
// Patch addresses are the kind's table plus a slot offset: 0x7AC780 + 20 is the reset slot that
// sj_reset reads. The ring and unified patches follow the same sum from their own tables.
QZ_PATCH(0x7AC794, func_00561ca8, "vi");

void func_00561ab0(GuestAddress joint) {
  // Zeroing clears in_use, which is what returns the record to first_free. The buffer remains the
  // caller's.
  if (SjMemJoint* j = mem(joint)) *j = {};
}
QZ_NATIVE(0x561AB0, func_00561ab0, "vi");
QZ_PATCH(0x7AC78C, func_00561ab0, "vi");

GuestAddress func_00561b70(GuestAddress joint) {
  SjMemJoint* j = mem(joint);
  return j ? j->identity : 0;
}
QZ_NATIVE(0x561B70, func_00561b70, "ii");
QZ_PATCH(0x7AC790, func_00561b70, "ii");

void func_00561c18(GuestAddress joint, GuestAddress function, GuestAddress object) {
  if (SjMemJoint* j = mem(joint)) {
    j->err_fn = function;
    j->err_obj = object;
  }
}
QZ_NATIVE(0x561C18, func_00561c18, "viii");
QZ_PATCH(0x7AC7AC, func_00561c18, "viii");

void func_00561db8(GuestAddress joint, int32_t line, int32_t wanted, SjChunk* out) {
  // Emptied before the lookup, so the caller sees a zero-length chunk on every failing path.
  clear(out);
  SjMemJoint* j = mem(joint);
  if (!j || !out) return;
  if (line == 1) {
    const int32_t n = std::max(0, std::min(j->left, wanted));  // a negative want hands out nothing
    *out = {j->buffer + static_cast<GuestAddress>(j->taken), n};
    j->taken += n;
    j->left -= n;
  } else if (line != 0) {
    joint_err(j);
  }
}
QZ_NATIVE(0x561DB8, func_00561db8, "viiip");
QZ_PATCH(0x7AC798, func_00561db8, "viiip");

void func_00561ee8(GuestAddress joint, int32_t line, SjChunk* chunk) {
  SjMemJoint* j = mem(joint);
  if (!j || !chunk) return;
  if (line > 1 && chunk->length > 0 && chunk->data != 0) {
    clear(chunk);
    joint_err(j);
  }
}
QZ_NATIVE(0x561EE8, func_00561ee8, "viip");
QZ_PATCH(0x7AC7A0, func_00561ee8, "viip");

void func_00561fd8(GuestAddress joint, int32_t line, SjChunk* chunk) {
  SjMemJoint* j = mem(joint);
  if (!j || !chunk) return;
  if (line != 1) {
    if (line != 0) clear(chunk);
    joint_err(j);
    return;
  }
  // Steps the read offset back, then checks that the chunk began there. After reading 60 of 100,
  // returning the last 20 (offset 40) makes taken 40 and left 60, and 40 matches the chunk's
  // offset. The clamps keep both values between 0 and size.
  j->taken = std::max(0, j->taken - chunk->length);
  j->left = std::min(j->left + chunk->length, j->size);
  if (static_cast<int64_t>(chunk->data) - j->buffer != j->taken) joint_err(j);
}
QZ_NATIVE(0x561FD8, func_00561fd8, "viip");
QZ_PATCH(0x7AC79C, func_00561fd8, "viip");

int32_t func_00562140(GuestAddress joint, int32_t line, int32_t bytes, int32_t* length) {
  SjMemJoint* j = mem(joint);
  if (!j) return 0;
  int32_t n = 0;
  if (line == 1) {
    // Only asks; nothing is consumed. With 40 bytes left and 60 wanted, length receives 40 and the
    // result is 0, because the result is 1 only when the full amount is there.
    n = std::min(j->left, bytes);
  } else if (line != 0) {
    joint_err(j);
  }
  if (length) *length = n;
  return n == bytes ? 1 : 0;
}
QZ_NATIVE(0x562140, func_00562140, "iiiip");

int32_t func_005620d8(GuestAddress joint, int32_t line, int32_t bytes, int32_t* length) {
  // The table slot gets this locking form; the unlocked one does the work.
  svm_lock();
  const int32_t r = func_00562140(joint, line, bytes, length);
  svm_unlock();
  return r;
}
QZ_NATIVE(0x5620D8, func_005620d8, "iiiip");
QZ_PATCH(0x7AC7A8, func_005620d8, "iiiip");

// The memory joints' default error callback: the joint error reporter with the kind's name.
void func_00561808(GuestAddress, int32_t) { func_00561828("SJMEM Error", ""); }
QZ_NATIVE(0x561808, func_00561808, "vii");

// ---- Ring-buffer joint ----

int32_t func_00562288() {
  if (sRingInits++ == 0) memset(qz_g2h(kSjRingJoints), 0, sizeof(SjRingJoint) * kSjRingCount);
  return 0;
}
QZ_NATIVE(0x562288, func_00562288, "i");

GuestAddress func_005623e0(GuestAddress buffer, int32_t size, int32_t extra) {
  // A size of 0 would make every position step divide by zero, and the mirror copies reach
  // size + extra bytes from the buffer: refuse what guest memory cannot hold.
  if (size < 1 || extra < 0 || !qz_guest_range_ok(buffer, static_cast<uint64_t>(size) + static_cast<uint64_t>(extra))) {
    jqnat_cover("SJRBF: a ring create was refused");
    return 0;
  }
  const GuestAddress g = first_free<SjRingJoint>(kSjRingJoints, kSjRingCount);
  if (!g) return 0;
  SjRingJoint* r = qz_guest_ptr<SjRingJoint>(g);
  *r = {};
  r->table = kSjRingTable;
  r->in_use = 1;
  r->identity = kSjRingIdentity;
  r->buffer = buffer;
  r->size = size;
  r->extra = extra;
  // The field holds a guest address, so the host function is converted before it is stored.
  r->err_fn = qz_fn_h2g_sig(reinterpret_cast<const void*>(&sjrbf_default_err), "vii");
  r->err_obj = g;
  // Needs in_use and a positive size already stored, or ring() would refuse the new joint and
  // leave its counts at 0.
  func_005625b0(g);
  return g;
}
QZ_NATIVE(0x5623E0, func_005623e0, "iiii");

GuestAddress func_00562388(GuestAddress buffer, int32_t size, int32_t extra) {
  // func_005623e0 takes no lock itself; this form keeps its scan and claim together.
  svm_lock();
  const GuestAddress g = func_005623e0(buffer, size, extra);
  svm_unlock();
  return g;
}
QZ_NATIVE(0x562388, func_00562388, "iiii");

void func_005625b0(GuestAddress joint) {
  SjRingJoint* r = ring(joint);
  if (!r) return;
  // All of size starts as free space. The extra bytes are a mirror and do not count as capacity.
  r->free = r->size;
  r->data = 0;
  r->free_pos = r->data_pos = 0;
  r->taken0 = r->put0 = r->taken1 = r->put1 = 0;
}
QZ_NATIVE(0x5625B0, func_005625b0, "vi");
QZ_PATCH(0x7ACC7C, func_005625b0, "vi");

void func_005624e0(GuestAddress joint) {
  if (SjRingJoint* r = ring(joint)) *r = {};
}
QZ_NATIVE(0x5624E0, func_005624e0, "vi");
QZ_PATCH(0x7ACC74, func_005624e0, "vi");

int32_t func_00562630(GuestAddress joint, int32_t line) {
  SjRingJoint* r = ring(joint);
  if (!r) return 0;
  if (line == 0) return r->free;
  if (line == 1) return r->data;
  joint_err(r);
  return 0;
}
QZ_NATIVE(0x562630, func_00562630, "iii");
QZ_PATCH(0x7ACC8C, func_00562630, "iii");

void func_005626e0(GuestAddress joint, int32_t line, int32_t wanted, SjChunk* out) {
  clear(out);
  SjRingJoint* r = ring(joint);
  if (!r || !out) return;
  if (line != 0 && line != 1) {
    joint_err(r);
    return;
  }
  // Both lines share the code below; these references choose which position and count it changes.
  int32_t& p = line == 0 ? r->free_pos : r->data_pos;
  int32_t& c = line == 0 ? r->free : r->data;
  // A negative want hands out nothing (it would move the position backwards out of the buffer).
  const int32_t n = std::max(0, std::min({c, r->size + r->extra - p, wanted}));
  *out = {r->buffer + static_cast<GuestAddress>(p), n};
  // A chunk may run into the mirror area, but the position wraps at size. With size 100, extra 20,
  // position 90, 50 bytes available and 50 wanted, the chunk is 30 long (up to 120), the position
  // becomes 20 and 20 bytes remain.
  p = (p + n) % r->size;
  // The bytes now belong to neither line. They count again when the holder puts them, normally
  // free space filled and put as data, or data consumed and put as free.
  c -= n;
  (line == 0 ? r->taken0 : r->taken1) += n;
}
QZ_NATIVE(0x5626E0, func_005626e0, "viiip");
QZ_PATCH(0x7ACC80, func_005626e0, "viiip");

void func_005628d0(GuestAddress joint, int32_t line, SjChunk* chunk) {
  SjRingJoint* r = ring(joint);
  if (!r || !chunk) return;
  if (line != 0 && line != 1) {
    clear(chunk);
    joint_err(r);
    return;
  }
  const int32_t len = chunk->length;
  if (len <= 0 || chunk->data == 0) return;
  // Signed and 64 bits wide, so a chunk below the buffer gives a negative offset instead of a huge
  // one.
  const int64_t o = static_cast<int64_t>(chunk->data) - r->buffer;
  if (line == 0) {
    // Returned free space only raises the counts; there are no new bytes to mirror.
    r->free += len;
    r->put0 += len;
    return;
  }
  // A chunk that does not lie in the joint's buffer cannot be mirrored: refused as an error
  // rather than copying outside the buffer.
  if (o < 0 || o + len > static_cast<int64_t>(r->size) + r->extra) {
    joint_err(r);
    return;
  }
  r->data += len;
  r->put1 += len;
  uint8_t* base = static_cast<uint8_t*>(qz_g2h(r->buffer));
  // Data written in the first extra bytes is repeated behind the end, so a get that runs past size
  // reads on without a break. With size 100 and extra 20, a chunk at 10 of length 30 has its bytes
  // 10 to 19 copied to 110 to 119.
  if (o < r->extra) {
    const int64_t n = std::min<int64_t>(len, r->extra - o);
    memmove(base + r->size + o, base + o, static_cast<size_t>(n));
  }
  // The reverse case: data written past the end is copied to the start, where the wrapped position
  // will look for it. A chunk at 90 of length 30 has bytes 100 to 119 copied to 0 to 19. The min
  // covers a chunk that lies wholly in the mirror, such as the rest of a split: at 105 with length
  // 10, only 105 to 114 go to 5 to 14.
  if (o + len > r->size) {
    const int64_t n = std::min<int64_t>(len, o + len - r->size);
    const int64_t from = o + len - n;
    memmove(base + from - r->size, base + from, static_cast<size_t>(n));
  }
}
QZ_NATIVE(0x5628D0, func_005628d0, "viip");
QZ_PATCH(0x7ACC88, func_005628d0, "viip");

void func_00562aa0(GuestAddress joint, int32_t line, SjChunk* chunk) {
  SjRingJoint* r = ring(joint);
  if (!r || !chunk) return;
  if (line != 0 && line != 1) {
    joint_err(r);
    return;
  }
  // Mend: an empty chunk (the rest of a split that took everything) gives nothing back; it is not
  // reported as a misplaced chunk.
  if (chunk->length <= 0) return;
  int32_t& p = line == 0 ? r->free_pos : r->data_pos;
  int32_t& c = line == 0 ? r->free : r->data;
  const int64_t size = r->size;
  // Where the position would stand before this chunk was taken. With size 100 and position 20, a
  // returned chunk of 25 gives (20 + 100 - 25) % 100 = 95.
  const int64_t back = ((p + size - chunk->length) % size + size) % size;
  // Reduced to a ring position too, so a chunk starting in the mirror matches: offset 110 becomes
  // 10.
  const int64_t at = ((static_cast<int64_t>(chunk->data) - r->buffer) % size + size) % size;
  // Only a chunk ending at the current position can go back, so several chunks must be returned
  // last taken first. On a mismatch the position and count stay as they are.
  if (back == at) {
    p = static_cast<int32_t>(back);
    c += chunk->length;
  } else {
    joint_err(r);
  }
  (line == 0 ? r->taken0 : r->taken1) -= chunk->length;
}
QZ_NATIVE(0x562AA0, func_00562aa0, "viip");
QZ_PATCH(0x7ACC84, func_00562aa0, "viip");

void sjrbf_default_err(GuestAddress, int32_t) { func_00562240("SJRBF Error", ""); }
QZ_HOSTFN(sjrbf_default_err, "vii");

// ---- Unified joint ----

int32_t jqdup_SJUNI_Init() {
  if (sUniInits++ == 0 && sUniBlock) memset(qz_g2h(sUniBlock), 0, kUniBlockSize);
  return 0;
}
QZ_HOSTFN(jqdup_SJUNI_Init, "i");

int32_t jqdup_SJUNI_Finish() {
  // The Finish that balances the first Init drops all joints at once by zeroing their records. The
  // block stays allocated for later creates, and a Finish without an Init does nothing.
  if (sUniInits > 0 && --sUniInits == 0 && sUniBlock) memset(qz_g2h(sUniBlock), 0, kUniBlockSize);
  return 0;
}
QZ_HOSTFN(jqdup_SJUNI_Finish, "i");

int32_t func_00562e90() { return jqdup_SJUNI_Init(); }
QZ_NATIVE(0x562E90, func_00562e90, "i");

GuestAddress sjuni_block() { return sUniBlock; }

GuestAddress SJUNI_Create(int32_t mode, GuestAddress pool, int32_t pool_bytes) {
  if (!sUniBlock) sUniBlock = qz_gport_alloc(kUniBlockSize, 16);
  // Reset links every pool record: the pool must lie in guest memory.
  if (!sUniBlock || pool_bytes < 0 || (pool_bytes >= 16 && !qz_guest_range_ok(pool, static_cast<uint32_t>(pool_bytes)))) {
    jqnat_cover("SJUNI: a create was refused");
    return 0;
  }
  svm_lock();
  const GuestAddress g = first_free<SjUniJoint>(sUniBlock, kSjUniCount);
  if (g) {
    SjUniJoint* j = qz_guest_ptr<SjUniJoint>(g);
    *j = {};
    j->in_use = 1;
    j->table = kSjUniTable;
    // Mode 1 joins neighbouring chunks and splits them on get; other values keep each chunk whole.
    j->mode = static_cast<uint8_t>(mode);
    j->identity = kSjUniIdentity;
    j->pool = pool;
    // A record takes 16 bytes, so a pool of 100 gives 6 and leaves 4 bytes unused. Below 16 the
    // joint has no records, and each put or unget that needs one ends in the error callback.
    j->records = pool_bytes / 16;
    j->err_fn = qz_fn_h2g_sig(reinterpret_cast<const void*>(&sjuni_default_err), "vpi");
    j->err_obj = g;
    sjuni_reset(g);
  }
  svm_unlock();
  return g;
}
QZ_HOSTFN(SJUNI_Create, "iiii");

void sjuni_reset(GuestAddress joint) {
  SjUniJoint* j = uni(joint, kReset);
  if (!j) return;
  // Threads the pool into one free list in address order: three records link pool, pool + 16, pool
  // + 32, then 0. With the line heads cleared below, queued chunks are forgotten, though the
  // memory they point to is untouched.
  for (int32_t i = 0; i < j->records; ++i) {
    SjUniRecord* r = qz_guest_ptr<SjUniRecord>(j->pool + 16u * static_cast<uint32_t>(i));
    r->next = i + 1 < j->records ? j->pool + 16u * static_cast<uint32_t>(i + 1) : 0;
    r->chunk = {0, 0};
  }
  j->free_head = j->records > 0 ? j->pool : 0;
  for (GuestAddress& head : j->lines) head = 0;
}
QZ_HOSTFN(sjuni_reset, "vi");
QZ_PATCH(0x7B0CB4, sjuni_reset, "vi");

void sjuni_destroy(GuestAddress joint) {
  if (SjUniJoint* j = uni(joint, kDestroy)) *j = {};
}
QZ_PATCH(0x7B0CAC, sjuni_destroy, "vi");

GuestAddress sjuni_identity(GuestAddress joint) {
  SjUniJoint* j = uni(joint, kIdentity);
  return j ? j->identity : 0;
}
QZ_PATCH(0x7B0CB0, sjuni_identity, "ii");

void sjuni_set_err(GuestAddress joint, GuestAddress function, GuestAddress object) {
  if (SjUniJoint* j = uni(joint, kSetErr)) {
    j->err_fn = function;
    j->err_obj = object;
  }
}
QZ_PATCH(0x7B0CCC, sjuni_set_err, "viii");

namespace {

// 0 marks the end of the lines and of the free list alike.
SjUniRecord* rec(GuestAddress g) { return g ? qz_guest_ptr<SjUniRecord>(g) : nullptr; }

// A record off the free list, or 0 after the error callback.
GuestAddress take_record(SjUniJoint* j) {
  const GuestAddress g = j->free_head;
  if (!g) {
    joint_err(j);
    return 0;
  }
  j->free_head = rec(g)->next;
  // Cut from the free list, since put makes this record the tail of a line.
  rec(g)->next = 0;
  return g;
}

bool bad_line(SjUniJoint* j, int32_t line) {
  // The unsigned cast turns a negative line into a large number, so one compare rejects both ends.
  if (static_cast<uint32_t>(line) < 4) return false;
  joint_err(j);
  return true;
}

}  // namespace

int32_t sjuni_bytes(GuestAddress joint, int32_t line) {
  SjUniJoint* j = uni(joint, kBytes);
  if (!j || bad_line(j, line)) return 0;
  int32_t sum = 0;
  // No total is stored; the list is walked and summed on each call.
  for (GuestAddress g = j->lines[line]; g; g = rec(g)->next) sum += rec(g)->chunk.length;
  return sum;
}
QZ_PATCH(0x7B0CC4, sjuni_bytes, "iii");

void sjuni_get(GuestAddress joint, int32_t line, int32_t wanted, SjChunk* out) {
  clear(out);
  SjUniJoint* j = uni(joint, kGet);
  if (!j || !out || bad_line(j, line)) return;
  const GuestAddress g = j->lines[line];
  if (!g) return;
  SjUniRecord* r = rec(g);
  // Serves from the first record only. With chunks of 100 and 50 queued, a want of 150 gives 100.
  // A want of 40 gives 40 in mode 1 and leaves 60 at the head; in other modes it gives nothing and
  // the chunk stays.
  if (r->chunk.length <= wanted) {
    *out = r->chunk;
    // The line must move on to next before that link is reused for the free list.
    j->lines[line] = r->next;
    r->chunk = {0, 0};
    r->next = j->free_head;
    j->free_head = g;
  } else if (j->mode == 1) {
    SjChunk rest;
    SJ_SplitChunk(&r->chunk, wanted, out, &rest);
    r->chunk = rest;
  }
}
QZ_PATCH(0x7B0CB8, sjuni_get, "viiip");

void sjuni_put(GuestAddress joint, int32_t line, SjChunk* chunk) {
  SjUniJoint* j = uni(joint, kPut);
  if (!j || !chunk || bad_line(j, line)) return;
  if (chunk->length < 1 || chunk->data == 0) return;
  // The joint stores only list heads, so the tail is found by walking.
  GuestAddress last = 0;
  for (GuestAddress g = j->lines[line]; g; g = rec(g)->next) last = g;
  // A chunk starting where the tail ends extends it without using a record: a tail at 0x1000 of
  // 0x100 bytes plus 0x80 bytes at 0x1100 becomes 0x180 bytes at 0x1000.
  if (j->mode == 1 && last && rec(last)->chunk.data + static_cast<GuestAddress>(rec(last)->chunk.length) == chunk->data) {
    rec(last)->chunk.length += chunk->length;
    return;
  }
  const GuestAddress g = take_record(j);
  // With the free list empty, take_record has already reported the error and the chunk is not
  // queued.
  if (!g) return;
  rec(g)->chunk = *chunk;
  if (last) rec(last)->next = g;
  else j->lines[line] = g;
}
QZ_PATCH(0x7B0CC0, sjuni_put, "viip");

void sjuni_unget(GuestAddress joint, int32_t line, SjChunk* chunk) {
  SjUniJoint* j = uni(joint, kUnget);
  if (!j || !chunk || bad_line(j, line)) return;
  const GuestAddress head = j->lines[line];
  // Undoes a split: after 40 of 100 bytes were taken, giving back those 40 grows the head to 100
  // again without a new record.
  if (j->mode == 1 && head && chunk->data + static_cast<GuestAddress>(chunk->length) == rec(head)->chunk.data) {
    rec(head)->chunk.data = chunk->data;
    rec(head)->chunk.length += chunk->length;
    return;
  }
  const GuestAddress g = take_record(j);
  if (!g) return;
  rec(g)->chunk = *chunk;
  // Placed before the old head, so the next get returns this chunk first.
  rec(g)->next = head;
  j->lines[line] = g;
}
QZ_PATCH(0x7B0CBC, sjuni_unget, "viip");

int32_t func_00563968(GuestAddress joint, int32_t line, int32_t bytes, int32_t* length) {
  SjUniJoint* j = uni(joint, kIsGet);
  if (!j || bad_line(j, line)) return 0;
  const GuestAddress head = j->lines[line];
  // Looks at the first chunk only, not the line's sum, because one get cannot hand out more than
  // that.
  const int32_t n = head ? rec(head)->chunk.length : 0;
  if (length) *length = n;
  // With 100 at the head and 40 asked, mode 1 answers 1 because it can split; other modes need an
  // exact match and answer 0. In both cases length receives 100, not 40.
  return j->mode == 1 ? (n >= bytes ? 1 : 0) : (n == bytes ? 1 : 0);
}
QZ_NATIVE(0x563968, func_00563968, "iiiip");
QZ_PATCH(0x7B0CC8, func_00563968, "iiiip");

void sjuni_default_err(void*, int32_t) { func_00561828("SJUNI Error", ""); }
QZ_HOSTFN(sjuni_default_err, "vpi");

// ---- Chunks and dispatch ----

void SJ_SplitChunk(const SjChunk* chunk, int32_t n, SjChunk* first, SjChunk* rest) {
  // Copied first, so first or rest may be the same object as chunk. Splitting 100 at 40 gives 40
  // and a rest of 60 starting 40 bytes on; an n of 100 or more leaves the rest empty.
  const SjChunk c = *chunk;
  *first = {c.data, std::min(n, c.length)};
  if (n < c.length) *rest = {c.data + static_cast<GuestAddress>(n), c.length - n};
  else *rest = {0, 0};
}
QZ_HOSTFN(SJ_SplitChunk, "vpipp");

void sj_destroy_obj(GuestAddress joint) {
  // The function is looked up in guest memory on each call, so one helper serves every kind of
  // joint and follows changes to the table.
  if (const GuestAddress fn = dispatch_slot(joint, kSjSlotDestroy))
    qz_fn_call_target<void(uint32_t)>(fn, qz_fn_sig_parse("vi"))(joint);
}

void sj_reset(GuestAddress joint) {
  if (const GuestAddress fn = dispatch_slot(joint, kSjSlotReset))
    qz_fn_call_target<void(uint32_t)>(fn, qz_fn_sig_parse("vi"))(joint);
}

void sj_put(GuestAddress joint, int32_t line, SjChunk* chunk) {
  if (const GuestAddress fn = dispatch_slot(joint, kSjSlotPut))
    qz_fn_call_target<void(uint32_t, int32_t, SjChunk*)>(fn, qz_fn_sig_parse("viip"))(joint, line, chunk);
}

void sj_unget(GuestAddress joint, int32_t line, SjChunk* chunk) {
  if (const GuestAddress fn = dispatch_slot(joint, kSjSlotUnget))
    qz_fn_call_target<void(uint32_t, int32_t, SjChunk*)>(fn, qz_fn_sig_parse("viip"))(joint, line, chunk);
}

int32_t sj_num(GuestAddress joint, int32_t line) {
  const GuestAddress fn = dispatch_slot(joint, kSjSlotBytes);
  // An unreadable joint or an empty slot counts as 0 bytes, the same answer as an empty line.
  return fn ? qz_fn_call_target<int32_t(uint32_t, int32_t)>(fn, qz_fn_sig_parse("iii"))(joint, line) : 0;
}

void sj_get(GuestAddress joint, int32_t line, int32_t wanted, SjChunk* out) {
  *out = SjChunk{};
  // The chunk was emptied above because without a function nothing else would write it; out must
  // therefore not be null.
  if (const GuestAddress fn = dispatch_slot(joint, kSjSlotGet))
    qz_fn_call_target<void(uint32_t, int32_t, int32_t, SjChunk*)>(fn, qz_fn_sig_parse("viiip"))(joint, line, wanted, out);
}
