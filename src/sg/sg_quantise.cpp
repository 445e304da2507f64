// The palette quantiser (see sg_quantise.h). Every + and - below is the console add, every
// quotient the console divide; products are plain single-precision products.
#include "sg/sg_quantise.h"

#include <cstring>

#include "sg/sg_float.h"
#include "sg/sg_memory.h"

namespace {

using sgf::add;
using sgf::div;
using sgf::sub;

// Reduces image colours to a small palette and maps pixels to it. Initialisation fills the shared
// bit table and makes the root; adding pixels then grows leaves that gather weight, sums and
// squares. Building the palette turns those leaves into true statistics, totals them up the tree,
// and either gives each leaf an entry or cuts the grid into boxes, leaving an index in the leaves
// that the mapping pass reads. The calls must run in that order, with the same depth word
// throughout, because the bit table and the tree height both depend on it.
const float kU = sgf::pattern(0x3B808081u);          // 1/255
const float kRedScale = sgf::pattern(0x3F02660Au);   // 0.50936949
const float kBlueScale = sgf::pattern(0x3E46DE6Cu);  // 0.19420785
// Slightly more than 255, so truncation still returns the original byte: a mean of 100/255 gives
// about 100.39 and becomes 100.
const float kToByte = sgf::pattern(0x437FFD71u);     // 255.99

// Entry v spreads the bits of v four apart, its top bit at bit 0; rebuilt at every initialisation.
uint64_t g_interleave[256];

bool depth_ok(int32_t d) { return d >= 1 && d <= 8; }
// Departure: no one gives the depth word's place in the game's data, and the word chosen stays 0;
// a depth outside 1 to 8 is taken as 8 (exact cells), so palettised textures still read.
int32_t depth() {
  const int32_t d = static_cast<int32_t>(qz_guest_read32(kSgQuantDepthWord));
  return depth_ok(d) ? d : kSgQuantDefaultDepth;
}

SgQuantNode* node(GuestAddress a) { return a ? qz_guest_ptr<SgQuantNode>(a) : nullptr; }

// Keeps the top d bits of each channel and weaves them so that nibble k, counted from the low end,
// is the child number at level k, with red as its bit 3 and alpha as its bit 0. At depth 8 the
// colour (128, 0, 0, 255) gives 0x11111119: child 9 at the root, then child 1 at each lower level.
uint64_t path_word(const uint8_t* c, int32_t d) {
  const int s = 8 - d;
  return g_interleave[c[0] >> s] * 8 | g_interleave[c[1] >> s] * 4 | g_interleave[c[2] >> s] * 2 |
         g_interleave[c[3] >> s];
}

// The scaled channels of a colour (values 0 to 255).
void scaled(const int32_t* c, float* out) {
  // Channels become 0 to 1, then red and blue shrink, so a step in green or alpha counts for more
  // in the squared error than the same step in red or blue.
  out[0] = (static_cast<float>(c[0]) * kU) * kRedScale;
  out[1] = static_cast<float>(c[1]) * kU;
  out[2] = (static_cast<float>(c[2]) * kU) * kBlueScale;
  out[3] = static_cast<float>(c[3]) * kU;
}

float sum_of_squares(const float* v) {
  return add(add(add(v[0] * v[0], v[1] * v[1]), v[2] * v[2]), v[3] * v[3]);
}

// Treats red, green, blue and alpha as an array of four, so these fields must stay adjacent and in
// this order.
float* sums(SgQuantStat& s) { return &s.red; }
const float* sums(const SgQuantStat& s) { return &s.red; }

// The error between the means of two statistics of positive weight: the squared distance of
// the means over the sum of the reciprocal weights.
float between(const SgQuantStat& x, const SgQuantStat& y) {
  // Both weights must be above zero. With weights 1 and 3 and means 0.4 apart in one channel, the
  // result is 0.16 / (1 + 1/3) = 0.12.
  const float ix = div(1.0f, x.weight), iy = div(1.0f, y.weight);
  float d[4];
  for (int c = 0; c < 4; ++c) d[c] = sub(sums(x)[c] * ix, sums(y)[c] * iy);
  return div(sum_of_squares(d), add(ix, iy));
}

// a += b with the error of joining the two means.
void merge(SgQuantStat& a, const SgQuantStat& b) {
  a.error = add(a.error, b.error);
  // Has to come before the weight and sums change, since it needs the old mean of a. An empty side
  // adds no error and would divide by zero.
  if (a.weight > 0.0f && b.weight > 0.0f) a.error = add(a.error, between(a, b));
  a.weight = add(a.weight, b.weight);
  for (int c = 0; c < 4; ++c) sums(a)[c] = add(sums(a)[c], sums(b)[c]);
}

// The statistic of whole minus part.
SgQuantStat complement(const SgQuantStat& part, const SgQuantStat& whole) {
  SgQuantStat q{};
  // Undoes merge, which saves a second tree walk for the other half of a cut. Weight and sums are
  // filled first because the error step needs the mean of the remainder.
  q.weight = sub(whole.weight, part.weight);
  for (int c = 0; c < 4; ++c) sums(q)[c] = sub(sums(whole)[c], sums(part)[c]);
  q.error = sub(whole.error, part.error);
  if (q.weight > 0.0f && part.weight > 0.0f) q.error = sub(q.error, between(part, q));
  return q;
}

// The offset of child i in units of the given step.
int32_t child_bit(int32_t i, int axis) { return (i >> (3 - axis)) & 1; }

// Works from the leaves up. Leaves are converted in place from raw sums to final statistics, so
// this must follow the last added colour and run once per tree.
void aggregate(SgQuantNode* n, int32_t levels, const int32_t* origin, int32_t d) {
  SgQuantStat& s = n->stat;
  if (levels == 0) {
    // Until now the error field holds the weighted sum of squares; taking away the squared sum
    // over the weight leaves the spread around the mean. Rounding can push that just below zero,
    // hence the clamp.
    const float q = sum_of_squares(sums(s));
    const float e = sub(s.error, div(q, s.weight));
    s.error = e < 0.0f ? 0.0f : e;
    float o[4];
    scaled(origin, o);
    // The sums held offsets from the cell's corner; adding corner times weight makes them sums of
    // full colours. The error is computed before this, while sums and squares both still refer to
    // the corner.
    for (int c = 0; c < 4; ++c) sums(s)[c] = add(sums(s)[c], o[c] * s.weight);
    return;
  }
  // Inner nodes come from the free list with their statistic uncleared, so it must be zeroed
  // before children are merged in.
  std::memset(&s, 0, sizeof s);
  // Origins here are in channel values, not grid cells as in the box walks. At depth 5 the root's
  // children lie 128 apart and the leaves 8 apart.
  const int32_t step = 1 << (levels - 1 + 8 - d);
  for (int32_t i = 0; i < 16; ++i) {
    SgQuantNode* c = node(n->child[i]);
    if (!c) continue;
    int32_t o[4];
    for (int a = 0; a < 4; ++a) o[a] = origin[a] + child_bit(i, a) * step;
    aggregate(c, levels - 1, o, d);
    merge(s, c->stat);
  }
}

// Cell range relations of a node (grid origin, 2^levels steps) and a box.
bool overlaps(const int32_t* o, int32_t span, const SgQuantBox& b) {
  // Ranges are half open, so a node that merely touches a face of the box does not overlap it.
  for (int a = 0; a < 4; ++a)
    if (o[a] >= b.high[a] || o[a] + span <= b.low[a]) return false;
  return true;
}
bool inside(const int32_t* o, int32_t span, const SgQuantBox& b) {
  for (int a = 0; a < 4; ++a)
    if (o[a] < b.low[a] || o[a] + span > b.high[a]) return false;
  return true;
}

// Adds up the statistics inside a box, taking a node that lies wholly inside without visiting its
// children, so aggregate must have run. A leaf spans one cell and is thus either inside or apart,
// which ends the recursion at level 0.
void box_walk(const SgQuantNode* n, int32_t levels, const int32_t* o, const SgQuantBox& b, SgQuantStat& out) {
  if (!n) return;
  const int32_t span = 1 << levels;
  if (!overlaps(o, span, b)) return;
  if (inside(o, span, b)) {
    merge(out, n->stat);
    return;
  }
  for (int32_t i = 0; i < 16; ++i) {
    int32_t co[4];
    for (int a = 0; a < 4; ++a) co[a] = o[a] + child_bit(i, a) * (span >> 1);
    box_walk(node(n->child[i]), levels - 1, co, b, out);
  }
}

SgQuantStat box_stat(const SgQuantiser* q, const SgQuantBox& b, int32_t d) {
  SgQuantStat s{};
  const int32_t origin[4] = {0, 0, 0, 0};
  box_walk(node(q->root), d, origin, b, s);
  return s;
}

// Gives every leaf inside the box the index.
void box_index(SgQuantNode* n, int32_t levels, const int32_t* o, const SgQuantBox& b, uint8_t index) {
  if (!n) return;
  const int32_t span = 1 << levels;
  if (!overlaps(o, span, b)) return;
  // Unlike box_walk, this goes down to the leaves even when a node lies wholly inside, because the
  // mapping pass reads the index there.
  if (levels == 0) {
    n->stat.index = index;
    return;
  }
  for (int32_t i = 0; i < 16; ++i) {
    int32_t co[4];
    for (int a = 0; a < 4; ++a) co[a] = o[a] + child_bit(i, a) * (span >> 1);
    box_index(node(n->child[i]), levels - 1, co, b, index);
  }
}

int32_t count_leaves(const SgQuantNode* n, int32_t levels) {
  if (!n) return 0;
  if (levels == 0) return 1;
  int32_t k = 0;
  for (int32_t i = 0; i < 16; ++i) k += count_leaves(node(n->child[i]), levels - 1);
  return k;
}

// Truncated to an integer and limited to 255.
uint8_t channel(float v) {
  if (v >= 255.0f) return 255;
  return v > 0.0f ? static_cast<uint8_t>(static_cast<int32_t>(v)) : 0;
}

void colour_of(const SgQuantStat& s, uint8_t* out) {
  if (s.weight == 0.0f) {
    std::memset(out, 0, 4);
    return;
  }
  const float inv = div(1.0f, s.weight);
  // Divides the red and blue scales back out of the mean before converting to bytes.
  out[0] = channel(div(s.red * inv, kRedScale) * kToByte);
  out[1] = channel((s.green * inv) * kToByte);
  out[2] = channel(div(s.blue * inv, kBlueScale) * kToByte);
  out[3] = channel((s.alpha * inv) * kToByte);
}

void own_entries(SgQuantNode* n, int32_t levels, uint8_t* palette, int32_t& next) {
  if (!n) return;
  if (levels == 0) {
    colour_of(n->stat, palette + 4 * next);
    n->stat.index = static_cast<uint8_t>(next);
    ++next;
    return;
  }
  for (int32_t i = 0; i < 16; ++i) own_entries(node(n->child[i]), levels - 1, palette, next);
}

// Bisection for the best cut of the box on one axis; the best error (error(T) when no cut helps).
float cut_search(const SgQuantiser* q, const SgQuantBox& box, const SgQuantStat& t, int axis, int32_t d,
                 int32_t& cut) {
  int32_t lo = box.low[axis], hi = box.high[axis];
  float best = t.error;
  if (hi - lo < 2) return best;
  while (hi - lo > 1) {
    // With at least two cells left, mid lies strictly between lo and hi, so both sides have width
    // and the loop ends. A range of 0 to 256 tries 128 first, then 64 or 192.
    const int32_t mid = lo + ((hi - lo) >> 1);
    SgQuantBox part = box;
    // The part runs from the box's own low edge, not from lo, so its complement in t is exactly
    // the other side of the cut.
    part.high[axis] = mid;
    const SgQuantStat p = box_stat(q, part, d);
    const SgQuantStat r = complement(p, t);
    // An empty side means this cut separates nothing; the search moves towards the colours without
    // recording it.
    if (p.weight == 0.0f) {
      lo = mid;
    } else if (r.weight == 0.0f) {
      hi = mid;
    } else {
      const float e = add(p.error, r.error);
      if (best > e) {
        best = e;
        cut = mid;
      }
      // Moves the next cut into the side with the larger error. This need not lead to the minimum,
      // so the best cut tried is kept separately.
      if (r.error <= p.error)
        hi = mid;
      else
        lo = mid;
    }
  }
  return best;
}

bool split(SgQuantiser* q, int32_t e, int32_t k, int32_t d) {
  const SgQuantStat& t = q->boxStat[e];
  float err[4];
  int32_t cut[4] = {0, 0, 0, 0};
  for (int a = 0; a < 4; ++a) err[a] = cut_search(q, q->boxes[e], t, a, d, cut[a]);
  int axis = 0;
  for (int a = 1; a < 4; ++a)
    if (err[axis] > err[a]) axis = a;
  // An error strictly below the whole also proves that cut[axis] was set. Ties between axes keep
  // the earlier one.
  if (!(t.error > err[axis])) return false;
  // Box k takes the upper part and box e keeps the lower. The copy comes first, while e still has
  // its old high edge. The caller must then refresh the statistics of both.
  q->boxes[k] = q->boxes[e];
  q->boxes[k].low[axis] = cut[axis];
  q->boxes[e].high[axis] = cut[axis];
  return true;
}

void free_nodes(SgQuantiser* q, GuestAddress a) {
  SgQuantNode* n = node(a);
  if (!n) return;
  // Children go first, since their addresses are read from this node before it returns to the
  // list.
  for (int32_t i = 0; i < 16; ++i) free_nodes(q, n->child[i]);
  sg_free_list_entry_free(qz_g2h(q->nodeFreeList), n);
}

// The colour of pixel x of row y (a palette entry for 4- and 8-bit images).
const uint8_t* pixel_colour(const SgImage* im, int32_t x, int32_t y) {
  // A palettised row is read as one index per byte, for 4-bit images too.
  const uint8_t* row = static_cast<const uint8_t*>(qz_g2h(im->pixels)) + static_cast<ptrdiff_t>(y) * im->stride;
  if (im->depth == 32) return row + 4 * x;
  return static_cast<const uint8_t*>(qz_g2h(im->palette)) + 4 * row[x];
}

}  // namespace

