/*
 * Writes ISO 9660 images from a tree of nodes and wraps them in CVM archives. The chained calls
 * fill the tree or set knobs, and build() does the layout. It lists the folders breadth first,
 * measures their records, gives sectors to the folders and then to the files, and only then writes
 * the records, since these hold the sectors of what they name. Though const, build() sorts the
 * children and stores sectors and lengths in the nodes, so two builds of one builder must not run
 * at once. file_sector() answers from the last build.
 */
#include "iso_builder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <stdexcept>

struct IsoBuilder::Node {
  std::string name;   // component as given
  std::string path;   // full path from the root
  bool is_dir = false;
  std::string data;
  // Owned through pointers, so a Node* held by an alias or a list stays valid while this vector
  // grows or is sorted.
  std::vector<std::unique_ptr<Node>> children;
  // Faults: record count after which a short record or a sector gap goes in.
  std::vector<std::pair<size_t, uint8_t>> shorts;
  std::vector<size_t> gaps;
  std::vector<std::pair<std::string, Node*>> aliases;  // folder records naming another extent
  // Set by layout.
  uint32_t sector = 0;
  // For a folder, the bytes of its extent in whole sectors. A file's record takes its size from
  // data instead.
  uint32_t length = 0;
};

namespace {

void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}
// Both-endian fields: little-endian half, then big-endian half.
void put_both16(std::string& s, size_t at, uint16_t v) {
  put16(s, at, v);
  s[at + 2] = char(v >> 8);
  s[at + 3] = char(v & 0xFF);
}
void put_both32(std::string& s, size_t at, uint32_t v) {
  put32(s, at, v);
  // Sector 18 becomes 12 00 00 00 00 00 00 12 in hex.
  for (int i = 0; i < 4; ++i) s[at + 4 + i] = char((v >> (8 * (3 - i))) & 0xFF);
}

// A record is 33 fixed bytes and the identifier, padded to an even length, so "." with its
// one-byte identifier takes 34. The length depends on the identifier alone, which lets build()
// measure a folder before any sector is known.
std::string record(const std::string& id, uint32_t sector, uint32_t length, bool dir) {
  size_t len = 33 + id.size();
  if (len & 1) ++len;
  // The length has to fit the record's first byte.
  if (len > 255) throw std::runtime_error("iso_builder: name too long for a record: " + id);
  std::string r(len, '\0');
  r[0] = char(len);
  put_both32(r, 2, sector);
  put_both32(r, 10, length);
  // Recording date: 2001-01-01 00:00:00, GMT.
  r[18] = 101; r[19] = 1; r[20] = 1;
  r[25] = dir ? 2 : 0;
  put_both16(r, 28, 1);
  r[32] = char(id.size());
  memcpy(&r[33], id.data(), id.size());
  return r;
}

// Rounds up: 0 bytes take 0 sectors, 2048 take 1 and 2049 take 2.
uint32_t sectors_for(size_t bytes) { return uint32_t((bytes + IsoBuilder::kSector - 1) / IsoBuilder::kSector); }

}  // namespace

IsoBuilder::IsoBuilder() : root_(std::make_unique<Node>()) { root_->is_dir = true; }
IsoBuilder::~IsoBuilder() = default;
IsoBuilder::IsoBuilder(IsoBuilder&&) noexcept = default;
IsoBuilder& IsoBuilder::operator=(IsoBuilder&&) noexcept = default;

// Walks the path by components, matching case exactly, and makes what is missing; an empty path
// gives the root. A node already there keeps its kind: is_dir counts only for a last component
// made now.
IsoBuilder::Node* IsoBuilder::find_or_make(const std::string& path, bool is_dir) {
  Node* at = root_.get();
  size_t start = 0;
  while (start <= path.size() && !path.empty()) {
    size_t slash = path.find('/', start);
    bool last = slash == std::string::npos;
    std::string comp = path.substr(start, last ? std::string::npos : slash - start);
    Node* next = nullptr;
    for (auto& c : at->children)
      if (c->name == comp) next = c.get();
    if (!next) {
      auto n = std::make_unique<Node>();
      n->name = comp;
      n->path = at->path.empty() ? comp : at->path + "/" + comp;
      n->is_dir = !last || is_dir;
      next = n.get();
      at->children.push_back(std::move(n));
    }
    at = next;
    if (last) break;
    start = slash + 1;
  }
  return at;
}

