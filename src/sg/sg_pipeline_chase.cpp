// The cluster dependency chase of an unlock: which clusters reach each node, through which
// outputs they continue, one packet slot per set of entries that must share it, and the unlocked
// form's tables. Scratch comes down from the top cursor, tables come up from the bottom one.
#include <cstring>

#include "sg/sg_base.h"
#include "sg/sg_pipeline.h"

namespace {

// The two cursors bound the free area: scratch is cut from g_top downwards, lasting tables from
// g_bottom upwards, and a request fails once it would make them cross. No phase moves g_top back
// up, so the lists made by an early phase stay readable in the later ones.
GuestAddress g_top = 0, g_bottom = 0;

SgxPipeline* pl(GuestAddress p) { return sgx<SgxPipeline>(p); }
SgxPipelineNode* node_of(const SgxPipeline* p, uint32_t i) { return sgx_node(p->nodes, i); }
const SgxNodeDef* def_of(const SgxPipelineNode* n) { return sgx<SgxNodeDef>(n->nodeDef); }
const SgxClusterInterest* interest(const SgxNodeDef* d, uint32_t j) {
  return sgx<SgxClusterInterest>(d->clustersOfInterest + j * sizeof(SgxClusterInterest));
}
uint32_t requirement(const SgxNodeDef* d, uint32_t j) { return qz_guest_read32(d->inputRequirements + 4 * j); }
SgxSortData* sort_of(const SgxPipelineNode* n) { return sgx<SgxSortData>(n->topSortData); }
SgxReqList* list_of(const SgxPipelineNode* n) { return sgx<SgxReqList>(sort_of(n)->reqList); }
GuestAddress entry_addr(const SgxReqList* l, uint32_t i) { return l->entries + i * sizeof(SgxReqEntry); }
SgxReqEntry* entry(const SgxReqList* l, uint32_t i) { return sgx<SgxReqEntry>(entry_addr(l, i)); }
uint32_t target(const SgxPipelineNode* n, uint32_t o) { return qz_guest_read32(n->outputs + 4 * o); }

// The validity of cluster k on output o of a node: its cluster of interest's word, or the word
// for all other clusters.
uint32_t validity(const SgxPipelineNode* n, GuestAddress k, uint32_t o) {
  const SgxNodeDef* d = def_of(n);
  const SgxNodeOutputSpec* out = sgx<SgxNodeOutputSpec>(d->outputs + o * sizeof(SgxNodeOutputSpec));
  // The index j ties two parallel arrays together: the cluster at place j of the interest table
  // has its word at place j of the output's validity table. With interests {A, B} and validity
  // words {2, 0}, B gives 0, and a third cluster gives allOtherClusters.
  for (uint32_t j = 0; j < d->numClustersOfInterest; ++j)
    if (interest(d, j)->clusterDef == k) return qz_guest_read32(out->validity + 4 * j);
  return out->allOtherClusters;
}

// A list holds a cluster at most once, because _ReqAddEntry looks here before it appends, so the
// first match is the only one.
SgxReqEntry* find_entry(const SgxReqList* l, GuestAddress k) {
  for (uint32_t i = 0; i < l->count; ++i)
    if (entry(l, i)->cluster == k) return entry(l, i);
  return nullptr;
}

int32_t fail(int32_t code) {
  sg_error(kSgCorePlugin, code);
  return code;
}

}  // namespace

// Adds a cluster to a list or, when it is there already, at most strengthens it: a request of 1
// replaces the stored requirement and requester, and other values leave the entry and its path
// count alone. A stored 2 met by 1 becomes 1; a stored 1 met by 2 stays 1.
GuestAddress _ReqAddEntry(GuestAddress list, GuestAddress k, uint32_t req, uint32_t paths, GuestAddress requester) {
  SgxReqList* l = sgx<SgxReqList>(list);
  if (SgxReqEntry* e = find_entry(l, k)) {
    if (req == 1) e->requirement = 1, e->requester = requester;
    return qz_h2g(e);
  }
  // No capacity test is made. The array has room for each distinct cluster in the pipeline's node
  // definitions, so callers must pass only clusters that come from those definitions.
  SgxReqEntry* e = entry(l, l->count++);
  *e = {k, req, paths, 0, 0, list, 0, kSgxUnconnected, requester};
  return qz_h2g(e);
}

