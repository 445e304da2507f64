// The engine's error record (it keeps the first error since it was last read) and the two
// tables of core error texts.
#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"

namespace {

// The record lies at an offset inside the engine globals that qzsg__sgErrorOpen stores, so the
// offset word must be set before this is used.
SgError* record() {
  return qz_guest_ptr<SgError>(kSgEngineGlobals + qz_guest_read32(kSgErrorOffsetWord));
}
bool open() { return qz_guest_read32(kSgErrorOpenCount) != 0; }

// Position ties the tables together: entry 19 is the failed allocation here and E_RW_NOMEM in
// kNames. The geometry text is adjacent literals that join into one entry; a comma between them
// would shift the entry after it. The % fields are not filled in here.
constexpr const char* kMessages[kSgCoreErrorCount] = {
    "No Error",
    "Engine in incorrect state for this operation",
    "Error opening the file %s",
    "Invalid Parameter passed. %s",
    "The binary file format version is incompatible with this library",
    "Debug Library has Stack Depth mismatch",
    "Creation of a default pipeline (%s) failed",
    "The frame does not have an associated matrix",
    "Invalid Image Depth",
    "Image has no pixel memory allocated",
    "The mask and image are not the same size",
    "Destination and source images are of differing sizes",
    "Invalid Raster depth",
    "Unrecognized raster format",
    "Invalid Raster lock request",
    "Invalid Raster mipmap level",
    "Invalid Raster size",
    "Invalid Raster unlock request",
    "Unable to find Frame",
    "Unable to allocate %d bytes of memory",
    "No Mipmap generation callback set - use SgtMipmapUseDefaultMipmapGenerationCallback",
    "Not SSE enabled CPU",
    "NULL pointer passed to library routine",
    "Plugin has already been initialized",
    "Plugin not initialized",
    "A supplied parameter was outside the expected range",
    "Read error on stream",
    "Call to redundant function - scheduled to be dropped from future releases",
    "Write error on stream",
    "\n    Geometry is in an invalid format for SgxPipeline rendering.\n    There may be visible artifacts and/or "
    "decreased performance.\n    Use SgpGeometrySortByMaterial.\n    [stream %p type %s]",
    "strlen(%s) >= %d; truncating at character #%d  == %c",
};

// Must keep the order and length of kMessages, as fill_error_tables copies both with one index.
constexpr const char* kNames[kSgCoreErrorCount] = {
    "E_RW_NOERROR",         "E_RW_BADENGINESTATE",   "E_RW_BADOPEN",
    "E_RW_BADPARAM",        "E_RW_BADVERSION",       "E_RW_DEBUGSTACK",
    "E_RW_DEFAULTPIPELINECREATION", "E_RW_FRAMENOMATRIX", "E_RW_INVIMAGEDEPTH",
    "E_RW_INVIMAGEFORMAT",  "E_RW_INVIMAGEMASK",     "E_RW_INVIMAGESIZE",
    "E_RW_INVRASTERDEPTH",  "E_RW_INVRASTERFORMAT",  "E_RW_INVRASTERLOCKREQ",
    "E_RW_INVRASTERMIPLEVEL", "E_RW_INVRASTERSIZE",  "E_RW_INVRASTERUNLOCKREQ",
    "E_RW_NOFRAME",         "E_RW_NOMEM",            "E_RW_NOMIPMAPGENERATIONCALLBACK",
    "E_RW_NOTSSEENABLEDCPU", "E_RW_NULLP",           "E_RW_PLUGININIT",
    "E_RW_PLUGINNOTINIT",   "E_RW_RANGE",            "E_RW_READ",
    "E_RW_REDUNDANT_FUNCTION", "E_RW_WRITE",         "E_RX_MESHES_RANGES_OVERLAP",
    "E_RW_STRING_TRUNCATION",
};

// Run once the guest memory exists: the texts live in the program image, reached through its
// window.
void fill_error_tables() {
  for (int i = 0; i < kSgCoreErrorCount; ++i) {
    qzsg_rw_errcomstr[i] = qz_h2g(kMessages[i]);
    qzsg_rw_errcomcstr[i] = qz_h2g(kNames[i]);
  }
}
// The initializer exists for its side effect: it queues fill_error_tables during static
// initialization, and the comma yields the value true.
const bool kTablesRegistered = (qz_guest_on_init(fill_error_tables), true);

}  // namespace

// Both tables are zero until fill_error_tables has run, then hold guest addresses of the texts.
GuestAddress qzsg_rw_errcomstr[kSgCoreErrorCount];
GuestAddress qzsg_rw_errcomcstr[kSgCoreErrorCount];

// The offset has to be stored first, because record() finds its place through it. Each open also
// empties the record, so an unread error is dropped by a second open.
void* qzsg__sgErrorOpen(void* instance, int32_t offset, int32_t) {
  qz_guest_write32(kSgErrorOffsetWord, static_cast<uint32_t>(offset));
  *record() = SgError{0, kSgErrorNone};
  qz_guest_write32(kSgErrorOpenCount, qz_guest_read32(kSgErrorOpenCount) + 1);
  return instance;
}

void* qzsg__sgErrorClose(void* instance, int32_t, int32_t) {
  const uint32_t n = qz_guest_read32(kSgErrorOpenCount);
  // Stops at zero, so an extra close cannot wrap the count and make the record look open.
  if (n) qz_guest_write32(kSgErrorOpenCount, n - 1);
  return instance;
}

// Answers the caller's pointer in each case, so the result does not tell whether the error was
// kept.
const SgError* qzsg_SgErrorSet(const SgError* error) {
  if (!open()) return error;
  SgError* r = record();
  // A code or a plug-in id alone is enough to mark the record as occupied; it stays so until
  // qzsg_SgErrorGet or an open empties it.
  if (r->code != kSgErrorNone || r->plugin != 0) return error;
  r->code = error->code;
  // A negative code leaves the plug-in id at 0, whatever the caller put there.
  if (error->code >= 0) r->plugin = error->plugin;
  return error;
}

SgError* qzsg_SgErrorGet(SgError* out) {
  if (!open()) {
    *out = SgError{0, kSgErrorNone};
    return out;
  }
  // Reading consumes the error: it is copied out first and then cleared, so a second call answers
  // the empty record and the next qzsg_SgErrorSet is kept again.
  SgError* r = record();
  *out = *r;
  *r = SgError{0, kSgErrorNone};
  return out;
}

int32_t qzsg__rwerror(int32_t code) { return code; }

void qzsg_rwcReportError(int32_t plugin, int32_t code) { sg_error(plugin, code); }
