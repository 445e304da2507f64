// Battle packet scheduler: registration, the per-packet life (start waits, start delay, run, end
// waits, linger, teardown), the four lists, the waits and finders over them, and the core kinds.
#include "Battle/btl_packet.h"

#include <cstring>

#include "Battle/btl_main.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

constexpr FnSignature kIp = qz_fn_sig_parse("ip");

BtlPacket* at(GuestAddress a) { return a ? qz_guest_ptr<BtlPacket>(a) : nullptr; }

void* payload_of(const BtlPacket* p) { return p->payload ? qz_g2h(p->payload) : nullptr; }

int32_t call(GuestAddress fn, const BtlPacket* p) {
  return qz_fn_call_target<int32_t(void*)>(fn, kIp)(payload_of(p));
}

// The list heads; null while no battle exists.
decltype(BtlWork::packetLists)* lists() {
  BtlWork* w = btlWork();
  return w ? &w->packetLists : nullptr;
}

bool live(const BtlPacket* p) { return (p->flags & kBtlPacketCounted) != 0; }

// The first counted packet, lists 0-3 head to tail, for which `match` holds.
template <class F>
BtlPacket* find_live(F match) {
  auto* l = lists();
  if (!l) return nullptr;
  for (int i = 0; i < kBtlPacketListCount; ++i)
    for (BtlPacket* p = at((*l)[i].head); p; p = at(p->next))
      if (live(p) && match(p)) return p;
  return nullptr;
}

template <class F>
int32_t count_all(F match) {
  auto* l = lists();
  if (!l) return 0;
  int32_t n = 0;
  for (int i = 0; i < kBtlPacketListCount; ++i)
    for (BtlPacket* p = at((*l)[i].head); p; p = at(p->next))
      if (match(p)) ++n;
  return n;
}

bool query_holds(const BtlPacket* p) {
  if (!p) return true;
  if (!p->query) return false;
  return call(p->query, p) != 0;
}

}  // namespace

BtlPacket* btlPacketCreate(uint32_t kindId, int32_t payloadSize) {
  const uint32_t size = sizeof(BtlPacket) + (payloadSize > 0 ? static_cast<uint32_t>(payloadSize) : 0u);
  auto* p = static_cast<BtlPacket*>(sg_malloc(size, kSgHintEvent));
  if (!p) return nullptr;  // Mend: no memory, no packet (the console cleared through null).
  std::memset(p, 0, size);
  p->kindId = kindId;
  for (BtlPacketWait& w : p->startWaits) w.kind = kBtlWaitAlways;
  for (BtlPacketWait& w : p->endWaits) w.kind = kBtlWaitAlways;
  if (payloadSize > 0) p->payload = qz_h2g(p) + sizeof(BtlPacket);
  p->flags = kBtlPacketCancellable | kBtlPacketFlag10 | kBtlPacketCounted;
  return p;
}

uint64_t btlPacketRegister(BtlPacket* p, uint8_t list) {
  p->uid = btlGetUID();
  p->frameCount = 0;
  p->idleCount = 0;
  p->state = kBtlPacketWaitStart;
  p->list = list;
  p->flags |= kBtlPacketRegistered;
  if (p->init) call(p->init, p);
  auto& l = (*lists())[list];
  const GuestAddress self = qz_h2g(p);
  p->next = 0;
  p->prev = l.tail;
  if (BtlPacket* tail = at(l.tail))
    tail->next = self;
  else
    l.head = self;
  l.tail = self;
  return p->uid;
}

void btlPacketUpdateList(int32_t list) {
  auto* l = lists();
  if (!l) return;
  for (BtlPacket* p = at((*l)[list].head); p;) {
    BtlPacket* next = at(p->next);
    btlPacketUpdate(p);
    p = next;
  }
}

void btlPacketUpdate(BtlPacket* p) {
  if (p->pause != 0 || !(p->flags & kBtlPacketRegistered)) return;
  if (p->flags & kBtlPacketTeardown) {
    btlPacketTeardown(p);
    return;
  }
  const int32_t c = p->frameCount;
  p->frameCount = c + 1;
  switch (p->state) {
    case kBtlPacketWaitStart:
      if (!btlPacketWaitsMet(p, c)) return;
      p->state = kBtlPacketDelay;
      [[fallthrough]];
    case kBtlPacketDelay:
      if (p->startDelay > 0) {
        --p->startDelay;
        return;
      }
      p->state = kBtlPacketRunning;
      [[fallthrough]];
    case kBtlPacketRunning:
      if (call(p->update, p) == 0) {
        ++p->idleCount;
        return;
      }
      p->state = kBtlPacketWaitEnd;
      [[fallthrough]];
    case kBtlPacketWaitEnd:
      if (!btlPacketCheckWaitCondition(&p->endWaits[0], c) || !btlPacketCheckWaitCondition(&p->endWaits[1], c)) return;
      p->state = kBtlPacketLinger;
      [[fallthrough]];
    case kBtlPacketLinger:
      if (p->linger > 0) {
        --p->linger;
        return;
      }
      btlPacketTeardown(p);
      return;
    default:
      return;
  }
}

void btlPacketTeardown(BtlPacket* p) {
  if (p->destroy) call(p->destroy, p);
  if (p->flags & kBtlPacketRegistered) {
    auto& l = (*lists())[p->list];
    if (BtlPacket* prev = at(p->prev))
      prev->next = p->next;
    else
      l.head = p->next;
    if (BtlPacket* next = at(p->next))
      next->prev = p->prev;
    else
      l.tail = p->prev;
  }
  sg_free(p);
}

