// Battle core: the battle's life (start, the battle task and its draw tasks, teardown) and the
// small services of the core: battle UIDs and the flag packets.
#include "Battle/btl_main.h"

#include <cstring>

#include "Battle/btl_packet.h"
#include "Battle/btl_work.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr uint64_t kBtlUidMax = 0x3FFFFFFFFFFFFFFEull;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

}  // namespace

uint64_t btlGetUID() {
  uint64_t uid;
  std::memcpy(&uid, qz_g2h(kBtlUidCounter), 8);
  uid = uid + 1 > kBtlUidMax ? 1 : uid + 1;
  std::memcpy(qz_g2h(kBtlUidCounter), &uid, 8);
  return uid;
}

KwlnTask* btlGetTask() {
  BtlWork* w = btlWork();
  return w ? task_at(w->battleTask) : nullptr;
}

void btl0027d8b0() { btlWork()->flags |= kBtlFlagSequence; }

int32_t btlUpdateSetFlagsPacket(void* payload) {
  btlWork()->flags |= *static_cast<const uint32_t*>(payload);
  return 1;
}
QZ_HOSTFN(btlUpdateSetFlagsPacket, "ip");

int32_t btlUpdateRemoveFlagsPacket(void* payload) {
  btlWork()->flags &= ~*static_cast<const uint32_t*>(payload);
  return 1;
}
QZ_HOSTFN(btlUpdateRemoveFlagsPacket, "ip");

namespace {
BtlPacket* flag_packet(uint32_t kind, int32_t (*update)(void*), uint32_t mask) {
  BtlPacket* p = btlPacketCreate(kind, 4);
  std::memcpy(qz_g2h(p->payload), &mask, 4);
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  return p;
}
}  // namespace

BtlPacket* btlCreateSetFlagsPacket(uint32_t mask) {
  return flag_packet(kBtlPacketKindSetFlags, btlUpdateSetFlagsPacket, mask);
}

BtlPacket* btlCreateRemoveFlagsPacket(uint32_t mask) {
  return flag_packet(kBtlPacketKindClearFlags, btlUpdateRemoveFlagsPacket, mask);
}
