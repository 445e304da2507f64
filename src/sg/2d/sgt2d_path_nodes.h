// The path sources' shared access to records and their nodes (either storage form).
#pragma once
#include "sg/2d/sgt2d.h"
#include "sg/sg_base.h"

namespace t2dpath {

inline Path2d* path_at(GuestAddress a) { return a ? qz_guest_ptr<Path2d>(a) : nullptr; }
inline SgSList* list_of(const Path2d* r) { return r->nodes ? qz_guest_ptr<SgSList>(r->nodes) : nullptr; }
// Nodes in the editable form's list.
inline int32_t count_of(const Path2d* r) {
  const SgSList* l = list_of(r);
  return l ? l->numElementsFilled : 0;
}
inline PathNode2d* node(const Path2d* r, int32_t i) {
  return static_cast<PathNode2d*>(qzsg__sgSListGetEntry(list_of(r), i));
}
// Node count and node i of a record in either form.
inline int32_t nodes_in(const Path2d* r) { return r->nodeCount < 0 ? count_of(r) : r->nodeCount; }
inline PathNode2d* node_any(const Path2d* r, int32_t i) {
  return r->nodeCount < 0 ? node(r, i) : qz_guest_ptr<PathNode2d>(r->nodes) + i;
}

}  // namespace t2dpath
