// Material animation lists: reading the chunks, matching materials by their "name" user data,
// applying, blending, restoring and freeing.
#include "Graphics/Model/mdl_mat_anim.h"

#include <cstring>

#include "Graphics/Model/mdl_model.h"
#include "platform/guestlib/memstr.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"
#include "sg/sg_stream.h"
#include "sg/sg_userdata.h"

namespace {

constexpr uint32_t kGeometryModulate = 0x40;
constexpr int32_t kStringFormat = 3;

MdlMatAnimNode* node_at(GuestAddress n) { return qz_guest_ptr<MdlMatAnimNode>(n); }
MdlMaterialSet* set_at(GuestAddress s) { return qz_guest_ptr<MdlMaterialSet>(s); }
// Adds the channel's offset straight to the node address, which works only while the tracks array
// is the first member of MdlMatAnimNode.
GuestAddress track_of(GuestAddress node, int32_t channel) {
  return node + static_cast<uint32_t>(channel) * sizeof(MdlMatTrack);
}
GuestAddress material_of(const MdlMaterialSet* s, uint32_t i) { return qz_guest_read32(s->array + 4 * i); }

// The key size a channel's reads assume (the time alone for channels without values).
int32_t key_size(int32_t channel) {
  return channel == 0 ? kMdlMatScalarKeySize : channel == 1 ? kMdlMatColourKeySize : 4;
}

// The "name" string arrays of a material whose element equals the name: calls f once per array.
template <class F>
void for_name_matches(GuestAddress material, const char* name, F f) {
  const int32_t n = SgpMaterialGetUserDataArrayCount(material);
  for (int32_t i = 0; i < n; ++i) {
    const GuestAddress array = SgpMaterialGetUserDataArray(material, i);
    const GuestAddress key = array ? SgpUserDataArrayGetName(array) : 0;
    if (!key || func_00524128(qz_guest_ptr<char>(key), "name") != 0) continue;
    if (SgpUserDataArrayGetFormat(array) != kStringFormat) continue;
    const int32_t count = func_0048ef30(array);
    for (int32_t e = 0; e < count; ++e) {
      const uint32_t s = func_0048ef80(array, e);
      if (s && func_00524128(qz_guest_ptr<char>(s), name) == 0) {
        f();
        break;
      }
    }
  }
}

template <class F>
void for_atomics(GuestAddress clump, F f) {
  // Mend: a material-animation chunk of a synchronous load read before the clump chunk has no
  // clump; it matches no material (the console walked the atomics of guest address 0).
  if (!clump) return;
  // f travels as a raw pointer to this function's own parameter, so the callback can use it only
  // while this call is running.
  qzsg_SgpClumpForAllAtomics(
      qz_guest_ptr<SgpClump>(clump),
      [](SgpAtomic* a, void* data) -> SgpAtomic* {
        (*static_cast<F*>(data))(a);
        return a;
      },
      &f);
}

// f returns true to go on to the next material and false to stop. An atomic without geometry is
// skipped.
template <class F>
void for_geometry_materials(SgpAtomic* atomic, F f) {
  if (!atomic->geometry) return;
  const SgpGeometry* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
  for (int32_t i = 0; i < g->matList.count; ++i)
    if (!f(qz_guest_read32(g->matList.materials + 4u * static_cast<uint32_t>(i)))) return;
}

// Applies a record to every material of the node's set.
void apply_to_set(const MdlMatTrackKind& kind, GuestAddress record, GuestAddress set) {
  const MdlMaterialSet* s = set_at(set);
  for (uint32_t i = 0; i < s->count; ++i) kind.apply(record, material_of(s, i));
}

// The node owns its key blocks outright but holds just one reference on the set, so the set
// outlives it when another node still refers to it.
void free_node(GuestAddress node) {
  MdlMatAnimNode* n = node_at(node);
  for (const MdlMatTrack& t : n->tracks)
    if (t.keys) sg_free_guest(t.keys);
  if (n->set) mdlReleaseU16Ref(n->set);
  sg_free_guest(node);
}

}  // namespace

