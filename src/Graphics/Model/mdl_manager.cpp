// Model loading and readiness (the load stream's state machine over the file service and the
// asynchronous worker, the post-load set-up), creation by type and id, path, memory or archive,
// copies of a loaded twin, and destruction.
#include "Graphics/Model/mdl_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_color.h"
#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Graphics/Model/mdl_file.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_mat_anim.h"
#include "Graphics/Model/mdl_model.h"
#include "Graphics/Model/mdl_reader.h"
#include "Graphics/Model/mdl_setup.h"
#include "Kernel/h_cdvd.h"
#include "platform/diag/diag.h"
#include "sg/sg.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg/sg_memory.h"
#include "sg/sg_stream.h"

namespace {

MdlLoadStream* load_of(const MdlModel* m) {
  return m->load_stream ? qz_guest_ptr<MdlLoadStream>(m->load_stream) : nullptr;
}
HCdvdRequest* request_of(const MdlLoadStream* l) { return l->request ? qz_guest_ptr<HCdvdRequest>(l->request) : nullptr; }
MdlUvAnimSlot* uv_slot(MdlModel* m) { return reinterpret_cast<MdlUvAnimSlot*>(m->uv_slot); }

void close_stream(GuestAddress s) {
  if (s) qzsg_SgStreamClose(qz_g2h(s), nullptr);
}

// Requests given up while the worker still has them (those of destroyed models, and earlier
// requests a later chunk replaced): kept until the worker is done with them, then what they made
// is released.
struct Orphan {
  GuestAddress record;
  int32_t kind;
  GuestAddress file;   // the file request whose image the request's stream reads, or 0
  GuestAddress image;  // the start of that image (in memory the model was made from, or the file's)
};
// Mend: a list of 64 left the requests past it to the worker, never taken (their records held in
// its pool, their results never released); it grows as needed.
std::vector<Orphan> g_orphans;
// Mend: a load's file request was destroyed, and the file's image freed with it, while requests
// handed to the orphan list were still queued; the worker then read them from freed memory (and
// built a clump or dictionary from whatever lay there). The file requests of ended loads whose
// images orphans still read wait here, and each is destroyed when the last of them is taken.
std::vector<GuestAddress> g_kept_files;

// Dictionary requests the worker refused (its pool of records full, which passes as results are
// taken), or whose sub-stream the engine could not open (out of memory, which passes as other
// loads end), asked again at their load's later polls; and clump sub-streams the engine could not
// open, opened again at those polls (the clump step then asks for the clump).
struct Refused {
  GuestAddress load;  // the load stream
  GuestAddress word;  // where the request goes
  int32_t kind;
  GuestAddress stream;  // 0 until the sub-stream could be opened
  uint32_t at;          // where the sub-stream starts in the load's image
  GuestAddress uv_schema;
  int line;
};
std::vector<Refused> g_refused;

// File requests whose images models were made from, given up by their owners while a model's load,
// or a request an ended load left with the worker, may still read them: each is dropped once none
// does.
std::vector<GuestAddress> g_kept_images;

GuestAddress ask(int32_t kind, GuestAddress stream, GuestAddress uv_schema, int line) {
  return mdl_calls().async_request(kind, nullptr, nullptr, 0, qz_g2h(stream), nullptr, 0, nullptr, nullptr,
                                   uv_schema ? qz_g2h(uv_schema) : nullptr, kMdlSourceFile, line);
}

// Forgets the load's refused requests (those for one word, or all with word 0), closing their
// sub-streams.
void forget_refused(GuestAddress load, GuestAddress word) {
  std::erase_if(g_refused, [&](const Refused& q) {
    if (q.load != load || (word && q.word != word)) return false;
    close_stream(q.stream);
    return true;
  });
}

// Opens a stream over the load's image from byte `at`; one the engine cannot open (out of memory)
// is 0 and waits for a later poll, with one line the first time a stream of its kind waits.
GuestAddress open_or_wait(const MdlLoadStream* l, uint32_t at, bool* said, const char* what) {
  const GuestAddress s = mdl_sub_stream(l, at);
  if (!s && !*said) std::fprintf(stderr, "qzmdl: no memory for %s stream; the model waits for it\n", what);
  if (!s) *said = true;
  return s;
}

// Asks again for the load's refused requests; what is still refused is outstanding, and the clump
// waits for a texture or model-wide UV dictionary among them. A clump's sub-stream that opens now
// goes to the load, whose clump step asks for the clump.
void ask_again(GuestAddress load, bool* outstanding, bool* textures) {
  if (g_refused.empty()) return;
  std::erase_if(g_refused, [&](Refused& q) {
    if (q.load != load) return false;
    if (!q.stream) q.stream = mdl_sub_stream(qz_guest_ptr<MdlLoadStream>(load), q.at);
    if (q.kind == kMdlRequestClump) {
      if (q.stream) qz_guest_write32(q.word, q.stream);
      *outstanding = true;
      return q.stream != 0;
    }
    if (const GuestAddress r = q.stream ? ask(q.kind, q.stream, q.uv_schema, q.line) : 0) {
      qz_guest_write32(q.word, r);
      return true;
    }
    *outstanding = true;
    if (q.word == load + offsetof(MdlLoadStream, tex_request) || q.word == load + offsetof(MdlLoadStream, uv_request))
      *textures = false;
    return false;
  });
}

bool read_by_orphan(GuestAddress file) {
  return std::any_of(g_orphans.begin(), g_orphans.end(), [&](const Orphan& o) { return o.file == file; });
}

// Whether a model's load, or a request an ended load left with the worker, reads inside the file's
// image.
bool image_read(const HCdvdRequest* r) {
  if (!r->data) return false;
  const auto inside = [r](GuestAddress a) { return a && a >= r->data && a - r->data <= r->size; };
  if (std::any_of(g_orphans.begin(), g_orphans.end(), [&](const Orphan& o) { return inside(o.image); })) return true;
  for (uint16_t type = 0; type < kMdlTypeCount; ++type)
    for (GuestAddress a = mdl_list_head(type); a; a = mdl_at(a)->previous)
      if (const MdlLoadStream* l = load_of(mdl_at(a)); l && inside(l->image)) return true;
  return false;
}

void sweep_kept_images() {
  if (g_kept_images.empty()) return;
  std::erase_if(g_kept_images, [](GuestAddress file) {
    HCdvdRequest* r = qz_guest_ptr<HCdvdRequest>(file);
    if (image_read(r)) return false;
    mdl_calls().cdvd_destroy(r);
    return true;
  });
}

// Drops a load's file request: at once, or once no orphan reads its image any more.
void release_file(GuestAddress file) {
  if (!file) return;
  if (read_by_orphan(file))
    g_kept_files.push_back(file);
  else
    mdl_calls().cdvd_destroy(qz_guest_ptr<HCdvdRequest>(file));
}

void release_result(int32_t kind, GuestAddress result, uint32_t stream) {
  MdlCalls& c = mdl_calls();
  if (result) {
    if (kind == kMdlRequestTexDict) c.texdict_destroy(qz_g2h(result));
    if (kind == kMdlRequestUvDict) c.dict_destroy(result);
    if (kind == kMdlRequestClump) c.clump_destroy(qz_guest_ptr<SgpClump>(result));
  }
  close_stream(stream);
}

void reap_orphans() {
  if (g_orphans.empty()) return;
  const size_t before = g_orphans.size();
  std::erase_if(g_orphans, [](const Orphan& o) {
    int32_t done = 0;
    uint32_t stream = 0;
    const GuestAddress r = mdl_calls().async_take(o.record, &done, &stream);
    if (done) release_result(o.kind, r, stream);
    return done != 0;
  });
  if (g_orphans.size() == before) return;
  std::erase_if(g_kept_files, [](GuestAddress file) {
    if (read_by_orphan(file)) return false;
    mdl_calls().cdvd_destroy(qz_guest_ptr<HCdvdRequest>(file));
    return true;
  });
}

}  // namespace

