// The model file reader: the chunk walk, its synchronous and asynchronous branches, and alias
// resolution. Every chunk is checked against its length and the file image; a chunk that fails a
// check is skipped with one line per model file.
#include "Graphics/Model/mdl_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_mat_anim.h"
#include "Graphics/Model/mdl_model.h"
#include "Graphics/Model/mdl_setup.h"
#include "sg/sg.h"
#include "sg/sg_memory.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_stream.h"

namespace {

GuestAddress zeroed(uint32_t size) {
  const GuestAddress a = sg_malloc_guest(size, kMdlHint);
  if (a) std::memset(qz_g2h(a), 0, size);
  return a;
}

// The entries of an animation, material-animation or UV table: `count` records of `stride` bytes,
// each with its data word at `word` and its flags word (bit 0: borrowed) right after it.
struct EntryTable {
  GuestAddress entries;
  uint32_t count, stride, word;
  GuestAddress data(uint32_t i) const { return qz_guest_read32(entries + stride * i + word); }
  uint32_t flags(uint32_t i) const { return qz_guest_read32(entries + stride * i + word + 4); }
  void set_flags(uint32_t i, uint32_t f) const { qz_guest_write32(entries + stride * i + word + 4, f); }
};

// Entry `self` gives up data of its own. Mend: another entry may still borrow it (an earlier
// alias, or one of another slot, since the material-animation and UV tables are the model's); the
// first such entry then owns it and nothing is released. Returns whether the caller releases it.
bool give_up(const EntryTable& t, uint32_t self, GuestAddress data) {
  for (uint32_t i = 0; i < t.count; ++i) {
    if (i == self || t.data(i) != data || !(t.flags(i) & 1)) continue;
    t.set_flags(i, t.flags(i) & ~1u);
    return false;
  }
  return true;
}

EntryTable anim_entries(const MdlAnimTable* t) { return {t->entries, t->count, 80, offsetof(MdlAnimEntry, animation)}; }
EntryTable uv_entries(const MdlUvAnimTable* t) { return {t->entries, t->count, 8, offsetof(MdlUvAnimEntry, dictionary)}; }
EntryTable mat_entries(const MdlMatAnimTable* t) { return {t->entries, t->count, 8, offsetof(MdlMatAnimEntry, list)}; }

// Entry i of the table takes data of its own in place of what it held: what it owned is given
// up, and it is marked as owning. Mend: the entry kept the mark of an earlier alias, so the data
// read for it was never released, and what it owned was written over without being released.
template <class Release>
void take_own(const EntryTable& t, uint32_t i, GuestAddress data, bool held_is_data, Release release) {
  const GuestAddress held = t.data(i);
  if (held == data) return;
  if (held && held_is_data && !(t.flags(i) & 1) && give_up(t, i, held)) release(held);
  qz_guest_write32(t.entries + t.stride * i + t.word, data);
  t.set_flags(i, t.flags(i) & ~1u);
}

struct Reader {
  GuestAddress model_address;
  MdlModel* model;
  MdlLoadStream* load;
  SgStream* stream;
  bool sync;
  uint16_t count = kMdlDefaultEntryCount;  // the entry count in force

  MdlAnimSlotState& slot() { return model->slots[load->slot]; }
  uint32_t position() const {
    uint64_t at = 0;
    sg_stream_tell(stream, &at);
    return static_cast<uint32_t>(at);
  }
  bool refuse(uint32_t type, const char* why) {
    mdl_reader_report(load, type, why);
    return false;
  }

