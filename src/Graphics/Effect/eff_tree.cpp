// Effect trees: instancing from effect file images and node chains, sharing, restart, search and
// destruction, and the kind-object helpers.
#include "Graphics/Effect/eff_tree.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Kernel/h_cdvd.h"
#include "Presentation/uttmx.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace efftree {

EffNodeHeader* header(GuestAddress a) { return qz_guest_ptr<EffNodeHeader>(a); }
EffNode* node(GuestAddress a) { return qz_guest_ptr<EffNode>(a); }
EffNodeKind* kind_object(GuestAddress a) { return qz_guest_ptr<EffNodeKind>(a); }

GuestAddress alloc(uint32_t size) { return sg_malloc_guest(size, kSgHintEngine); }
void release(GuestAddress a) { sg_free_guest(a); }

namespace {
// The effect file whose nodes are being made (size 0: none).
GuestAddress sImage = 0;
uint32_t sImageSize = 0;
}  // namespace

bool params_readable(GuestAddress params, uint32_t bytes) {
  if (!params || !qz_guest_range_ok(params, bytes)) return false;
  // Mend: a parameter block is read by words, which the console's loads fault on at an address
  // that is not a multiple of 4; the file's reference can put it anywhere, so such a block is
  // refused.
  if (params % 4 != 0) return false;
  // Mend: a parameter block's place comes from the file's offsets, and blocks near the file's end
  // (or placed outside it) were read past it; while a kind makes its instance from a file's node
  // data, the block must lie inside the file.
  return sImageSize == 0 || (params >= sImage && uint64_t(params - sImage) + bytes <= sImageSize);
}

Scratch::Scratch(uint32_t bytes) : top_(qz_guest_read32(kScratchTopWord)), at_(func_004f30e0(bytes + 15)) {}
Scratch::~Scratch() {
  if (at_) qz_guest_write32(kScratchTopWord, top_);
}
float* Scratch::floats() const { return at_ ? qz_guest_ptr<float>((at_ + 15) & ~15u) : nullptr; }

}  // namespace efftree

using namespace efftree;