// Mend: a model destroyed while loading leaked its requests; a finished one is released at once,
// an outstanding one is taken over by the orphan list.
void mdl_drop_request(GuestAddress record, int32_t kind, GuestAddress file, GuestAddress image) {
  if (!record) return;
  int32_t done = 0;
  uint32_t stream = 0;
  const GuestAddress r = mdl_calls().async_take(record, &done, &stream);
  if (done) {
    release_result(kind, r, stream);
    return;
  }
  g_orphans.push_back({record, kind, file, image});
}

void mdl_queue_request(GuestAddress load, GuestAddress word, int32_t kind, uint32_t at, GuestAddress uv_schema,
                       int line) {
  forget_refused(load, word);  // the later chunk's request is the word's
  // Mend: a sub-stream the engine could not open (out of memory) was queued as a null stream for
  // the worker to read through; the request waits as a refused one does, its sub-stream opened
  // when it is asked again.
  static bool said = false;
  const GuestAddress stream = open_or_wait(qz_guest_ptr<MdlLoadStream>(load), at, &said, "a dictionary's");
  const GuestAddress r = stream ? ask(kind, stream, uv_schema, line) : 0;
  qz_guest_write32(word, r);
  // Mend: a refused request (0) left its sub-stream open and the model without the dictionary;
  // it waits with its sub-stream and is asked again at the load's later polls.
  if (!r) g_refused.push_back({load, word, kind, stream, at, uv_schema, line});
}

