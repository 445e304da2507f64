// The movie stream demultiplexer over the file layer.
#include "platform/sound/movie_demux.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/disc/vfs.h"

sfd_demux* sfd_demux_open(const char* path) {
  if (!path) return nullptr;
  const int file = vfs_open(path, 0);
  if (file < 0) return nullptr;
  auto* d = static_cast<sfd_demux*>(calloc(1, sizeof(sfd_demux)));
  uint8_t* buffer = static_cast<uint8_t*>(malloc(kSfdDemuxBuffer));
  if (!d || !buffer) {
    free(d);
    free(buffer);
    vfs_close(file);
    return nullptr;
  }
  d->file = file;
  d->buffer = buffer;
  d->kind = -1;
  return d;
}

void sfd_demux_close(sfd_demux* d) {
  if (!d) return;
  vfs_close(d->file);
  free(d->buffer);
  free(d);
}

int32_t sfd_demux_is_mpeg2(const sfd_demux* d) { return d->kind; }
int32_t sfd_demux_failed(const sfd_demux* d) { return d->failed; }
uint32_t sfd_demux_mux_rate(const sfd_demux* d) { return d->mux_rate; }

// Bytes available from the position after making at least n available when the file has them;
// fewer only at the end of the file, after a read error, or with the buffer full.
static int32_t ensure(sfd_demux* d, int32_t n) {
  if (d->fill - d->position >= n || d->at_end) return d->fill - d->position;
  if (d->position > 0) {
    memmove(d->buffer, d->buffer + d->position, static_cast<size_t>(d->fill - d->position));
    d->consumed += d->position;
    d->fill -= d->position;
    d->position = 0;
  }
  while (d->fill - d->position < n && !d->at_end) {
    const int32_t room = kSfdDemuxBuffer - d->fill;
    if (room <= 0) break;
    const int64_t got = vfs_read(d->file, d->buffer + d->fill, room < kSfdDemuxReadChunk ? room : kSfdDemuxReadChunk);
    if (got < 0) {
      d->failed = 1;
      d->at_end = 1;
    } else if (got == 0) {
      d->at_end = 1;
    } else {
      d->fill += static_cast<int32_t>(got);
    }
  }
  return d->fill - d->position;
}

// The 33-bit value of a 5-byte MPEG time-stamp field.
static uint64_t read_ts(const uint8_t* b) {
  return (uint64_t((b[0] >> 1) & 7) << 30) | (uint64_t(b[1]) << 22) | (uint64_t(b[2] >> 1) << 15) |
         (uint64_t(b[3]) << 7) | (uint64_t(b[4]) >> 1);
}

// The PES header of a delivered packet at r (6 + L bytes in the buffer): 1 with the payload and
// stamps filled in, 0 when the header is malformed and the packet is dropped.
static int parse_pes(const uint8_t* r, int32_t L, sfd_packet* out) {
  const uint8_t* end = r + 6 + L;
  const uint8_t* payload;
  out->has_pts = out->has_dts = 0;
  out->pts = out->dts = 0;
  // Mend: r[6] is read only inside the packet; an empty packet's r[6] is the next packet's byte,
  // up to one past the buffer, and decided its fate. An empty packet is delivered empty.
  if (L > 0 && (r[6] & 0xC0) == 0x80) {
    if (L < 3) return 0;
    const int32_t H = r[8];
    // This rule also drops packets whose payload is shorter than 3 bytes; kept on purpose.
    if (H + 9 > L + 3) return 0;
    if ((r[7] & 0x80) && H >= 5) {
      out->has_pts = 1;
      out->pts = read_ts(r + 9);
    }
    if ((r[7] & 0x40) && H >= 10) {
      out->has_dts = 1;
      out->dts = read_ts(r + 14);
    }
    payload = r + 9 + H;
  } else {
    const uint8_t* p = r + 6;
    if (L != 0) {
      if (r[6] == 0xFF) {
        p = r + 7;
        while (p < end && *p == 0xFF) ++p;
      }
      if (p < end && (*p & 0xC0) == 0x40) p += 2;
    }
    if (p < end) {
      // Mend: a stamp is read only when its bytes lie inside the packet; the stamps were read
      // before the payload start was tested against the end, past the buffer's allocation.
      if ((*p & 0xF0) == 0x30) {
        if (p + 10 > end) return 0;
        out->has_pts = out->has_dts = 1;
        out->pts = read_ts(p);
        out->dts = read_ts(p + 5);
        payload = p + 10;
      } else if ((*p & 0xF0) == 0x20) {
        if (p + 5 > end) return 0;
        out->has_pts = 1;
        out->pts = read_ts(p);
        payload = p + 5;
      } else {
        payload = p + 1;
      }
    } else {
      payload = p;
    }
  }
  if (payload > end) return 0;
  out->data = payload;
  out->length = static_cast<int32_t>(end - payload);
  return 1;
}

int sfd_demux_next(sfd_demux* d, sfd_packet* out) {
  while (ensure(d, 16) >= 4) {
    const uint8_t* q = d->buffer + d->position;
    if (q[0] != 0 || q[1] != 0 || q[2] != 1 || q[3] <= 0xB8) {
      ++d->position;
      continue;
    }
    const uint8_t id = q[3];
    if (id == 0xB9) return 0;
    if (id == 0xBA) {
      if ((q[4] & 0xC0) == 0x40) {
        if (ensure(d, 14) < 14) return 0;
        q = d->buffer + d->position;
        const int32_t length = 14 + (q[13] & 7);
        // Mend: the stuffing bytes are read in before the header is judged cut short; only 16
        // bytes were ensured, so a stuffed pack header across the window's edge ended the stream.
        if (ensure(d, length) < length) return 0;
        q = d->buffer + d->position;
        d->kind = 1;
        d->scr = (uint64_t((q[4] >> 3) & 7) << 30) | (uint64_t(q[4] & 3) << 28) | (uint64_t(q[5]) << 20) |
                 (uint64_t(q[6] >> 3) << 15) | (uint64_t(q[6] & 3) << 13) | (uint64_t(q[7]) << 5) |
                 (uint64_t(q[8]) >> 3);
        d->mux_rate = (uint32_t(q[10]) << 14) | (uint32_t(q[11]) << 6) | (uint32_t(q[12]) >> 2);
        d->position += length;
      } else {
        if (ensure(d, 12) < 12) return 0;
        q = d->buffer + d->position;
        d->kind = 0;
        d->scr = (uint64_t((q[4] >> 1) & 7) << 30) | (uint64_t(q[5]) << 22) | (uint64_t(q[6] >> 1) << 15) |
                 (uint64_t(q[7]) << 7) | (uint64_t(q[8]) >> 1);
        d->mux_rate = (uint32_t(q[9] & 0x7F) << 15) | (uint32_t(q[10]) << 7) | (uint32_t(q[11]) >> 1);
        d->position += 12;
      }
      continue;
    }
    const int32_t L = (int32_t(q[4]) << 8) | q[5];
    if (ensure(d, 6 + L) < 6 + L) return 0;
    const uint8_t* r = d->buffer + d->position;
    const int64_t offset = d->consumed + d->position;
    d->position += 6 + L;
    if (id == 0xBB || id == 0xBC || id == 0xBE || id == 0xBF) continue;
    if (!parse_pes(r, L, out)) continue;
    out->stream_id = id;
    out->scr = d->scr;
    out->file_offset = offset;
    return 1;
  }
  return 0;
}
