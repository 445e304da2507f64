// The model record: construction with its defaults, the per-type lists and search, and the
// record's accessors and matrix operations.
#include "Graphics/Model/mdl_model.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "sg/sg_clump.h"
#include "sg/sg_memory.h"

namespace {

// Four bytes per type, so type 3 gives 0x9571F0 + 12 = 0x9571FC. There is no range check here;
// callers compare the type with kMdlTypeCount first.
GuestAddress list_word(uint16_t type) { return kMdlListTable + 4u * type; }

void identity(SgMatrix& m) {
  m.right = {1.0f, 0.0f, 0.0f};
  m.up = {0.0f, 1.0f, 0.0f};
  m.at = {0.0f, 0.0f, 1.0f};
  m.pos = {0.0f, 0.0f, 0.0f};
  // ORed in, so other flag bits already in the matrix survive.
  m.flags |= 0x20003u;
}

MdlModel* model_of(void* model) { return static_cast<MdlModel*>(model); }

}  // namespace

// Zeroes the 12 list words only: records still linked are neither freed nor changed, but can no
// longer be reached through the table.
void mdlClearListTails() { std::memset(qz_g2h(kMdlListTable), 0, 4 * kMdlTypeCount); }

GuestAddress mdl_list_head(uint16_t type) { return type < kMdlTypeCount ? qz_guest_read32(list_word(type)) : 0; }

// The list word holds the newest record, `previous` leads to older ones and `next` to newer ones.
// A record without `next` is therefore taken for the newest, and the word steps back to its
// `previous`. Call this only for a linked record: with both links 0 it counts as the sole entry
// and the word becomes 0.
void mdl_list_unlink(GuestAddress model) {
  MdlModel* m = mdl_at(model);
  if (m->type >= kMdlTypeCount) return;
  if (m->previous) mdl_at(m->previous)->next = m->next;
  if (m->next)
    mdl_at(m->next)->previous = m->previous;
  else
    qz_guest_write32(list_word(m->type), m->previous);
  m->next = m->previous = 0;
}

void mdlAnimSlotInit(MdlAnimSlotState* slot) {
  // Clears the whole slot first, so the lines below set just the defaults that are not zero; the
  // slot starts stopped, with no animation id.
  std::memset(slot, 0, sizeof *slot);
  slot->state = 1;
  slot->anim_id = -1;
  slot->speed = 1.0f;
  slot->previous_id = -1;
  slot->fade_progress = 1.0f;
  slot->look.blend = 0.2f;
  slot->look.limit1 = 70.0f;
  slot->look.limit2 = 80.0f;
  slot->look.q[3] = 1.0f;
  for (float& s : slot->look.scale) s = 1.0f;
}

void mdlCueOwnerInit(uint8_t* cues) {
  const uint32_t zero = 0, all = 0xFFFFFFFFu;
  const uint16_t none = 0xFFFF;
  // Only bytes 0..3, 12..13 and 28..31 and one bit of byte 6 are written; the rest keeps what the
  // caller left, which in mdlInit is zero.
  std::memcpy(cues + 0, &zero, 4);
  std::memcpy(cues + 12, &none, 2);
  std::memcpy(cues + 28, &all, 4);
  cues[6] |= 0x20;  // voices allowed: the flags byte at +6 (the battle code reads model +1022)
}

GuestAddress mdlInit(uint16_t type, int16_t id) {
  // Mend: the list table has 12 words; a larger type would write past it (and be read back on
  // destruction). Such a type gets no model.
  if (type >= kMdlTypeCount) return 0;
  const GuestAddress a = sg_malloc_guest(sizeof(MdlModel), kMdlHint);
  if (!a) return 0;
  MdlModel* m = mdl_at(a);
  // Everything not set below stays 0, including the clump, the hierarchies and the attached
  // models.
  std::memset(m, 0, sizeof *m);
  identity(m->matrix);
  identity(m->base);
  for (float& s : m->scale) s = 1.0f;
  std::memset(m->colour, 255, 4);
  m->type = type;
  m->id = id;
  m->flags = kMdlDefaultFlags;
  m->alpha_word = 0x44;
  m->test_word = 0x717FB;
  for (MdlAnimSlotState& s : m->slots) mdlAnimSlotInit(&s);
  m->uv_slot[2] = 1;
  // uv_slot is a plain byte array, so the 16-bit -1 at +4 and the float 1.0 at +8 are copied in
  // bytewise.
  const int16_t no_frame = -1;
  const float one = 1.0f;
  std::memcpy(m->uv_slot + 4, &no_frame, 2);
  std::memcpy(m->uv_slot + 8, &one, 4);
  m->shadow.reserved2 = 1;
  m->shadow.reserved4 = one;
  m->shadow.strength = 0xA0;
  m->shadow.strength_target = 0xA0;
  for (MdlAttachSlot& s : m->attach) s.helper = -1;
  mdlCueOwnerInit(m->cues);
  m->effect_layer = 2;
  std::memset(m->effect_colour, 255, 4);
  // Append as the newest of its type.
  const GuestAddress newest = qz_guest_read32(list_word(type));
  // With A as the newest and B being added, B.previous = A, A.next = B and the list word becomes
  // B.
  m->next = 0;
  m->previous = newest;
  if (newest) mdl_at(newest)->next = a;
  qz_guest_write32(list_word(type), a);
  return a;
}

