// The engine's life: init, open, start, stop, close and term, the core plug-ins and the device.
#include "sg/sg_lifecycle.h"

#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "sg/sg_resources.h"
#include "sg/sg_stream.h"

void* qzsg__sgCameraOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgCameraClose(void* instance, int32_t offset, int32_t size);

namespace {

constexpr uint32_t kVersion = 0x37002;
constexpr char kOnlySubSystem[] = "Only rendering sub system";

SgPluginRegistry* engine_registry() { return qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry); }
void* globals() { return qz_g2h(kSgEngineGlobals); }
uint32_t status() { return qz_guest_read32(kSgEngineStatusWord); }
void set_status(uint32_t s) { qz_guest_write32(kSgEngineStatusWord, s); }
void device_failed() { sg_error(kSgCorePlugin, kSgErrDeviceFailure); }


// The device's system function, as the open-device record holds it.
int32_t call_device(GuestAddress record, uint32_t message, void* out, void* inOut, int32_t number) {
  // Read from the record on each call, so a record refilled by message 4 takes effect with the
  // next message.
  const GuestAddress fn = qz_guest_read32(record + 4);
  // A device record without a system function answers nothing (a stripped-down executable).
  if (!fn) return 0;
  return qz_fn_call_target<int32_t(uint32_t, void*, void*, int32_t)>(fn, qz_fn_sig_parse("iippi"))(message, out, inOut,
                                                                                                   number);
}
// A message to the open device, as the engine's own calls send it.
int32_t send(uint32_t message, void* out, void* inOut, int32_t number) {
  return call_device(kSgDeviceRecord, message, out, inOut, number);
}

// The size is the number of bytes the plug-in claims in the engine globals; the image module's
// 544, for instance, equals sizeof(SgImageGlobals).
struct CorePlugin {
  uint32_t id;
  int32_t size;
  void* (*open)(void*, int32_t, int32_t);
  void* (*close)(void*, int32_t, int32_t);
};

// Yields the registry's answer, which qzsg_CorePluginAttach takes as a failure when negative.
int32_t attach(const CorePlugin& p) {
  return qzsg__sgPluginRegistryAddPlugin(engine_registry(), p.size, p.id, sg_host_fn(p.open, "ppii"),
                                         sg_host_fn(p.close, "ppii"), 0);
}

// Sends a query whose answer is a 32-bit word: the word, or `failure` after the device-failure error.
int32_t query_word(uint32_t message, int32_t failure) {
  uint32_t answer = 0;
  if (!send(message, &answer, nullptr, 0)) {
    device_failed();
    return failure;
  }
  return static_cast<int32_t>(answer);
}

// Both ways write the terminator as well, so the target needs at least 26 bytes.
void copy_sub_system_name(void* out) {
  const GuestAddress copy = sg_string_slot(kSgStrCpy);
  if (copy) qz_fn_call_target<void*(void*, const char*)>(copy, qz_fn_sig_parse("ppp"))(out, kOnlySubSystem);
  else std::memcpy(out, kOnlySubSystem, sizeof kOnlySubSystem);
}

}  // namespace

// Slots are 4 bytes wide, so slot 3 is read at offset 12. The table is filled by message 11 in
// qzsg_SgEngineOpen; an empty slot answers 0, and the slot number is not range-checked, so it must
// lie within the table.
int32_t sg_standard_function(uint32_t slot, void* out, void* inOut, int32_t number) {
  const GuestAddress fn = qz_guest_read32(kSgStandardFunctions + 4 * slot);
  if (!fn) return 0;
  return qz_fn_call_target<int32_t(void*, void*, int32_t)>(fn, qz_fn_sig_parse("ippi"))(out, inOut, number);
}

// Registers the modules in a fixed order: the first table, the pipe plug-ins, then the second
// table. Nothing is opened yet; the registry receives the open and close functions for later.
int32_t qzsg_CorePluginAttach() {
  static const CorePlugin kBefore[] = {
      {0x40F, 8, qzsg__sgErrorOpen, qzsg__sgErrorClose},
      {0x401, 24, qzsg__sgVectorOpen, qzsg__sgVectorClose},
      {0x40D, 0, qzsg__sgColorOpen, qzsg__sgColorClose},
      {0x402, 24, qzsg__sgMatrixOpen, qzsg__sgMatrixClose},
      {0x403, 4, qzsg__sgFrameOpen, qzsg__sgFrameClose},
      {0x404, 4, qzsg__sgStreamModuleOpen, qzsg__sgStreamModuleClose},
      {0x405, 4, qzsg__sgCameraOpen, qzsg__sgCameraClose},
      {0x406, 544, qzsg__sgImageOpen, qzsg__sgImageClose},
      {0x407, 100, qzsg__sgRasterOpen, qzsg__sgRasterClose},
      {0x408, 52, qzsg__sgTextureOpen, qzsg__sgTextureClose},
      {0x409, 96, qzsg__sgRenderPipelineOpen, qzsg__sgRenderPipelineClose},
      {0x412, 4, qzsg__sgChunkGroupOpen, qzsg__sgChunkGroupClose},
  };
  static const CorePlugin kAfter[] = {
      {0x40A, 124, qzsg__sgIm3DOpen, qzsg__sgIm3DClose},
      {0x40B, 40, qzsg__sgResourcesOpen, qzsg__sgResourcesClose},
  };
  bool ok = true;
  // attach stands to the left of && so that it still runs after an earlier failure; one failure
  // makes the final result 0 without skipping the rest.
  for (const CorePlugin& p : kBefore) ok = attach(p) >= 0 && ok;
  ok = qzsg__sgPipeAttach() >= 0 && ok;
  for (const CorePlugin& p : kAfter) ok = attach(p) >= 0 && ok;
  return ok ? 1 : 0;
}