int32_t qzsg_func_003f24a0(SgQuantiser* q) {
  const int32_t d = depth();
  // Rewrites just the first 2^d entries, enough for channels cut to d bits. At depth 3, v = 6
  // (binary 110) becomes 0x11.
  for (uint32_t v = 0; v < (1u << d); ++v) {
    uint64_t w = 0;
    for (int32_t k = 0; k < d; ++k)
      if (v & (1u << (d - 1 - k))) w |= uint64_t{1} << (4 * k);
    g_interleave[v] = w;
  }
  SgFreeList* list = qzsg_SgFreeListCreate(sizeof(SgQuantNode), 1024, 4, kSgQuantHint);
  if (!list) return 0;
  q->nodeFreeList = qz_h2g(list);
  SgQuantNode* root = qzsg_palquant_new_node(q, 0);
  if (!root) {
    qzsg_SgFreeListDestroy(list);
    q->nodeFreeList = 0;
    return 0;
  }
  q->root = qz_h2g(root);
  return 1;
}

SgQuantNode* qzsg_palquant_new_node(SgQuantiser* q, int32_t clear) {
  auto* n = static_cast<SgQuantNode*>(sg_free_list_entry_alloc(qz_g2h(q->nodeFreeList), kSgQuantHint));
  if (!n) return nullptr;
  std::memset(n->child, 0, sizeof n->child);
  if (clear) std::memset(&n->stat, 0, sizeof n->stat);
  return n;
}

