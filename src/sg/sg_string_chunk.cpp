// String chunks: type 2 (8-bit texts) and type 19 (16-bit characters, read as their low bytes).
#include <cstring>

#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_stream.h"

namespace {

constexpr uint32_t kAsciiPiece = 64;
constexpr uint32_t kWidePiece = 128;
constexpr uint32_t kStringHint = 0x30002;

uint32_t text_length(const char* text) {
  const GuestAddress fn = sg_string_slot(kSgStrLen);
  return fn ? qz_fn_call_target<uint32_t(const char*)>(fn, qz_fn_sig_parse("ip"))(text)
            : static_cast<uint32_t>(std::strlen(text));
}

// The buffer to read a text of `chars` characters into: the caller's (which holds
// kSgStringChunkBuffer bytes) or a new one; *capacity is its size in bytes.
char* target(char* given, uint32_t chars, uint32_t* capacity) {
  if (given) {
    *capacity = kSgStringChunkBuffer;
    return given;
  }
  // One byte more than the text, so that the text is always terminated.
  const uint64_t bytes = uint64_t{chars} + 1;
  char* fresh = bytes > 0xFFFFFFFFull ? nullptr : static_cast<char*>(sg_malloc(static_cast<uint32_t>(bytes), kStringHint));
  if (!fresh) {
    sg_error(0, kSgErrNoMemory);
    return nullptr;
  }
  *capacity = static_cast<uint32_t>(bytes);
  return fresh;
}

char* give_up(char* buffer, char* given) {
  if (buffer != given) sg_free(buffer);
  return nullptr;
}

}  // namespace

uint32_t qzsg__sgStringStreamGetSize(const char* text) {
  if (!text) text = "";
  return (text_length(text) & ~3u) + 4;
}

const char* qzsg__sgStringStreamWrite(const char* text, SgStream* stream) {
  // A null text stands for the game's empty default text.
  const char* t = text ? text : "";
  const uint32_t n = text_length(t);
  const uint32_t length = (n & ~3u) + 4;
  if (!qzsg__sgStreamWriteVersionedChunkHeader(stream, kSgChunkString, length, kSgLibraryVersion, kSgLibraryBuild))
    return nullptr;
  if (n && !qzsg_SgStreamWrite(stream, t, n)) return nullptr;
  const uint8_t zeros[4] = {0, 0, 0, 0};
  if (!qzsg_SgStreamWrite(stream, zeros, length - n)) return nullptr;
  return t;
}

char* qzsg_StringStreamReadAscii(char* given, SgStream* stream, uint32_t length) {
  uint32_t capacity;
  char* buffer = target(given, length, &capacity);
  if (!buffer) return nullptr;
  // At most the buffer less its terminator is read; the rest of the chunk is skipped.
  const uint32_t keep = length < capacity ? length : capacity - 1;
  for (uint32_t done = 0; done < keep;) {
    const uint32_t piece = keep - done < kAsciiPiece ? keep - done : kAsciiPiece;
    if (qzsg_SgStreamRead(stream, buffer + done, piece) != piece) return give_up(buffer, given);
    done += piece;
  }
  buffer[keep] = 0;
  if (length > keep && !qzsg_SgStreamSkip(stream, length - keep)) return give_up(buffer, given);
  return buffer;
}

char* qzsg_StringStreamReadWide(char* given, SgStream* stream, uint32_t length) {
  uint32_t capacity;
  char* buffer = target(given, length / 2, &capacity);
  if (!buffer) return nullptr;
  const uint32_t chars = length / 2;
  const uint32_t keep = chars < capacity ? chars : capacity - 1;
  uint8_t piece[kWidePiece];
  uint32_t done = 0;
  while (done < keep) {
    const uint32_t n = (keep - done) * 2 < kWidePiece ? (keep - done) * 2 : kWidePiece;
    if (qzsg_SgStreamRead(stream, piece, n) != n) return give_up(buffer, given);
    for (uint32_t i = 0; i < n / 2; ++i) buffer[done + i] = static_cast<char>(piece[2 * i]);
    done += n / 2;
  }
  buffer[keep] = 0;
  const uint32_t rest = length - keep * 2;
  if (rest && !qzsg_SgStreamSkip(stream, rest)) return give_up(buffer, given);
  return buffer;
}

char* qzsg__sgStringStreamFindAndRead(char* buffer, SgStream* stream) {
  for (;;) {
    uint32_t type, length, version;
    if (!qzsg_SgStreamReadChunkHeader(stream, &type, &length, &version, nullptr)) return nullptr;
    if (version < kSgOldestVersion || version > kSgLibraryVersion) {
      sg_error(0, kSgErrBadVersion);
      return nullptr;
    }
    if (type == kSgChunkWideString) return qzsg_StringStreamReadWide(buffer, stream, length);
    if (type == kSgChunkString) return qzsg_StringStreamReadAscii(buffer, stream, length);
    if (!qzsg_SgStreamSkip(stream, length)) return nullptr;
  }
}
