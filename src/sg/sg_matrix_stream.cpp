// The matrix chunk (type 13): a 52-byte struct chunk {right, up, at, pos, type}; an orthonormal
// matrix is written freshly orthonormalised and orthonormalised again when read.
#include <cstring>

#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_math.h"

namespace {

constexpr uint32_t kStructSize = sizeof(MatrixChunkInfo);
constexpr uint32_t kChunkLength = kSgChunkHeaderSize + kStructSize;  // 64

SgMatrix* write_failed() {
  sg_error(kSgCorePlugin, kSgErrWrite);
  return nullptr;
}

}  // namespace

int32_t qzsg_SgMatrixStreamGetSize(const SgMatrix*) { return static_cast<int32_t>(kChunkLength); }
QZ_HOSTFN(qzsg_SgMatrixStreamGetSize, "ip");

SgMatrix* qzsg_SgMatrixStreamWrite(SgMatrix* m, SgStream* stream) {
  SgMatrix t;
  std::memset(&t, 0, sizeof t);
  if ((m->flags & kMatrixTypeOrthonormal) == kMatrixTypeOrthonormal)
    qzsg_SgMatrixOrthoNormalize(&t, m);
  else
    std::memcpy(&t, m, sizeof t);
  if (!qzsg__sgStreamWriteVersionedChunkHeader(stream, kSgChunkMatrix, kChunkLength, kSgLibraryVersion,
                                               kSgLibraryBuild))
    return write_failed();
  if (!qzsg__sgStreamWriteVersionedChunkHeader(stream, kSgChunkStruct, kStructSize, kSgLibraryVersion,
                                               kSgLibraryBuild))
    return write_failed();
  const MatrixChunkInfo info{t.right, t.up, t.at, t.pos, t.flags & kMatrixTypeOrthonormal};
  if (!qzsg_SgStreamWrite(stream, &info, kStructSize)) return write_failed();
  return m;
}
QZ_HOSTFN(qzsg_SgMatrixStreamWrite, "ppp");

SgMatrix* qzsg_SgMatrixStreamRead(SgStream* stream, SgMatrix* m) {
  uint32_t length = 0, version = 0;
  MatrixChunkInfo info;
  bool ok = qzsg_SgStreamFindChunk(stream, kSgChunkStruct, &length, &version) != 0;
  if (ok) {
    func_00521408(&info, 0, kStructSize);
    ok = length <= kStructSize && qzsg_SgStreamRead(stream, &info, length) == length;
  }
  if (!ok) {
    qzsg_rwcReportError(kSgCorePlugin, kSgErrRead);
    return nullptr;
  }
  if (!m) {
    m = qzsg_SgMatrixCreate();
    if (!m) return nullptr;
  }
  m->right = info.right;
  m->up = info.up;
  m->at = info.at;
  m->pos = info.pos;
  m->flags = info.type & kMatrixTypeOrthonormal;
  if (m->flags == kMatrixTypeOrthonormal) qzsg_SgMatrixOrthoNormalize(m, m);
  return m;
}
QZ_NATIVE(0x4C19F0, qzsg_SgMatrixStreamRead, "ppp");

MatrixChunkInfo* qzsg_SgMatrixChunkInfoRead(SgStream* stream, MatrixChunkInfo* info, int32_t* bytesRead) {
  uint32_t length = 0, version = 0;
  bool ok = qzsg_SgStreamFindChunk(stream, kSgChunkStruct, &length, &version) != 0;
  // Mend: a struct shorter than 52 bytes would ask for a negative skip, and one whose size does
  // not fit the byte count is no matrix chunk; both, like a failed skip, fail the read.
  ok = ok && length >= kStructSize && length <= 0x7FFFFFFFu - kSgChunkHeaderSize;
  if (ok) {
    func_00521408(info, 0, kStructSize);
    ok = qzsg_SgStreamRead(stream, info, kStructSize) == kStructSize;
  }
  if (ok) {
    *bytesRead = static_cast<int32_t>(length + kSgChunkHeaderSize);
    ok = qzsg_SgStreamSkip(stream, length - kStructSize) != nullptr;
  }
  if (!ok) {
    sg_error(kSgCorePlugin, kSgErrRead);
    return nullptr;
  }
  return info;
}
QZ_HOSTFN(qzsg_SgMatrixChunkInfoRead, "pppp");