IsoBuilder& IsoBuilder::file(const std::string& path, const std::string& data) {
  find_or_make(path, false)->data = data;
  return *this;
}
IsoBuilder& IsoBuilder::folder(const std::string& path) {
  find_or_make(path, true);
  return *this;
}
IsoBuilder& IsoBuilder::lower_case_names() { lower_ = true; return *this; }
IsoBuilder& IsoBuilder::version_suffix() { version_ = true; return *this; }
IsoBuilder& IsoBuilder::trailing_dot() { dot_ = true; return *this; }
IsoBuilder& IsoBuilder::short_record(const std::string& dir, size_t after, uint8_t length) {
  find_or_make(dir, true)->shorts.push_back({after, length});
  return *this;
}
IsoBuilder& IsoBuilder::zero_length_gap(const std::string& dir, size_t after) {
  find_or_make(dir, true)->gaps.push_back(after);
  return *this;
}
IsoBuilder& IsoBuilder::folder_alias(const std::string& dir, const std::string& name, const std::string& target) {
  // The alias is a bare pointer and not a child of `dir`, so build()'s walk does not follow it and
  // ends even when the folders form a loop.
  Node* to = find_or_make(target, true);
  find_or_make(dir, true)->aliases.push_back({name, to});
  return *this;
}
IsoBuilder& IsoBuilder::descriptor_type(uint8_t type) { descriptor_type_ = type; return *this; }
IsoBuilder& IsoBuilder::standard_identifier(const std::string& five) { identifier_ = five; return *this; }
IsoBuilder& IsoBuilder::root_not_directory() { root_not_dir_ = true; return *this; }

// Looks up the path as given to file(), not the recorded identifier, and throws for folders and
// before the first build().
uint32_t IsoBuilder::file_sector(const std::string& path) const {
  auto it = file_sectors_.find(path);
  if (it == file_sectors_.end()) throw std::runtime_error("iso_builder: no file " + path);
  return it->second;
}

