// Loads the console executable: checks the ELF header, creates the guest block, copies every
// loadable segment to its guest address and records the allocated sections that lie inside them.
#include "platform/runtime/loader.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/diag/diag.h"
#include "platform/os/files.h"
#include "platform/os/quit.h"
#include "platform/os/terminal.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"

namespace {

constexpr size_t kElfHeaderSize = 52;
constexpr size_t kProgramHeaderSize = 32;
constexpr size_t kSectionHeaderSize = 40;
constexpr unsigned kMaxSegments = 128;
constexpr unsigned kMaxImageRanges = 256;
constexpr unsigned kMaxSectionCount = 4096;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kShfWrite = 1;
constexpr uint32_t kShfAlloc = 2;
constexpr uint16_t kMachineMips = 8;
constexpr uint32_t kProviderSize = kGuestLoadEnd - kGuestLoadStart;

QzpcImageRange image_ranges[kMaxImageRanges];
unsigned image_range_count = 0;
int image_loaded = 0;
bool elf_forbidden = false;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// True when [start, start + size) lies within the load area; computed in 64 bits so that a
// range wrapping past 4 GiB is refused.
bool in_load_area(uint32_t start, uint32_t size) {
  return start >= kGuestLoadStart && uint64_t{start} + size <= kGuestLoadEnd;
}

constexpr const char* kNotTheGame = "is not the game's executable (SLUS_730.18)";

QzpcRefusalHook refusal_hook = nullptr;
char image_disc[2048];  // the disc image the executable came from, "" for none

// What a refusal's line says is not the game's executable: the file, or the disc image that holds
// it. Formatted in place (see fail_read).
const char* not_the_game(const char* path) {
  static char text[2400];
  if (image_disc[0])
    snprintf(text, sizeof text, "The disc image %s holds a SLUS_730.18 that is not the game's executable", image_disc);
  else
    snprintf(text, sizeof text, "%s %s", path, kNotTheGame);
  return text;
}

// Every loader failure ends the run: its line reaches the player's terminal too and, on a player
// run, a message box, as the disc image step's problems do.
[[noreturn]] void fail_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fail_line(const char* format, ...) {
  char line[4200];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The box and the report show the line without its prefix and line end.
  char text[sizeof line];
  snprintf(text, sizeof text, "%s", strncmp(line, "qzpc: ", 6) == 0 ? line + 6 : line);
  for (size_t n = strlen(text); n > 0 && text[n - 1] == '\n'; --n) text[n - 1] = 0;
  if (refusal_hook) refusal_hook(text);
  qz_os_problem_line(line);
  if (qzcfg_player_run()) {
    // Mend: the end is claimed before the box, so that a lost display or a quit while it is up
    // keeps the code 2 in place of 0.
    qz_os_quit_claim("a refused executable", 2);
    qz_sdl_error_box("Duskmere Vell", text);
    qz_os_quit_exit("a refused executable", 2);
  }
  exit(2);
}

// Mend: every failure names the file and says in words what is wrong with it.
[[noreturn]] void fail_file(const char* path, const char* why) { fail_line("qzpc: %s: %s\n", not_the_game(path), why); }

// A read that failed or came short: an error of the system, or the file ending inside `part`.
[[noreturn]] void fail_read(FILE* file, const char* path, const char* part) {
  if (ferror(file) || !feof(file)) fail_line("qzpc: %s cannot be read: %s\n", path, strerror(errno));
  // The line is formatted in place: a string made for it would be left behind by the exit (the
  // fuzz target returns from the exit, and the leak check saw it).
  fail_line("qzpc: %s: it ends inside %s\n", not_the_game(path), part);
}

// The file's size, or -1 when it cannot be found.
long long size_of(FILE* file) {
  struct stat st;
  return fstat(fileno(file), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Reads exactly `length` bytes at `offset`. -1 at end of file, or on an error with errno kept
// (EIO when the library set none).
int read_at(FILE* file, uint64_t offset, void* buffer, size_t length) {
  for (;;) {
    errno = 0;
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0) break;
    if (errno == EINTR) continue;
    if (errno == 0) errno = EIO;
    return -1;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length) {
    errno = 0;
    done += fread(out + done, 1, length - done, file);
    if (done == length) break;
    if (feof(file)) return -1;
    if (ferror(file) && errno == EINTR) {
      clearerr(file);
      continue;
    }
    if (errno == 0) errno = EIO;
    return -1;
  }
  return 0;
}

void print_guest_block() {
  fprintf(stderr, "qzpc: guest block 0x%08x bytes at %p\n", kGuestBlockSize, static_cast<void*>(qz_guest_base));
}

// Records the allocated sections, all or nothing: any section that cannot be read or does not
// lie wholly inside one loaded segment leaves the table empty.
void record_sections(FILE* file, uint32_t shoff, unsigned shnum, const QzpcImageRange* segments,
                     unsigned segment_count) {
  unsigned count = 0;
  for (unsigned j = 0; j < shnum; ++j) {
    uint8_t sh[kSectionHeaderSize];
    if (read_at(file, shoff + uint64_t{kSectionHeaderSize} * j, sh, sizeof sh) != 0) return;
    const uint32_t flags = le32(sh + 8);
    const uint32_t address = le32(sh + 12);
    const uint32_t size = le32(sh + 20);
    if (!(flags & kShfAlloc) || size == 0) continue;
    if (!in_load_area(address, size) || count == kMaxImageRanges || segment_count == 0) return;
    const uint32_t end = address + size;
    bool inside = false;
    for (unsigned i = 0; i < segment_count && !inside; ++i) {
      inside = segments[i].start <= address && end <= segments[i].end;
    }
    if (!inside) return;
    image_ranges[count++] = {address, end, (flags & kShfWrite) | ((flags >> 1) & 2)};
  }
  image_range_count = count;
}

}  // namespace

void qzpc_set_image_disc(const char* disc_image) {
  snprintf(image_disc, sizeof image_disc, "%s", disc_image ? disc_image : "");
}

void qzpc_set_refusal_hook(QzpcRefusalHook hook) { refusal_hook = hook; }

uint32_t qzpc_load_image(const char* path) {
  static QzpcImageRange segments[kMaxSegments];
  unsigned segment_count = 0;

  if (elf_forbidden) fail_line("qzpc: open PS2 ELF: forbidden after sunvel_composed selection\n");
  image_range_count = 0;
  image_loaded = 0;

  // Mend: a pipe named as the executable held the start in its open for good with nothing said: a
  // file of any other kind than a regular one is refused without waiting for a writer.
  FILE* file = qz_os_fopen_regular_rb(path);
  if (!file) {
    if (errno == ENOENT || errno == ENOTDIR)
      fail_line("qzpc: %s does not exist: name your disc image (.iso) or the game's executable (SLUS_730.18)\n",
                path);
    struct stat info;
    if (errno == ENOTSUP && stat(path, &info) == 0) {
      if (S_ISDIR(info.st_mode))
        fail_line("qzpc: %s is a folder, not a disc image or the game's executable (SLUS_730.18)\n", path);
      fail_line("qzpc: %s is not a file (a pipe, a socket or a device), not a disc image or the game's executable "
                "(SLUS_730.18)\n",
                path);
    }
    fail_line("qzpc: %s cannot be opened: %s\n", path, strerror(errno));
  }

  uint8_t eh[kElfHeaderSize];
  if (read_at(file, 0, eh, sizeof eh) != 0) {
    if (ferror(file) || !feof(file)) fail_read(file, path, "its ELF header");
    const long long size = size_of(file);
    if (size == 0) fail_file(path, "it is empty");
    // A short file is an ELF header cut short only when it begins like one.
    uint8_t head[4] = {};
    const size_t got = size > 0 ? static_cast<size_t>(size < 4 ? size : 4) : 0;
    clearerr(file);
    if (got == 0 || read_at(file, 0, head, got) != 0 || memcmp(head, "\x7f" "ELF", got) != 0)
      fail_file(path, "it is not an ELF file, nor a disc image");
    fail_file(path, "it ends inside its ELF header");
  }
  if (eh[0] != 0x7F || eh[1] != 'E' || eh[2] != 'L' || eh[3] != 'F')
    fail_file(path, "it is not an ELF file, nor a disc image");
  if (eh[4] != 1 || eh[5] != 1 || le16(eh + 18) != kMachineMips)
    fail_file(path, "it is an ELF file, but not a little-endian 32-bit MIPS one (the console's)");
  const uint32_t entry = le32(eh + 24);
  const uint32_t phoff = le32(eh + 28);
  const uint32_t shoff = le32(eh + 32);
  const uint16_t phentsize = le16(eh + 42);
  const uint16_t phnum = le16(eh + 44);
  const uint16_t shentsize = le16(eh + 46);
  const uint16_t shnum = le16(eh + 48);

  if (qz_guest_init() != 0)
    fail_line("qzpc: %s cannot be loaded: the guest memory block (64 MB of address space) could not be reserved\n",
              path);
  print_guest_block();

  for (unsigned i = 0; i < phnum; ++i) {
    uint8_t ph[kProgramHeaderSize];
    if (read_at(file, phoff + uint64_t{kProgramHeaderSize} * i, ph, sizeof ph) != 0) {
      fail_read(file, path, "its program headers");
    }
    const uint32_t type = le32(ph + 0);
    const uint32_t offset = le32(ph + 4);
    const uint32_t address = le32(ph + 8);
    const uint32_t file_size = le32(ph + 16);
    const uint32_t memory_size = le32(ph + 20);
    if (type != kPtLoad || memory_size == 0) continue;
    const uint32_t end = address + memory_size;
    if (!in_load_area(address, memory_size)) {
      fail_line("qzpc: %s: its segment 0x%08x..0x%08x lies outside the console's memory\n", not_the_game(path),
                address, end);
    }
    // More file bytes than memory would spill past the segment into whatever follows it.
    if (file_size > memory_size) {
      fail_line("qzpc: %s: its segment 0x%08x..0x%08x has file size 0x%zx larger than its memory size 0x%zx\n",
                not_the_game(path), address, end, size_t{file_size}, size_t{memory_size});
    }
    if (file_size != 0 && read_at(file, offset, qz_g2h(address), file_size) != 0) {
      fail_read(file, path, "a loadable segment");
    }
    if (segment_count < kMaxSegments) segments[segment_count++] = {address, end, 0};
    // The remainder up to the memory size stays zero: the guest block is zero when created.
    fprintf(stderr, "qzpc: loaded 0x%08x..0x%08x (file 0x%zx, bss 0x%zx)\n", address, end, size_t{file_size},
            size_t{memory_size - file_size});
  }

  if (phnum <= kMaxSegments && phentsize == kProgramHeaderSize && shnum >= 1 && shnum <= kMaxSectionCount &&
      shentsize == kSectionHeaderSize) {
    record_sections(file, shoff, shnum, segments, segment_count);
  }

  if (fclose(file) == 0) image_loaded = 1;
  return entry;
}

int qzpc_image_loaded() { return image_loaded; }

const QzpcImageRange* qzpc_image_guest_ranges(unsigned* count) {
  if (count) *count = image_range_count;
  return image_range_count ? image_ranges : nullptr;
}

int qzpc_load_composed_image(QzpcImageProvider provider) {
  elf_forbidden = true;
  image_range_count = 0;
  image_loaded = 0;
  if (!provider) return -1;

  if (qz_guest_init() != 0) fail_line("qzpc: map guest RAM: native guest-block reservation failed\n");
  print_guest_block();

  char why[256] = "";
  const int result = provider(qz_g2h(kGuestLoadStart), kGuestLoadStart, kProviderSize, why, sizeof why);
  if (result == 0) {
    image_loaded = 1;
    fprintf(stderr, "qzpc: image provider=sunvel_composed (no PS2 ELF)\n");
    return 0;
  }
  why[sizeof why - 1] = '\0';  // the provider may have filled the buffer without a terminator
  fprintf(stderr, "qzpc: sunvel_composed refuses boot: %s\n", qzdiag_escaped(why).c_str());
  return -1;
}
