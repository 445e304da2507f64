// The maestro: the player object of an .anm file, with its animation nodes, labels, button and
// message tables, the message queue, and the transition table every maestro carries.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/anim2d/sgt2d_anim.h"

// ---- Records ----

// One row of the button transition table: the transition bits a step raises and the visibility of
// the idle, pressed and hover children after it.
struct Sgt2dButtonTransition {
  uint32_t mask;
  uint32_t showIdle;
  uint32_t showPressed;
  uint32_t showHover;
};
static_assert(sizeof(Sgt2dButtonTransition) == 16);

// Entry 4 x from + to, states 2 x inside + down.
inline constexpr Sgt2dButtonTransition kSgt2dButtonTransitions[16] = {
    {0, 1, 0, 0},      {0, 1, 0, 0}, {0x10, 0, 0, 1},  {0, 0, 1, 0},     {0x400, 1, 0, 0}, {0, 1, 0, 0},
    {0, 0, 0, 1},      {0xA00, 0, 1, 0}, {0x20, 1, 0, 0}, {0, 0, 0, 1},  {0, 0, 0, 1},     {0x40, 0, 1, 0},
    {0, 1, 0, 0},      {0x1100, 1, 0, 0}, {0x80, 0, 0, 1}, {0, 0, 1, 0}};

// A button of a maestro's scene: a hit area, up to three state children and one message list per
// transition bit it has.
struct Sgt2dButton {
  int32_t id;
  int32_t objectIndex;  // child of the node's object
  uint32_t flags;       // 1 live, 2/4/8 idle/pressed/hover child, 0x10.. transition bits
  uint32_t state;       // 1 inside, 2 down
  int32_t messageLists[32];
};
static_assert(sizeof(Sgt2dButton) == 144 && offsetof(Sgt2dButton, messageLists) == 16);

struct Sgt2dMaestro {
  uint32_t flags;  // kSgt2dMaestroProcessing
  uint32_t spare;
  GuestAddress nodes;              // SgSList of Sgt2dAnimNode
  GuestAddress labels;             // SgSList of Sgt2dLabel
  GuestAddress buttons;            // SgSList of 144-byte buttons
  GuestAddress messages;           // SgSList of Sgt2dMessage
  GuestAddress messageListStarts;  // SgSList of i32 message indices
  GuestAddress labelText;          // SgSList of bytes
  GuestAddress messageQueue;       // Sgt2dMessageQueue
  GuestAddress scene;
  GuestAddress messageHandler;  // guest function (maestro, message) -> message to go on
  float cursorX;
  float cursorY;
  int32_t mouseButton;
  float cursorScaleY;
  float cursorScaleX;
  float cursorAspect;
  int32_t currentNode;
  uint32_t header[4];
  Sgt2dButtonTransition transitions[16];
};
static_assert(sizeof(Sgt2dMaestro) == 344 && offsetof(Sgt2dMaestro, scene) == 36 &&
              offsetof(Sgt2dMaestro, messageHandler) == 40 && offsetof(Sgt2dMaestro, cursorScaleY) == 56 &&
              offsetof(Sgt2dMaestro, currentNode) == 68 && offsetof(Sgt2dMaestro, header) == 72 &&
              offsetof(Sgt2dMaestro, transitions) == 88);
constexpr uint32_t kSgt2dMaestroProcessing = 2;

struct Sgt2dAnimNode {
  uint32_t flags;  // kSgt2dNodePaused, kSgt2dNodeEntered, kSgt2dNodeShown
  Sgt2dAnim anim;
  Sgt2dAnimBinding props;
  GuestAddress frameTable;  // Sgt2dFrameTable
  int32_t parent;
  int32_t childIndex;
};
static_assert(sizeof(Sgt2dAnimNode) == 60 && offsetof(Sgt2dAnimNode, anim) == 4 &&
              offsetof(Sgt2dAnimNode, props) == 32 && offsetof(Sgt2dAnimNode, frameTable) == 48);
constexpr uint32_t kSgt2dNodePaused = 1, kSgt2dNodeEntered = 2, kSgt2dNodeShown = 4;

