/*
 * Turns a font spec into a complete font image and records where its parts lie, so that tests can
 * damage a chosen spot afterwards. The image is laid out front to back: header, palettes, optional
 * metrics, glyph table, then the compressed block of tree, bit offsets and code stream. One
 * Huffman code is built from the bytes of all glyphs together, and each glyph is then written as a
 * run of codes. Pattern helpers supply repeatable glyphs.
 */
#include "font_builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <queue>
#include <stdexcept>

namespace fontbuild {

// Grows the string with zeros when the value would end past it, so writing at b.size() appends.
// The builder relies on this throughout.
void put32(std::string& b, uint32_t at, uint32_t v) {
  if (at + 4 > b.size()) b.resize(at + 4, '\0');
  std::memcpy(&b[at], &v, 4);
}
void put16(std::string& b, uint32_t at, uint16_t v) {
  if (at + 2 > b.size()) b.resize(at + 2, '\0');
  std::memcpy(&b[at], &v, 2);
}
// Unlike the writers, this does no bounds check: four bytes must exist at `at`.
uint32_t get32(const std::string& b, uint32_t at) {
  uint32_t v = 0;
  std::memcpy(&v, &b[at], 4);
  return v;
}

namespace {

struct Node {
  int sym = -1;  // a leaf's byte, or -1
  int child[2] = {-1, -1};
};

// The Huffman tree of the glyphs' bytes: nodes with the root first (numbered breadth first), and
// each symbol's code as bits from the root.
struct Code {
  std::vector<Node> nodes;
  std::map<int, std::vector<int>> bits;
};

// Leaves enter the pool in byte order and equal weights go by pool index, so the same glyphs give
// the same tree. Without glyph bytes the padding below still yields a usable three-leaf tree.
Code huffman(const std::vector<Glyph>& glyphs) {
  std::map<int, uint64_t> freq;
  for (const Glyph& g : glyphs)
    for (uint8_t b : g) ++freq[b];
  if (freq.empty()) freq[0] = 1;
  // At least three leaves, so that every code has a proper prefix for the trailing-bit knob.
  for (int extra = 0; freq.size() < 3; ++extra)
    if (!freq.count(extra)) freq[extra] = 1;
  std::vector<Node> pool;
  using Item = std::pair<uint64_t, int>;  // weight, pool index (ties by index keep it stable)
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
  for (const auto& [sym, w] : freq) {
    pool.push_back(Node{sym, {-1, -1}});
    q.push({w, int(pool.size()) - 1});
  }
  // Joins the two lightest subtrees until one is left. Weights 5, 1, 1 at indices 0, 1, 2 first
  // join 1 and 2 as node 3, then 3 and 0 as root 4.
  while (q.size() > 1) {
    const Item a = q.top();
    q.pop();
    const Item b = q.top();
    q.pop();
    pool.push_back(Node{-1, {a.second, b.second}});
    q.push({a.first + b.first, int(pool.size()) - 1});
  }
  // Number breadth first from the root.
  Code c;
  std::vector<int> order{q.top().second};
  std::map<int, int> number{{q.top().second, 0}};
  for (size_t i = 0; i < order.size(); ++i) {
    const Node& n = pool[size_t(order[i])];
    // The size is read before the push, so it is the position the child takes in `order`, which
    // becomes its node number.
    for (int k : n.child)
      if (k >= 0) number[k] = int(order.size()), order.push_back(k);
  }
  for (int p : order) {
    Node n = pool[size_t(p)];
    for (int& k : n.child)
      if (k >= 0) k = number[k];
    c.nodes.push_back(n);
  }
  // Walks down from node 0 with the path so far; the path at a leaf is its symbol's code. The
  // entry is copied out before the pop because later pushes may move the storage.
  std::vector<std::pair<int, std::vector<int>>> walk{{0, {}}};
  while (!walk.empty()) {
    auto [k, path] = walk.back();
    walk.pop_back();
    const Node& n = c.nodes[size_t(k)];
    if (n.sym >= 0) {
      c.bits[n.sym] = path;
      continue;
    }
    for (int bit = 0; bit < 2; ++bit) {
      auto p = path;
      p.push_back(bit);
      walk.push_back({n.child[bit], p});
    }
  }
  return c;
}

}  // namespace

Font build(const Spec& spec) {
  // The fixed fields written below reach offset 22, so a shorter header would not hold them.
  if (spec.headerSize < 24) throw std::invalid_argument("header below 24 bytes");
  Font f;
  std::string& b = f.bytes;
  const uint32_t n = uint32_t(spec.glyphs.size());
  b.assign(spec.headerSize, '\0');
  put32(b, 0, spec.headerSize);
  b[10] = char(spec.palettes);
  put16(b, 14, uint16_t(n));
  put16(b, 16, spec.value1);
  put16(b, 18, spec.value2);
  b[22] = spec.metrics ? 1 : 0;
  for (uint32_t i = 0; i < 64u * spec.palettes; ++i) b.push_back(char(i * 7 + 3));
  if (spec.metrics) {
    f.layout.metricsSizeAt = uint32_t(b.size());
    // The cut lowers the stored size together with the bytes, so the second table's size word
    // still follows directly: 10 entries with a cut of 3 store 17.
    const uint32_t a = uint32_t(spec.metricEntries.size() * 2) - uint32_t(spec.metricsCut);
    put32(b, uint32_t(b.size()), a);
    std::string table;
    for (const auto& [l, w] : spec.metricEntries) table.push_back(char(l)), table.push_back(char(w));
    b += table.substr(0, a);
    put32(b, uint32_t(b.size()), spec.secondTableSize);
    b.append(spec.secondTableSize, '\x5A');
  }
  f.layout.glyphTableAt = uint32_t(b.size());
  for (uint32_t i = 0; i < n; ++i) put32(b, uint32_t(b.size()), 0xC0DE0000u + i);

  const Code code = huffman(spec.glyphs);
  std::vector<uint16_t> words;
  uint64_t bit = 0;
  // Fills 16-bit words from the lowest bit up and adds a word when its first bit arrives. Bit 17
  // is bit 1 of word 1.
  auto emit = [&](int v) {
    if ((bit >> 4) >= words.size()) words.push_back(0);
    if (v) words[bit >> 4] |= uint16_t(1u << (bit & 15));
    ++bit;
  };
  std::vector<uint32_t> offsets;
  const std::vector<int>* longest = &code.bits.begin()->second;
  for (const auto& [sym, bits] : code.bits)
    if (bits.size() > longest->size()) longest = &bits;
  for (uint32_t i = 0; i < n; ++i) {
    // Offsets count bits, not bytes. Trailing bits are emitted before the next start is taken, so
    // they fall inside this glyph's range; the entry pushed after the loop ends the last glyph.
    offsets.push_back(uint32_t(bit));
    for (uint8_t byte : spec.glyphs[i])
      for (int v : code.bits.at(byte)) emit(v);
    for (const auto& [g, count] : spec.trailingBits) {
      if (g != i) continue;
      // A proper prefix of a code stops at an inner node, so the count must stay below the longest
      // code's length.
      if (count >= longest->size()) throw std::invalid_argument("trailing bits would reach a leaf");
      for (uint32_t k = 0; k < count; ++k) emit((*longest)[k]);
    }
  }
  offsets.push_back(uint32_t(bit));

  f.layout.block = uint32_t(b.size());
  const uint32_t t = 28, tree_size = uint32_t(2 + 6 * code.nodes.size()), table_size = uint32_t(4 * offsets.size());
  std::string z(28, '\0');
  put32(z, 0, t);
  put32(z, 4, tree_size);
  put32(z, 24, table_size);
  b += z;
  f.layout.tree = uint32_t(b.size());
  f.layout.nodes = uint32_t(code.nodes.size());
  put16(b, uint32_t(b.size()), 0xBEEF);
  for (const Node& node : code.nodes) {
    const uint32_t at = uint32_t(b.size());
    // A first word of 0 marks a leaf without ambiguity: node 0 is the root, which is never a
    // child. The symbol sits in the low byte of the second word.
    if (node.sym >= 0) {
      put16(b, at, 0);
      put16(b, at + 2, uint16_t(0xA500 | node.sym));
    } else {
      put16(b, at, uint16_t(node.child[0]));
      put16(b, at + 2, uint16_t(node.child[1]));
    }
    put16(b, at + 4, 0x7777);
  }
  f.layout.offsets = uint32_t(b.size());
  for (uint32_t o : offsets) put32(b, uint32_t(b.size()), o);
  f.layout.stream = uint32_t(b.size());
  for (uint16_t w : words) put16(b, uint32_t(b.size()), w);
  f.layout.streamBytes = uint32_t(2 * words.size());
  return f;
}

// The left pixel of each pair goes in the low four bits. Seed 3 puts the centre at (15, 1), and a
// pixel with squared distance 26 gets 26 / 13 + 3 = 5.
Glyph pattern_glyph(uint32_t seed) {
  Glyph g{};
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // Two 4-bit pixels per byte; a shape of rings around a seed-chosen centre, blank outside.
      const int cx = int(seed * 5 % 32), cy = int(seed * 11 % 32);
      auto px = [&](uint32_t xx) {
        const int dx = int(xx) - cx, dy = int(y) - cy;
        const int d2 = dx * dx + dy * dy;
        return d2 > 200 ? 0u : uint32_t((d2 / 13 + seed) % 16);
      };
      g[y * 16 + x] = uint8_t(px(2 * x) | (px(2 * x + 1) << 4));
    }
  return g;
}

Spec pattern_spec(uint32_t n, bool metrics) {
  Spec s;
  for (uint32_t i = 0; i < n; ++i) s.glyphs.push_back(pattern_glyph(i));
  s.metrics = metrics;
  if (metrics)
    for (uint32_t i = 0; i < n; ++i) s.metricEntries.push_back({int8_t(i % 5), int8_t(20 + i % 9)});
  return s;
}

}  // namespace fontbuild
