// Card nodes of the card game: the cards lying on the table and the piles the shuffle gathers
// them into, kept in a fixed pool of sixteen nodes inside the card work, linked in the order they
// were added; the tree of piles and their shown cards; the card textures of a round.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Social/gc_model.h"
#include "Main/Social/gc_pose.h"
#include "platform/runtime/guest_memory.h"

constexpr int kSflCardNodes = 16;
constexpr int kSflCardPiles = 6;
constexpr int kSflCardActions = 8;
constexpr int kSflCardActionNodes = 6;
constexpr int kSflCardLeaves = 6;
constexpr int32_t kSflCardFullAlpha = 256;

// Card kinds.
constexpr int32_t kSflCardSemblan = 0, kSflCardSuit = 1, kSflCardBlank = 2;

// Node flags.
constexpr uint32_t kSflNodeMarker = 0x1;    // Semblan above the hero's level: shown as a silhouette
constexpr uint32_t kSflNodeChild = 0x2;     // inside a pile, no slot of its own on the table
constexpr uint32_t kSflNodeInUse = 0x4;
constexpr uint32_t kSflNodePile = 0x8;
constexpr uint32_t kSflNodeSpread = 0x10;   // the pile's cards still travel to it, shown one by one
constexpr uint32_t kSflNodeMoving = 0x20;
constexpr uint32_t kSflNodeLifted = 0x40;
constexpr uint32_t kSflNodeShining = 0x80;
constexpr uint32_t kSflNodePosed = 0x100;   // poses registered with the pose animator
constexpr uint32_t kSflNodeFlipping = 0x200;

// Work flags.
constexpr uint32_t kSflCardRendering = 0x1;
constexpr uint32_t kSflCardSelecting = 0x4;
constexpr uint32_t kSflCardSelectLocked = 0x8;
constexpr uint32_t kSflCardShuffling = 0x10;
constexpr uint32_t kSflCardDirectionLock = 0x20;
constexpr uint32_t kSflCardModeRunning = 0x40;
constexpr uint32_t kSflCardSkipping = 0x80;
constexpr uint32_t kSflCardLayoutFade = 0x100;
constexpr uint32_t kSflCardTexturesPending = 0x200;
constexpr uint32_t kSflCardTexturesHeld = 0x400;
constexpr uint32_t kSflCardReturnFade = 0x800;
constexpr uint32_t kSflCardFinalSpin = 0x1000;
constexpr uint32_t kSflCardQuietReveal = 0x2000;

// One card or one pile.
struct SflCardNode {
  uint32_t flags;
  int32_t kind;
  int32_t valueA;  // Semblan id (low 16 bits) or suit
  int32_t valueB;  // rank of a suit card
  int32_t slot;    // place on the table (top level) or inside the pile (child)
  int32_t poolIndex;
  PscModel model;
  PscTileMesh gloss;
  GuestAddress previous;
  GuestAddress next;
  GuestAddress parent;
  GcPose position;  // P = T + S
  GcPose sway;      // S
  GcPose move;      // T
  GcPose rotation;  // Q = R * W
  GcPose turn;      // R
  GcPose wobble;    // W
  GuestAddress shineEffect;
  int32_t flipKind;
  int32_t flipFrame;
  int32_t flipLength;
  int32_t shinePhase;
  int32_t shineAlpha;
  int32_t alpha;
};
static_assert(offsetof(SflCardNode, model) == 24 && offsetof(SflCardNode, gloss) == 1404 &&
              offsetof(SflCardNode, previous) == 3876 && offsetof(SflCardNode, position) == 3888 &&
              offsetof(SflCardNode, shineEffect) == 4560 && sizeof(SflCardNode) == 4588);

// One queued card action: swap, close or open.
struct SflCardAction {
  int32_t kind;    // 0 swap, 1 close, 2 open
  int32_t frames;  // the move speed when queued
  GuestAddress nodes[kSflCardActionNodes];
  int32_t nodeCount;  // close only
};
static_assert(sizeof(SflCardAction) == 36);