struct Sgt2dFrameTable {
  GuestAddress entries;  // SgSList of Sgt2dFrameEntry, one per cue
  uint32_t flags;
};
static_assert(sizeof(Sgt2dFrameTable) == 8);

struct Sgt2dFrameEntry {
  int32_t extra0;
  int32_t extra1;
  GuestAddress buttonIndices;  // SgSList of i32
  int32_t messageList;
};
static_assert(sizeof(Sgt2dFrameEntry) == 16);

struct Sgt2dLabel {
  int32_t info;
  int32_t nameOffset;  // into labelText; -1 without a name
  int32_t value;
  int32_t spare;
};
static_assert(sizeof(Sgt2dLabel) == 16);

struct Sgt2dMessage {
  int32_t type;  // 0 ends a list
  int32_t target;
  int32_t paramA;
  int32_t paramB;
};
static_assert(sizeof(Sgt2dMessage) == 16);
constexpr int32_t kSgt2dMessageEnd = 0, kSgt2dMessageSetTarget = 12, kSgt2dMessageTypes = 17;

struct Sgt2dMessageQueue {
  GuestAddress entries;  // capacity slots of 16 bytes
  int32_t readIndex;
  int32_t count;
  int32_t capacity;
};
static_assert(sizeof(Sgt2dMessageQueue) == 16);

// The executable's data: the per-type hook rows (three function words each; the second reads a
// message) and the queue capacity word.
constexpr GuestAddress kSgt2dMessageHookTable = 0x77E3F0, kSgt2dQueueCapacityWord = 0x7CDCE8;
constexpr GuestAddress kSgt2dDefaultHandler = 0x4B5B50;
constexpr uint32_t kMaestroHint = 0x301B1, kButtonHint = 0x301B1;
// Pools: buttons 2, maestros 3, labels 4, message queues 6, frame tables 10.
GuestAddress anim2d_pool(int pool);

inline Sgt2dMaestro* maestro_at(GuestAddress m) { return qz_guest_ptr<Sgt2dMaestro>(m); }

// A section's count: false when it cannot be read or (mend) when the stream cannot hold `count`
// items of at least `minBytes` each in records of `recordSize` bytes; a count below 1 reads as 0.
bool anim2d_read_count(GuestAddress stream, int32_t* count, uint32_t minBytes, uint32_t recordSize);
// One 32-bit integer through the engine's integer read.
bool anim2d_read_i32(GuestAddress stream, void* to, uint32_t bytes = 4);

// ---- Construction and teardown ----
GuestAddress func_004b43c0();                  // create
GuestAddress func_004b4230(GuestAddress m);    // construct
int func_004b42e0(GuestAddress m);             // destroy contents
GuestAddress func_004b4810(GuestAddress m);    // destroy the node table
int FUN_004b4410(GuestAddress m);              // destroy
inline constexpr auto& Sgt2dMaestroDestroy = FUN_004b4410;

// ---- Nodes ----
GuestAddress func_004b4ba0(GuestAddress m, GuestAddress fn, uint32_t data);  // every node
GuestAddress func_004b5270(GuestAddress m, int32_t node);                   // a node's object
GuestAddress func_004b47d0(GuestAddress m);                                 // create the node list
GuestAddress func_004b4720(GuestAddress m, GuestAddress node, uint32_t data);  // destroy a node's contents
GuestAddress func_004b6040();                                               // create a frame table
int func_004b6190(GuestAddress table);                                      // destroy a frame table
int32_t anim2d_node_count(const Sgt2dMaestro* m);

// ---- Node passes, push and drawing ----
GuestAddress func_004b4a70(GuestAddress m, GuestAddress fn, uint32_t data);  // every visible node
GuestAddress FUN_004b4a60(GuestAddress m, int32_t index);
GuestAddress FUN_004b6000(GuestAddress table, int32_t cue);
GuestAddress func_004b6270(GuestAddress table);
GuestAddress func_004b4c70(GuestAddress m);  // push states
GuestAddress FUN_004b4790(GuestAddress m, GuestAddress node, uint32_t data);
GuestAddress func_004b4d60(GuestAddress m);  // scene
GuestAddress func_004b5330(GuestAddress m);  // draw

