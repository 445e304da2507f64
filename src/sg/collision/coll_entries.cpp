// The two query entries: a world (its sectors and their trees) or one atomic's geometry, by the
// query's type. They return the object they were given.
#include "platform/runtime/bindings.h"
#include "sg/collision/coll.h"
#include "sg/sg.h"

// Both entries switch on query->type and pass the callback and data to the routine that does the
// search. The world entry first turns the guest callback into a host function for a site constant,
// while the atomic entry hands it on as a guest address. A kCollAtomic query is searched as the
// sphere qzsg_func_003bfae0 gives for the atomic in its first word. An unlisted type searches
// nothing, and search results are dropped, so callers learn of hits only through the callback.
int32_t func_00464020(GuestAddress world, CollQuery* query, GuestAddress callback, int32_t data) {
  auto* w = qz_guest_ptr<SgpWorld>(world);
  switch (query->type) {
    case kCollLine:
      func_0045f930(w, query, qz_fn_g2h_sig(callback, kCollWorldLineSite), data);
      break;
    case kCollSphere:
      func_00460ec0(w, reinterpret_cast<const float*>(query->words), qz_h2g(query),
                    qz_fn_g2h_sig(callback, kCollWorldSphereSite), data);
      break;
    case kCollBox:
      // The box search reports through the same callback type as the line search, so both must use
      // the line site constant.
      func_004606b0(w, reinterpret_cast<const SgBBox*>(query->words), qz_fn_g2h_sig(callback, kCollWorldLineSite),
                    data);
      break;
    case kCollAtomic: {
      const SgSphere* s = qzsg_func_003bfae0(qz_guest_ptr<SgpAtomic>(query->words[0]));
      const float sphere[4] = {s->centre.x, s->centre.y, s->centre.z, s->radius};
      // The search reads the radius from sphere[3], while the callback still receives the original
      // query.
      func_00460ec0(w, sphere, qz_h2g(query), qz_fn_g2h_sig(callback, kCollWorldSphereSite), data);
      break;
    }
    default:
      break;
  }
  return static_cast<int32_t>(world);
}
QZ_NATIVE(0x464020, func_00464020, "iipii");

int32_t func_00464120(SgpAtomic* atomic, CollQuery* query, GuestAddress callback, int32_t data) {
  const GuestAddress q = qz_h2g(query);
  switch (query->type) {
    case kCollAtomic: {
      const SgSphere* s = qzsg_func_003bfae0(qz_guest_ptr<SgpAtomic>(query->words[0]));
      SgSphere sphere = *s;
      func_00463f20(atomic, qz_h2g(&sphere), q, callback, data);
      break;
    }
    case kCollSphere:
      // The sphere occupies the query's first words, so one address serves as both sphere and
      // query.
      func_00463f20(atomic, q, q, callback, data);
      break;
    case kCollLine: {
      const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(atomic->frame));
      SgMatrix inverse;
      qzsg_SgMatrixInvert(&inverse, ltm);
      SgV3d line[2];
      // Moves the segment into the atomic's own space: with a frame shifted by 10 in x, a start at
      // x = 12 becomes 2.
      qzsg_SgV3dTransformPoints(line, reinterpret_cast<const SgV3d*>(query->words), 2, &inverse);
      auto* geometry = qz_guest_ptr<SgpGeometry>(atomic->geometry);
      if (geometry->numMorphTargets >= 2)
        func_00463490(geometry, &atomic->interpolator, &line[0].x, q, callback, data);
      else
        func_00461ea0(geometry, &line[0].x, q, callback, data);
      break;
    }
    default:
      break;
  }
  return static_cast<int32_t>(qz_h2g(atomic));
}
QZ_NATIVE(0x464120, func_00464120, "ippii");