void palquant_add(SgQuantiser* q, const uint8_t* colour, int32_t d, float weight) {
  SgQuantNode* n = node(q->root);
  if (!n || !depth_ok(d)) return;
  const uint64_t path = path_word(colour, d);
  for (int32_t k = 0; k < d; ++k) {
    const uint32_t i = static_cast<uint32_t>(path >> (4 * k)) & 15u;
    if (!n->child[i]) {
      // The last level holds the leaves, which accumulate at once and need a zeroed statistic;
      // inner nodes get theirs in aggregate.
      SgQuantNode* c = qzsg_palquant_new_node(q, k == d - 1);
      // No room for the node: the colour is dropped rather than written through null.
      if (!c) return;
      n->child[i] = qz_h2g(c);
    }
    n = node(n->child[i]);
  }
  // The bits the path drops survive as an offset within the cell: at depth 5, a channel of 203
  // goes to cell 25 with offset 3. At depth 8 the offsets are all 0.
  const int32_t mask = (1 << (8 - d)) - 1;
  const int32_t off[4] = {colour[0] & mask, colour[1] & mask, colour[2] & mask, colour[3] & mask};
  float v[4];
  scaled(off, v);
  SgQuantStat& s = n->stat;
  s.weight = add(s.weight, weight);
  for (int c = 0; c < 4; ++c) sums(s)[c] = add(sums(s)[c], v[c] * weight);
  s.error = add(s.error, sum_of_squares(v) * weight);
}