  // The current slot's table, made with the count in force when missing.
  MdlAnimTable* table() {
    if (!slot().table) slot().table = mdlCreateAnimEntryTable(count);
    return slot().table ? qz_guest_ptr<MdlAnimTable>(slot().table) : nullptr;
  }
  // Entry [current id] of the current slot's table, or null (reported) when the id lies outside it.
  MdlAnimEntry* entry(uint32_t type) {
    MdlAnimTable* t = table();
    // Mend: the console indexes the table with the file's id unchecked.
    if (!t || load->entry >= t->count) {
      refuse(type, "entry id outside the table");
      return nullptr;
    }
    return qz_guest_ptr<MdlAnimEntry>(t->entries + 80u * load->entry);
  }
  MdlAnimResourceSet* resources() {
    if (!slot().resources) slot().resources = mdl_resource_set_new(count);
    return slot().resources ? qz_guest_ptr<MdlAnimResourceSet>(slot().resources) : nullptr;
  }
  GuestAddress sub_stream(uint32_t at) { return mdl_sub_stream(load, at); }
  // Whether an earlier clump chunk's clump is coming on the asynchronous road.
  bool clump_coming() const { return mdl_clump_coming(model->load_stream); }
  GuestAddress mat_table() { return mdl_mat_table(model, count); }
  MdlUvAnimTable* uv_table() { return mdl_uv_table(model, count); }
  // A word array of the load (UV requests, alias maps). Mend: made with the count in force, it
  // was shorter than what later count chunks let the writes and the poll's walks (each slot's own
  // count) reach; it now holds the most entries a count may give.
  GuestAddress words(uint32_t bytes, uint8_t fill) {
    const uint32_t size = bytes * kMdlMaxEntryCount;
    const GuestAddress a = sg_malloc_guest(size, kMdlHint);
    if (a) std::memset(qz_g2h(a), fill, size);
    return a;
  }
  // Queues a dictionary request into a word of the load; a request the word held is dropped
  // first (taken, or left to the orphan list), so that the later chunk's dictionary is kept.
  // Mend: the word was written over, and the earlier request was never taken.
  void queue_into(GuestAddress word, int32_t kind, uint32_t at, GuestAddress uv_schema, int line) {
    mdl_drop_request(qz_guest_read32(word), kind, load->request, load->image);
    qz_guest_write32(word, 0);
    mdl_queue_request(model->load_stream, word, kind, at, uv_schema, line);
  }
  void hand_textures(GuestAddress dictionary) {
    mdl_hand_textures(model->load_stream + offsetof(MdlLoadStream, textures), dictionary);
  }

