// Battle tutorials: the tactics tutorial of the four tutorial encounters (a talking cut-in beside
// the message window, with a demonstration prompt in topic 1) and the basic tutorial of ordinary
// battles. The command menu starts them and waits while they run; the facade owns both records
// and updates them every frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Module globals: the bound records' guest addresses, 0 while not initialised.
constexpr GuestAddress kBpTutWork = 0x7CE344;
constexpr GuestAddress kBpTutaWork = 0x7CE348;

constexpr uint32_t kBpTutRunning = 0x1;  // flags of both records
constexpr int32_t kBpTutTopics = 4;      // encounters 466 to 469
constexpr int32_t kBpTutSeenFlag = 4871;   // + topic
constexpr int32_t kBpTutaSeenFlag = 4870;

// The tactics tutorial (20 bytes).
struct BpTutWork {
  uint32_t flags;
  int32_t phase;  // 0 waiting for the message files and the cut-in, 1 showing
  int32_t topic;
  int32_t step;   // 0 to 7
  GuestAddress cutInTask;
};
static_assert(sizeof(BpTutWork) == 20 && offsetof(BpTutWork, cutInTask) == 16);

// The basic tutorial (24 bytes).
struct BpTutaWork {
  uint32_t flags;
  int32_t phase;  // 0 waiting for the message files, 1 showing
  int32_t step;   // 0 to 3
  uint32_t reserved[3];
};
static_assert(sizeof(BpTutaWork) == 24);

void bpTutInit(void* work);
void bpTutShutdown();
void func_002518b0(int32_t topic);  // start the tactics tutorial
void bpTutUpdate();
int32_t FUN_002519d0();  // the tactics tutorial is running
void FUN_00251a20();     // end its text: the message window and the tutorial files
void bpTutaInit(void* work);
void bpTutaStart();
void bpTutaUpdate();
int32_t bpTutaIsActive();
void bpTutaClose();

BpTutWork* bpTutWork();    // null while not initialised
BpTutaWork* bpTutaWork();

// What the tutorials call of the data store, the panel resources, the cut-in player, the task
// kernel and the message windows; tests put recording stand-ins in their place.
struct BpTutCalls {
  void (*set_flag)(int32_t flag, int32_t value);         // datSetFlag
  uint32_t (*scenario_mode)();                           // datGetScenarioMode
  void (*request_archive)();                             // bpResRequestTutorialArchive
  int32_t (*archive_pending)();                          // bpRes0021c860
  void* (*message_file)(int32_t index);                  // func_0021c8b0
  void (*release_files)();                               // bpRes0021c930
  KwlnTask* (*cutin_create)(KwlnTask* parent, const uint16_t* key);  // func_00110f80
  int32_t (*cutin_ready)(KwlnTask* task);                // func_001114b0
  void (*cutin_play)(KwlnTask* task);                    // func_00111530
  void (*cutin_end)(KwlnTask* task);                     // func_00111500
  int (*task_exists)(const KwlnTask* task);              // kwlnTaskExists
  int32_t (*open_current)(void* image);                  // nmMesWindowOpenCurrent
  int32_t (*request_message)(int32_t record);            // nmMesWindowRequestCurrentMessage
  int32_t (*queue_choice)(int32_t record);               // nmMesWindowQueueCurrentChoice
  void (*default_choice)(int32_t row);                   // nmMesWindowSetCurrentDefaultChoice
  void (*update_current)(int32_t close);                 // nmMesWindowUpdateCurrent
  int32_t (*open_state)();                               // nmMesWindowCurrentOpenState
  int32_t (*choice)();                                   // nmMesWindowGetCurrentChoice
  int32_t (*close_current)(int32_t close);               // nmMesWindowCloseCurrent
  int32_t (*destroy_message)();                          // fclDestroyMessage
  int32_t (*assist_setup)(GuestAddress image);           // func_003c94e0
  int32_t (*assist_prompt)(int32_t record);              // func_003c9790
};
const BpTutCalls& bpTutDefaultCalls();
void bpTutUseCalls(const BpTutCalls* calls);  // null: the neighbours' own
const BpTutCalls& bpTutCalls();