namespace {

GuestAddress new_header(uint32_t size) {
  const GuestAddress a = alloc(size);
  if (!a) return 0;
  std::memset(qz_g2h(a), 0, size);
  mdlEffectInitParticleState(header(a));
  return a;
}

void append(GuestAddress root, GuestAddress n) {
  EffNodeHeader* r = header(root);
  EffNode* nd = node(n);
  nd->next = 0;
  if (r->lastNode) {
    node(r->lastNode)->next = n;
    nd->previous = r->lastNode;
  } else {
    r->firstNode = n;
    nd->previous = 0;
  }
  r->lastNode = n;
  r->count += 1;
}

void finish(GuestAddress root) {
  Scratch s(32);
  float* v = s.floats();
  if (!v) return;
  const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(v, origin, 16);
  FUN_00325c10(root, v);
  std::memcpy(v, origin, 16);
  FUN_00325d60(root, v);
  mdlEffectSetChildScales(root, 1.0f);
  mdlEffectApplyPackedColor(root, 0xFFFFFFFFu);
}

GuestAddress new_kind_object(uint16_t kind, int16_t variant, int16_t subtype) {
  const GuestAddress k = alloc(sizeof(EffNodeKind));
  if (!k) return 0;
  std::memset(qz_g2h(k), 0, sizeof(EffNodeKind));
  EffNodeKind* o = kind_object(k);
  o->tag = kEffKindTag;
  o->kind = kind;
  o->variant = variant;
  o->subtype = subtype;
  return k;
}

// The node whose chain position is n (counting from 0), or 0.
GuestAddress nth(GuestAddress root, int32_t n) { return FUN_00326200(root, n); }

void name_node(EffNode* n, const char* name, size_t limit) {
  size_t i = 0;
  for (; i < 15 && i < limit && name[i]; ++i) n->name[i] = name[i];
  n->name[i] = 0;
}

// Resolves a data reference B of node data at `data`: an absolute address, an offset or none.
GuestAddress resolve_ref_b(GuestAddress data) {
  const EffNodeKind* d = kind_object(data);
  if (d->ownedB) return d->refB;
  if (d->refB) return data + d->refB;
  return 0;
}

// Departure: the image's offsets come from a file, so every entry and node-data head must lie in
// the image and the node count is capped; an image that breaks this is refused.
bool image_fits(GuestAddress image, uint32_t size) {
  if (size < sizeof(EffNodeHeader) || !qz_guest_range_ok(image, size)) return false;
  const EffNodeHeader* h = header(image);
  if (h->count < 0 || h->count > kEffMaxNodes) return false;
  const uint64_t table = h->lastNode;
  // Mend: the table and node data are read by words, which the console's loads fault on at an
  // offset that is not a multiple of 4, so such an image is refused.
  if (table % 4 != 0) return false;
  if (table + uint64_t{sizeof(EplNodeEntry)} * uint64_t(h->count) > size) return false;
  const auto* entries = qz_guest_ptr<EplNodeEntry>(image + uint32_t(table));
  for (int32_t i = 0; i < h->count; ++i) {
    const EplNodeEntry& e = entries[i];
    const bool shared = (e.entryFlags & kEplEntryShared) && e.data >= 0 && e.data < i;
    if (shared) continue;
    if (e.data < 0 || e.data % 4 != 0 || uint64_t(e.data) + kEffNodeDataHead > size) return false;
  }
  return true;
}

// The parent entry's node data when the parent index is sound, else 0.
GuestAddress parent_data(GuestAddress image, uint32_t size, const EplNodeEntry* entries, int32_t count, int32_t parent) {
  // Departure: a parent index outside the table, or one whose data offset leaves the image, skips
  // the lending.
  if (parent < 0 || parent >= count) return 0;
  const int32_t off = entries[parent].data;
  // Mend: a shared parent's data word is an index, not an offset, and may be at any address; its
  // lent fields are read by words.
  if (off < 0 || off % 4 != 0 || uint64_t(off) + kEffNodeDataHead > size) return 0;
  return image + uint32_t(off);
}

// The file whose node data a kind makes its instance from, for params_readable and the TMX
// reads, while the kind's create runs (nested instancing restores the outer file; a shared
// entry's clone is made from its twin's instance, outside it).
class InstancingFile {
 public:
  InstancingFile(GuestAddress image, uint32_t size) : image_(sImage), size_(sImageSize) {
    sImage = image;
    sImageSize = size;
    uttmxSetReadSpan(image, size);  // the kinds' textures, made without a size
  }
  ~InstancingFile() {
    sImage = image_;
    sImageSize = size_;
    uttmxSetReadSpan(image_, size_);
  }