  bool handle(uint32_t type, uint32_t length, uint32_t at);
};

bool Reader::handle(uint32_t type, uint32_t length, uint32_t at) {
  MdlCalls& c = mdl_calls();
  const GuestAddress payload = load->image + at;
  switch (type) {
    case kMdlChunkClump:
      if (sync) {
        if (!model->clump) {
          void* clump = c.clump_read(stream);
          if (clump) model->clump = qz_h2g(clump);
        }
      } else if (!model->clump && !clump_coming()) {
        mdl_open_clump_stream(model->load_stream, at);
      }
      return true;
    case kMdlChunkTexDict:
      if (sync) {
        void* d = c.texdict_read(stream);
        if (d) hand_textures(qz_h2g(d));
      } else {
        // Mend: a second dictionary was left unrequested; the later chunk's request is the load's.
        queue_into(model->load_stream + offsetof(MdlLoadStream, tex_request), kMdlRequestTexDict, at, 0, __LINE__);
      }
      return true;
    case kMdlChunkAnim:
      if (MdlAnimEntry* e = entry(type)) {
        const GuestAddress a = c.anim_read(qz_h2g(stream));
        if (a)
          take_own(anim_entries(table()), load->entry, a, mdl_anim_entry_plays(e),
                   [&](GuestAddress held) { c.anim_release(held); });
      }
      return true;
    case kMdlChunkPiTexDict:
      hand_textures(c.pi_texdict_read(qz_h2g(stream)));
      return true;
    case kMdlChunkUvDict:
      if (sync) {
        MdlUvAnimTable* t = uv_table();
        if (!t) return true;
        if (model->clump && load->entry >= t->count) return refuse(type, "UV dictionary id outside the table");
        const GuestAddress d = c.uv_dict_read(kSgUvAnimSchema, qz_h2g(stream));
        if (!d) return true;
        if (model->clump) {
          take_own(uv_entries(t), load->entry, d, true, [&](GuestAddress held) { c.dict_destroy(held); });
        } else {
          // Mend: a second model-wide dictionary replaced the first without releasing it.
          if (t->dictionary && t->dictionary != d) c.dict_destroy(t->dictionary);
          t->dictionary = d;
          c.uv_dict_current(kSgUvAnimSchema, d);
        }
      } else if (clump_coming()) {
        if (!load->uv_requests) load->uv_requests = words(4, 0);
        if (!load->uv_requests || load->entry >= load->counts[0] || load->entry >= count)
          return refuse(type, "UV dictionary id outside the table");
        queue_into(load->uv_requests + 4u * load->entry, kMdlRequestUvDict, at, kSgUvAnimSchema, __LINE__);
      } else {
        // Mend: a second model-wide dictionary was left unrequested, where the synchronous road
        // keeps it; the later chunk's request is the load's.
        queue_into(model->load_stream + offsetof(MdlLoadStream, uv_request), kMdlRequestUvDict, at, kSgUvAnimSchema,
                   __LINE__);
      }
      return true;
    case kMdlChunkPlaceholder:
      // Mend: the mark replaced an animation the entry owned without releasing it.
      if (MdlAnimEntry* e = entry(type))
        take_own(anim_entries(table()), load->entry, kMdlPlaceholderMark, mdl_anim_entry_plays(e),
                 [&](GuestAddress held) { c.anim_release(held); });
      return true;
    case kMdlChunkNextSlot:
      // Mend: a fifth slot would index past the four slots of the record.
      if (load->slot >= 3) return refuse(type, "more than four slots");
      ++load->slot;
      load->entry = 0;
      return true;
    case kMdlChunkAlias: {
      if (length != 2) return refuse(type, "alias payload is not 2 bytes");
      uint16_t source;
      std::memcpy(&source, qz_g2h(payload), 2);
      // Mend: an alias needs its slot's table; without one the console dereferences null.
      if (!slot().table) return refuse(type, "alias without a slot table");
      if (sync) {
        if (!mdl_resolve_alias(model, load->slot, source, load->entry, true))
          return refuse(type, "alias id outside the table");
        return true;
      }
      const uint16_t n = load->counts[load->slot];
      if (source >= n || load->entry >= n) return refuse(type, "alias id outside the table");
      GuestAddress& map = load->alias_maps[load->slot];
      if (!map) map = words(2, 0xFF);
      if (!map || source >= count || load->entry >= count) return refuse(type, "alias id outside the table");
      std::memcpy(qz_g2h(map + 2u * load->entry), &source, 2);
      return true;
    }
    case kMdlChunkNextEntry:
      ++load->entry;
      return true;
    case kMdlChunkEntry: {
      // Mend: more than 80 bytes would overrun the entry.
      if (length > kMdlEntryPayloadMax) return refuse(type, "entry record longer than 80 bytes");
      // Mend: only the base matrix is taken; the animation word and flags after it belong to the
      // animation chunk and the destroy frees that word (the console copied the whole payload).
      if (MdlAnimEntry* e = entry(type)) std::memcpy(&e->base, qz_g2h(payload), std::min<uint32_t>(length, sizeof e->base));
      return true;
    }
    case kMdlChunkHelpers: {
      uint16_t n = 0;
      if (length < 2) return refuse(type, "helper table without a count");
      std::memcpy(&n, qz_g2h(payload), 2);
      // Mend: the console consumes 2 + 72n bytes whatever the chunk's length.
      if (2u + uint64_t(kMdlHelperRecord) * n > length) return refuse(type, "helper table longer than its chunk");
      if (model->helpers) return refuse(type, "a second helper table");
      const GuestAddress block = sg_malloc_guest(80u * n + 8u, kMdlHint);
      if (!block) return true;
      MdlHelperTable* h = qz_guest_ptr<MdlHelperTable>(block + 80u * n);
      h->count = n;
      h->refs = 1;
      h->points = block;
      for (uint32_t i = 0; i < n; ++i) {
        MdlHelperPoint* p = qz_guest_ptr<MdlHelperPoint>(block + 80u * i);
        const uint8_t* r = static_cast<const uint8_t*>(qz_g2h(payload + 2 + kMdlHelperRecord * i));
        std::memcpy(&p->helper, r, 4);
        std::memcpy(&p->node, r + 4, 4);
        std::memcpy(&p->matrix, r + 8, 64);
      }
      model->helpers = block + 80u * n;
      return true;
    }
    case kMdlChunkScale: {
      // Mend: more than 696 bytes would overrun the block.
      if (length > kMdlScalePayload) return refuse(type, "scale data longer than 696 bytes");
      const GuestAddress block = zeroed(kMdlScalePayload);
      if (!block) return true;
      std::memcpy(qz_g2h(block), qz_g2h(payload), length);
      mdlApplyScaleChunk(model, block);
      sg_free_guest(block);
      return true;
    }
    case kMdlChunkEffect: {
      GuestAddress list;
      if (!model->clump && !clump_coming()) {
        if (!model->effects) model->effects = mdlEffectListCreate();
        list = model->effects;
      } else {
        MdlAnimResourceSet* r = resources();
        if (!r) return true;
        if (load->entry >= r->count) return refuse(type, "effect data id outside the table");
        const GuestAddress word = r->lists + 4u * load->entry;
        if (!qz_guest_read32(word)) qz_guest_write32(word, mdlEffectListCreate());
        list = qz_guest_read32(word);
      }
      if (!list) return true;
      // Mend: the header's lengths are checked against the chunk as well as the image.
      bool quiet = true;  // the reader's own line reports a refused chunk
      if (!mdl_read_effect_data(list, payload, length, &quiet)) return refuse(type, "effect data longer than its chunk");
      return true;
    }
    case kMdlChunkShared: {
      MdlAnimResourceSet* r = resources();
      if (!r) return true;
      if (load->entry >= r->count) return refuse(type, "shared data id outside the table");
      const GuestAddress word = r->wrappers + 4u * load->entry;
      if (qz_guest_read32(word)) mdlReleaseSharedWrapper(qz_guest_read32(word));
      qz_guest_write32(word, mdlCreateSharedWrapper(payload, length));
      return true;
    }
    case kMdlChunkCount: {
      if (length != 2) return refuse(type, "entry count payload is not 2 bytes");
      uint16_t n;
      std::memcpy(&n, qz_g2h(payload), 2);
      if (n < 1 || n > kMdlMaxEntryCount) return refuse(type, "entry count outside 1 to 1024");
      count = n;
      load->counts[load->slot] = n;
      if (n > load->most_entries) load->most_entries = n;
      return true;
    }
    default:
      if (type >= kMdlChunkMatAnim && type <= kMdlChunkMatAnimLast) {
        if (!sync) {
          // Mend: a sub-stream the engine could not open (out of memory) was kept as a null stream,
          // which the later poll read through; like a record that cannot be made, the chunk is left.
          const GuestAddress stream = sub_stream(at);
          if (!stream) return refuse(type, "no memory for the material animation's stream");
          const GuestAddress d = zeroed(sizeof(MdlDeferredChunk));
          if (!d) {
            qzsg_SgStreamClose(qz_g2h(stream), nullptr);
            return true;
          }
          MdlDeferredChunk* k = qz_guest_ptr<MdlDeferredChunk>(d);
          k->type = type;
          k->entry = load->entry;
          k->stream = stream;
          k->next = load->deferred;
          load->deferred = d;
          return true;
        }
        const GuestAddress t = mat_table();
        if (!t) return true;
        MdlMatAnimTable* mt = qz_guest_ptr<MdlMatAnimTable>(t);
        if (load->entry >= mt->count) return refuse(type, "material animation id outside the table");
        MdlMatAnimEntry* e = qz_guest_ptr<MdlMatAnimEntry>(mt->entries + 8u * load->entry);
        if (!e->list) e->list = mdlMatAnimListCreate();
        if (e->list) mdlMatAnimReadChunk(stream, e->list, type, model->clump, length);
      }
      return true;
  }
}

}  // namespace

