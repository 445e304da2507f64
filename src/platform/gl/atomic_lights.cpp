// Lights and material uniforms of atomic drawing: the game's ambient and two directional lights
// gathered per draw, the viewer light, and per bucket the material's texture, colour, UV
// transform and light-times-surface terms.
#include <cstdio>
#include <cstring>

#include "Kernel/accessors.h"
#include "platform/gl/atomic.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/texture_bind.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"
#include "sg/sg_material.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

// Rebuilt by gather_lights and read by bind_material, so the lights must be gathered before a
// draw's materials are bound.
QzglAtomicLights sLights;
int sViewerLight = 0;

namespace {

constexpr float kLightDir[3] = {-0.398f, 0.597f, -0.697f};
constexpr size_t kTextBytes = 160;
char sMaterialText[kTextBytes];
// These are guest addresses of words that hold extension offsets, not the offsets themselves.
QzglAtomicExtensions sExtensions{0x95DE14, 0x95DE18, 0x7CE738};

// Whether a light sits in a world's light list: both neighbours of its link point back at it.
// Mend: null links (never in a world; address 0 would be read) and a link alone on itself (the
// engine's removal leaves it so) mean not in a world.
bool in_world(const SgpLight* light) {
  const GuestAddress link = qz_h2g(light) + offsetof(SgpLight, worldLink);
  const GuestAddress next = light->worldLink[0], prev = light->worldLink[1];
  if (!next || !prev || next == link) return false;
  // Word 0 of a link is its next and word 1, at byte 4, its previous; the next link's previous and
  // the previous link's next must both be this one.
  return qz_guest_read32(next + 4) == link && qz_guest_read32(prev) == link;
}

void set3(float* d, const float* s) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; }

}  // namespace

QzglAtomicExtensions& qzgl_atomic_extensions() { return sExtensions; }

// Reads one word of an object's extension data. The offset is fetched from guest memory on each
// call, and zero or a negative value counts as no extension and gives 0.
GuestAddress qzgl_extension_word(const void* object, GuestAddress offset_word) {
  if (!object || !offset_word) return 0;
  const int32_t offset = int32_t(qz_guest_read32(offset_word));
  if (offset <= 0) return 0;
  GuestAddress w;
  std::memcpy(&w, static_cast<const uint8_t*>(object) + offset, 4);
  return w;
}

const uint32_t* qzgl_matfx_record(const SgpMaterial* material) {
  const GuestAddress rec = qzgl_extension_word(material, sExtensions.matfx_material_offset_word);
  return rec ? qz_guest_ptr<const uint32_t>(rec) : nullptr;
}

void gather_lights() {
  // Clearing first makes a draw without usable lights come out with zero ambient and a count of 0,
  // not with the last draw's lights.
  sLights = QzglAtomicLights{};
  void* lights[3] = {kwlnGetAmbientLight(), kwlnGetDirectionalLight(), kwlnGetSecondaryLight()};
  for (void* p : lights) {
    const auto* l = static_cast<const SgpLight*>(p);
    if (!l || l->type != kSgpLightObjectType || !(l->flags & 1) || !in_world(l)) continue;
    if (l->lightType == 2) {
      // Ambient lights add up, while directional ones fill at most two places in the order of the
      // list above.
      for (int c = 0; c < 3; ++c) sLights.ambient[c] += l->colour[c];
    } else if (l->lightType == 1 && sLights.count < 2 && l->frame) {
      const SgFrame* f = qz_guest_ptr<SgFrame>(l->frame);
      // The direction is the at axis of the light's world matrix, the way the light travels. The
      // shader negates the dot product, so surfaces facing against it are lit.
      const float at[3] = {f->ltm.at.x, f->ltm.at.y, f->ltm.at.z};
      set3(sLights.dir[sLights.count], at);
      set3(sLights.colour[sLights.count], l->colour);
      ++sLights.count;
    }
  }
}