void mdl_open_clump_stream(GuestAddress load, uint32_t at) {
  MdlLoadStream* l = qz_guest_ptr<MdlLoadStream>(load);
  // Mend: a clump sub-stream the engine could not open (out of memory) left the load with no clump
  // coming, and it ended ready without one; the sub-stream waits as a dictionary's does.
  static bool said = false;
  l->clump_stream = open_or_wait(l, at, &said, "a clump's");
  if (l->clump_stream) return;
  const GuestAddress word = load + static_cast<GuestAddress>(offsetof(MdlLoadStream, clump_stream));
  g_refused.push_back({load, word, kMdlRequestClump, 0, at, 0, __LINE__});
}

bool mdl_clump_coming(GuestAddress load) {
  const MdlLoadStream* l = qz_guest_ptr<MdlLoadStream>(load);
  return l->clump_stream || l->clump_request || std::any_of(g_refused.begin(), g_refused.end(), [&](const Refused& q) {
           return q.load == load && q.kind == kMdlRequestClump;
         });
}

void mdlReleaseFileOnceUnread(HCdvdRequest* request) {
  if (!request) return;
  if (image_read(request))
    g_kept_images.push_back(qz_h2g(request));
  else
    mdl_calls().cdvd_destroy(request);
}

namespace {

// The UV request array's words that a file may have written: those below the largest count it set
// (a write needs an entry below the count in force). Mend: the poll and the destroy walked all
// 1,024 words, a poll of a loading model with a UV dictionary costing ten times one without; the
// array still holds 1,024 words, so a count that grows stays inside it.
uint32_t uv_words(const MdlLoadStream* l) { return std::min<uint32_t>(l->most_entries, kMdlMaxEntryCount); }

// Releases everything a load stream still holds (a model destroyed while loading).
void abandon_load(MdlModel* m) {
  MdlLoadStream* l = load_of(m);
  if (!l) return;
  forget_refused(m->load_stream, 0);
  const GuestAddress file = l->request;
  mdl_drop_request(l->tex_request, kMdlRequestTexDict, file, l->image);
  mdl_drop_request(l->uv_request, kMdlRequestUvDict, file, l->image);
  if (l->uv_requests)
    for (uint32_t i = 0; i < uv_words(l); ++i)
      mdl_drop_request(qz_guest_read32(l->uv_requests + 4 * i), kMdlRequestUvDict, file, l->image);
  mdl_drop_request(l->clump_request, kMdlRequestClump, file, l->image);
  close_stream(l->clump_stream);
  for (GuestAddress d = l->deferred; d;) {
    const MdlDeferredChunk* k = qz_guest_ptr<MdlDeferredChunk>(d);
    const GuestAddress next = k->next;
    close_stream(k->stream);
    sg_free_guest(d);
    d = next;
  }
  for (GuestAddress map : l->alias_maps)
    if (map) sg_free_guest(map);
  if (l->textures) mdl_calls().texture_list_destroy(m->load_stream + offsetof(MdlLoadStream, textures));
  close_stream(l->stream);
  release_file(file);  // kept while the orphans just handed over may still read its image
  l->request = 0;
}

int32_t for_atomic(SgpClump* c, SgpAtomicCallBack fn, void* data) {
  if (c) qzsg_SgpClumpForAllAtomics(c, fn, data);
  return 1;
}

// The clump's HAnim hierarchy attached to its atomics and updated, for a slot of a fresh model.
GuestAddress bind_hierarchy(MdlModel* m) {
  SgpClump* c = qz_guest_ptr<SgpClump>(m->clump);
  GuestAddress h = 0;
  if (c->frame) qzsg_SgFrameForAllChildren(qz_guest_ptr<SgFrame>(c->frame), mdlFindFrameHierarchy, &h);
  if (h) for_atomic(c, mdl00311610, qz_g2h(h));
  return h;
}

// Mend: a model with an animation table whose clump has no skeleton (a box with an animation
// table but no bones) handed a null hierarchy to the objects' update, which read through it and
// crashed; such a model has no skinned objects to update.
void finish_hierarchy(MdlModel* m, GuestAddress h) {
  if (!h) return;
  mdl_calls().update_objects(m->clump, h);
  qz_guest_write32(h, qz_guest_read32(h) | 0x3000u);
}

}  // namespace