// Withdraws one path from a cluster's entry at a node. While other paths remain, nothing else
// changes; when the last one goes, the entry is removed and the withdrawal passes on through the
// outputs that let the cluster through unchanged. An entry with two paths survives the first call
// and goes on the second.
void _PropDownElimPath(GuestAddress pipeline, GuestAddress node, GuestAddress k) {
  const SgxPipeline* p = pl(pipeline);
  const SgxPipelineNode* n = sgx<SgxPipelineNode>(node);
  SgxReqList* l = list_of(n);
  SgxReqEntry* e = find_entry(l, k);
  if (!e || --e->pathCount) return;
  // The last entry fills the gap, which keeps the array dense at the cost of its order. From then
  // on e may describe another cluster, so the loop below works from k.
  SgxReqEntry* last = entry(l, l->count - 1);
  if (e != last) *e = *last;
  --l->count;
  for (uint32_t o = 0; o < n->numOutputs; ++o) {
    const uint32_t t = target(n, o);
    if (t != kSgxUnconnected && validity(n, k, o) == 0) _PropDownElimPath(pipeline, p->nodes + t * sizeof(SgxPipelineNode), k);
  }
}

// Phase 1: requirement lists, from the last node up.
int32_t qzsg_func_00413700(GuestAddress pipeline) {
  const SgxPipeline* p = pl(pipeline);
  const uint32_t u = qzsg_PipelineCalcNumUniqueClusters(pipeline);
  // Requirements travel against the links, so a node reads the finished lists of its targets.
  // Starting at the last index needs each link to lead to a higher index; a target at a lower one
  // would have no list yet.
  for (uint32_t i = p->numNodes; i-- > 0;) {
    SgxPipelineNode* n = node_of(p, i);
    const SgxNodeDef* d = def_of(n);
    for (uint32_t j = 0; j < d->numClustersOfInterest; ++j) {
      const GuestAddress k = interest(d, j)->clusterDef;
      // The count in u passes over address 0, so a null cluster would have no entry reserved for
      // it.
      if (!k) return fail(kSgxErrNullCluster);
      // The validity lookup stops at the first match, so the second validity word of a repeated
      // cluster could not be reached.
      for (uint32_t later = j + 1; later < d->numClustersOfInterest; ++later)
        if (interest(d, later)->clusterDef == k) return fail(kSgxErrDuplicateCluster);
    }
    const GuestAddress list = qzsg_StalacTiteAlloc(sizeof(SgxReqList));
    const GuestAddress entries = list ? qzsg_StalacTiteAlloc(u * sizeof(SgxReqEntry)) : 0;
    if (!list || (!entries && u)) return fail(kSgxErrChaseNoMemory);
    *sgx<SgxReqList>(list) = {0, u, 0, entries, static_cast<GuestAddress>(p->nodes + i * sizeof(SgxPipelineNode))};
    sort_of(n)->reqList = list;
    // Each new entry starts with one path per input of this node; _PropDownElimPath takes that
    // number down.
    const uint32_t inputs = sort_of(n)->inputCount;
    for (uint32_t o = 0; o < n->numOutputs; ++o) {
      const uint32_t t = target(n, o);
      if (t == kSgxUnconnected) continue;
      const SgxPipelineNode* s = node_of(p, t);
      for (uint32_t x = 0; x < list_of(s)->count; ++x) {
        const SgxReqEntry e = *entry(list_of(s), x);
        // The word decides how the target's requirement meets this output. With 0 the cluster
        // passes unchanged and the requirement moves up to this node; with 1 this node provides it
        // and the requirement ends here. With 2 the cluster does not continue, which is an error
        // for a requirement of 1 and costs a weaker one a path.
        const uint32_t v = validity(n, e.cluster, o);
        if (v == 0) _ReqAddEntry(list, e.cluster, e.requirement, inputs, e.requester);
        else if (e.requirement == 1) {
          if (v != 1) return fail(kSgxErrRequirementDropped);
        } else if (v == 2) _PropDownElimPath(pipeline, p->nodes + t * sizeof(SgxPipelineNode), e.cluster);
      }
    }
    // The node's own requirements come after those of its targets. Its own 1 then overrides a
    // weaker one from below, and its own weaker one cannot lower a 1.
    for (uint32_t j = 0; j < d->numClustersOfInterest; ++j)
      if (const uint32_t r = requirement(d, j))
        _ReqAddEntry(list, interest(d, j)->clusterDef, r, inputs, p->nodes + i * sizeof(SgxPipelineNode));
  }
  return 0;
}

