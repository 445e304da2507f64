// The renderer start-up's platform pipes: the registry attached with capacity 7 holds the 33
// pipe descriptions in the kernel's order, built once the engine opens.
#include "Graphics/Model/mdl_prim_interp.h"
#include "sg/sg_anim.h"
#include <algorithm>
#include <string>
#include <vector>

#include "kernel_main_fixture.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_engine.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_pds_lookup.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_plugin.h"
#include "sg/sg_base.h"
#include "Kernel/main.h"

using namespace kernel_main_test;

namespace {

constexpr GuestAddress kReentRecord = 0x1F00800;  // the guest library's global reentrancy record

// {pipe id, kind, template, material pipe id} in registration order.
struct Pipe {
  uint32_t id, kind;
  GuestAddress tmpl;
  uint32_t material;
};
const Pipe kPipes[33] = {
    {0x1001, 1, 0x6B4F20, 0},        {0x1002, 2, 0x6B4FB0, 0x1001},   {0x1003, 2, 0x6B4FD0, 0x1001},
    {0x4, 1, 0x6B4FF0, 0},           {0x5, 1, 0x6B5080, 0},           {0x6, 2, 0x6B5110, 0x4},
    {0x7, 2, 0x6B5130, 0x5},         {0x1100B, 1, 0x6B51E0, 0},       {0x1100C, 1, 0x6B5270, 0},
    {0x1100D, 2, 0x6B5300, 0x1100B}, {0x1100E, 2, 0x6B5320, 0x1100C}, {0x1100F, 2, 0x6B5340, 0x1100B},
    {0x11010, 2, 0x6B5360, 0x1100C}, {0x11001, 1, 0x6B53A0, 0},       {0x11002, 2, 0x6B5430, 0x11001},
    {0x11011, 1, 0x6B5500, 0},       {0x11012, 1, 0x6B5590, 0},       {0x11013, 2, 0x6B5620, 0x11011},
    {0x11014, 2, 0x6B5640, 0x11012}, {0x1001F, 2, 0x6B5AE0, 0},       {0x10020, 1, 0x6B5A50, 0},
    {0x10021, 1, 0x6B5B00, 0},       {0x10022, 1, 0x6B5B90, 0},       {0x10023, 1, 0x6B5C20, 0},
    {0x10024, 1, 0x6B5CB0, 0},       {0x1002A, 1, 0x6B5D70, 0},       {0x1002B, 1, 0x6B5E00, 0},
    {0x1001D, 1, 0x6B5940, 0},       {0x1001E, 2, 0x6B59D0, 0x1001D}, {0x1001B, 1, 0x6B57F0, 0},
    {0x1001C, 2, 0x6B5880, 0x1001B}, {0x10019, 1, 0x6B56A0, 0},       {0x1001A, 2, 0x6B5730, 0x10019},
};

// Synthetic templates: every object template names a set-up callback and every material template
// a triangle-list primitive, the rest zero (as console data may leave it).
void plant_templates() {
  for (const Pipe& p : kPipes) {
    std::memset(qz_g2h(p.tmpl), 0, p.kind == 1 ? 33 * 4 : 5 * 4);
    qz_guest_write32(p.tmpl, 0x131);
    if (p.kind == 2) qz_guest_write32(p.tmpl + 8, 0x4A09D0);
    else qz_guest_write32(p.tmpl + 22 * 4, 3);
  }
}

const SgPluginRegEntry* engine_plugin(uint32_t id) {
  const auto* r = qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry);
  for (GuestAddress e = r->firstRegEntry; e; e = qz_guest_ptr<SgPluginRegEntry>(e)->next)
    if (qz_guest_ptr<SgPluginRegEntry>(e)->pluginID == id) return qz_guest_ptr<SgPluginRegEntry>(e);
  return nullptr;
}

void TheRendererStartUpRegistersTheThirtyThreePipesInOrder() {
  start_kernel();
  // The guest library's heap, below the kernel fixture's own arenas, as the game entry sets it.
  CHILD_CHECK(qzpc_heap_init(qz_g2h(kHeapStartupBase), 0x800000) == 0);
  std::memset(qz_g2h(kReentRecord), 0, 256);
  qz_guest_write32(kGuestReentWord, kReentRecord);
  qzpc_apply_patches();
  qzsg__sgStringOpen();
  plant_templates();
  const std::vector<std::string> got = events(stderr_of([] { kwlnInitRenderer(); }));
  for (const char* name : {"qzsg_func_0039b5a0", "qzsg_func_0039b680", "qzsg_PDSRegistryCreatePipes",
                           "PrimInterpRegister"})
    CHILD_CHECK(std::find(got.begin(), got.end(), name) == got.end());
  // The game's keyframe scheme is registered with the animation toolkit, 52-byte keyframes.
  const GuestAddress scheme = func_004b67b0(static_cast<int32_t>(kMdlPrimSchemeId));
  CHILD_CHECK(scheme != 0);
  CHILD_CHECK(scheme && qz_guest_ptr<SgtAnimScheme>(scheme)->keyframe_size == 52);
  const auto* r = qz_guest_ptr<SgPdsRegistry>(kSgPdsRegistry);
  // Attached with 7, grown 14, 28, 56 by the 33 registrations.
  CHILD_CHECK(r->count == 33);
  CHILD_CHECK(r->capacity == 56);
  const auto* e = qz_guest_ptr<SgPdsPipeRecord>(r->entries);
  for (int i = 0; i < 33; ++i) {
    CHILD_CHECK(e[i].pipeId == kPipes[i].id);
    CHILD_CHECK(e[i].kind == kPipes[i].kind);
    CHILD_CHECK(e[i].pipeTemplate == kPipes[i].tmpl);
    CHILD_CHECK(e[i].linkedId == kPipes[i].material);
  }
  // Plug-in 305's engine callbacks are the registry's open and close.
  const SgPluginRegEntry* pds = engine_plugin(kSgPdsPlugin);
  CHILD_CHECK(pds != nullptr);
  CHILD_CHECK(pds->constructCB == qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_func_0039b450), "ppii"));
  CHILD_CHECK(pds->destructCB == qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_func_0039b4b0), "ppii"));
  // Opening the engine plug-in builds every pipe, each found by its id.
  // Without a drawing device the engine's open stops before the plug-in opens: open the pipeline
  // module and the registry's plug-in as the engine would.
  CHILD_CHECK(r->created == 0);
  CHILD_CHECK(qzsg__sgRenderPipelineOpen(qz_g2h(kSgEngineGlobals), 0x300, 96) != nullptr);
  qzsg_func_0039b450(nullptr, 0, 0);
  CHILD_CHECK(r->created == 1);
  for (const Pipe& p : kPipes) CHILD_CHECK(qzsg_func_0039b6e0(p.id) != 0);
}

}  // namespace

TEST(KernelRenderer, TheRendererStartUpRegistersTheThirtyThreePipesInOrder) {
  expect_child_passes(TheRendererStartUpRegistersTheThirtyThreePipesInOrder);
}