// A list is one guest word holding the address of its first node, 0 when empty. The result is 0 if
// the allocation fails.
GuestAddress mdlMatAnimListCreate() {
  const GuestAddress l = sg_malloc_guest(4, kMdlHint);
  if (l) qz_guest_write32(l, 0);
  return l;
}

// Counts matching name arrays, not distinct materials, so the result is an upper bound for what
// mdlMatAnimFlagClumpMatches collects. An atomic with two matching materials adds 2 here but
// yields one entry there.
int32_t mdlMatAnimCountClumpMatches(GuestAddress clump, const char* name) {
  int32_t n = 0;
  for_atomics(clump, [&](SgpAtomic* a) {
    for_geometry_materials(a, [&](GuestAddress m) {
      for_name_matches(m, name, [&] { ++n; });
      return true;
    });
  });
  return n;
}

// Header and entries share one block, with the array starting right behind the header, so a single
// free releases both. The set starts with one reference, which belongs to the caller.
GuestAddress mdlMatAnimCollectorCreate(uint16_t capacity) {
  const GuestAddress s = sg_malloc_guest(sizeof(MdlMaterialSet) + 4u * capacity, kMdlHint);
  if (!s) return 0;
  MdlMaterialSet* set = set_at(s);
  set->array = s + sizeof(MdlMaterialSet);
  set->count = 0;
  set->capacity = capacity;
  set->refs = 1;
  return s;
}

// Does no bounds check: the caller must make sure count is below capacity, or the write lands past
// the block.
void mdlAppendU32Entry(GuestAddress set, uint32_t value) {
  MdlMaterialSet* s = set_at(set);
  qz_guest_write32(s->array + 4u * s->count, value);
  ++s->count;
}

// Takes at most the first matching material of each atomic, since the walk stops once found is
// set. Atomics that share a geometry append the same material again.
void mdlMatAnimFlagClumpMatches(GuestAddress clump, GuestAddress set, const char* name) {
  for_atomics(clump, [&](SgpAtomic* a) {
    bool found = false;
    for_geometry_materials(a, [&](GuestAddress m) {
      for_name_matches(m, name, [&] { found = true; });
      // The collector holds what the count made room for.
      if (found && set_at(set)->count < set_at(set)->capacity) mdlAppendU32Entry(set, m);
      return !found;
    });
    // The geometry is flagged even when the set had no room left. Neither restoring the materials
    // nor freeing the list clears the flag.
    if (found) qz_guest_ptr<SgpGeometry>(a->geometry)->flags |= kGeometryModulate;
  });
}

void mdlRetainU16Ref(GuestAddress set) { ++set_at(set)->refs; }
void mdlReleaseU16Ref(GuestAddress set) {
  if (--set_at(set)->refs == 0) sg_free_guest(set);
}