std::string IsoBuilder::build() const {
  // With all three knobs set, A.BIN is recorded as a.bin.;1.
  auto ident = [&](const Node& n) {
    std::string id = n.name;
    if (!n.is_dir) {
      if (lower_)
        for (char& c : id) c = char(tolower((unsigned char)c));
      if (dot_) id += ".";
      if (version_) id += ";1";
    }
    return id;
  };
  // Breadth-first list of directories, children sorted by identifier.
  std::vector<Node*> dirs{root_.get()};
  // The list grows while it is walked, so it is indexed: push_back may move its storage.
  for (size_t i = 0; i < dirs.size(); ++i) {
    auto& ch = dirs[i]->children;
    std::sort(ch.begin(), ch.end(), [&](auto& a, auto& b) { return ident(*a) < ident(*b); });
    for (auto& c : ch)
      if (c->is_dir) dirs.push_back(c.get());
  }
  // A directory's records, laid into sectors: first with placeholder extents to learn the size.
  auto lay = [&](const Node& d, const Node& parent) {
    std::vector<std::string> recs;
    recs.push_back(record(std::string(1, '\0'), d.sector, d.length, true));
    recs.push_back(record(std::string(1, '\1'), parent.sector, parent.length, true));
    std::vector<std::pair<std::string, std::string>> named;
    for (auto& c : d.children)
      named.push_back({ident(*c), record(ident(*c), c->sector, c->is_dir ? c->length : uint32_t(c->data.size()), c->is_dir)});
    // Aliases join the children before the sort so that both end up in one identifier order.
    for (auto& a : d.aliases) named.push_back({a.first, record(a.first, a.second->sector, a.second->length, true)});
    std::stable_sort(named.begin(), named.end(), [](auto& x, auto& y) { return x.first < y.first; });
    for (auto& n : named) recs.push_back(n.second);
    std::string out;
    // Fills with zeroes up to the next sector if n more bytes would cross the boundary: at byte
    // 2030 a record of 34 would end at 2064, so it starts at 2048.
    auto fits = [&](size_t n) {
      if (out.size() % kSector + n > kSector) out.resize((out.size() / kSector + 1) * kSector, '\0');
    };
    // Goes one step past the last record, so that a fault counted after all of them is still
    // written.
    for (size_t i = 0; i <= recs.size(); ++i) {
      for (auto& s : d.shorts)
        if (s.first == i) {
          fits(s.second);
          std::string r(s.second, '\0');
          r[0] = char(s.second);
          out += r;
        }
      for (size_t g : d.gaps)
        if (g == i && out.size() % kSector) out.resize((out.size() / kSector + 1) * kSector, '\0');
      if (i == recs.size()) break;
      fits(recs[i].size());
      out += recs[i];
    }
    out.resize(std::max<size_t>(1, sectors_for(out.size())) * kSector, '\0');
    return out;
  };
  // The root is its own parent, so its ".." record points back at the root.
  std::map<const Node*, const Node*> parent_of{{root_.get(), root_.get()}};
  for (Node* d : dirs)
    for (auto& c : d->children) parent_of[c.get()] = d;
  // Sectors 0 to 15 are the system area, 16 and 17 the two descriptors.
  uint32_t next = 18;
  for (Node* d : dirs) {
    // The sectors in these records are not final yet; only the size is used, and that stays the
    // same in the second laying.
    d->length = uint32_t(lay(*d, *parent_of[d]).size());
    d->sector = next;
    next += d->length / kSector;
  }
  file_sectors_.clear();
  std::vector<Node*> files;
  for (Node* d : dirs)
    for (auto& c : d->children)
      if (!c->is_dir) {
        c->sector = next;
        // An empty file takes no sector, so the next file gets the same number.
        next += sectors_for(c->data.size());
        file_sectors_[c->path] = c->sector;
        files.push_back(c.get());
      }
  std::string img(size_t(next) * kSector, '\0');
  // Primary volume descriptor.
  size_t pvd = 16 * kSector;
  img[pvd] = char(descriptor_type_);
  memcpy(&img[pvd + 1], identifier_.data(), std::min<size_t>(5, identifier_.size()));
  img[pvd + 6] = 1;
  memset(&img[pvd + 8], ' ', 32);
  memset(&img[pvd + 40], ' ', 32);
  memcpy(&img[pvd + 40], "VANTREL_TEST", 12);
  put_both32(img, pvd + 80, next);
  put_both16(img, pvd + 120, 1);
  put_both16(img, pvd + 124, 1);
  put_both16(img, pvd + 128, uint16_t(kSector));
  std::string root_rec = record(std::string(1, '\0'), root_->sector, root_->length, !root_not_dir_);
  memcpy(&img[pvd + 156], root_rec.data(), 34);
  img[pvd + 881] = 1;
  // Set terminator.
  size_t term = 17 * kSector;
  img[term] = char(255);
  memcpy(&img[term + 1], "CD001", 5);
  img[term + 6] = 1;
  // Every sector and length is set by now, so this laying gives the final records and fills
  // exactly the extents reserved above.
  for (Node* d : dirs) {
    std::string ext = lay(*d, *parent_of[d]);
    memcpy(&img[size_t(d->sector) * kSector], ext.data(), ext.size());
  }
  for (Node* f : files)
    if (!f->data.empty()) memcpy(&img[size_t(f->sector) * kSector], f->data.data(), f->data.size());
  return img;
}

std::string build_cvm(const std::string& iso, const std::string& magic) {
  // The header area is three whole sectors, so sector n of the image lies at sector n + 3 of the
  // archive.
  std::string out(kCvmIsoOffset, '\0');
  memcpy(&out[0], magic.data(), std::min<size_t>(4, magic.size()));
  out += iso;
  out.resize(sectors_for(out.size()) * IsoBuilder::kSector, '\0');
  return out;
}

std::string build_game_disc(IsoBuilder& root, const IsoBuilder& data, const IsoBuilder& bgm,
                            const IsoBuilder& btl) {
  // The archives are added to the caller's `root`, whose file_sector("DATA.CVM") answers after
  // this call.
  root.file("DATA.CVM", build_cvm(data.build()))
      .file("BGM.CVM", build_cvm(bgm.build()))
      .file("BTL.CVM", build_cvm(btl.build()));
  return root.build();
}

std::string test_pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  // i * 31 alone would repeat every 256 bytes; i / 251 shifts the later ones. With seed 0, byte 0
  // is 0 and byte 256 is 1.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
  return s;
}