// Phase 2: clusters a node carries or forces, and the outputs each continues through.
int32_t qzsg_func_00413b80(GuestAddress pipeline) {
  const SgxPipeline* p = pl(pipeline);
  // Going front to back, with links leading to higher indexes, the target lists read here still
  // hold only what phase 1 left in them. A cluster that a target merely brings in itself is
  // therefore not carried back to its sources.
  for (uint32_t i = 0; i < p->numNodes; ++i) {
    const SgxPipelineNode* n = node_of(p, i);
    const SgxNodeDef* d = def_of(n);
    const GuestAddress self = p->nodes + i * sizeof(SgxPipelineNode);
    const GuestAddress list = sort_of(n)->reqList;
    // Requirement 0 gives the cluster an entry, and so a slot, at this node without demanding it
    // of earlier nodes. An entry from phase 1 keeps its requirement.
    for (uint32_t j = 0; j < d->numClustersOfInterest; ++j)
      if (interest(d, j)->presence) _ReqAddEntry(list, interest(d, j)->clusterDef, 0, 1, self);
    for (uint32_t o = 0; o < n->numOutputs; ++o) {
      const uint32_t t = target(n, o);
      if (t == kSgxUnconnected) continue;
      const SgxReqList* sl = list_of(node_of(p, t));
      for (uint32_t x = 0; x < sl->count; ++x) {
        const GuestAddress k = entry(sl, x)->cluster;
        const uint32_t v = validity(n, k, o);
        if (v == 2) continue;
        // A cluster that only passes gets its output bit where the node already has an entry for
        // it, while one the node supplies has an entry made if needed. Going on through outputs 0
        // and 2 gives the mask 1 + 4 = 5.
        if (v == 0) {
          if (SgxReqEntry* own = find_entry(sgx<SgxReqList>(list), k)) own->outputMask |= 1u << o;
        } else {
          sgx<SgxReqEntry>(_ReqAddEntry(list, k, 0, 1, self))->outputMask |= 1u << o;
        }
      }
    }
  }
  return 0;
}

namespace {
// Climbs from a merged class to the one still in the class list. Entries keep the class they were
// first given, so classes can be compared only by their roots.
GuestAddress root_of(GuestAddress c) {
  while (sgx<SgxReqClass>(c)->parent) c = sgx<SgxReqClass>(c)->parent;
  return c;
}

}  // namespace

