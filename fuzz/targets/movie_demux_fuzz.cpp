// The movie stream demultiplexer: the input is a movie file in the developer folder beside a
// mounted disc; every delivered packet is checked to lie inside the file and its payload read,
// and the 0xC0 payloads go through the movies' ADX decoder as the player feeds them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../fuzz_target.h"
#include "movie_vfs.h"
#include "platform/sound/movie_adx.h"
#include "platform/sound/movie_demux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MovieFiles* files = &process_movie_files();
  if (!files->ok()) abort();
  const std::string name = files->write("FUZZ.SFD", std::string(reinterpret_cast<const char*>(data), size));
  sfd_demux* d = sfd_demux_open(name.c_str());
  if (!d) abort();
  qzadx_decoder* adx = qzadx_open();
  qzadx_set_limit(adx, 4096);
  sfd_packet p{};
  unsigned sum = 0;
  int packets = 0;
  while (sfd_demux_next(d, &p) == 1) {
    if (p.length < 0 || p.file_offset < 0 || uint64_t(p.file_offset) + 6 + uint64_t(p.length) > size) abort();
    for (int32_t i = 0; i < p.length; ++i) sum += p.data[i];
    if (p.stream_id == 0xC0) qzadx_feed(adx, p.data, p.length);
    ++packets;
  }
  int16_t out[256];
  while (qzadx_pull(adx, out, 64) > 0) {
  }
  if (sfd_demux_next(d, &p) != 0) abort();  // the end stays the end
  qzadx_close(adx);
  sfd_demux_close(d);
  return int(sum & 0) + (packets < 0);
}
