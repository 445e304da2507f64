// The platform path fill: each filled path of a chain becomes fill geometry, the brush's texture
// sets the texture render states, the box of the geometry and the toolkit's render words are
// published, and a small packet goes to the platform pipeline 0x1001E.
#include <unordered_set>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_path_fill.h"
#include "sg/2d/sgt2d_path_nodes.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_im3d.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_platform_pipes.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_texture.h"

using namespace t2dpath;

namespace {

constexpr uint32_t kVertexScratchBytes = 0x2400, kVertexBytes = 36;
constexpr uint32_t kPacketLastWord = 20;

void texture_states(GuestAddress brush) {
  const GuestAddress t = brush ? qz_guest_ptr<Brush2d>(brush)->texture : 0;
  if (!t) {
    sg_render_state_set(kSgStateTextureRaster, 0);
    return;
  }
  const SgTexture* tex = qz_guest_ptr<SgTexture>(t);
  const uint32_t u = (tex->filterAddressing >> 8) & 0xF, v = (tex->filterAddressing >> 12) & 0xF;
  sg_render_state_set(kSgStateTextureRaster, tex->raster);
  sg_render_state_set(kSgStateTextureFilter, tex->filterAddressing & 0xFF);
  sg_render_state_set(kSgStateTextureAddress, u == v ? u : 0);
}

enum class Fill { kDrawn, kSkipped, kFailed };

// One path of the chain.
Fill fill_one(GuestAddress path, GuestAddress brush) {
  const Path2d* p = path_at(path);
  if (!p->closed) return Fill::kSkipped;
  GuestAddress geometry = path;
  if (!p->flat) {
    geometry = func_004ab8c0();
    func_004abd50(geometry, path);
  }
  const Path2d* g = path_at(geometry);
  const int32_t k = nodes_in(g);
  // Mend: a fill of fewer than three nodes would read past its node array, and one of more
  // vertices than the toolkit's vertex scratch holds would overrun it; neither is drawn.
  if (k < 3) return Fill::kSkipped;
  const uint32_t n = k - 1 >= 4 ? uint32_t(k - 1) : 3;
  const uint32_t even = n + (n & 1);
  if (uint64_t(even) * kVertexBytes > kVertexScratchBytes) return Fill::kSkipped;
  const GuestAddress nodes = g->nodeCount < 0 ? list_of(g)->entries : g->nodes;

  texture_states(brush);
  PathFillWords& w = path_fill_words();
  const PathNode2d* first = qz_guest_ptr<PathNode2d>(nodes);
  w.box[0] = w.box[2] = first->x;
  w.box[1] = w.box[3] = first->y;
  func_004ac020(g, kPathFillWords + offsetof(PathFillWords, box));
  const float width = sgf::sub(w.box[2], w.box[0]), height = sgf::sub(w.box[3], w.box[1]);
  w.minY = w.box[1];
  w.minX = w.box[0];
  w.invWidth = sgf::div(1.0f, width);
  w.invHeight = sgf::div(1.0f, height);
  w.inset = p->inset;
  w.one = 1.0f;
  w.brush = brush;
  w.nodes = nodes;
  w.lastNode = nodes + uint32_t(sizeof(PathNode2d)) * (n - 1);
  w.evenCount = even;

  // Mend: without an open immediate 3D module there is no block for the packet.
  if (!qzsg__sgIm3DGlobals) return Fill::kFailed;
  const GuestAddress packet = qzsg__sgIm3DGlobals + kFillPacketInIm3D;
  // Mend: the packet lies over the module's default render-pipeline slots; they are put back
  // once the pipeline has read it.
  uint32_t saved[3];
  for (uint32_t i = 0; i < 3; ++i) saved[i] = qz_guest_read32(packet + 4 * i);
  *qz_guest_ptr<uint16_t>(packet) = uint16_t(even);  // the upper 16 bits are not written
  qz_guest_write32(packet + 4, t2d().vertexScratch);
  qz_guest_write32(packet + 8, kPacketLastWord);
  const GuestAddress ok = t2d_fill_services().execute(qz_guest_read32(kFillPipelineWord), packet + 12, 0);
  for (uint32_t i = 0; i < 3; ++i) qz_guest_write32(packet + 4 * i, saved[i]);
  return ok ? Fill::kDrawn : Fill::kFailed;
}

}  // namespace

Toolkit2dFillServices& t2d_fill_services() {
  static Toolkit2dFillServices s{sgx_pipeline_execute};
  return s;
}

// Mend: the chain is walked in a loop that stops at a path met before, where the engine recursed
// (without end on a cyclic chain, and ever deeper on a long one).
int func_0046bd00(GuestAddress path, GuestAddress brush) {
  if (!path) return 0;
  std::unordered_set<GuestAddress> seen;
  for (GuestAddress p = path; p && seen.insert(p).second; p = path_at(p)->next)
    if (fill_one(p, brush) == Fill::kFailed) {
      if (p == path) return 0;
      break;
    }
  return int(path);
}
QZ_NATIVE(0x46BD00, func_0046bd00, "iii");