// Takes the engine from idle to initialised: strings, memory, plug-in registry and core plug-ins,
// each step relying on those before. The non-zero answer of func_004e00e0 becomes the return
// value.
int qzsg_SgEngineInit(const GuestAddress* memory, uint32_t flags, uint32_t arenaSize) {
  // Bit 0 turns the free lists off: flags of 1 install the free-list words with false and write 0
  // to the enable word.
  const bool bypass = (flags & 1) != 0;
  sg_install_free_list_words(!bypass);
  qz_guest_write32(kSgFreeListEnableWord, bypass ? 0 : 1);
  qz_guest_write32(kSgArenaSizeWord, arenaSize);
  if (status() != kSgEngineIdle) return 0;
  if (!qzsg__sgStringOpen()) return 0;
  int result = 0;
  if (qzsg__sgMemoryOpen(reinterpret_cast<const SgMemoryFunctions*>(memory))) {
    if (qzsg__sgPluginRegistryOpen()) {
      if (qzsg_CorePluginAttach() && (result = func_004e00e0()) != 0) {
        set_status(kSgEngineInitialised);
        return result;
      }
      // From here on, whatever was opened is closed in reverse order, and the state word stays
      // idle so that init can be tried again.
      qzsg__sgPluginRegistryClose();
    }
    qzsg__sgMemoryClose();
  }
  qzsg__sgStringClose();
  return 0;
}

// Needs the initialised state and a parameter for the device. Only a refused message 0 ends the
// call once a device is found; failures of messages 4 and 11 raise the error and opening goes on.
int qzsg_SgEngineOpen(const void* parameter) {
  if (status() != kSgEngineInitialised) {
    sg_error(kSgCorePlugin, kSgErrBadEngineState);
    return 0;
  }
  if (!parameter) {
    sg_error(kSgCorePlugin, kSgErrNullPointer);
    return 0;
  }
  const GuestAddress device = func_004e2f00();
  if (!device) return 0;
  // Sent through the device's own record, because the engine's record is the output of this very
  // message. The send calls below depend on it.
  if (!call_device(device, 4, qz_g2h(kSgDeviceRecord), qz_g2h(kSgMallocWord), 0)) device_failed();
  if (!send(0, nullptr, const_cast<void*>(parameter), 0)) {
    device_failed();
    return 0;
  }
  if (!send(11, qz_g2h(kSgStandardFunctions), nullptr, kSgStandardFunctionCount)) device_failed();
  // The count keeps qzsg_SgEngineTerm from tearing the engine down while a device is open.
  qz_guest_write32(kSgEngineOpenCount, qz_guest_read32(kSgEngineOpenCount) + 1);
  set_status(kSgEngineOpened);
  return 1;
}

// Starts the device with message 2 and then initialises the registered plug-ins over the engine
// globals. The state is not tested here, so the caller must have opened the engine first.
int qzsg_SgEngineStart() {
  if (!send(2, nullptr, nullptr, 0)) {
    device_failed();
    return 0;
  }
  if (!qzsg__sgPluginRegistryInitObject(engine_registry(), globals())) {
    // Message 3 undoes message 2, so a failed plug-in start does not leave the device running.
    if (!send(3, nullptr, nullptr, 0)) device_failed();
    return 0;
  }
  float gamma;
  // The first four bytes of the device record are taken bit for bit as a float. Gamma is set after
  // the plug-ins are initialised, since its value and tables live in the image module's part of
  // the globals.
  std::memcpy(&gamma, qz_g2h(kSgDeviceRecord), 4);
  qzsg_func_003ebff0(gamma);
  send(17, nullptr, nullptr, 0);
  set_status(kSgEngineStarted);
  return 1;
}

// Mirrors the start in reverse: message 18 answers 17, the plug-ins are taken down while the
// device still runs, and message 3 comes last. The state returns to opened only if the device
// accepts that message.
int qzsg_SgEngineStop() {
  send(18, nullptr, nullptr, 0);
  qzsg__sgPluginRegistryDeInitObject(engine_registry(), globals());
  const int32_t r = send(3, nullptr, nullptr, 0);
  if (!r) {
    device_failed();
    return 0;
  }
  set_status(kSgEngineOpened);
  return r;
}