// Joins two classes that need one slot. The root of b, with the classes already chained to it,
// goes to the end of the chain of a's root and leaves the class list. Member lists stay as they
// are, because phase 4 walks the chain. Classes with a common root are left alone, or the chain
// would run back into itself.
void qzsg_func_00413640(GuestAddress head, GuestAddress a, GuestAddress b) {
  const GuestAddress ra = root_of(a), rb = root_of(b);
  if (ra == rb) return;
  GuestAddress last = ra;
  while (sgx<SgxReqClass>(last)->nextMerged) last = sgx<SgxReqClass>(last)->nextMerged;
  sgx<SgxReqClass>(last)->nextMerged = rb;
  sgx<SgxReqClass>(rb)->parent = ra;
  // The link is the word that leads to the current class, so removing the head works like removing
  // a later class.
  for (GuestAddress* link = static_cast<GuestAddress*>(qz_g2h(head)); *link;
       link = &sgx<SgxReqClass>(*link)->nextClass)
    if (*link == rb) {
      *link = sgx<SgxReqClass>(rb)->nextClass;
      break;
    }
}

// Phase 3: classes of entries that must share a slot.
int32_t qzsg_func_00413e50(GuestAddress pipeline, GuestAddress head) {
  const SgxPipeline* p = pl(pipeline);
  for (uint32_t i = 0; i < p->numNodes; ++i) {
    const SgxPipelineNode* n = node_of(p, i);
    const SgxReqList* own = list_of(n);
    for (uint32_t x = 0; x < own->count; ++x) {
      SgxReqEntry* e = entry(own, x);
      // Sources come earlier, so an entry may already have been given a class by one of them. The
      // rest start their own, which means q->cls is set in the output loop below.
      if (e->cls) continue;
      const GuestAddress c = qzsg_StalacTiteAlloc(sizeof(SgxReqClass));
      if (!c) return fail(kSgxErrChaseNoMemory);
      *sgx<SgxReqClass>(c) = {entry_addr(own, x), 0, qz_guest_read32(head), 0};
      // New classes go to the front, so slots are later handed out from the latest class to the
      // earliest.
      qz_guest_write32(head, c);
      e->cls = c;
      e->nextMember = 0;
    }
    for (uint32_t o = 0; o < n->numOutputs; ++o) {
      const uint32_t t = target(n, o);
      if (t == kSgxUnconnected) continue;
      const SgxReqList* sl = list_of(node_of(p, t));
      for (uint32_t x = 0; x < sl->count; ++x) {
        SgxReqEntry* e = entry(sl, x);
        // An entry with requirement 0 was brought in by the target itself and need not share a
        // slot with its sources.
        if (!e->requirement) continue;
        const SgxReqEntry* q = find_entry(own, e->cluster);
        if (!q || !(q->outputMask & (1u << o))) continue;
        // An entry first reached from one source joins that source's class; reached again from
        // another, it ties the two classes together. If nodes 0 and 1 both feed node 2, the
        // cluster must arrive in the same slot either way, so node 1's class is merged with node
        // 0's unless they are one already.
        if (!e->cls) {
          SgxReqClass* c = sgx<SgxReqClass>(q->cls);
          e->nextMember = c->firstMember;
          c->firstMember = entry_addr(sl, x);
          e->cls = q->cls;
        } else {
          qzsg_func_00413640(head, e->cls, q->cls);
        }
      }
    }
  }
  return 0;
}