struct SflCardWork {
  uint32_t flags;
  SflCardNode nodes[kSflCardNodes];
  GuestAddress head;
  GuestAddress tail;
  GuestAddress piles[kSflCardPiles];
  int32_t slotCount;
  int32_t frameCounter;
  int32_t pileCount;
  SflCardAction actions[kSflCardActions];
  int32_t actionCount;
  int32_t cursor;
  int32_t speed;
  int32_t shuffleStep;
  int32_t shufflePhase;
  int32_t shuffleOrder[kSflCardPiles];
  GcPose spin;
  int32_t mode;
  int32_t modeState;
  int32_t skipPhase;
  int32_t modeFrame;
  int32_t globalAlpha;
  int32_t spinTarget;
  int32_t shuffleSpan;
  int32_t shuffleLiftFrames;
};
static_assert(offsetof(SflCardWork, head) == 73412 && offsetof(SflCardWork, actions) == 73456 &&
              offsetof(SflCardWork, spin) == 73788 && sizeof(SflCardWork) == 73932);

void sflCardInit(SflCardWork* work);
void sflCardShutdown();
void sflCardDestroyNode(SflCardNode* node);
SflCardNode* sflCardAddSuitNode(int32_t suit, int32_t rank);
SflCardNode* sflCardAddSemblanNode(int16_t id);
SflCardNode* sflCardAddBlankNode();
SflCardNode* sflCardFindFreeNode();
// The top-level node with that slot (the two are the same operation).
SflCardNode* sflCardFindNodeByIndex(int32_t slot);
SflCardNode* sflCardFindNodeById(int32_t slot);
// The number of top-level nodes, counted along the list (the same operation).
int32_t sflCardGetRootCount();
int32_t sflCardGetNodeCount();
// The children of a pile, each at the index of its slot; their number into count.
void sflCard00259190(SflCardNode* pile, SflCardNode** out, int32_t* count);
// The cards the node shows (itself, a closed pile's first card, or a spread pile's cards).
void sflCardCollectLeaves(SflCardNode* node, SflCardNode** out, int32_t* count);
// The guest addresses of the card models of the node's shown cards.
void sflCardCollectLeafPos(SflCardNode* node, GuestAddress* out, int32_t* count);
// Opens the pile in place; returns the new slot count.
int32_t sflCardExpandRootNode(SflCardNode* pile);
void sflCardFinishNodeStreams();
int32_t sflCardIsReady();  // non-zero while card textures are pending
void sflCardReleaseStreams();
void sflCardResetAllNodes();
SflCardNode* sflCardGetCurrentNode();
void sflCard00255170(SflCardNode* node);    // sets the Semblan marker
void sflCard00255190(SflCardNode* node);    // makes the card shine
int32_t sflCard002561c0(SflCardNode* node);  // the Semblan marker is set
int32_t sflCard002561d0(SflCardNode* node);  // the card shines
void sflCardDumpNodes();

// The bound work (null when none is bound).
SflCardWork* sflCardWork();

// What the card nodes call of the pose animator, the effects and the card textures (tests put
// recording stand-ins here).
struct SflCardCalls {
  void (*unregister_pose)(GcPose* pose);                  // gcPoseUnregister
  void (*destroy_effect)(GuestAddress tree);              // FUN_0034fcf0
  void (*request_suit)(int32_t suit, int32_t rank);       // gcResRequestSuitCardTexture
  void (*request_semblan)(int32_t id);                    // gcResRequestSemblanCardTexture
  void (*release_suit)(int32_t suit, int32_t rank);       // gcResReleaseSuitCardTexture
  void (*release_semblan)(int32_t id);                    // gcResReleaseSemblanCardTexture
};
// Replaces the calls (null: the neighbours' own functions again).
void sflCardUseCalls(const SflCardCalls* calls);

// ---- Poses, per-frame update and drawing ----

