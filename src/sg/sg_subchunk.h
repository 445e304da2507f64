// The end of a plug-in's sub-chunk for its read callback: what the callback did not consume is
// skipped, and a callback that read past the chunk fails, so the stream always stands at the next
// chunk after a read that succeeds.
#pragma once
#include <cstdint>

#include "sg/sg_stream.h"

class SgSubChunk {
 public:
  SgSubChunk(SgStream* stream, int32_t length)
      : stream_(stream), length_(length < 0 ? 0 : static_cast<uint32_t>(length)),
        told_(sg_stream_tell(stream, &start_)) {}
  // The bytes still in the chunk (all of it where the stream cannot tell its position).
  uint32_t left() const {
    uint64_t at = 0;
    if (!told_ || !sg_stream_tell(stream_, &at)) return length_;
    const uint32_t used = static_cast<uint32_t>(at - start_);
    return used >= length_ ? 0 : length_ - used;
  }
  bool over_read() const {
    uint64_t at = 0;
    return told_ && sg_stream_tell(stream_, &at) && static_cast<uint32_t>(at - start_) > length_;
  }
  // The stream at the chunk's end, or null after an over-read or a failed skip.
  SgStream* finish() const {
    if (over_read()) return nullptr;
    const uint32_t rest = left();
    if (rest && !qzsg_SgStreamSkip(stream_, rest)) return nullptr;
    return stream_;
  }

 private:
  SgStream* stream_;
  uint32_t length_;
  uint64_t start_ = 0;
  bool told_;
};