MdlUvAnimTable* mdl_uv_table(MdlModel* model, uint16_t count) {
  MdlUvAnimSlot* uv = reinterpret_cast<MdlUvAnimSlot*>(model->uv_slot);
  if (!uv->table) {
    const GuestAddress a = zeroed(16u + 8u * count);
    if (!a) return nullptr;
    MdlUvAnimTable* t = qz_guest_ptr<MdlUvAnimTable>(a);
    t->entries = a + 16;
    t->count = count;
    t->refs = 1;
    uv->table = a;
  }
  return qz_guest_ptr<MdlUvAnimTable>(uv->table);
}

GuestAddress mdl_mat_table(MdlModel* model, uint16_t count) {
  if (!model->mat_anim_table) {
    const GuestAddress a = zeroed(8u + 8u * count);
    if (!a) return 0;
    *qz_guest_ptr<MdlMatAnimTable>(a) = {a + 8, count, 1};
    model->mat_anim_table = a;
  }
  return model->mat_anim_table;
}

GuestAddress mdl_resource_set_new(uint32_t count) {
  const GuestAddress a = zeroed(52u + 8u * count);
  if (!a) return 0;
  MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(a);
  r->count = count;
  r->lists = a + 52;
  r->wrappers = a + 52 + 4u * count;
  return a;
}