int32_t btlPacketWaitsMet(BtlPacket* p, int32_t frameCount) {
  return btlPacketCheckWaitCondition(&p->startWaits[0], frameCount) &&
         btlPacketCheckWaitCondition(&p->startWaits[1], frameCount);
}

int32_t btlPacketCheckWaitCondition(const BtlPacketWait* wait, int32_t frameCount) {
  const uint64_t id = wait->param & kBtlUidMask;
  auto by_uid = [id](const BtlPacket* p) { return (p->uid & kBtlUidMask) == id; };
  auto by_action = [id](const BtlPacket* p) { return (p->actionUid & kBtlUidMask) == id; };
  switch (wait->kind) {
    case kBtlWaitAlways: return 1;
    case kBtlWaitFrames: return frameCount >= static_cast<int32_t>(wait->param);
    case kBtlWaitUidLive: return find_live(by_uid) != nullptr;
    case kBtlWaitUidGone: return find_live(by_uid) == nullptr;
    case kBtlWaitUidRunning: {
      const BtlPacket* p = find_live(by_uid);
      return !p || p->state == kBtlPacketRunning;
    }
    case kBtlWaitActionLive: return find_live(by_action) != nullptr;
    case kBtlWaitActionGone: return find_live(by_action) == nullptr;
    case kBtlWaitActionRunning: {
      const BtlPacket* p = find_live(by_action);
      return !p || p->state == kBtlPacketRunning;
    }
    case kBtlWaitKindLive:
    case kBtlWaitKindGone: {
      const uint16_t kind = static_cast<uint16_t>(wait->param);
      const bool found = find_live([kind](const BtlPacket* p) { return p->kindId == kind; }) != nullptr;
      return wait->kind == kBtlWaitKindLive ? found : !found;
    }
    case kBtlWaitUidQuery: return query_holds(find_live(by_uid));
    case kBtlWaitActionQuery: return query_holds(find_live(by_action));
    default: return 0;
  }
}

int32_t btlPacketCount() {
  return count_all([](const BtlPacket*) { return true; });
}

int32_t btlPacketCountById(uint16_t kindId) {
  return count_all([kindId](const BtlPacket* p) { return p->kindId == kindId; });
}

BtlPacket* btlPacketFindWaitingByUid(uint64_t uid, uint64_t mask) {
  return find_live([uid, mask](const BtlPacket* p) { return (p->uid & mask) == uid; });
}

BtlPacket* btlPacketFindFirstByActionUID(uint64_t actionUid, uint64_t mask) {
  return find_live([actionUid, mask](const BtlPacket* p) { return (p->actionUid & mask) == actionUid; });
}

void btlPacket0027e4d0() {
  auto* l = lists();
  if (!l) return;
  for (int i = 0; i < kBtlPacketListCount; ++i)
    for (BtlPacket* p = at((*l)[i].head); p; p = at(p->next))
      if (p->flags & kBtlPacketCancellable) p->flags |= kBtlPacketTeardown;
}
QZ_NATIVE(0x27E4D0, btlPacket0027e4d0, "v");

void btlPacketDestroyAll() {
  auto* l = lists();
  if (!l) return;
  for (int i = 0; i < kBtlPacketListCount; ++i)
    for (BtlPacket* p = at((*l)[i].head); p;) {
      BtlPacket* next = at(p->next);
      btlPacketTeardown(p);
      p = next;
    }
}

void btlPacket0027edf0() {}
QZ_NATIVE(0x27EDF0, btlPacket0027edf0, "v");

int32_t btlPacket0027f2e0(void*) { return 1; }
QZ_NATIVE(0x27F2E0, btlPacket0027f2e0, "ip");

BtlPacket* btlPacketCreatePostUpdatePacket() {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindEmpty, 0);
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlPacket0027f2e0), "ip");
  return p;
}

namespace {
struct CallbackPayload {
  GuestAddress fn;
  GuestAddress arg;
};
static_assert(sizeof(CallbackPayload) == 8);
}  // namespace

int32_t btlPacketInvokeCallback(void* payload) {
  const auto* c = static_cast<const CallbackPayload*>(payload);
  return qz_fn_call_target<int32_t(void*)>(c->fn, kIp)(c->arg ? qz_g2h(c->arg) : nullptr);
}
QZ_HOSTFN(btlPacketInvokeCallback, "ip");

BtlPacket* btlPacketCreateCallbackPacket(int32_t (*fn)(void*), GuestAddress arg) {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindCallback, sizeof(CallbackPayload));
  auto* c = static_cast<CallbackPayload*>(payload_of(p));
  c->fn = qz_fn_h2g_sig(reinterpret_cast<const void*>(fn), "ip");
  c->arg = arg;
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlPacketInvokeCallback), "ip");
  return p;
}

void btlPacketResetUnit(BtlUnit* u) {
  const float* zero = qz_guest_ptr<float>(kBtlZeroVector);
  std::memcpy(u->pos, zero, sizeof u->pos);
  std::memcpy(u->posOffset, zero, sizeof u->posOffset);
  u->rot[0] = u->rot[1] = u->rot[2] = 0.0f;
  u->rot[3] = 1.0f;
  u->scale = 1.0f;
  std::memset(u->baseColor, 0xFF, 4);
  std::memset(u->fadeColor, 0xFF, 4);
  std::memset(u->effectColor, 0xFF, 4);
  std::memset(u->tintColor, 0xFF, 4);
  u->tintFrames = 0;
  std::memcpy(u->lightPoint, zero, sizeof u->lightPoint);
  u->lightColor[0] = u->lightColor[1] = u->lightColor[2] = 0.0f;
  u->lightColor[3] = 0.5f;
}