// Phase 4: one slot per unmerged class and its merged chain.
int32_t qzsg_func_004140f0(GuestAddress pipeline, GuestAddress head) {
  uint32_t count = 0;
  // The list holds only unmerged classes, so each merged group is handled once. The first pass
  // gathers the slots taken at the nodes the group touches; the second writes the chosen slot and
  // marks it there, which keeps two clusters of one node apart.
  for (GuestAddress c = qz_guest_read32(head); c; c = sgx<SgxReqClass>(c)->nextClass) {
    uint32_t used = 0;
    for (GuestAddress m = c; m; m = sgx<SgxReqClass>(m)->nextMerged)
      for (GuestAddress e = sgx<SgxReqClass>(m)->firstMember; e; e = sgx<SgxReqEntry>(e)->nextMember)
        used |= sgx<SgxReqList>(sgx<SgxReqEntry>(e)->list)->slotMask;
    // Mend: a node already holding 32 slots has no clear bit left (the shift went undefined).
    if (used == 0xFFFFFFFFu) {
      sg_error(kSgCorePlugin, kSgErrNoMemory);
      return fail(kSgxErrChaseNoMemory);
    }
    // The lowest slot free at these nodes is taken: with slots 0, 1 and 3 in use, used is 11 and
    // the lowest clear bit gives slot 2. Clusters that never meet at a node can end up with the
    // same slot number.
    const uint32_t s = static_cast<uint32_t>(__builtin_ctz(~used));
    for (GuestAddress m = c; m; m = sgx<SgxReqClass>(m)->nextMerged)
      for (GuestAddress e = sgx<SgxReqClass>(m)->firstMember; e; e = sgx<SgxReqEntry>(e)->nextMember) {
        sgx<SgxReqEntry>(e)->slot = s;
        sgx<SgxReqList>(sgx<SgxReqEntry>(e)->list)->slotMask |= 1u << s;
      }
    if (s + 1 > count) count = s + 1;
  }
  pl(pipeline)->packetNumClusterSlots = count;
  return 0;
}

namespace {
GuestAddress class_cluster(GuestAddress c) {
  // The first member can speak for the class and those merged with it, since phase 3 joins entries
  // only when their clusters are equal.
  return sgx<SgxReqEntry>(sgx<SgxReqClass>(c)->firstMember)->cluster;
}

}  // namespace

// Counts the distinct clusters of the unmerged classes, in list order, handing each to the callback.
uint32_t _EnumPipelineClusters(GuestAddress head, void (*callback)(GuestAddress, uint32_t, GuestAddress*),
                                GuestAddress* data) {
  uint32_t n = 0;
  for (GuestAddress c = qz_guest_read32(head); c; c = sgx<SgxReqClass>(c)->nextClass) {
    bool seen = false;
    // Separate classes can carry the same cluster, so each is compared with the ones ahead of it
    // and only the first counts. Classes for A, B and A give 2, with indexes 0 and 1.
    for (GuestAddress before = qz_guest_read32(head); before != c && !seen;
         before = sgx<SgxReqClass>(before)->nextClass)
      seen = class_cluster(before) == class_cluster(c);
    if (seen) continue;
    if (callback) callback(class_cluster(c), n, data);
    ++n;
  }
  return n;
}

// Takes one pipeline-cluster record from the bottom; the first one's address is kept in *first.
void _MyEnumPipelineClustersCallBack(GuestAddress cluster, uint32_t index, GuestAddress* first) {
  const GuestAddress r = qzsg_StalacMiteAlloc(sizeof(SgxPipelineCluster));
  // A failure is not signalled from here; phase 5 sees it from the distance the bottom cursor has
  // moved.
  if (!r) return;
  *sgx<SgxPipelineCluster>(r) = {cluster, qz_guest_read32(cluster + 8)};
  if (index == 0) *first = r;
}

namespace {
// Once set to false, ok stays false, so a caller can make several requests and test once.
GuestAddress take(uint32_t bytes, bool& ok) {
  const GuestAddress b = qzsg_StalacMiteAlloc(bytes);
  if (!b && bytes) ok = false;
  return b;
}

}  // namespace