void mdl_hand_textures(GuestAddress list_word, GuestAddress dictionary) {
  if (!dictionary) return;
  SgTexDictionaryForAllTextures(
      qz_g2h(dictionary),
      [](void* texture, void* word) -> void* {
        mdl_calls().texture_append(qz_h2g(word), qz_h2g(texture));
        return texture;
      },
      qz_g2h(list_word));
  mdl_calls().texdict_destroy(qz_g2h(dictionary));
}

GuestAddress mdl_sub_stream(const MdlLoadStream* load, uint32_t at) {
  const SgMemory m{load->image + at, load->image_size - at};
  void* s = qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m);
  return s ? qz_h2g(s) : 0;
}

void mdl_reader_report(MdlLoadStream* load, uint32_t type, const char* why) {
  if (load->reported) return;
  load->reported = 1;
  std::fprintf(stderr, "qzmdl: model file chunk 0x%08X skipped: %s\n", type, why);
}

bool mdl_resolve_alias(MdlModel* m, uint16_t slot, uint16_t s, uint16_t d, bool all) {
  MdlAnimSlotState& st = m->slots[slot];
  if (!st.table) return false;
  MdlAnimTable* t = qz_guest_ptr<MdlAnimTable>(st.table);
  if (s >= t->count || d >= t->count) return false;
  // Mend: an entry aliased to itself has nothing to take; marking its own data borrowed would
  // leave it unreleased when the model goes.
  if (s == d) return true;
  MdlAnimEntry* es = qz_guest_ptr<MdlAnimEntry>(t->entries + 80u * s);
  MdlAnimEntry* ed = qz_guest_ptr<MdlAnimEntry>(t->entries + 80u * d);
  // Mend: what the alias held of its own (not borrowed) is released before the source's is taken,
  // unless another entry still borrows it (give_up); an entry that keeps an animation of its own
  // (the source has none) is not marked borrowed. An entry that already holds its source's very
  // data is left as it is: marking it borrowed too left the data with no owner.
  if (es->animation != ed->animation || !es->animation) {
    const bool own_anim = mdl_anim_entry_plays(ed) && !(ed->flags & 1);
    if (es->animation) {
      if (own_anim && give_up(anim_entries(t), d, ed->animation)) mdl_calls().anim_release(ed->animation);
      ed->animation = es->animation;
      ed->flags |= 1;
    } else if (!own_anim) {
      ed->flags |= 1;
    }
  }
  if (!all) return true;
  // Takes entry s's data into entry d of a model-wide table (material animation, UV).
  const auto borrow = [&](const EntryTable& et, auto release) {
    if (s >= et.count || d >= et.count) return;
    const GuestAddress source = et.data(s), held = et.data(d);
    if (!source || source == held) return;
    if (held && !(et.flags(d) & 1) && give_up(et, d, held)) release(held);
    qz_guest_write32(et.entries + et.stride * d + et.word, source);
    et.set_flags(d, et.flags(d) | 1);
  };
  if (m->mat_anim_table)
    borrow(mat_entries(qz_guest_ptr<MdlMatAnimTable>(m->mat_anim_table)), [](GuestAddress l) { mdlMatAnimFreeList(l); });
  const MdlUvAnimSlot* uv = reinterpret_cast<const MdlUvAnimSlot*>(m->uv_slot);
  if (uv->table)
    borrow(uv_entries(qz_guest_ptr<MdlUvAnimTable>(uv->table)), [](GuestAddress k) { mdl_calls().dict_destroy(k); });
  if (st.resources) {
    MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(st.resources);
    if (s < r->count && d < r->count) {
      const GuestAddress ls = qz_guest_read32(r->lists + 4u * s), ws = qz_guest_read32(r->wrappers + 4u * s);
      // Mend: the alias's own list and wrapper (its entry's effect and shared data, or an earlier
      // alias's copies) were written over and never freed; they are released once the copies are
      // made, so that an entry aliased to itself keeps its data.
      if (ls) {
        const GuestAddress own = qz_guest_read32(r->lists + 4u * d);
        qz_guest_write32(r->lists + 4u * d, mdlEffectListCopy(ls));
        if (own) mdlEffectListDestroy(own);
      }
      if (ws) {
        const GuestAddress own = qz_guest_read32(r->wrappers + 4u * d);
        qz_guest_write32(r->wrappers + 4u * d, mdlCloneSharedWrapper(ws));
        if (own) mdlReleaseSharedWrapper(own);
      }
    }
  }
  return true;
}