void mdlStreamInit(GuestAddress model) {
  const GuestAddress l = sg_malloc_guest(sizeof(MdlLoadStream), kMdlHint);
  if (l) std::memset(qz_g2h(l), 0, sizeof(MdlLoadStream));
  mdl_at(model)->load_stream = l;
}

void mdlStreamRequestCdvd(GuestAddress model, const char* path) {
  MdlLoadStream* l = load_of(mdl_at(model));
  if (!l) return;
  HCdvdRequest* r = mdl_calls().cdvd_request(path, 0);
  l->request = r ? qz_h2g(r) : 0;
  l->stream = 0;
}

void mdlStreamSetRmdFileMemory(GuestAddress model, const uint32_t* block) {
  if (MdlLoadStream* l = load_of(mdl_at(model))) {
    l->image = block[0];
    l->image_size = block[1];
  }
}

void mdl00319900(GuestAddress model, uint32_t pack) {
  if (MdlLoadStream* l = load_of(mdl_at(model))) l->pack = pack;
}

void mdlStreamDestroy(GuestAddress model) {
  MdlModel* m = mdl_at(model);
  MdlLoadStream* l = load_of(m);
  if (!l) return;
  if (l->uv_requests) sg_free_guest(l->uv_requests);
  sg_free_guest(m->load_stream);
  m->load_stream = 0;
}