void qzsg_func_003f07d0(SgQuantiser* q, const SgImage* image, float weight) {
  if (image->depth != 4 && image->depth != 8 && image->depth != 32) return;
  const int32_t d = depth();
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) palquant_add(q, pixel_colour(image, x, y), d, weight);
}

int32_t qzsg_func_003f17e0(uint8_t* palette, int32_t n, SgQuantiser* q) {
  const int32_t d = depth();
  SgQuantNode* root = node(q->root);
  const int32_t origin[4] = {0, 0, 0, 0};
  if (root && depth_ok(d)) aggregate(root, d, origin, d);
  std::memset(palette, 0, 4 * static_cast<size_t>(n));
  if (!root || !depth_ok(d)) return 0;
  const int32_t cells = count_leaves(root, d);
  if (n >= cells) {
    int32_t next = 0;
    own_entries(root, d, palette, next);
    return cells;
  }
  const int32_t full = 1 << d;
  q->boxes[0] = SgQuantBox{{0, 0, 0, 0}, {full, full, full, full}};
  q->boxStat[0] = box_stat(q, q->boxes[0], d);
  q->boxError[0] = q->boxStat[0].error;
  int32_t k = 1;
  while (n >= 2 && k < n) {
    // Picks the box with the largest remaining error, the lowest index on a tie.
    int32_t e = -1;
    for (int32_t j = 0; j < k; ++j)
      if (q->boxError[j] > 0.0f && (e < 0 || q->boxError[j] > q->boxError[e])) e = j;
    if (e < 0) break;
    if (!split(q, e, k, d)) {
      // No cut improves this box, so a zero error takes it out of later choices and lets the loop
      // end.
      q->boxError[e] = 0.0f;
      continue;
    }
    q->boxStat[e] = box_stat(q, q->boxes[e], d);
    q->boxStat[k] = box_stat(q, q->boxes[k], d);
    q->boxError[e] = q->boxStat[e].error;
    q->boxError[k] = q->boxStat[k].error;
    ++k;
  }
  // If cutting stopped early, boxes from k on are still as the caller zeroed them: they overlap no
  // cell, and their zero weight gives a zero entry.
  for (int32_t j = 0; j < n; ++j) {
    box_index(root, d, origin, q->boxes[j], static_cast<uint8_t>(j));
    colour_of(q->boxStat[j], palette + 4 * j);
  }
  return n;
}