// ---- Buttons ----
GuestAddress FUN_004b3440(GuestAddress m);  // create the button table
GuestAddress func_004b3490(GuestAddress m);  // destroy it
uint32_t func_004b34e0(GuestAddress transitions);  // fill the transition table
GuestAddress FUN_004b30a0(GuestAddress button);  // initialise
GuestAddress FUN_004b3100(GuestAddress button);  // clear
GuestAddress func_004b3160(GuestAddress m, GuestAddress stream);  // read the buttons section
GuestAddress FUN_004b34d0(GuestAddress m, int32_t index);
GuestAddress func_004b3610(GuestAddress button, GuestAddress nodeObject);  // reset the appearance
// The messageLists slot of a transition mask for a button's flags, or -1 when there is none.
int32_t sgt2d_button_slot(uint32_t flags, uint32_t mask);

// ---- Button passes and the default handler ----
uint32_t func_004b5380(GuestAddress m, GuestAddress cursor);  // cursor pass
GuestAddress func_004b56d0(GuestAddress m, GuestAddress message);  // mouse-button pass
GuestAddress func_004b59b0(GuestAddress m, GuestAddress message);  // by-id transition
GuestAddress func_004b62a0(GuestAddress m, GuestAddress table, int32_t cue, int32_t pos, GuestAddress id);
GuestAddress func_004b5b50(GuestAddress m, GuestAddress message);  // the default message handler
// The executable's dispatch table of the handler: one code address per message type 0 to 13.
constexpr GuestAddress kSgt2dHandlerDispatch = 0x7BCB90;

// ---- Labels ----
GuestAddress FUN_004b2e20(GuestAddress m);
GuestAddress FUN_004b2bc0();
GuestAddress func_004b2f10(GuestAddress m, GuestAddress stream);
GuestAddress func_004b2c80(GuestAddress m, GuestAddress label, GuestAddress stream);
int32_t func_004b2bf0(GuestAddress text, GuestAddress source, int32_t length);
GuestAddress thunk_FUN_004c21b0(GuestAddress list, int32_t index);
GuestAddress func_004b3030(GuestAddress m, int32_t index);
GuestAddress func_004b2e70(GuestAddress m);
int func_004b2bd0(GuestAddress text);

// ---- Messages and the queue ----
GuestAddress func_004b3730(GuestAddress m);
GuestAddress func_004b3900(GuestAddress m, GuestAddress stream);
GuestAddress func_004b3ac0(GuestAddress m, GuestAddress stream);
GuestAddress func_004b3790(GuestAddress m);
int func_004b3710(GuestAddress m, GuestAddress message, GuestAddress stream, int32_t type);  // read hook
GuestAddress func_004b40f0(GuestAddress m);
GuestAddress func_004b41b0(GuestAddress m);
GuestAddress func_004b4090(GuestAddress queue);
GuestAddress func_004b39f0(GuestAddress m, int32_t list);
GuestAddress func_004b3f50(GuestAddress m, GuestAddress queue, GuestAddress first, int32_t n, int32_t current);
GuestAddress func_004b3de0(GuestAddress m, GuestAddress message, int32_t current, GuestAddress result);
GuestAddress func_004b3cc0(GuestAddress m);

// ---- The .anm maestro reader (func_004b45b0 is declared with the 2D toolkit) ----
GuestAddress func_004b4cc0(GuestAddress m, GuestAddress stream);  // scene flag and scene
GuestAddress func_004b4860(GuestAddress m, GuestAddress stream);  // nodes
GuestAddress func_004b5ec0(GuestAddress m, GuestAddress table, GuestAddress stream);  // frame table
GuestAddress func_004b5d80(GuestAddress entry, GuestAddress stream);                  // frame entry
GuestAddress func_004b4450(GuestAddress m, GuestAddress node, uint32_t data);         // per-node set-up

// ---- Time advance ----
GuestAddress func_004b5000(GuestAddress m, float dt);
GuestAddress func_004b4d70(GuestAddress m, GuestAddress node, GuestAddress step);
GuestAddress func_004b4eb0(GuestAddress m, GuestAddress node, int32_t force);
// Forgets that the advance logged for this maestro (at its destroy: a maestro made later at the
// same address logs again).
void anim2d_time_forget(GuestAddress m);