// Tables what the pipeline expects to be handed: the first node's entries with requirement 1 or 2,
// each with its slot from phase 4. The entries are counted first to size the table, and the
// pipeline's own count stays 0 until the records are written.
int32_t qzsg_func_004142b0(GuestAddress pipeline) {
  SgxPipeline* p = pl(pipeline);
  const SgxReqList* l = list_of(node_of(p, 0));
  uint32_t r = 0;
  for (uint32_t x = 0; x < l->count; ++x) r += entry(l, x)->requirement == 1 || entry(l, x)->requirement == 2;
  p->numInputRequirements = 0;
  if (r == 0) {
    p->inputRequirements = 0;
    return 0;
  }
  const GuestAddress reqs = qzsg_StalacMiteAlloc(r * sizeof(SgxPipelineInputRequirement));
  if (!reqs) return fail(kSgxErrChaseNoMemory);
  p->inputRequirements = reqs;
  uint32_t w = 0;
  for (uint32_t x = 0; x < l->count; ++x) {
    const SgxReqEntry* e = entry(l, x);
    if (e->requirement == 1 || e->requirement == 2)
      *sgx<SgxPipelineInputRequirement>(reqs + w++ * sizeof(SgxPipelineInputRequirement)) = {e->cluster,
                                                                                             e->requirement, e->slot};
  }
  p->numInputRequirements = w;
  // Offset 0 is the cluster's address, so the table ends in ascending order of cluster address.
  qzsg__rx_sgxRadixExchangeSort(reqs, w, sizeof(SgxPipelineInputRequirement), 0, 0, 0xFFFFFFFFu);
  return 0;
}

// Phase 5: the unlocked form's tables.
int32_t qzsg_func_004143f0(GuestAddress pipeline, GuestAddress head) {
  SgxPipeline* p = pl(pipeline);
  const uint32_t k = _EnumPipelineClusters(head, nullptr, nullptr);
  // Clearing the free area once gives the tables below zeroed words: a slot with no entry at a
  // node keeps a null record, and private data starts at zero. The scratch lists lie above g_top
  // and are not touched.
  std::memset(qz_g2h(g_bottom), 0, g_top - g_bottom);
  const uint32_t slots = p->packetNumClusterSlots;
  bool ok = true;
  const GuestAddress packet = take(sizeof(SgxPacket) + slots * sizeof(SgxCluster), ok);
  if (!ok) return fail(kSgxErrChaseNoMemory);
  sgx<SgxPacket>(packet)->numClusters = static_cast<uint16_t>(slots);
  sgx<SgxPacket>(packet)->pipeline = pipeline;
  p->embeddedPacket = packet;
  p->embeddedPacketState = 0;
  GuestAddress clusters = 0;
  const GuestAddress before = g_bottom;
  _EnumPipelineClusters(head, &_MyEnumPipelineClustersCallBack, &clusters);
  // The same enumeration produced k, so the cursor must have moved by exactly k records. They lie
  // without gaps, which lets the lookup below index them from the first.
  if (g_bottom - before != k * sizeof(SgxPipelineCluster)) return fail(kSgxErrChaseNoMemory);
  for (uint32_t i = 0; i < p->numNodes; ++i) {
    SgxPipelineNode* n = node_of(p, i);
    const SgxNodeDef* d = def_of(n);
    n->slotClusterRefs = slots ? take(4 * slots, ok) : 0;
    // There is one word more than there are slots: word 0 sums up the node, and word s + 1 holds
    // the output mask of slot s.
    n->slotsContinueLocation = take(4 * (slots + 1), ok);
    n->inputToClusterSlot = d->numClustersOfInterest ? take(4 * d->numClustersOfInterest, ok) : 0;
    n->privateData = d->pvtDataSize ? take((d->pvtDataSize + 3) & ~3u, ok) : 0;
    if (!ok) return fail(kSgxErrChaseNoMemory);
    const SgxReqList* l = list_of(n);
    // Keeping only the common bits leaves in word 0 the outputs through which each entry of the
    // node continues. Masks 5 and 4 give 4, so a packet leaving by output 2 has no entry to drop.
    // A node without entries keeps all bits set.
    uint32_t all = 0xFFFFFFFFu;
    for (uint32_t x = 0; x < l->count; ++x) {
      const SgxReqEntry* e = entry(l, x);
      GuestAddress record = 0;
      for (uint32_t c = 0; c < k && !record; ++c)
        if (sgx<SgxPipelineCluster>(clusters + c * sizeof(SgxPipelineCluster))->clusterDef == e->cluster)
          record = clusters + c * sizeof(SgxPipelineCluster);
      if (slots) qz_guest_write32(n->slotClusterRefs + 4 * e->slot, record);
      qz_guest_write32(n->slotsContinueLocation + 4 * (e->slot + 1), e->outputMask);
      all &= e->outputMask;
    }
    qz_guest_write32(n->slotsContinueLocation, all);
    for (uint32_t j = 0; j < d->numClustersOfInterest; ++j) {
      // A cluster of interest without an entry here keeps kSgxUnconnected, which lookups by index
      // take as not present.
      uint32_t slot = kSgxUnconnected;
      for (uint32_t s = 0; s < slots && slot == kSgxUnconnected; ++s) {
        const GuestAddress ref = qz_guest_read32(n->slotClusterRefs + 4 * s);
        if (ref && sgx<SgxPipelineCluster>(ref)->clusterDef == interest(d, j)->clusterDef) slot = s;
      }
      qz_guest_write32(n->inputToClusterSlot + 4 * j, slot);
    }
  }
  return qzsg_func_004142b0(pipeline);
}

