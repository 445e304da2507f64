// The received-mail sequence "RevMailSeq": in the evening, the mail of every link whose stored
// invitation date is today arrives on a scene model and is read out; a link whose days-to-reverse
// counter has run out is then reversed, with the arcana card effect.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;

// The sequence's work (184 bytes, zeroed, owned by the task).
struct RevMailWork {
  int32_t state;  // 0 to 21
  int32_t count;
  int32_t wait;
  uint16_t resourceId;  // the scene model that receives the mail
  uint8_t unused14[2];
  int32_t linkCount;
  int32_t index;
  int32_t links[30];
  GuestAddress cardTask;  // the arcana card effect task
  uint32_t window[8];     // the event message window
  GuestAddress request;   // the file request of the message archive
};
static_assert(sizeof(RevMailWork) == 184 && offsetof(RevMailWork, resourceId) == 12 &&
              offsetof(RevMailWork, links) == 24 && offsetof(RevMailWork, cardTask) == 144 &&
              offsetof(RevMailWork, window) == 148 && offsetof(RevMailWork, request) == 180);
constexpr uint32_t kRevMailPriority = 16;

// Every call of the sequence into other subsystems (a seam that tests fill with stand-ins).
struct ComuMailCalls {
  HCdvdRequest* (*request)(const char* path, int32_t archive);                 // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);                                 // H_Cdvd_IsFileLoaded
  int32_t (*release)(HCdvdRequest* request);                                   // H_Cdvd_Destroy
  void* (*find)(const char* path, uint32_t* size);                             // H_Cdvd_CacheFindFile
  int32_t (*window_open)(uint32_t* window, void* messageFile);                 // evtMessageWindowOpenType0
  void (*window_request)(uint32_t* window, int32_t message, int32_t choice, int32_t cutFlag);  // evtMessageWindowRequest
  void (*window_text)(uint32_t* window, int32_t index, const char* text);      // evtMessageWindowSetTextArg
  void (*window_update)(uint32_t* window);                                     // evtMessageWindowUpdate
  int32_t (*window_done)(uint32_t* window);                                    // evtMessageWindowIsDone
  void (*window_close)(uint32_t* window);                                      // evtMessageWindowClose
  int32_t (*set_icon)(uint32_t resourceId, int32_t icon);                      // MT_Scene_SetModelIconById
  int32_t (*change_motion)(uint32_t resourceId, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                           int32_t start, float speed);                        // MT_Scene_ChangeResMotionById
  int32_t (*queue_motion)(uint32_t resourceId, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                          int32_t start, float speed);                         // MT_Scene_QueueResMotionById
  void (*play_voice)(int32_t zero, int32_t clip, int32_t channel);             // mtMiscPlayEventAdx
  KwlnTask* (*card_effect)(KwlnTask* parent, int32_t link, int32_t mode, int32_t resourceId);  // evtCardEffectCreateTask
  int32_t (*task_exists)(const KwlnTask* task);                                // kwlnTaskExists
  const char* (*short_name)(int32_t link);                                     // comuGetLinkShortName
  const char* (*arcana_name)(int32_t arcana);                                  // datCalcGetArcanaName
};
void comuUseMailCalls(const ComuMailCalls* calls);  // null: the real calls

// comuTimerCreateRevMailSeqTask (parent, resource id): Calendar/comu_table.h.
GuestAddress comuTimerUpdateRevMailSeqTask(KwlnTask* task);
void comuTimerDestroyRevMailSeqTask(KwlnTask* task);
