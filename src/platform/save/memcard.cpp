// Memory cards as folders of the host file system.
#include "platform/save/memcard.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/runtime/bindings.h"
#include "platform/save/transaction.h"

namespace {

constexpr size_t kWorkingMax = 128;
constexpr int32_t kFullSaveMin = 4100;
constexpr int32_t kFullSaveMax = 8 << 20;
constexpr size_t kBlock = 16384;
constexpr const char kWriteTemp[] = ".qzmc-write.tmp";

struct Socket {
  int32_t mounted;
  char working[kWorkingMax];
};

Socket sSockets[2];
uint8_t sInit = 0;
uint8_t sPending = 0;
int32_t sPendingKind = 0;
int32_t sPendingResult = 0;
int32_t sCmdCounter = 0;
int32_t sSaveFaultSocket = -1;
const char* sLastName = "";
int logOn = -1;

bool log_on() {
  if (logOn < 0) {
    const char* v = getenv("QZPC_MC_LOG");
    logOn = v && v[0] == '1' ? 1 : 0;
  }
  return logOn == 1;
}

int32_t host_error(int err) { return kMcHostErrorBase + (err & 0xFFFF); }

// The common checks of every operation; 0 when the operation may start.
int32_t common_checks(int32_t card, bool format) {
  if (card != 0 && card != 1) return kMcNoSocket;
  if (!sInit) return format ? kMcNotInitialised : kMcNoSocket;
  if (!sSockets[card].mounted) return kMcNoSocket;
  if (sPending) return format ? kMcFormatBusy : kMcBusy;
  return 0;
}

// Records an accepted operation's result for the completion check.
int32_t finish(int32_t kind, int32_t result) {
  if (log_on())
    fprintf(stderr, "qzpc: mc op kind %d result %d (0x%08x) name '%s'\n", kind, result,
            static_cast<unsigned>(result), sLastName);
  sLastName = "";
  sPending = 1;
  sPendingKind = kind;
  sPendingResult = result;
  return ++sCmdCounter;
}

// The host path of a card name into `out`; false on a path error.
bool form_path(int32_t card, const char* name, std::string* out) {
  if (!name || name[0] == '\\' || strstr(name, "..")) return false;
  const char* root = qz_mc_save_root();
  char path[kQzHostPathMax + 1];
  int n;
  if (name[0] == '/')
    n = snprintf(path, sizeof path, "%s/mc%d/%s", root, card, name + 1);
  else if (sSockets[card].working[0])
    n = snprintf(path, sizeof path, "%s/mc%d/%s/%s", root, card, sSockets[card].working, name);
  else
    n = snprintf(path, sizeof path, "%s/mc%d/%s", root, card, name);
  if (n < 1 || static_cast<size_t>(n) >= kQzHostPathMax) return false;
  if (qz_os_extended_path(path, kQzHostPathMax) != 0) return false;
  *out = path;
  return true;
}

// The same, recording the name for the operation's log line.
bool build_path(int32_t card, const char* name, std::string* out) {
  sLastName = name ? name : "(null)";
  return form_path(card, name, out);
}

// The card folder itself, without a trailing separator.
bool card_folder(int32_t card, std::string* out) {
  if (!form_path(card, "/", out)) return false;
  while (out->size() > 1 && out->back() == '/') out->pop_back();
  return true;
}

// Whether `name` designates a slot folder (and which file in it).
bool save_target(int32_t card, const char* name, std::string* folder, std::string* file) {
  if (!name) return false;
  const char* working = sSockets[card].working;
  if (name[0] != '/' && working[0]) {
    if (qz_save_slot_index(working) < 0) return false;
    *folder = working;
    *file = name;
    return true;
  }
  const char* p = name[0] == '/' ? name + 1 : name;
  const char* slash = strchr(p, '/');
  const size_t len = slash ? static_cast<size_t>(slash - p) : strlen(p);
  if (len > 32) return false;
  *folder = std::string(p, len);
  if (qz_save_slot_index(folder->c_str()) < 0) return false;
  *file = slash ? std::string(slash + 1) : std::string();
  return true;
}

// Lock contention keeps the operation's code and says that the card is in use.
void say_in_use(int32_t card) {
  fprintf(stderr, "qzpc: memory card %d is in use by another save operation\n", card);
}

// The card folder lock that the game's writes share with save transactions in any process.
struct CardLock {
  QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
  ~CardLock() { qz_os_directory_unlock(&lock); }
  bool take(int32_t card) {
    std::string folder;
    if (!card_folder(card, &folder)) return false;
    if (qz_os_directory_lock(folder.c_str(), &lock) == 0) return true;
    if (errno == EBUSY) say_in_use(card);
    return false;
  }
};

// Removes everything inside `path`; links are deleted, never followed. Errors are ignored.
void empty_dir_entry(const std::string& path) {
  std::vector<std::string> names;
  if (qzsave::list_sorted(path.c_str(), &names) != 0) return;
  for (const std::string& n : names) {
    const std::string p = path + "/" + n;
    if (qz_os_is_dir_nofollow(p.c_str())) {
      empty_dir_entry(p);
      qz_os_rmdir(p.c_str());
    } else {
      qz_os_remove_utf8(p.c_str());
    }
  }
}

// The folder that holds the entry `path` names.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

long write_all(int fd, const uint8_t* p, size_t n) {
  const QzFileOps* ops = qz_os_file_ops();
  while (n > 0) {
    const long w = ops->write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

// A write from offset 0: the new content (the data, then whatever the old file held beyond it)
// is built in a file beside the old one and replaces it durably, so a crash or a full disk
// leaves the old file or the new one, whole.
int32_t write_replacing(const std::string& path, const uint8_t* data, size_t length) {
  const QzFileOps* ops = qz_os_file_ops();
  struct stat st;
  uint64_t old_size = 0;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return host_error(EISDIR);
    old_size = static_cast<uint64_t>(st.st_size);
  } else if (errno != ENOENT) {
    return host_error(errno);
  } else if (stat(folder_of(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return host_error(ENOENT);
  }
  const std::string temp = folder_of(path) + "/" + kWriteTemp;
  if (qz_os_is_file_nofollow(temp.c_str())) qz_os_remove_utf8(temp.c_str());
  int fd;
  do {
    fd = ops->open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return host_error(errno);
  bool ok = write_all(fd, data, length) == 0;
  if (ok && old_size > length) {
    FILE* old = qz_os_fopen_regular_rb(path.c_str());
    ok = old && fseek(old, static_cast<long>(length), SEEK_SET) == 0;
    uint8_t block[kBlock];
    size_t n;
    while (ok && (n = fread(block, 1, sizeof block, old)) > 0) ok = write_all(fd, block, n) == 0;
    if (old && (ferror(old) || fclose(old) != 0)) ok = false;
  }
  if (ops->close(fd) != 0) ok = false;
  // Mend: a move whose folder commit failed has put the new file in place: the write is done.
  if (!ok || qz_os_replace_file_durable(temp.c_str(), path.c_str()) < 0) {
    qz_os_remove_utf8(temp.c_str());
    return kMcIoError;
  }
  return static_cast<int32_t>(length);
}

// A write further into the file: in place, as the console's card does.
int32_t write_in_place(const std::string& path, const uint8_t* data, int32_t offset, size_t length) {
  const QzFileOps* ops = qz_os_file_ops();
  // Mend: a pipe, a terminal or a device in the card is no file: its write is refused with the
  // host's error (no create is tried), as its read is, where a device took the save as written.
  int fd = qz_os_open_regular(path.c_str(), O_RDWR, 0);
  if (fd < 0 && errno != ENOTSUP) fd = qz_os_open_regular(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return host_error(errno);
  bool ok = lseek(fd, offset, SEEK_SET) == offset && write_all(fd, data, length) == 0;
  if (ops->close(fd) != 0) ok = false;
  return ok ? static_cast<int32_t>(length) : kMcIoError;
}

// Removes what a write interrupted by a crash left beside the files of the card: the card
// folder's and each of its folders' write temporary. Runs under the card lock.
void sweep_write_temps(const std::string& card) {
  std::vector<std::string> names;
  if (qzsave::list_sorted(card.c_str(), &names) != 0) return;
  names.push_back("");
  for (const std::string& n : names) {
    const std::string dir = n.empty() ? card : card + "/" + n;
    if (!n.empty() && !qz_os_is_dir_nofollow(dir.c_str())) continue;
    const std::string temp = dir + "/" + kWriteTemp;
    if (qz_os_is_file_nofollow(temp.c_str())) qz_os_remove_utf8(temp.c_str());
  }
}

int32_t read_file(const std::string& path, void* buffer, int32_t offset, int32_t size,
                  uint64_t* file_size) {
  FILE* f = qz_os_fopen_regular_rb(path.c_str());  // a pipe or a device in a card is no file
  if (!f) return host_error(errno);
  QzFileIdentity id{};
  *file_size = qz_os_file_identity(f, &id) == 0 ? id.size : UINT64_MAX;
  bool ok = fseek(f, offset, SEEK_SET) == 0;
  size_t got = 0;
  if (ok && size > 0) {
    got = fread(buffer, 1, static_cast<size_t>(size), f);
    ok = ferror(f) == 0;
  }
  if (fclose(f) != 0) ok = false;
  return ok ? static_cast<int32_t>(got) : kMcIoError;
}

}  // namespace

const char* qz_mc_save_root() {
  const char* v = getenv("QZPC_SAVE_DIR");
  return v && *v ? v : "qzpc_save";
}

void qz_mc_reset() {
  memset(sSockets, 0, sizeof sSockets);
  sInit = sPending = 0;
  sPendingKind = sPendingResult = sCmdCounter = 0;
  sSaveFaultSocket = -1;
  sLastName = "";
  logOn = -1;
}

int32_t sceMc2Init(int32_t) {
  sInit = 1;
  return 0;
}
QZ_NATIVE(0x5130E8, sceMc2Init, "ii");

int32_t sceMc2CreateSocket(const McMountParam* param, void*) {
  if (!sInit) return kMcNotInitialised;
  if (!param || (param->port != 2 && param->port != 3) || param->slot != 0) return kMcBadMount;
  const int32_t card = param->port - 2;
  char root[kQzHostPathMax];
  const char* configured = qz_mc_save_root();
  if (strlen(configured) >= kQzHostPathMax) return kMcMountFailed;
  strcpy(root, configured);
  if (qz_os_extended_path(root, sizeof root) != 0) return kMcMountFailed;
  qz_os_mkdir(root);
  std::string folder;
  if (!card_folder(card, &folder)) return kMcMountFailed;
  if (qz_os_mkdir(folder.c_str()) != 0 && errno != EEXIST) return kMcMountFailed;
  char message[1024];
  if (qz_save_transactions_recover(folder.c_str(), message, sizeof message) != 0) {
    // The mount result stays the card failure; the reason is no longer lost.
    fprintf(stderr, "qzpc: memory card %d not mounted, save recovery failed: %s\n", card,
            qzdiag_escaped(message).c_str());
    return kMcMountFailed;
  }
  QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
  if (qz_os_directory_lock(folder.c_str(), &lock) == 0) {
    sweep_write_temps(folder);
    qz_os_directory_unlock(&lock);
  }
  sSockets[card].mounted = 1;
  sSockets[card].working[0] = 0;
  return card;
}
QZ_NATIVE(0x513368, sceMc2CreateSocket, "ipp");

int32_t qz_mc_format(int32_t card) {
  const int32_t refused = common_checks(card, true);
  if (refused) return refused;
  sSaveFaultSocket = -1;
  std::string folder;
  if (!build_path(card, "/", &folder)) return kMcBadPath;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Format takes the card lock like every other writer: it never empties a card that a
  // transaction elsewhere is working on.
  CardLock lock;
  int32_t result = kMcIoError;
  if (lock.take(card)) {
    empty_dir_entry(folder);
    sSockets[card].working[0] = 0;
    result = 0;
  }
  finish(kMcKindFormat, result);
  return 0;
}
QZ_NATIVE(0x513598, qz_mc_format, "ii");

int32_t qz_mc_get_info(int32_t card, McCardInfo* info) {
  const int32_t refused = common_checks(card, false);
  if (refused) return refused;
  int32_t result = 0;
  if (card == sSaveFaultSocket) {
    sSaveFaultSocket = -1;
    result = kMcCardFault;
  } else if (info && !getenv("QZPC_MC_NO_CARD")) {
    *info = McCardInfo{2, 1, 4096};
  }
  return finish(kMcKindInfo, result);
}
QZ_NATIVE(0x5136F8, qz_mc_get_info, "iip");

int32_t qz_mc_get_entry(int32_t card, const char* name, McDirEntry* entry) {
  const int32_t refused = common_checks(card, false);
  if (refused) return refused;
  std::string path;
  struct stat st;
  if (!build_path(card, name, &path) || stat(path.c_str(), &st) != 0)
    return finish(kMcKindEntry, kMcNoEntry);
  if (entry) {
    memset(entry, 0, sizeof *entry);
    qz_mc_datetime(st.st_mtim.tv_sec, 0, &entry->created);
    entry->modified = entry->created;
    const bool folder = S_ISDIR(st.st_mode);
    entry->size = folder ? 0 : static_cast<uint32_t>(st.st_size);
    entry->attributes = folder ? 0x8427 : 0x8497;
    const char* slash = strrchr(name, '/');
    strncpy(entry->name, slash ? slash + 1 : name, 31);
  }
  return finish(kMcKindEntry, 0);
}
QZ_NATIVE(0x5137B8, qz_mc_get_entry, "iipp");

int32_t qz_mc_read(int32_t card, const char* name, void* buffer, int32_t offset, int32_t size) {
  if (log_on())
    fprintf(stderr, "qzpc: mc read '%s' offset %u size %u from %p\n", name ? name : "(null)",
            static_cast<unsigned>(offset), static_cast<unsigned>(size), __builtin_return_address(0));
  const int32_t refused = common_checks(card, false);
  if (refused) return refused;
  std::string path;
  if (!build_path(card, name, &path)) return finish(kMcKindRead, kMcBadPath);
  if (offset < 0 || size < 0 || (!buffer && size > 0)) return finish(kMcKindRead, kMcIoError);
  std::string folder, file;
  uint64_t file_size = 0;
  if (offset == 0 && size >= kFullSaveMin && save_target(card, name, &folder, &file) &&
      file == folder) {
    if (size > kFullSaveMax) return finish(kMcKindRead, kMcIoError);
    std::string card_path;
    if (!card_folder(card, &card_path)) return finish(kMcKindRead, kMcIoError);
    SaveTransaction tx{};
    char message[1024];
    if (qz_save_transaction_begin(&tx, card_path.c_str(), qz_save_slot_index(folder.c_str()), 1, 0,
                                  message, sizeof message) != 0) {
      if (strstr(message, strerror(EBUSY))) say_in_use(card);
      return finish(kMcKindRead, kMcIoError);
    }
    int32_t got = read_file(path, buffer, offset, size, &file_size);
    if (got >= 0 && (file_size != static_cast<uint64_t>(size) || got != size)) got = kMcIoError;
    if (got < 0 && got != kMcIoError) got = kMcIoError;
    qz_save_transaction_abort(&tx);
    return finish(kMcKindRead, got);
  }
  return finish(kMcKindRead, read_file(path, buffer, offset, size, &file_size));
}
QZ_NATIVE(0x513968, qz_mc_read, "iippii");

int32_t qz_mc_write(int32_t card, const char* name, const void* data, int32_t offset, int32_t length) {
  if (log_on())
    fprintf(stderr, "qzpc: mc write '%s' offset %u size %u\n", name ? name : "(null)",
            static_cast<unsigned>(offset), static_cast<unsigned>(length));
  const int32_t refused = common_checks(card, false);
  if (refused) return refused;
  std::string path;
  if (!build_path(card, name, &path)) return finish(kMcKindWrite, kMcBadPath);
  if (offset < 0 || length < 0 || (!data && length > 0)) return finish(kMcKindWrite, kMcIoError);
  CardLock lock;
  if (!lock.take(card)) return finish(kMcKindWrite, kMcIoError);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // In-game saves no longer go straight into the save file: a write from the start replaces
  // the file whole (see write_replacing).
  const int32_t result = offset == 0 ? write_replacing(path, bytes, static_cast<size_t>(length))
                                     : write_in_place(path, bytes, offset, static_cast<size_t>(length));
  return finish(kMcKindWrite, result);
}
QZ_NATIVE(0x513CC8, qz_mc_write, "iippii");

int32_t qz_mc_create(int32_t card, const char* name) {
  const int32_t refused = common_checks(card, false);
  if (refused) return refused;
  std::string path;
  if (!build_path(card, name, &path)) return finish(kMcKindCreate, kMcBadPath);
  CardLock lock;
  if (!lock.take(card)) return finish(kMcKindCreate, kMcIoError);
  if (FILE* f = qz_os_fopen_regular_rb(path.c_str())) {
    fclose(f);
    return finish(kMcKindCreate, kMcExists);
  }
  const QzFileOps* ops = qz_os_file_ops();
  // Exclusive, so that a file that exists but cannot be read is never truncated.
  const int fd = ops->open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return finish(kMcKindCreate, host_error(errno));
  return finish(kMcKindCreate, ops->close(fd) == 0 ? 0 : kMcIoError);
}
QZ_NATIVE(0x513DE8, qz_mc_create, "iip");

int32_t qz_mc_mkdir(int32_t card, const char* name) {
  const int32_t refused = common_checks(card, false);
  if (refused) return refused;
  std::string path;
  if (!build_path(card, name, &path)) return finish(kMcKindMkdir, kMcBadPath);
  CardLock lock;
  if (!lock.take(card)) return finish(kMcKindMkdir, kMcIoError);
  return finish(kMcKindMkdir, qz_os_mkdir(path.c_str()) == 0 ? 0 : host_error(errno));
}
QZ_NATIVE(0x5140F8, qz_mc_mkdir, "iip");

int32_t qz_mc_chdir(int32_t card, const char* name) {
  const int32_t refused = common_checks(card, false);
  if (refused) return refused;
  if (!name || !name[0] || strcmp(name, "/") == 0) {
    sLastName = name ? name : "(null)";
    sSockets[card].working[0] = 0;
    return finish(kMcKindChdir, 0);
  }
  std::string path;
  if (!build_path(card, name, &path)) return finish(kMcKindChdir, kMcBadPath);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return finish(kMcKindChdir, kMcNoEntry);
  const char* folder = name[0] == '/' ? name + 1 : name;
  if (strlen(folder) >= kWorkingMax) return finish(kMcKindChdir, kMcNameTooLong);
  strcpy(sSockets[card].working, folder);
  return finish(kMcKindChdir, 0);
}
QZ_NATIVE(0x5141F0, qz_mc_chdir, "iip");

int32_t qz_mc_check(int32_t* kind, int32_t* result) {
  if (!sPending) return -1;
  if (kind) *kind = sPendingKind;
  if (result) *result = sPendingResult;
  sPending = 0;
  return 1;
}
QZ_NATIVE(0x514900, qz_mc_check, "ipp");
QZ_NATIVE(0x514928, qz_mc_check, "ipp");

int32_t qz_mc_check_word(int32_t, int32_t* kind, int32_t* result) { return qz_mc_check(kind, result); }
QZ_NATIVE(0x514858, qz_mc_check_word, "iipp");

void qz_mc_mod_save_begin(int32_t card, int32_t slot, void*, int32_t count) {
  sSaveFaultSocket = -1;
  if ((card != 0 && card != 1) || !sInit || !sSockets[card].mounted) return;
  std::string folder;
  if (slot >= kQzSaveSlots || count < 0 || !card_folder(card, &folder)) sSaveFaultSocket = card;
}
QZ_HOSTFN(qz_mc_mod_save_begin, "viipi");

void qz_mc_mod_load_begin() { sSaveFaultSocket = -1; }
QZ_HOSTFN(qz_mc_mod_load_begin, "v");
