// What the invitation and call custom events call of the file service, the shared assist window,
// the scene models and the sound (a seam that tests fill with stand-ins).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;

struct EvtCustomCalls {
  HCdvdRequest* (*request)(const char* path, int32_t archive);  // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);                  // H_Cdvd_IsFileLoaded
  int32_t (*release)(HCdvdRequest* request);                    // H_Cdvd_Destroy
  void* (*find)(const char* path, uint32_t* size);              // H_Cdvd_CacheFindFile
  int32_t (*assist_open)(uint32_t image);                       // func_003c94e0
  int32_t (*assist_message)(int32_t message);                   // func_003c9790
  int32_t (*assist_state)();                                    // nmMesWindowCurrentOpenState
  void (*assist_update)();                                      // nmMesWindowUpdateCurrentAndRelease
  int32_t (*assist_release)();                                  // nmMesWindowReleaseCurrent
  int32_t (*assist_destroy)();                                  // fclDestroyMessage
  void (*assist_number)(int32_t slot, int32_t value);           // itfMesMngSetVariable on the assist window
  void (*assist_text)(int32_t slot, const char* text);          // itfMesMngSetVariableText on the assist window
  int32_t (*set_icon)(uint32_t resourceId, int32_t icon);       // MT_Scene_SetModelIconById
  int32_t (*change_motion)(uint32_t resourceId, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                           int32_t start, float speed);  // MT_Scene_ChangeResMotionById
  int32_t (*queue_motion)(uint32_t resourceId, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                          int32_t start, float speed);  // MT_Scene_QueueResMotionById
  void (*play_voice)(int32_t major, int32_t clip, int32_t channel);  // mtMiscPlayEventAdx
};
void evtCustomEventUseCalls(const EvtCustomCalls* calls);  // null: the real calls
const EvtCustomCalls& evtCustomEventCalls();

// What the kinds that walk a link's character in along the key's path (the daytime invitation and
// the discovered infidelity) call to load that character and to make it a scene resource.
struct EvtCustomNpcCalls {
  GuestAddress (*load_model)(uint16_t type, int16_t id);        // mdlCreateAndResolvePath
  int32_t (*read_model)(GuestAddress stream);                   // mdlStreamRead
  uint32_t (*create_npc)(uint32_t index, void* model);          // MT_Scene_CreateResModelNpc
};
void evtCustomEventUseNpcCalls(const EvtCustomNpcCalls* calls);  // null: the real calls
const EvtCustomNpcCalls& evtCustomEventNpcCalls();