GuestAddress mdlSearch(uint16_t type, int16_t id, uint16_t mask) {
  // Walks from newest to oldest, so among models sharing an id the latest created one wins.
  for (GuestAddress a = mdl_list_head(type); a; a = mdl_at(a)->previous) {
    const MdlModel* m = mdl_at(a);
    // One shared bit is enough: mask 0x1002 accepts a model that is hidden or ready. Mask 0 skips
    // the flag test.
    if (m->id == id && (mask == 0 || (m->flags & mask) != 0)) return a;
  }
  return 0;
}

SgMatrix* mdlGetMatrix(void* model) { return &model_of(model)->matrix; }

SgMatrix* mdlInitIdentityMatrix(SgMatrix* matrix) {
  identity(*matrix);
  return matrix;
}

void mdlTranslate(void* matrix, const float* vector, int32_t combine) {
  qzsg_SgMatrixTranslate(static_cast<SgMatrix*>(matrix), reinterpret_cast<const SgV3d*>(vector), combine);
}

void mdlRotate(void* matrix, const float* axis, float angle, int32_t combine) {
  qzsg_SgMatrixRotate(static_cast<SgMatrix*>(matrix), reinterpret_cast<const SgV3d*>(axis), angle, combine);
}

SgMatrix* mdlTransform(void* matrix, const SgMatrix* other, int32_t combine) {
  return qzsg_SgMatrixTransform(static_cast<SgMatrix*>(matrix), other, combine);
}

void mdlScale(void* model, const float* scale, int32_t combine) {
  MdlModel* m = model_of(model);
  // The field is overwritten whatever `combine` is, so after several calls it holds the last
  // factors, not their product.
  std::memcpy(m->scale, scale, sizeof m->scale);
  qzsg_SgMatrixScale(&m->matrix, reinterpret_cast<const SgV3d*>(m->scale), combine);
}

void mdlSetColor(void* model, const uint8_t* rgba) { std::memcpy(model_of(model)->colour, rgba, 4); }
uint8_t* mdlGetColor(void* model) { return model_of(model)->colour; }

void mdlEnableFullShadow(GuestAddress model) { mdl_at(model)->flags |= kMdlFlagShadow; }
void mdlDisableFullShadow(GuestAddress model) { mdl_at(model)->flags &= ~kMdlFlagShadow; }
void mdlSetSpecialTransparency(void* model) { model_of(model)->flags |= kMdlFlagSpecialTransparency; }
void mdlClearSpecialTransparency(void* model) {
  model_of(model)->flags &= static_cast<uint16_t>(~kMdlFlagSpecialTransparency);
}

void mdlSetEffectLayer(GuestAddress model, int16_t layer) {
  MdlModel* m = mdl_at(model);
  m->effect_layer = layer;
  // Reaches one level down only: the field is written directly, so models attached to an attached
  // model keep their layer.
  for (const MdlAttachSlot& s : m->attach)
    if ((s.flags & 1) && s.model) mdl_at(s.model)->effect_layer = layer;
}

GuestAddress mdlGetClump(GuestAddress model) { return mdl_at(model)->clump; }

void* mdlGetClumpFrame(void* model) {
  // Needs a model whose clump has been set, since mdlInit leaves that field 0.
  const SgpClump* c = qz_guest_ptr<SgpClump>(model_of(model)->clump);
  return qz_g2h(c->frame);
}
