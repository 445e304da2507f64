// The help nodes of the facilities: the fusion facility's talk pages and the shops' help and talk
// nodes. A help node lists the topics of a facility row menu; a confirmed topic shows its message
// in the current message window and returns to the list.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct FclCombineContext;
struct FclShopContext;

// The fusion help node's work area.
struct FclCombineHelpWork {
  int32_t result;  // never written: the node's result is 0
  int32_t state;   // FclCombineHelpState
  GuestAddress menu;  // FclRowMenu of kind 0
};
static_assert(sizeof(FclCombineHelpWork) == 12);
enum FclCombineHelpState : int32_t {
  kFclCombineHelpClosing = 0,
  kFclCombineHelpBegin = 1,
  kFclCombineHelpCancelled = 2,
  kFclCombineHelpOpening = 3,
  kFclCombineHelpChoosing = 4,
  kFclCombineHelpConfirmed = 5,
  kFclCombineHelpMessage = 6,
};

// The message id of the topic under the row menu's cursor (-1 without a cursor row).
int32_t fclRowMenuCursorTopicMessage(GuestAddress menu);

// What the help nodes call of the row menu, the message window, the field scene, the sound and the
// screen panels (tests put recording stand-ins here; null restores the program's own).
struct FclHelpNodeCalls {
  GuestAddress (*rowMenuCreate)(int32_t kind);
  void (*rowMenuDestroy)(GuestAddress menu);
  int32_t (*rowMenuUpdate)(GuestAddress menu);
  void (*rowMenuDraw)(GuestAddress menu);
  int32_t (*panelsSettled)(GuestAddress stream);
  void (*selectSequence)(GuestAddress menu);  // FUN_0040c650
  void (*closeSequence)(GuestAddress menu);   // FUN_0040c5b0
  void (*reopenSequence)(GuestAddress menu);  // FUN_0040c6a0
  void (*sound)(int32_t cue);
  int32_t (*mesRequest)(int32_t record);
  int32_t (*mesOpenState)();
  int32_t (*mesRelease)();
  void (*fieldResVisible)(int32_t visible, int32_t alsoObjects);
  void (*sceneResVisible)(uint32_t res, int32_t visible);
  void (*combinePanel)(FclCombineContext* ctx, int32_t panel, int32_t direction);
  void (*shopPanel)(FclShopContext* shop, int32_t panel, int32_t mode);
};
void fclHelpNodeUseCalls(const FclHelpNodeCalls* calls);
const FclHelpNodeCalls& fclHelpNodeCalls();