int32_t mdlStreamParseChunks(GuestAddress model) {
  MdlModel* m = mdl_at(model);
  if (!m->load_stream) return 1;
  MdlLoadStream* l = qz_guest_ptr<MdlLoadStream>(m->load_stream);
  if (!l->stream) return 1;
  Reader r{model, m, l, qz_guest_ptr<SgStream>(l->stream), (m->flags & kMdlFlagSyncLoad) != 0};
  for (uint16_t& n : l->counts) n = kMdlDefaultEntryCount;
  l->most_entries = kMdlDefaultEntryCount;
  l->slot = l->entry = 0;
  for (;;) {
    SgChunkHeaderInfo info{};
    if (!qzsg_SgStreamReadChunkHeaderInfo(r.stream, &info) || info.type == kMdlChunkEnd) break;
    if (info.type == kMdlChunkContainer) continue;
    const uint32_t at = r.position();
    // Mend: a chunk is checked against the image before any handler reads its payload.
    if (at > l->image_size || info.length > l->image_size - at) {
      r.refuse(info.type, "chunk runs past the file");
      break;
    }
    r.handle(info.type, info.length, at);
    // Whatever a handler read, the walk goes on right after the chunk (an engine reader that
    // stops short or reads on is set back to the chunk's end).
    const uint32_t end = at + info.length;
    const uint32_t now = r.position();
    if (now < end)
      qzsg_SgStreamSkip(r.stream, end - now);
    else if (now > end)
      r.stream->kind[0] = end;
  }
  return 1;
}