void atomic_light_uniforms(uint32_t geometry_flags, bool has_normals) {
  set3(sD[kDLightDir], kLightDir);
  d_lit() = sViewerLight && has_normals ? 1.0f : 0.0f;
  gather_lights();
  // Both bits of 0x30 have to be set; 0x10 alone leaves the light terms out.
  d_lit_mode() = has_normals && (geometry_flags & 0x30) == 0x30 ? 1.0f : 0.0f;
  for (int i = 0; i < 2; ++i) {
    const float zero[3] = {0, 0, 0};
    // A zero direction makes the dot product 0, so an unused light adds nothing.
    set3(sD[kDDirAt0 + i], i < sLights.count ? sLights.dir[i] : zero);
  }
}

// Fills the material's part of the uniform array but does not upload it, so d_flush must follow
// before a draw. A null material gives white, untextured, with identity UVs and full surface
// factors.
void bind_material(const SgpMaterial* m) {
  sMaterialText[0] = 0;
  const bool logging = qzgl_drawlog_wanted();
  float colour[4] = {1, 1, 1, 1};
  float ka = 1, kd = 1;
  int textured = 0;
  float uvm[3][2] = {{1, 0}, {0, 1}, {0, 0}};
  if (m) {
    if (logging)
      snprintf(sMaterialText, kTextBytes, "material rgba %02x%02x%02x%02x", m->colour[0], m->colour[1],
               m->colour[2], m->colour[3]);
    const SgTexture* t = m->texture ? qz_guest_ptr<SgTexture>(m->texture) : nullptr;
    if (t && t->raster) {
      const SgRaster* r = qz_guest_ptr<SgRaster>(t->raster);
      textured = qzgl_texture_bind_sampler(r, t->filterAddressing) ? 1 : 0;
      if (logging) {
        const size_t n = strlen(sMaterialText);
        snprintf(sMaterialText + n, kTextBytes - n, " texture %dx%d d%d fmt%02x", r->width, r->height, r->depth,
                 r->format);
      }
    }
    for (int c = 0; c < 4; ++c) colour[c] = float(m->colour[c]) / 255.0f;
    ka = m->surface.ambient;
    kd = m->surface.diffuse;
    const uint32_t* fx = qzgl_matfx_record(m);
    // The slot of kind 5 begins with the base texture's matrix; the effect record's two slots lie
    // 16 words apart. A missing slot or a zero address keeps the identity.
    if (fx && (fx[32] == 5 || fx[32] == 6)) {
      const int slot = fx[8] == 5 ? 0 : fx[24] == 5 ? 1 : -1;
      const GuestAddress base = slot >= 0 ? fx[16 * slot] : 0;
      if (base) {
        const SgMatrix* u = qz_guest_ptr<SgMatrix>(base);
        uvm[0][0] = u->right.x, uvm[0][1] = u->right.y;
        uvm[1][0] = u->up.x, uvm[1][1] = u->up.y;
        uvm[2][0] = u->pos.x, uvm[2][1] = u->pos.y;
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    sD[kDUvM + i][0] = uvm[i][0];
    sD[kDUvM + i][1] = uvm[i][1];
    sD[kDUvM + i][2] = 0;
  }
  for (int c = 0; c < 4; ++c) sD[kDMatColor][c] = colour[c];
  d_textured() = float(textured);
  // Runs after the texture bind above, since the border mode and size come from the texture last
  // bound.
  d_sampling(textured != 0);
  for (int c = 0; c < 3; ++c) {
    // Light times surface is worked out once per material here, so the shader merely adds the
    // terms. The material colour is left out, because the fragment shader multiplies it in later.
    sD[kDAmb][c] = sLights.ambient[c] * ka;
    sD[kDDirCol0][c] = sLights.count > 0 ? sLights.colour[0][c] * kd : 0.0f;
    sD[kDDirCol1][c] = sLights.count > 1 ? sLights.colour[1][c] * kd : 0.0f;
  }
}

const char* qzgl_atomic_material_text() { return sMaterialText; }