namespace {

uint32_t key_of(GuestAddress array, uint32_t i, uint32_t size, uint32_t offset) {
  return qz_guest_read32(array + i * size + offset);
}
void exchange(GuestAddress array, uint32_t i, uint32_t j, uint32_t size) {
  if (i == j) return;
  for (uint32_t w = 0; w < size / 4; ++w) {
    const GuestAddress a = array + i * size + 4 * w, b = array + j * size + 4 * w;
    const uint32_t t = qz_guest_read32(a);
    qz_guest_write32(a, qz_guest_read32(b));
    qz_guest_write32(b, t);
  }
}
bool sortable(GuestAddress array, uint32_t count, uint32_t size, uint32_t offset, uint32_t low, uint32_t high) {
  return array && size >= offset + 4 && low < high && count >= 2;
}

}  // namespace

void sgx_chase_set_cursors(GuestAddress bottom, GuestAddress top) {
  g_bottom = bottom;
  g_top = top;
}
GuestAddress sgx_chase_bottom() { return g_bottom; }

GuestAddress qzsg_StalacTiteAlloc(uint32_t size) {
  size = (size + 3) & ~3u;
  if (size == 0) return g_top;
  // The difference is unsigned and would wrap to a large number if the cursors had crossed, hence
  // the second comparison.
  if (g_top - g_bottom < size || g_top < g_bottom) {
    sg_error(kSgCorePlugin, kSgErrNoMemory);
    return 0;
  }
  g_top -= size;
  return g_top;
}

GuestAddress qzsg_StalacMiteAlloc(uint32_t size) {
  size = (size + 3) & ~3u;
  if (size == 0) return g_bottom;
  if (g_top - g_bottom < size || g_top < g_bottom) {
    sg_error(kSgCorePlugin, kSgErrNoMemory);
    return 0;
  }
  const GuestAddress b = g_bottom;
  g_bottom += size;
  return b;
}

// Counts without storage: each round finds the lowest cluster address above the last one found.
// Addresses 30, 10, 30 and 20 give 10, 20, 30 and the count 3. Starting from 0 leaves null
// clusters out.
uint32_t qzsg_PipelineCalcNumUniqueClusters(GuestAddress pipeline) {
  const SgxPipeline* p = pl(pipeline);
  uint32_t u = 0;
  GuestAddress last = 0;
  for (;;) {
    GuestAddress best = 0;
    for (uint32_t i = 0; i < p->numNodes; ++i) {
      const SgxNodeDef* d = def_of(node_of(p, i));
      if (!d) continue;
      for (uint32_t j = 0; j < d->numClustersOfInterest; ++j) {
        const GuestAddress k = interest(d, j)->clusterDef;
        if (k > last && (!best || k < best)) best = k;
      }
    }
    if (!best) return u;
    ++u;
    last = best;
  }
}