// Turns one chunk into one new node with a single filled track, put at the head of the list.
// Returns 1 on success; on 0 the list is unchanged and everything allocated here has been freed,
// but the stream stays wherever reading stopped, not at the chunk's end.
int32_t mdlMatAnimReadChunk(SgStream* stream, GuestAddress list, uint32_t chunk, GuestAddress clump, uint32_t length) {
  // The subtraction is unsigned, so a chunk id below kMdlMatAnimChunk wraps to a huge channel and
  // fails the same test as one that is too high.
  const uint32_t channel = chunk - kMdlMatAnimChunk;
  if (channel >= static_cast<uint32_t>(kMdlMatChannels)) return 0;
  // The payload is little-endian, as the host: its words and keys are taken as read, and a short
  // read is a refused chunk.
  uint32_t header[5];
  if (qzsg_SgStreamRead(stream, header, sizeof header) != sizeof header) return 0;
  const uint32_t count = header[0], stride = header[2], name_length = header[3];
  float duration;
  std::memcpy(&duration, &header[1], 4);
  // Mend: the counts come from the file. A key block of no keys, keys shorter than the channel's
  // reads, or a name and keys larger than the chunk would read past what is allocated.
  if (count < 1 || stride < static_cast<uint32_t>(key_size(static_cast<int32_t>(channel))) ||
      uint64_t(kMdlMatAnimHeaderSize) + name_length + uint64_t(count) * stride > length)
    return 0;
  // Cannot overflow, because the 64-bit check above already bounded the product by length. With
  // count and stride both 65536 the 32-bit product would be 0, yet the check sees 4294967296 and
  // refuses the chunk.
  const uint32_t key_bytes = count * stride;
  // The name: a fixed buffer for short names, an allocated one for long.
  char fixed[kMdlMatAnimNameBuffer];
  // A name exactly as long as the fixed buffer is allocated too, since the terminator needs one
  // more byte.
  const GuestAddress allocated = name_length >= kMdlMatAnimNameBuffer ? sg_malloc_guest(name_length + 1, kMdlHint) : 0;
  if (name_length >= kMdlMatAnimNameBuffer && !allocated) return 0;
  char* name = allocated ? qz_guest_ptr<char>(allocated) : fixed;
  const auto drop_name = [allocated] {
    if (allocated) sg_free_guest(allocated);
  };
  if (qzsg_SgStreamRead(stream, name, name_length) != name_length) {
    drop_name();
    return 0;
  }
  name[name_length] = 0;
  const GuestAddress keys = sg_malloc_guest(key_bytes, kMdlHint);
  if (!keys || qzsg_SgStreamRead(stream, qz_g2h(keys), key_bytes) != key_bytes) {
    if (keys) sg_free_guest(keys);
    drop_name();
    return 0;
  }
  // Counting must come first because the set cannot grow: its capacity is fixed at creation. No
  // match still gives a node, with an empty set.
  const int32_t matches = mdlMatAnimCountClumpMatches(clump, name);
  const GuestAddress set = mdlMatAnimCollectorCreate(static_cast<uint16_t>(matches));
  const GuestAddress node = set ? sg_malloc_guest(sizeof(MdlMatAnimNode), kMdlHint) : 0;
  if (!node) {
    if (set) mdlReleaseU16Ref(set);
    sg_free_guest(keys);
    drop_name();
    return 0;
  }
  mdlMatAnimFlagClumpMatches(clump, set, name);
  drop_name();
  MdlMatAnimNode* n = node_at(node);
  // Clearing leaves the other channels without keys, which is how the apply and blend loops know
  // to skip them.
  std::memset(n, 0, sizeof *n);
  n->set = set;
  // The node takes its own reference, raising the count to 2; the release below drops the
  // creator's, leaving the node as sole holder.
  mdlRetainU16Ref(set);
  const MdlMaterialSet* s = set_at(set);
  if (s->count > 0) {
    // Saves the values of the first material only, before any animation from this node has been
    // applied; they serve as the blend target and the restore values for the whole set.
    const SgpMaterial* m = qz_guest_ptr<SgpMaterial>(material_of(s, 0));
    std::memcpy(n->colour, m->colour, 4);
    n->ambient = m->surface.ambient;
    n->specular = m->surface.specular;
    n->diffuse = m->surface.diffuse;
  } else {
    // Mend: an empty set has no first material to save from: it saves white and zero properties.
    std::memset(n->colour, 255, 4);
  }
  // Inserting at the head means later walks visit the nodes in reverse of the order their chunks
  // were read.
  n->next = qz_guest_read32(list);
  qz_guest_write32(list, node);
  mdlReleaseU16Ref(set);
  n->tracks[channel] = MdlMatTrack{static_cast<int32_t>(count), duration, static_cast<int32_t>(stride), keys};
  return 1;
}

// Samples each keyed track at the given time and writes the record to every material of the node's
// set. Channels whose kind lacks a sample or apply function are skipped.
void mdlMatAnimApplyScaled(GuestAddress list, float time) {
  for (GuestAddress node = qz_guest_read32(list); node; node = node_at(node)->next) {
    for (int32_t c = 0; c < kMdlMatChannels; ++c) {
      const MdlMatTrackKind& kind = kMdlMatTrackKinds[c];
      if (!kind.apply || !kind.sample || !node_at(node)->tracks[c].keys) continue;
      apply_to_set(kind, kind.sample(track_of(node, c), time), node_at(node)->set);
    }
  }
}