// The count and the state change only after the device accepts message 1, so a refused close
// leaves the engine marked as it was.
int qzsg_SgEngineClose() {
  const int32_t r = send(1, nullptr, nullptr, 0);
  if (!r) {
    device_failed();
    return 0;
  }
  qz_guest_write32(kSgEngineOpenCount, qz_guest_read32(kSgEngineOpenCount) - 1);
  set_status(kSgEngineInitialised);
  return r;
}

// Refuses with 0 while a device is open. The return to idle is what lets qzsg_SgEngineInit run
// again.
int qzsg_SgEngineTerm() {
  if (qz_guest_read32(kSgEngineOpenCount) != 0) return 0;
  qzsg__sgPluginRegistryClose();
  qzsg__sgMemoryClose();
  set_status(kSgEngineIdle);
  return 1;
}

uint32_t qzsg_SgEngineGetVersion() { return kVersion; }
int32_t qzsg__sgGetNumEngineInstances() { return static_cast<int32_t>(qz_guest_read32(kSgEngineOpenCount)); }

int32_t qzsg_SgEngineRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor) {
  return qzsg__sgPluginRegistryAddPlugin(engine_registry(), size, id, ctor, dtor, 0);
}
int32_t qzsg_SgEngineGetPluginOffset(uint32_t id) { return qzsg__sgPluginRegistryGetPluginOffset(engine_registry(), id); }

// A device that does not answer counts as having one sub system, without an error. The name,
// current and set calls below follow the same rule by accepting index 0.
int32_t qzsg_SgEngineGetNumSubSystems() {
  uint32_t n = 0;
  return send(13, &n, nullptr, 0) ? static_cast<int32_t>(n) : 1;
}

SgSubSystemInfo* qzsg_SgEngineGetSubSystemInfo(SgSubSystemInfo* info, int32_t index) {
  if (send(14, info, nullptr, index)) return info;
  // Index 0 gets the built-in name when the device is silent; any other index is an error.
  if (index == 0) {
    copy_sub_system_name(info->name);
    return info;
  }
  device_failed();
  return nullptr;
}

int32_t qzsg_SgEngineGetCurrentSubSystem() {
  uint32_t n = 0;
  return send(15, &n, nullptr, 0) ? static_cast<int32_t>(n) : 0;
}

int qzsg_SgEngineSetSubSystem(int32_t index) {
  // The message is sent even for index 0, but a refusal then still counts as success.
  if (send(16, nullptr, nullptr, index) || index == 0) return 1;
  device_failed();
  return 0;
}

// Here, as in the other word queries, -1 means that the device refused and the error has been
// raised.
int32_t qzsg_SgEngineGetNumVideoModes() { return query_word(5, -1); }

SgVideoMode* qzsg_SgEngineGetVideoModeInfo(SgVideoMode* out, int32_t index) {
  if (send(6, out, nullptr, index)) return out;
  device_failed();
  return nullptr;
}

int32_t qzsg_SgEngineGetCurrentVideoMode() { return query_word(10, -1); }

int qzsg_SgEngineSetVideoMode(int32_t index) {
  if (send(7, nullptr, nullptr, index)) return 1;
  device_failed();
  return 0;
}

int32_t qzsg_SgEngineGetTextureMemorySize() { return query_word(12, -1); }
int32_t qzsg_SgEngineGetMaxTextureSize() { return query_word(19, -1); }

int qzsg_SgEngineSetFocus(int32_t focus) {
  if (send(8, nullptr, nullptr, focus)) return 1;
  device_failed();
  return 0;
}

// Null as long as the metrics word is zero.
void* qzsg_SgEngineGetMetrics() {
  const GuestAddress m = qz_guest_read32(kSgEngineMetricsWord);
  return m ? qz_g2h(m) : nullptr;
}

// Asks the given device first and passes on any non-zero answer. On 0 it supplies defaults that
// match the sub-system calls above: one sub system, index 0 current, the built-in name. Messages
// 17 and 18 simply succeed, and everything else raises the device failure.
int32_t qzsg_DeviceSystemRequest(void* device, uint32_t message, void* out, void* inOut, int32_t number) {
  if (const int32_t r = call_device(qz_h2g(device), message, out, inOut, number)) return r;
  switch (message) {
    case 13: {
      const uint32_t one = 1;
      std::memcpy(out, &one, 4);
      return 1;
    }
    case 17:
    case 18: return 1;
    case 14:
      // The number is the sub-system index; leaving the switch for any index but 0 leads to the
      // error below.
      if (number != 0) break;
      copy_sub_system_name(out);
      return 1;
    case 16:
      if (number != 0) break;
      return 1;
    case 15: std::memset(out, 0, 4); return 1;
    default: break;
  }
  device_failed();
  return 0;
}