int32_t mdlStreamPollRequests(GuestAddress model) {
  MdlModel* m = mdl_at(model);
  MdlLoadStream* l = load_of(m);
  MdlCalls& c = mdl_calls();
  bool outstanding = false, textures = true;
  int32_t done = 0;
  uint32_t stream = 0;
  ask_again(m->load_stream, &outstanding, &textures);
  if (l->tex_request) {
    const GuestAddress d = c.async_take(l->tex_request, &done, &stream);
    if (done) {
      mdl_hand_textures(m->load_stream + offsetof(MdlLoadStream, textures), d);
      close_stream(stream);
      l->tex_request = 0;
    } else {
      textures = false;
      outstanding = true;
    }
  }
  if (l->uv_request) {
    const GuestAddress d = c.async_take(l->uv_request, &done, &stream);
    if (done) {
      if (MdlUvAnimTable* t = mdl_uv_table(m, l->counts[0]); t && d) {
        t->dictionary = d;
        c.uv_dict_current(kSgUvAnimSchema, d);
      }
      close_stream(stream);
      l->uv_request = 0;
    } else {
      outstanding = true;
      textures = false;  // the clump waits for this dictionary too
    }
  }
  if (l->uv_requests) {
    // Mend: the walk went over slot 0's count, so that a request made while a larger count was in
    // force was never taken; every word the file may have written is walked (up to the largest
    // count it set), and a dictionary no entry of the table takes is released.
    for (uint32_t i = 0; i < uv_words(l); ++i) {
      const GuestAddress r = qz_guest_read32(l->uv_requests + 4 * i);
      if (!r) continue;
      const GuestAddress d = c.async_take(r, &done, &stream);
      if (!done) {
        outstanding = true;
        continue;
      }
      MdlUvAnimTable* t = mdl_uv_table(m, l->counts[0]);
      if (t && d && i < t->count)
        qz_guest_ptr<MdlUvAnimEntry>(t->entries + 8 * i)->dictionary = d;
      else if (d)
        c.dict_destroy(d);
      close_stream(stream);
      qz_guest_write32(l->uv_requests + 4 * i, 0);
    }
  }
  if (l->clump_stream) {
    if (textures) {
      // Mend: a refused request (0) was stored as the clump request, so that nothing was
      // outstanding: the load ended ready without its clump and the sub-stream stayed open. The
      // sub-stream waits for a later poll to ask again.
      if (const GuestAddress r = ask(kMdlRequestClump, l->clump_stream, 0, __LINE__)) {
        l->clump_request = r;
        l->clump_stream = 0;
      }
    }
    outstanding = true;
  } else if (l->clump_request) {
    if (textures) {
      const GuestAddress k = c.async_take(l->clump_request, &done, &stream);
      if (done) {
        m->clump = k;
        close_stream(stream);
        l->clump_request = 0;
      } else {
        outstanding = true;
      }
    } else {
      outstanding = true;
    }
  }
  if (l->deferred) {
    // Mend: the chunks waited for a clump even when none was coming (no clump chunk, or one the
    // engine refused), so the load never ended; they are applied as the synchronous road does.
    if (!m->clump && mdl_clump_coming(m->load_stream)) return 0;
    for (GuestAddress d = l->deferred; d;) {
      MdlDeferredChunk* k = qz_guest_ptr<MdlDeferredChunk>(d);
      mdl_mat_table(m, l->counts[0]);
      if (m->mat_anim_table) {
        MdlMatAnimTable* t = qz_guest_ptr<MdlMatAnimTable>(m->mat_anim_table);
        // Mend: the record's id indexes the table unchecked on the console.
        if (k->entry < t->count) {
          MdlMatAnimEntry* e = qz_guest_ptr<MdlMatAnimEntry>(t->entries + 8u * k->entry);
          if (!e->list) e->list = mdlMatAnimListCreate();
          SgStream* s = qz_guest_ptr<SgStream>(k->stream);
          uint64_t left = 0;
          sg_stream_left(s, &left);
          if (e->list) mdlMatAnimReadChunk(s, e->list, k->type, m->clump, static_cast<uint32_t>(left));
        } else {
          mdl_reader_report(l, k->type, "material animation id outside the table");
        }
      }
      close_stream(k->stream);
      const GuestAddress next = k->next;
      sg_free_guest(d);
      d = next;
    }
    l->deferred = 0;
  }
  if (outstanding) return 0;
  for (uint16_t s = 0; s < 4; ++s) {
    const GuestAddress map = l->alias_maps[s];
    if (!map) continue;
    for (uint16_t d = 0; d < l->counts[s]; ++d) {
      uint16_t source;
      std::memcpy(&source, qz_g2h(map + 2u * d), 2);
      if (source != 0xFFFF) mdl_resolve_alias(m, s, source, d, s == 0);
    }
    sg_free_guest(map);
    l->alias_maps[s] = 0;
  }
  return 1;
}