// Sets up every node's poses, the frame counter and the spin pose; rendering on.
void sflCardBeginRender();
// Sets up one node's card model and its six poses (also for a pile made during the round).
void sflCardInitNodePose(SflCardNode* node);
// Takes the spin pose down; rendering off.
void sflCardEndRender();
// The per-frame update of one top-level node: shine phase, gloss light, flip program, poses into
// card models, shine effect and opacity.
void sflCardUpdateNode(SflCardNode* node);
// Draws every shown card, the slots farthest from the camera first.
void sflCardDraw();
// The value of the P (shown position) pose of the top-level node at the slot, into out[3].
void sflCardSetNodePos(int32_t slot, float* out);
// Sets both sway scales of the node and evaluates its shown position and rotation at once.
void sflCardSetSwayScales(SflCardNode* node, float scale);
// Marks the node's shown position and rotation dirty and evaluates them at once.
void sflCardEvaluateShown(SflCardNode* node);
// Tints every shown card of the node by the factor 0..1.
void sflCardApplyGlobalAlpha(float factor, SflCardNode* node);
// The slot position of a slot among `count` slots and the centre position, from a card model.
void sflCardBuildPosition(float* out, int32_t slot, PscModel* model, int32_t count);
void sflCardBuildFixedPosition(float* out, PscModel* model);

// The axis of the cards' first half turn, a constant of the game's data. Its place is not known:
// the up axis, a choice.
constexpr float kSflCardTurnAxisDefault[3] = {0.0f, 1.0f, 0.0f};
const float* sflCardTurnAxis();

// What the poses and drawing call of the effects, the archives and the card models (tests put
// recording stand-ins here).
struct SflCardRenderCalls {
  void* (*make_effect)(const void* image);                 // FUN_0034fcd0
  const void* (*base_data_file)(int32_t n);                // sflResGetBaseDataFile
  void (*effect_color)(void* tree, const uint8_t* rgba);   // mdlEffectSetPackedColor
  void (*effect_scale)(void* tree, float scale);           // FUN_0034ff70
  void (*effect_position)(void* tree, const float* at);    // mdlEffectSetChildPositionVec
  void (*effect_euler)(void* tree, float x, float y, float z);  // mdlEffectSetEulerRotation
  void (*effect_advance)(void* tree);                      // FUN_0034fd30
  void (*effect_queue)(void* tree, int32_t layer);         // func_0034fd70
  void (*draw_model)(PscModel* model);                     // pscModelDraw
  const float* (*turn_axis)();                             // sflCardTurnAxis
};
// Replaces the calls (null: the neighbours' own functions again).
void sflCardUseRenderCalls(const SflCardRenderCalls* calls);

// ---- Actions, shuffles, the per-frame card update, the selection and the modes ----
// (The operations the shuffle root and script call are declared in card_game.h.)

// The instant shuffle of the skip: piles opened, the cards reordered at random and set down.
void sflCardShuffleCards();
// One frame of the lift-and-drop shuffle.
void sflCardStepShuffle();
// Starts a flip program of the kind over `length` frames on the node.
void sflCardStartFlip(SflCardNode* node, int32_t kind, int32_t length);
// Starts mode 1: the card at the cursor turns face up.
void sflCardStartReturnAnim();

// What the actions and modes call of the sound, the engine's random generator, the cursor and the
// card textures (tests put recording stand-ins here).
struct SflCardPlayCalls {
  void (*sound)(int32_t slot, int32_t channel, int32_t set, int32_t number);  // sdkSndStartStream
  uint32_t (*random)();                                                       // SgpRandom
  void (*cursor_glide)(int32_t card);                                         // sflCursorMoveTo
  void (*cursor_jump)(int32_t card);                                          // sflCursor0025b3b0
  int32_t (*textures_pending)();                                              // gcResHasPendingRequests
};
// Replaces the calls (null: the neighbours' own functions again).
void sflCardUsePlayCalls(const SflCardPlayCalls* calls);
const SflCardPlayCalls& sflCardPlayCalls();