 private:
  GuestAddress image_;
  uint32_t size_;
};

void from_image(GuestAddress root, GuestAddress image, uint32_t size) {
  const EffNodeHeader* h = header(image);
  const int32_t count = h->count;
  const auto* entries = qz_guest_ptr<EplNodeEntry>(image + h->lastNode);
  for (int32_t i = 0; i < count; ++i) {
    const EplNodeEntry& e = entries[i];
    const GuestAddress n = new_header(sizeof(EffNode));
    if (!n) return;
    GuestAddress k = 0;
    // Departure: a shared index that does not name an earlier entry builds the entry normally.
    if ((e.entryFlags & kEplEntryShared) && e.data >= 0 && e.data < i) {
      k = FUN_00324870(node(nth(root, e.data))->kindObject);
    } else {
      const GuestAddress data = image + uint32_t(e.data);
      EffNodeData* d = qz_guest_ptr<EffNodeData>(data);
      const bool lend = (e.entryFlags & kEplEntryParented) != 0;
      const GuestAddress parent = lend ? parent_data(image, size, entries, count, e.parent) : 0;
      if (parent) {
        d->companionB = qz_guest_ptr<EffNodeData>(parent)->companionB;
        const GuestAddress b = resolve_ref_b(parent);
        d->refB = b - data;
      }
      {
        const InstancingFile file(image, size);
        k = FUN_00324680(data);
      }
      if (parent) {
        d->refB = 0;
        d->companionB = 0.0f;
      }
    }
    EffNode* nd = node(n);
    nd->kindObject = k;
    std::memcpy(&nd->header, &e.header, sizeof(EffNodeHeader));
    name_node(nd, e.name, sizeof(e.name));
    append(root, n);
  }
}

void from_chain(GuestAddress root, GuestAddress first) {
  // Departure: the chain is walked only while its records lie in guest memory, and no further than
  // the node cap (a looping chain would never end).
  // Mend: nor past a record off a 4-byte boundary, whose words would fault the console's loads.
  GuestAddress r = first;
  for (int32_t i = 0; r && i < kEffMaxNodes && r % 4 == 0 && qz_guest_range_ok(r, sizeof(EffNode)); ++i) {
    const EffNode* src = node(r);
    const GuestAddress n = new_header(sizeof(EffNode));
    if (!n) return;
    GuestAddress k = 0;
    if (src->recordFlags & 1) {
      int32_t pos = 0;
      for (GuestAddress s = first; s != r; s = node(s)->next, ++pos)
        if (node(s)->kindObject == src->kindObject) break;
      const GuestAddress twin = nth(root, pos);
      k = twin && twin != n ? FUN_00324870(node(twin)->kindObject) : 0;
    } else if (qz_guest_range_ok(src->kindObject, kEffNodeDataHead)) {
      k = FUN_00324680(src->kindObject);
    }
    EffNode* nd = node(n);
    nd->kindObject = k;
    std::memcpy(&nd->header, &src->header, sizeof(EffNodeHeader));
    name_node(nd, src->name, sizeof(src->name));
    append(root, n);
    r = src->next;
  }
}

GuestAddress new_root(const EffNodeHeader* src, bool both_offsets_from_base) {
  const GuestAddress root = new_header(sizeof(EffNodeHeader));
  if (!root) return 0;
  EffNodeHeader* r = header(root);
  std::memcpy(r->baseOffset, src->baseOffset, 16);
  std::memcpy(r->baseOffsetLocal, both_offsets_from_base ? src->baseOffset : src->baseOffsetLocal, 16);
  r->scaleFactor = src->scaleFactor;
  r->flags = src->flags;
  r->count = 0;
  r->frameCount = 0;
  r->lastNode = 0;
  r->firstNode = 0;
  return root;
}

}  // namespace

// ---- Headers ----