int32_t mdlStreamAdvance(GuestAddress model) {
  MdlModel* m = mdl_at(model);
  MdlLoadStream* l = load_of(m);
  if (!l) return 1;
  MdlCalls& c = mdl_calls();
  const bool sync = (m->flags & kMdlFlagSyncLoad) != 0;
  for (;;) {
    switch (l->state) {
      case kMdlLoadWaitFile: {
        // A load that waits for its chunk stream has taken its file already (its image is set).
        if (HCdvdRequest* r = request_of(l); r && !l->image) {
          if (sync) c.cdvd_read_sync(r);
          if (!c.cdvd_loaded(r)) {
            // Mend: a request that failed (a missing file) kept the model waiting for ever.
            if (r->state == kCdvdFailed) {
              std::fprintf(stderr, "qzmdl: model %.256s did not load\n", r->name);
              l->state = kMdlLoadFailed;
              continue;
            }
            return 0;
          }
          if (l->pack) {
            uint32_t size = 0, cue_size = 0;
            void* image = c.cdvd_member(r, 0, &size);
            l->image = image ? qz_h2g(image) : 0;
            l->image_size = image ? size : 0;
            // Mend: a pack without its model file, or with an empty one (a damaged pack), ended ready
            // with no clump, and the model drew nothing with nothing said: it is said, once a load.
            if (!image || size == 0)
              std::fprintf(stderr, "qzmdl: model %s holds no model file (its member 0); the model has no clump\n",
                           qzdiag_escaped(r->name).c_str());
            void* cues = c.cdvd_member(r, 1, &cue_size);
            func_0031e8d0(reinterpret_cast<MdlCueBlock*>(m->cues), m->type, m->id, cues ? qz_h2g(cues) : 0, cue_size);
          } else {
            l->image = r->data;
            l->image_size = r->size;
          }
        }
        if (!l->stream && l->image) {
          // Mend: a chunk stream the engine could not open (out of memory) left the load to parse
          // nothing, and it ended ready without a clump or tables; it waits as a clump's does.
          static bool said = false;
          l->stream = open_or_wait(l, 0, &said, "the model file's");
          if (!l->stream) return 0;
        }
        l->state = kMdlLoadParse;
        continue;
      }
      case kMdlLoadWaitBefore:
        if (!mdlStreamPollRequests(model)) return 0;
        l->state = kMdlLoadParse;
        continue;
      case kMdlLoadParse:
        mdlStreamParseChunks(model);
        l->state = kMdlLoadWaitRequests;
        if (sync) {
          l->state = kMdlLoadClose;
          continue;
        }
        if (!mdlStreamPollRequests(model)) return 0;
        l->state = kMdlLoadClose;
        continue;
      case kMdlLoadWaitRequests:
        if (!mdlStreamPollRequests(model)) return 0;
        l->state = kMdlLoadClose;
        continue;
      case kMdlLoadClose:
        if (l->textures) c.texture_list_destroy(m->load_stream + offsetof(MdlLoadStream, textures));
        close_stream(l->stream);
        l->stream = 0;
        release_file(l->request);  // kept while a replaced request may still read its image
        l->request = 0;
        l->state = kMdlLoadFinished;
        return 1;
      case kMdlLoadFailed:
        if (HCdvdRequest* r = request_of(l)) c.cdvd_destroy(r);
        l->request = 0;
        return 1;
      default:
        return 1;
    }
  }
}

void func_00316970(GuestAddress model) {
  MdlModel* m = mdl_at(model);
  if (!m->clump) return;  // a model without a clump (a failed load) has nothing to set up
  SgpClump* c = qz_guest_ptr<SgpClump>(m->clump);
  for_atomic(c, mdlDoubleAtomicEntryW, nullptr);
  if (uv_slot(m)->table) mdlSetupUvAnims(uv_slot(m), m->clump);
  if (m->slots[0].table || m->mat_anim_table) {
    const GuestAddress h = bind_hierarchy(m);
    m->slots[0].hierarchy = h;
    for_atomic(c, mdlSetupAtomicMatFX, c->frame ? qz_g2h(c->frame) : nullptr);
    finish_hierarchy(m, h);
    mdl_calls().anim_set(m, 0, 0, 0, 1);
    for (int s = 1; s < 4; ++s)
      if (m->slots[s].table && h) {
        m->slots[s].flags |= kMdlSlotLayered;
        m->slots[s].hierarchy = mdl_calls().sub_hierarchy(h, 0, qz_guest_read32(h));
      }
  }
  m->buckets = mdl_calls().buckets_create(m->clump);
  for_atomic(
      c, [](SgpAtomic* a, void*) -> SgpAtomic* {
        mdlEnsureAtomicMatColors(qz_h2g(a));
        return a;
      },
      nullptr);
  if (m->effects) mdlEffectListRefreshHandles(m->effects);
}

int32_t mdlStreamRead(GuestAddress model) {
  // Mend: a handle that cannot be a model record (a script's own number) is never ready.
  if ((model & 3) || !qz_guest_range_ok(model, sizeof(MdlModel))) return 0;
  MdlModel* m = mdl_at(model);
  if (m->flags & kMdlFlagReady) return 1;
  reap_orphans();
  sweep_kept_images();
  MdlCueBlock* cues = reinterpret_cast<MdlCueBlock*>(m->cues);
  if (m->flags & kMdlFlagCopyPending) {
    if (!mdlCueOwnerPoll(cues)) return 0;
    const GuestAddress twin = mdlSearch(m->type, m->id, kMdlFlagReady);
    if (!twin) return 0;
    mdlCopy(twin, model);
    m->flags = static_cast<uint16_t>((m->flags & ~kMdlFlagCopyPending) | kMdlFlagReady);
    return 1;
  }
  if (!m->load_stream) return 0;
  if (!mdlStreamAdvance(model)) return 0;
  const bool failed = load_of(m)->state == kMdlLoadFailed;
  if (!failed && !mdlCueOwnerPoll(cues)) return 0;
  mdlStreamDestroy(model);
  sweep_kept_images();  // a file kept for this load may go now
  func_00316970(model);
  m->flags |= kMdlFlagReady;
  return 1;
}