int32_t qzsg__sgxChaseDependencies(GuestAddress pipeline) {
  const GuestAddress head = qzsg_StalacTiteAlloc(4);
  if (!head) return fail(kSgxErrChaseNoMemory);
  // This word heads the class list and must be 0 before phase 3, which links its old value in
  // behind the first class.
  qz_guest_write32(head, 0);
  if (int32_t r = qzsg_func_00413700(pipeline)) return r;
  if (int32_t r = qzsg_func_00413b80(pipeline)) return r;
  if (int32_t r = qzsg_func_00413e50(pipeline, head)) return r;
  if (int32_t r = qzsg_func_004140f0(pipeline, head)) return r;
  return qzsg_func_004143f0(pipeline, head);
}

void qzsg__rx_sgxRadixExchangeSort(GuestAddress array, uint32_t count, uint32_t size, uint32_t offset, uint32_t low,
                                   uint32_t high) {
  if (!sortable(array, count, size, offset, low, high)) return;
  // Larger arrays are first split bit by bit, from the highest bit of high downwards, into runs
  // that are in order among themselves; the insertion sort below finishes them. Bits above the top
  // bit of high are not looked at, so no key may have any.
  if (count >= 6) {
    struct Range {
      uint32_t first, last;
      int bit;
    } stack[32];
    int top = 0;
    stack[top++] = {0, count - 1, 31 - __builtin_clz(high)};
    while (top > 0) {
      const Range r = stack[--top];
      if (r.bit < 0 || r.last - r.first + 1 < 6) continue;
      int64_t i = r.first, j = r.last;
      for (;;) {  // keys with the bit clear to the front
        while (i <= j && !(key_of(array, static_cast<uint32_t>(i), size, offset) >> r.bit & 1)) ++i;
        while (j >= i && (key_of(array, static_cast<uint32_t>(j), size, offset) >> r.bit & 1)) --j;
        if (i >= j) break;
        exchange(array, static_cast<uint32_t>(i++), static_cast<uint32_t>(j--), size);
      }
      const uint32_t split = static_cast<uint32_t>(i);
      // Starting at bit 31, at most 33 - b ranges wait after bit b has been handled. The stack is
      // thus full after bit 1, and a range that finds no room at bit 0 would have had bit -1 and
      // been dropped anyway.
      if (top < 32 && split <= r.last) stack[top++] = {split, r.last, r.bit - 1};
      if (top < 32 && split > r.first) stack[top++] = {r.first, split - 1, r.bit - 1};
    }
  }
  uint32_t smallest = 0;
  // After the splitting, the smallest key is in a first run of at most five records or in a longer
  // run of equal keys, so looking at five is enough.
  for (uint32_t i = 1; i < (count < 5 ? count : 5); ++i)
    if (key_of(array, i, size, offset) < key_of(array, smallest, size, offset)) smallest = i;
  exchange(array, 0, smallest, size);
  for (uint32_t i = 2; i < count; ++i)  // the front record is the smallest
    for (uint32_t j = i; j > 1 && key_of(array, j - 1, size, offset) > key_of(array, j, size, offset); --j)
      exchange(array, j - 1, j, size);
}

void qzsg__sgxSelectionSort(GuestAddress array, uint32_t count, uint32_t size, uint32_t offset, uint32_t low,
                            uint32_t high) {
  if (!sortable(array, count, size, offset, low, high)) return;
  // Each round brings the smallest remaining key forward; low and high play no part beyond the
  // test above.
  for (uint32_t i = 0; i + 1 < count; ++i) {
    uint32_t m = i;
    for (uint32_t j = i + 1; j < count; ++j)
      if (key_of(array, j, size, offset) < key_of(array, m, size, offset)) m = j;
    exchange(array, i, m, size);
  }
}
