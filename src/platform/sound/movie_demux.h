// The movie stream demultiplexer: MPEG-1 and MPEG-2 program streams read forward through the file
// layer in one fixed window, handing out one PES payload at a time with its stream id and time
// stamps. Bytes that are not a start code are skipped one at a time.
#pragma once
#include <cstdint>

constexpr int32_t kSfdDemuxBuffer = 0x50040;  // 320 KB plus 64: the largest packet always fits
constexpr int32_t kSfdDemuxReadChunk = 0x40000;

struct sfd_demux {
  int32_t file;      // file-layer handle
  int32_t at_end;    // 1 once a read returned 0 bytes or failed
  int32_t failed;    // 1 once a read failed
  uint8_t* buffer;   // kSfdDemuxBuffer bytes
  int32_t position;  // next byte to examine
  int32_t fill;      // valid bytes in the buffer
  int64_t consumed;  // file offset of buffer byte 0
  int32_t kind;      // -1 before the first pack header, 0 MPEG-1, 1 MPEG-2 (the latest pack)
  uint32_t mux_rate; // of the latest pack header, 50 bytes/s units
  uint64_t scr;      // system clock reference base of the latest pack header (90 kHz)
};

struct sfd_packet {
  uint32_t stream_id;    // 0xBD or 0xC0..0xFF
  const uint8_t* data;   // inside the demultiplexer's buffer, valid until the next call
  int32_t length;
  uint32_t has_pts;
  uint64_t pts;
  uint32_t has_dts;
  uint64_t dts;
  uint64_t scr;          // the demultiplexer's scr at the packet
  int64_t file_offset;   // of the packet's start code
};

// The record, or null when the file does not open or memory runs out.
sfd_demux* sfd_demux_open(const char* path);
void sfd_demux_close(sfd_demux* d);
// 1 with the next delivered packet, 0 at the end of the stream.
int sfd_demux_next(sfd_demux* d, sfd_packet* out);
int32_t sfd_demux_is_mpeg2(const sfd_demux* d);
int32_t sfd_demux_failed(const sfd_demux* d);
uint32_t sfd_demux_mux_rate(const sfd_demux* d);