// ---- Creation ----

namespace {

GuestAddress make(uint16_t type, int16_t id, uint32_t flags) {
  const GuestAddress a = mdlInit(type, id);
  if (a && (flags & kMdlCreateSync)) mdl_at(a)->flags |= kMdlFlagSyncLoad;
  return a;
}

}  // namespace

GuestAddress mdlCreateAndResolvePath(uint16_t type, int16_t id, uint32_t flags) {
  const bool twin = mdlSearch(type, id, 0) != 0;
  const GuestAddress a = make(type, id, flags);
  if (!a) return 0;
  if (twin) {
    mdl_at(a)->flags |= kMdlFlagCopyPending;
  } else {
    char path[kMdlPathSize] = {};
    mdlFileResolvePackPath(type, static_cast<uint16_t>(id), path);
    mdlStreamInit(a);
    mdlStreamRequestCdvd(a, path);
    if (mdlFileIsTypePac(type, static_cast<uint16_t>(id))) mdl00319900(a, 1);
  }
  mdlStreamRead(a);
  return a;
}

GuestAddress mdlCreateFromPath(uint16_t type, int16_t id, const char* path, uint32_t flags) {
  const GuestAddress a = make(type, id, flags);
  if (!a) return 0;
  mdlStreamInit(a);
  mdlStreamRequestCdvd(a, path);
  mdlStreamRead(a);
  return a;
}

GuestAddress mdlCreateFromRmdMemory(uint16_t type, int16_t id, GuestAddress image, uint32_t size, uint32_t flags) {
  const GuestAddress a = make(type, id, flags);
  if (!a) return 0;
  mdlStreamInit(a);
  const uint32_t block[2] = {image, size};
  mdlStreamSetRmdFileMemory(a, block);
  mdlStreamRead(a);
  return a;
}

GuestAddress mdlCreateFromArchive(uint16_t type, int16_t id, HCdvdRequest* request, uint32_t flags) {
  MdlCalls& c = mdl_calls();
  if (mdlFileIsTypePac(type, static_cast<uint16_t>(id))) {
    uint32_t size = 0, cue_size = 0;
    void* image = c.cdvd_member(request, 0, &size);
    const GuestAddress a = mdlCreateFromRmdMemory(type, id, image ? qz_h2g(image) : 0, image ? size : 0, flags);
    void* cues = c.cdvd_member(request, 1, &cue_size);
    if (a) func_0031e8d0(reinterpret_cast<MdlCueBlock*>(mdl_at(a)->cues), type, id, cues ? qz_h2g(cues) : 0, cue_size);
    return a;
  }
  return mdlCreateFromRmdMemory(type, id, request->data, request->size, flags);
}

GuestAddress mdlClone(GuestAddress source) {
  const MdlModel* s = mdl_at(source);
  const GuestAddress a = mdlInit(s->type, s->id);
  if (!a) return 0;
  if (s->flags & kMdlFlagReady) {
    mdlCopy(source, a);
    mdl_at(a)->flags |= kMdlFlagReady;
  } else {
    mdl_at(a)->flags |= kMdlFlagCopyPending;
  }
  return a;
}

