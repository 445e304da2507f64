// The game's main program: the kernel's start-up order, the main loop of root-task lifetimes and
// one host update.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_memory.h"

// The game's main: prints the build tag and enters kwlnMain.
int jq_retail_main(int argc, void* argv);
// Only calls kwlnMain.
void initAndLoop();
// Starts everything, then runs root-task lifetimes for ever (a new root after each soft reset).
[[noreturn]] void kwlnMain();

// Start-up steps, called once, in this order.
void kwlnInitPS2Systems();
void kwlnInitRenderer();
void kwlnInitSubsystems();

// One host update: the tick services, the task pass and the frame counter.
void kwlnUpdate();

// The VBLANK-start interrupt handler: the audio middleware's VBLANK service; returns 0.
int32_t kwlnVblankHandler(int32_t cause);
// Timer-0 overflow handler: no body here (cause 9 is never raised), so a call traps.
int32_t kwlnT0OverflowHandler(int32_t cause);
// The middleware's error callbacks: the message through the game's printf (the second one
// without the input-script copy, followed by "\r\n").
void kwln00197fb0(void* object, const char* message);
void kwlnPrintStreamError(void* object, const char* message);

// Kernel flags: sets the bits when on is 1, clears them for any other value.
void kwlnSetFlags(uint32_t bits, int32_t on);
uint32_t kwlnGetFlags();

// Snapshot of engine render states 0 to 17.
constexpr int kKwlnPushedRenderStates = 18;
void kwlnPushCommonRenderStates();
const uint32_t* kwlnPushedRenderStates();

struct SgIm2DVertex;

namespace kwln {
// The main camera's near clip plane as the start-up makes it.
constexpr float kMainCameraNearClip = 20.0f;
// The first-update word (console data below the cleared range): when not 0 the next update only
// re-arms timer 0.
constexpr GuestAddress kFirstUpdate = 0x7CC134;
// Console timer registers in the hardware page.
constexpr GuestAddress kTimer0Count = 0x10000000;
constexpr GuestAddress kTimer0Mode = 0x10000010;
constexpr GuestAddress kTimer0Compare = 0x10000020;
constexpr GuestAddress kTimer0Hold = 0x10000030;
constexpr GuestAddress kTimer1Count = 0x10000800;
// Engine render states, through the engine's set and get words.
constexpr GuestAddress kSgRenderStateSetWord = 0x960090;
constexpr GuestAddress kSgRenderStateGetWord = 0x960094;
// The engine's immediate-mode 2D triangle function (vertices, count, three indices).
constexpr GuestAddress kSgIm2DRenderTriangleWord = 0x96009C;
// The engine's immediate-mode 2D primitive function (type, vertices, count) and the float of its
// near screen z.
constexpr GuestAddress kSgIm2DRenderPrimitiveWord = 0x9600A0;
// The engine's immediate-mode 2D indexed primitive function (type, vertices, count, indices, index
// count).
constexpr GuestAddress kSgIm2DRenderIndexedPrimitiveWord = 0x9600A4;
constexpr GuestAddress kSgNearScreenZ = 0x960088;
constexpr GuestAddress kSgFarScreenZ = 0x96008C;

// Engine render state set through its guest function word; nothing happens before the engine
// has installed it.
void set_render_state(uint32_t state, uint32_t value);
// Engine render state read through its guest function word; 0 before the engine has installed it.
uint32_t get_render_state(uint32_t state);
// Sets {state, value} pairs in the order given.
void set_render_states(std::initializer_list<std::pair<uint32_t, uint32_t>> states);
// Draws a 2D primitive through the engine's function word; nothing happens before the engine has
// installed it.
void im2d_render_primitive(int32_t type, SgIm2DVertex* vertices, int32_t count);
// Draws one triangle of the vertices through the engine's function word; nothing happens before
// the engine has installed it.
void im2d_render_triangle(SgIm2DVertex* vertices, int32_t count, int32_t i1, int32_t i2, int32_t i3);
// The same for an indexed primitive (16-bit indices); gives the engine's result (0 before it has
// installed the function).
int32_t im2d_render_indexed_primitive(int32_t type, SgIm2DVertex* vertices, int32_t count, uint16_t* indices,
                                   int32_t num_indices);
// Vertices for a drawer of the program's own, in guest memory, where the renderer's 2D draws take
// them: `count` of them in the block `*block`, taken from the port area at the first call (the
// caller keeps the word, one per drawer); null when the area is full.
SgIm2DVertex* im2d_vertex_block(GuestAddress* block, int32_t count);
// Draws one flat-coloured strip of 4 vertices at the screen corners xy (in strip order), each at
// depth z with reciprocal recip_z; colour channels as floats 0 to 255.
void im2d_screen_strip(const float (&xy)[4][2], float z, float recip_z, float r, float g, float b, float a);
float near_screen_z();
float far_screen_z();
// A 2D draw's texture coordinate for a position `texel` texels along an image side of `size`
// texels, where texel i's centre is at i, as the console's sampler has it: (texel + 31/64) / size,
// in console float arithmetic. GL's linear filter has texel i's centre half a texel on, and the 2D
// renderer adds the other 1/64 (the sampler's own bias), so an image's first texel row and column
// show whole instead of half blended with the transparent border (nothing beneath shows through
// its left and top edges), and a picture drawn at its own size shows each texel unblended.
float im2d_texel_coord(float texel, float size);
// The width and height of the engine raster at `raster`, for im2d_texel_coord; false without a
// raster or when a side is 0 (the Part's coordinates then stay as they are).
bool im2d_raster_size(GuestAddress raster, float* width, float* height);
// While it lives, the 2D draws' textures clamp at their edges along u and/or v (the engine's
// per-axis address states 3 and 4, over the address mode of state 2); its end puts both states
// back as they were. For a whole image whose coordinates never leave it: the border it would
// sample otherwise comes in only through the linear filter's reach past the last texel centre
// when the image is enlarged, and would let what lies beneath show through its far edges.
class Im2dClampedEdges {
 public:
  Im2dClampedEdges(bool u, bool v);
  ~Im2dClampedEdges();
  Im2dClampedEdges(const Im2dClampedEdges&) = delete;
  Im2dClampedEdges& operator=(const Im2dClampedEdges&) = delete;

 private:
  bool u_, v_;
  uint32_t kept_u_ = 0, kept_v_ = 0;
};
// The engine's allocation, zero-allocation and free through their guest function words (null, or
// nothing, before the engine has installed them).
using ::sg_calloc;
using ::sg_free;
using ::sg_malloc;
}  // namespace kwln