void qzsg_func_003f1ce0(uint8_t* destination, int32_t stride, int32_t dst_depth, int32_t pack, SgQuantiser* q,
                        const SgImage* source) {
  if (source->depth != 4 && source->depth != 8 && source->depth != 32) return;
  if (source->height < 1) return;
  const int32_t d = depth();
  if (!depth_ok(d)) return;
  const bool packed = dst_depth == 4 && pack == 1;
  for (int32_t y = 0; y < source->height; ++y) {
    uint8_t* row = destination + static_cast<ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < source->width; ++x) {
      const uint64_t path = path_word(pixel_colour(source, x, y), d);
      const SgQuantNode* n = node(q->root);
      for (int32_t k = 0; k < d && n; ++k) n = node(n->child[static_cast<uint32_t>(path >> (4 * k)) & 15u]);
      // A colour that was never added has no leaf: it takes index 0.
      const uint8_t index = n ? n->stat.index : 0;
      if (!packed) {
        row[x] = index;
      } else if (x & 1) {
        // Odd pixels take the high nibble and even ones the low, each keeping its neighbour:
        // indices 3 then 10 give 0xA3.
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | (index << 4));
      } else {
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (index & 0x0F));
      }
    }
  }
}

int32_t qzsg_func_003f26c0(SgQuantiser* q) {
  if (!q->nodeFreeList) return 0;
  free_nodes(q, q->root);
  // With the root cleared, later adds return early and a palette build yields zeros; clearing the
  // list address below makes a second close return 0.
  q->root = 0;
  const int32_t r = qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(q->nodeFreeList));
  q->nodeFreeList = 0;
  return r;
}