void mdlCopy(GuestAddress source, GuestAddress destination) {
  MdlModel* s = mdl_at(source);
  MdlModel* d = mdl_at(destination);
  MdlCalls& c = mdl_calls();
  if (s->clump) {
    d->clump = c.clump_clone(s->clump);
    if (d->clump) d->buckets = c.buckets_create(d->clump);
  }
  for (int i = 0; i < 4; ++i) {
    MdlAnimSlotState& ss = s->slots[i];
    MdlAnimSlotState& ds = d->slots[i];
    if (ss.table || (i == 0 && s->mat_anim_table)) {
      if (ss.table) {
        ds.table = ss.table;
        qz_guest_ptr<MdlAnimTable>(ss.table)->refs += 1;
      }
      if ((ss.flags & kMdlSlotLayered) && d->slots[0].hierarchy) {
        const GuestAddress h0 = d->slots[0].hierarchy;
        ds.flags |= kMdlSlotLayered;
        ds.hierarchy = c.sub_hierarchy(h0, 0, qz_guest_read32(h0));
      } else if (d->clump) {
        const GuestAddress h = bind_hierarchy(d);
        finish_hierarchy(d, h);
        ds.hierarchy = h;
      }
    }
    if (ss.resources) {
      const MdlAnimResourceSet* sr = qz_guest_ptr<MdlAnimResourceSet>(ss.resources);
      const uint32_t n = sr->count;
      const GuestAddress a = mdl_resource_set_new(n);
      if (!a) continue;
      MdlAnimResourceSet* dr = qz_guest_ptr<MdlAnimResourceSet>(a);
      for (uint32_t j = 0; j < n; ++j) {
        const GuestAddress l = qz_guest_read32(sr->lists + 4 * j), w = qz_guest_read32(sr->wrappers + 4 * j);
        if (l) qz_guest_write32(dr->lists + 4 * j, mdlEffectListCopy(l));
        if (w) qz_guest_write32(dr->wrappers + 4 * j, mdlCloneSharedWrapper(w));
      }
      ds.resources = a;
    }
  }
  if (s->mat_anim_table) {
    d->mat_anim_table = s->mat_anim_table;
    qz_guest_ptr<MdlMatAnimTable>(s->mat_anim_table)->refs += 1;
  }
  if (uv_slot(s)->table) {
    uv_slot(d)->table = uv_slot(s)->table;
    qz_guest_ptr<MdlUvAnimTable>(uv_slot(s)->table)->refs += 1;
    if (d->clump) mdlSetupUvAnims(uv_slot(d), d->clump);
    d->uv_slot[2] = 1;
  }
  if (s->helpers) {
    d->helpers = s->helpers;
    qz_guest_ptr<MdlHelperTable>(s->helpers)->refs += 1;
  }
  if (s->effects) {
    d->effects = mdlEffectListCopy(s->effects);
    if (d->effects) mdlEffectListRefreshHandles(d->effects);
  }
  if (reinterpret_cast<const MdlCueBlock*>(s->cues)->bank)
    mdlCueRetain(reinterpret_cast<MdlCueBlock*>(d->cues), reinterpret_cast<const MdlCueBlock*>(s->cues));
  if (d->slots[0].table || d->mat_anim_table) c.anim_set(d, 0, 0, 0, 1);
}

void mdlDestroy(void* model) {
  if (!model) return;
  MdlModel* m = static_cast<MdlModel*>(model);
  const GuestAddress address = qz_h2g(model);
  MdlCalls& c = mdl_calls();
  abandon_load(m);
  mdlStreamDestroy(address);
  if (m->clump) c.clump_destroy(qz_guest_ptr<SgpClump>(m->clump));
  m->clump = 0;
  for (MdlAnimSlotState& s : m->slots) func_003132c0(&s);
  if (m->mat_anim_table) mdlReleaseAnimEntryTable(m->mat_anim_table);
  m->mat_anim_table = 0;
  if (uv_slot(m)->table) mdlReleaseBlendTrack(uv_slot(m)->table);
  uv_slot(m)->table = 0;
  if (m->helpers) {
    MdlHelperTable* h = qz_guest_ptr<MdlHelperTable>(m->helpers);
    if (--h->refs == 0) sg_free_guest(h->points);
    m->helpers = 0;
  }
  if (m->buckets) c.buckets_free(m->buckets);
  m->buckets = 0;
  for (MdlAttachSlot& a : m->attach)
    if ((a.flags & 1) && a.model) {
      mdlDestroy(qz_g2h(a.model));
      a.model = 0;
      a.flags &= static_cast<uint8_t>(~1u);
    }
  c.pack_release_by_owner(address);
  if (m->effects) mdlEffectListDestroy(m->effects);
  m->effects = 0;
  mdlCueRelease(reinterpret_cast<MdlCueBlock*>(m->cues));
  mdl_list_unlink(address);
  sg_free_guest(address);
  sweep_kept_images();  // a file kept for this model's load may go now
}