void mdlEffectInitParticleState(EffNodeHeader* h) {
  std::memset(h, 0, 128);
  const float unit[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(h->baseOffset, unit, 16);
  std::memcpy(h->baseOffsetLocal, unit, 16);
  std::memcpy(h->rotation, unit, 16);
  std::memcpy(h->scaleVector, qz_g2h(kEffDefaultScaleVector), 16);
  const float position[4] = {0.0f, 5.0f, 0.0f, 1.0f};
  std::memcpy(h->position, position, 16);
  h->scale = 1.0f;
  h->packedColor = 0xFFFFFFFFu;
  h->flags = kEffFlagScaleOffset;
  h->scaleFactor = 1.0f;
}

void mdlEffectCopyRecord(EffNodeHeader* destination, const EffNodeHeader* source) {
  std::memmove(destination, source, sizeof(EffNodeHeader));
}
void mdlEffectGetPositionVec(const EffNodeHeader* h, float* out) { std::memcpy(out, h->position, 16); }
void mdlEffectGetOrientationVec(const EffNodeHeader* h, float* out) { std::memcpy(out, h->rotation, 16); }
uint32_t mdlEffectGetPackedColorWord(const EffNodeHeader* h) { return h->packedColor; }

// ---- Kind objects ----

GuestAddress FUN_00324680(GuestAddress node_data) {
  // A node's data in an effect file may sit at any address: its fields are read byte by byte.
  const auto* d = static_cast<const uint8_t*>(qz_g2h(node_data));
  uint16_t kind;
  int16_t variant, subtype;
  std::memcpy(&kind, d + offsetof(EffNodeData, kind), 2);
  std::memcpy(&variant, d + offsetof(EffNodeData, variant), 2);
  std::memcpy(&subtype, d + offsetof(EffNodeData, subtype), 2);
  const GuestAddress k = new_kind_object(kind, variant, subtype);
  if (k) kind_object(k)->instance = eff_kind_create(kind, qz_g2h(node_data));
  return k;
}
QZ_NATIVE(0x324680, FUN_00324680, "ii");

GuestAddress FUN_00324870(GuestAddress other) {
  const EffNodeKind* o = kind_object(other);
  const GuestAddress k = new_kind_object(o->kind, o->variant, o->subtype);
  // Departure: an instance of 0 (an empty kind) is not handed to a clone slot.
  if (k && o->instance) kind_object(k)->instance = eff_kind_clone(o->kind, o->instance);
  return k;
}
QZ_NATIVE(0x324870, FUN_00324870, "ii");

int32_t FUN_00324930(GuestAddress kind_address) {
  const EffNodeKind* k = kind_object(kind_address);
  return eff_kind_reset(k->kind, k->instance);
}
QZ_NATIVE(0x324930, FUN_00324930, "ii");
void FUN_00324990(GuestAddress kind_address) {
  const EffNodeKind* k = kind_object(kind_address);
  eff_kind_advance(k->kind, k->instance);
}
QZ_NATIVE(0x324990, FUN_00324990, "vi");
void FUN_003249e0(GuestAddress kind_address) {
  const EffNodeKind* k = kind_object(kind_address);
  eff_kind_queue(k->kind, k->instance);
}
QZ_NATIVE(0x3249E0, FUN_003249e0, "vi");
int32_t FUN_00324a30(GuestAddress kind_address, const float* position) {
  EffNodeKind* k = kind_object(kind_address);
  return eff_kind_set_position(k->kind, k->instance, position, k);
}
QZ_NATIVE(0x324A30, FUN_00324a30, "iip");
int32_t FUN_00324a90(GuestAddress kind_address, float scale) {
  const EffNodeKind* k = kind_object(kind_address);
  return eff_kind_set_scale(k->kind, k->instance, scale);
}
QZ_NATIVE(0x324A90, FUN_00324a90, "iix");
int32_t FUN_00324af0(GuestAddress kind_address, uint32_t colour) {
  EffNodeKind* k = kind_object(kind_address);
  return eff_kind_set_color(k->kind, k->instance, colour, k);
}
QZ_NATIVE(0x324AF0, FUN_00324af0, "iii");

void mdlEffectReleasePrimarySource(EffNodeKind* k) {
  if (!k->ownedA) return;
  release(k->ownedA);
  k->refA = 0;
  k->ownedA = 0;
}
void mdlEffectReleaseSecondarySource(EffNodeKind* k) {
  if (!k->ownedB) return;
  release(k->ownedB);
  k->refB = 0;
  k->ownedB = 0;
}

void FUN_00324740(GuestAddress kind_address) {
  if (!kind_address) return;
  EffNodeKind* k = kind_object(kind_address);
  eff_kind_free(k->kind, k->instance);
  mdlEffectReleasePrimarySource(k);
  mdlEffectReleaseSecondarySource(k);
  release(kind_address);
}
QZ_NATIVE(0x324740, FUN_00324740, "vi");

GuestAddress FUN_00326490(uint32_t value) {
  const GuestAddress a = alloc(96);
  if (!a) return 0;
  std::memset(qz_g2h(a), 0, 96);
  qz_guest_write32(a, value);
  qz_guest_write32(a + 4, 0xFFFFFFFFu);
  const float one = 1.0f;
  std::memcpy(qz_g2h(a + 8), &one, 4);
  return a;
}
QZ_NATIVE(0x326490, FUN_00326490, "ii");

// ---- Trees ----

GuestAddress effTreeInstance(GuestAddress image, uint32_t size) {
  if (size < sizeof(EffNodeHeader) || !qz_guest_range_ok(image, sizeof(EffNodeHeader))) return 0;
  // Mend: the header is read by words, which the console's loads fault on at an address that is
  // not a multiple of 4 (a tree offset of a damaged formation file), so such an image is refused.
  if (image % 4 != 0) return 0;
  const EffNodeHeader* src = header(image);
  const bool file = src->firstNode == 0;
  if (file && !image_fits(image, size)) return 0;
  const GuestAddress root = new_root(src, true);
  if (!root) return 0;
  if (file)
    from_image(root, image, size);
  else
    from_chain(root, src->firstNode);
  finish(root);
  return root;
}

// Departure: the console call is given no size; the image is bounded by the loaded file or archive
// member holding it, else taken to run to the end of the guest block, so that no read leaves it.
GuestAddress FUN_00324bd0(GuestAddress image) {
  if (image >= kGportEnd) return 0;
  return effTreeInstance(image, std::min(H_Cdvd_CacheBytesFrom(image, UINT32_MAX), kGportEnd - image));
}
QZ_NATIVE(0x324BD0, FUN_00324bd0, "ii");

GuestAddress FUN_00325920(GuestAddress source) {
  const GuestAddress root = new_root(header(source), false);
  if (!root) return 0;
  int32_t guard = 0;
  for (GuestAddress s = header(source)->firstNode; s && guard < kEffMaxNodes; s = node(s)->next, ++guard) {
    const GuestAddress n = new_header(sizeof(EffNode));
    if (!n) break;
    EffNode* nd = node(n);
    nd->kindObject = FUN_00324870(node(s)->kindObject);
    std::memcpy(&nd->header, &node(s)->header, sizeof(EffNodeHeader));
    append(root, n);
  }
  finish(root);
  return root;
}
QZ_NATIVE(0x325920, FUN_00325920, "ii");

void FUN_003257e0(GuestAddress root) {
  GuestAddress n = header(root)->firstNode;
  while (n) {
    EffNode* nd = node(n);
    const GuestAddress next = nd->next;
    if (!(nd->recordFlags & 1)) FUN_00324740(nd->kindObject);
    release(n);
    n = next;
  }
  release(root);
}
QZ_NATIVE(0x3257E0, FUN_003257e0, "vi");

void FUN_00325b80(GuestAddress root) {
  for (GuestAddress n = header(root)->firstNode; n; n = node(n)->next) {
    const GuestAddress k = node(n)->kindObject;
    // Departure: a node with no instance (an empty kind) is not handed to its slots.
    if (kind_object(k)->instance) FUN_00324930(k);
  }
  header(root)->frameCount = 0;
}
QZ_NATIVE(0x325B80, FUN_00325b80, "vi");

GuestAddress mdlEffectFindNodeById(GuestAddress root, GuestAddress kind_address) {
  for (GuestAddress n = header(root)->firstNode; n; n = node(n)->next)
    if (node(n)->kindObject == kind_address) return n;
  return 0;
}

int32_t FUN_00326240(GuestAddress root, GuestAddress wanted) {
  int32_t i = 0;
  for (GuestAddress n = header(root)->firstNode; n; n = node(n)->next, ++i)
    if (n == wanted) return i;
  return 0;
}
QZ_NATIVE(0x326240, FUN_00326240, "iii");

GuestAddress FUN_00326200(GuestAddress root, int32_t index) {
  GuestAddress n = header(root)->firstNode;
  for (int32_t i = 0; n && i < index; ++i) n = node(n)->next;
  return n;
}
QZ_NATIVE(0x326200, FUN_00326200, "iii");