void mdlMatAnimApplyWithPivot(GuestAddress list, float time, float weight) {
  for (GuestAddress node = qz_guest_read32(list); node; node = node_at(node)->next) {
    for (int32_t c = 0; c < kMdlMatChannels; ++c) {
      const MdlMatTrackKind& kind = kMdlMatTrackKinds[c];
      if (!kind.apply || !kind.toward || !node_at(node)->tracks[c].keys) continue;
      // Passes the address of the node's saved values, starting at colour, as the other end of the
      // blend.
      const GuestAddress r = kind.toward(track_of(node, c), time, node + offsetof(MdlMatAnimNode, colour), weight);
      apply_to_set(kind, r, node_at(node)->set);
    }
  }
}

// Works only on two nodes that share the same set. Node a decides which channels run: with keys in
// both, the two tracks are blended; with keys in a alone, its track is blended with a's saved
// values; keys in b alone do nothing.
void mdlMatAnimBlendNode(GuestAddress a, float time_a, GuestAddress b, float time_b, float weight) {
  if (node_at(a)->set != node_at(b)->set) return;
  for (int32_t c = 0; c < kMdlMatChannels; ++c) {
    const MdlMatTrackKind& kind = kMdlMatTrackKinds[c];
    if (!kind.apply || !node_at(a)->tracks[c].keys) continue;
    GuestAddress r = 0;
    if (node_at(b)->tracks[c].keys) {
      if (kind.blend) r = kind.blend(track_of(a, c), track_of(b, c), time_a, time_b, weight);
    } else if (kind.toward) {
      r = kind.toward(track_of(a, c), time_a, a + offsetof(MdlMatAnimNode, colour), weight);
    }
    if (r) apply_to_set(kind, r, node_at(a)->set);
  }
}

void func_003204a0(GuestAddress list, float time_a, float time_b, float weight) {
  const GuestAddress first = qz_guest_read32(list);
  for (GuestAddress node = first; node; node = node_at(node)->next) {
    // Finds the first node in the list with the same set. The search needs no end test because it
    // reaches the node itself at the latest, in which case one track is blended with itself at two
    // times.
    GuestAddress partner = first;
    while (node_at(partner)->set != node_at(node)->set) partner = node_at(partner)->next;
    mdlMatAnimBlendNode(node, time_a, partner, time_b, weight);
  }
}

// Puts the saved values back, writing the first material's colour and surface properties to every
// material in the set. An empty set writes nothing, so its white default never reaches a material.
void mdlMatAnimCopyNodeMaterial(GuestAddress list) {
  for (GuestAddress node = qz_guest_read32(list); node; node = node_at(node)->next) {
    const MdlMatAnimNode* n = node_at(node);
    const MdlMaterialSet* s = set_at(n->set);
    for (uint32_t i = 0; i < s->count; ++i) {
      SgpMaterial* m = qz_guest_ptr<SgpMaterial>(material_of(s, i));
      std::memcpy(m->colour, n->colour, 4);
      m->surface.ambient = n->ambient;
      m->surface.specular = n->specular;
      m->surface.diffuse = n->diffuse;
    }
  }
}

// Returns 0 for an empty list or when no track has keys.
float mdlMatAnimMaxDuration(GuestAddress list) {
  float longest = 0.0f;
  for (GuestAddress node = qz_guest_read32(list); node; node = node_at(node)->next)
    for (const MdlMatTrack& t : node_at(node)->tracks)
      if (t.keys && t.duration > longest) longest = t.duration;
  return longest;
}

void mdlMatAnimFreeList(GuestAddress list) {
  for (GuestAddress node = qz_guest_read32(list); node;) {
    // The link has to be read before free_node releases the memory it lives in.
    const GuestAddress next = node_at(node)->next;
    free_node(node);
    node = next;
  }
  // The list word itself goes too, so the list address must not be used afterwards.
  sg_free_guest(list);
}
