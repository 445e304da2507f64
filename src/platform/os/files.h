// Host files, paths and directory locks. Paths are UTF-8 and are checked strictly before any file
// call; calls return 0 or -1 and set errno, and never end the process. Every call may be used
// from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t kQzHostPathMax = 4096;  // characters including the terminator

// File identity of an open file (the disc image's identity binds save sidecars to it).
struct QzFileIdentity {
  uint64_t size;
  uint64_t volume;        // device number
  uint64_t file_id[2];    // inode, low first
  uint64_t write_time;    // nanoseconds since the epoch
  uint64_t create_time;   // nanoseconds since the epoch (0 when the file system keeps none)
  uint64_t reserved;      // 0
  uint64_t kind;          // 1: volume and full file id
};
static_assert(sizeof(QzFileIdentity) == 64);
using DiscIdentity = QzFileIdentity;

// A held lock on a directory. The record is empty while `held` is 0 (a zero-filled record and
// QZ_DIRECTORY_LOCK_INIT are both empty); `fd` means something only while held.
struct QzDirectoryLock {
  int fd;      // the locked directory, -1 when not held
  int held;    // nonzero while held
};
#define QZ_DIRECTORY_LOCK_INIT {-1, 0}

// Strict UTF-8 check of a host path, converted to UTF-16 into `wide` (kQzHostPathMax units) when
// not null: the length limit counts UTF-16 units as the host path limit does. EINVAL for a null
// path or bad UTF-8 (stray continuation or 0xC0/0xC1 lead, lead above 0xF4, missing continuation,
// overlong form, surrogate, code point above 0x10FFFF); ENAMETOOLONG beyond 4,095 units.
int qz_host_wide(const char* path, char16_t* wide);

// An environment variable's value as UTF-8, cached: the same pointer comes back while the value
// is unchanged, a changed value gets a new copy (the old one stays valid). Null for a name of 64
// bytes or more, a value longer than 12,287 bytes (ENAMETOOLONG) or not valid UTF-8 (EINVAL), a
// missing variable, or a name beyond the cache's 40. Any thread may call it.
const char* qz_host_getenv(const char* name);

// Mode: "r", "w" or "a", then at most six of "+", "b", "x" (anything else: EINVAL). "x" makes a
// creating mode exclusive (EEXIST when the file exists). The descriptor is close-on-exec.
FILE* qz_os_fopen_utf8(const char* path, const char* mode);
FILE* qz_os_fopen_rb(const char* path);
// Opens a regular file for reading without blocking on a pipe or a device: null when the path is
// no regular file (errno ENOTSUP) or cannot be opened.
FILE* qz_os_fopen_regular_rb(const char* path);
// The same at the level of a descriptor, with the caller's open flags (O_RDWR, O_CREAT, ...) and
// creation mode: the open never waits on a pipe nor takes a terminal as the controlling one, and
// what it finds is kept only when it is a regular file; -1 with errno ENOTSUP when it is not. The
// descriptor is close-on-exec and blocking.
int qz_os_open_regular(const char* path, int flags, unsigned mode);
// Creates a file afresh for writing, as mode "wb" of a name that is the program's own (a
// temporary beside the file it replaces): whatever holds the name, other than a folder (a pipe,
// whose open would wait for a reader, a link, a file an earlier run left), is removed first, and
// the create is exclusive, so that nothing put there in between is opened.
FILE* qz_os_fopen_fresh_wb(const char* path);
// Creates a directory (mode 0777 less the umask). The two names are the same call.
int qz_os_mkdir(const char* path);
int qz_os_mkdir_utf8(const char* path);
// Removes a file (not a directory).
int qz_os_remove_utf8(const char* path);

// Rewrites the path in `buffer` in place into its absolute, lexically normalised form (repeated
// and "." components dropped, ".." taken against the component before it; a trailing "/" stays).
// An absolute normalised path is left unchanged. EINVAL for a null or empty buffer, a path not
// terminated inside it or bad UTF-8; ENAMETOOLONG when the result exceeds 4,095 characters or
// does not fit `size` (the buffer is then unchanged).
int qz_os_extended_path(char* buffer, size_t size);
// The final path of an existing file or directory (links resolved), absolute, into `out`.
// ENAMETOOLONG for a path of 16,384 bytes or more or a result that does not fit `size` or reaches
// 4,096 characters; EINVAL for bad UTF-8 or `size` 0 or above 2^31 - 1; ENOENT when not found,
// EACCES when access is denied, EIO otherwise.
int qz_os_resolved_path(const char* path, char* out, size_t size);

// Calls `callback`(name, user) for the directory's entries in the host's order, "." and ".."
// included. A nonzero return from the callback stops the listing early; the call then returns 0.
// ENOENT for an empty or missing path, ENAMETOOLONG from 4,093 characters (or a name too long
// for the host), EACCES, ENOTDIR, EIO when the listing fails; EINVAL for an entry name that is
// not valid UTF-8 (the listing stops there; entries delivered before it stay delivered). The two
// names are the same call.
int qz_os_list_dir(const char* path, int (*callback)(const char* name, void* user), void* user);
int qz_os_list_dir_utf8(const char* path, int (*callback)(const char* name, void* user), void* user);

// Takes an exclusive lock on a directory without waiting, shared by every process and every open
// of the same directory by any path; it dies with the process. EINVAL for a bad path, a null or
// non-empty record; ENOTSUP when the path is a link or not a directory; EACCES when it cannot be
// opened; EBUSY when the directory is locked already (also by this process through another
// record); EIO otherwise. The lock belongs to the open directory, not to a thread; a child made by
// fork() shares it until the child closes its copy.
int qz_os_directory_lock(const char* path, QzDirectoryLock* lock);
// Releases the lock and clears the record; a null or empty record does nothing.
void qz_os_directory_unlock(QzDirectoryLock* lock);

// Identity of an open regular file: size, device, inode, times, kind 1. EINVAL for a null
// argument or a stream without a descriptor; ENOTSUP for directories, devices, pipes and other
// non-regular files; EIO when the host cannot tell.
int qz_os_file_identity(FILE* stream, QzFileIdentity* record);

// Rename and directory removal retry while the host reports the file busy or access denied: 8 ms,
// doubling to 1,024 ms, at most 9 attempts and 2,040 ms of sleeping, with one line on standard
// error when retries were needed. Other failures return at once with errno as the host set it.
int qz_os_rename(const char* from, const char* to);
int qz_os_rmdir(const char* path);
// Move `from` over `to`, replacing it, with the same retries but silently. ENOENT (file or
// folder not found), EACCES (access denied or busy after the retries) or EIO. The durable form
// commits the file to disk before the move and the folders' entries after it. When that last
// commit fails it answers kQzReplaceUncommitted with errno EIO and one line on standard error:
// the new file is in place then (`from` is gone), but may not be on disk yet. -1 is a move that
// was not made.
int qz_os_replace_file(const char* from, const char* to);
int qz_os_replace_file_durable(const char* from, const char* to);
constexpr int kQzReplaceUncommitted = 1;

// Reads exactly `length` bytes at `offset` from the stream's file, without moving the stream's
// position and bypassing its buffer (flush pending writes first). 0; -1 with EIO on any failure,
// a short read at the end of the file included; -2 when there is no stream or descriptor.
int qz_os_pread(FILE* stream, void* buffer, size_t length, uint64_t offset);
// Flushes the stream, then commits the file to disk.
int qz_os_sync_file(FILE* stream);

// Sets an environment variable: name 1 to 255 characters without "=", value at most 4,095, both
// valid UTF-8 (else EINVAL). With `overwrite` 0 an existing variable is left as it is and the
// result is 0. Like setenv(3) it must not race with readers of the environment in other threads.
int qz_os_setenv(const char* name, const char* value, int overwrite);
// Sets QZPC_HIDDEN_WINDOW to "1" unless it is set.
void qz_os_headless_env();
// Gives a program started without standard streams somewhere to write; nothing to do here.
void qz_os_console_attach();
// A directory that is not a link; a regular file that is not a link. False when the path does
// not exist or is not valid UTF-8.
bool qz_os_is_dir_nofollow(const char* path);
bool qz_os_is_file_nofollow(const char* path);

// ---- The file-operation table ----
// Every file operation of the OS layer above (opens, writes, commits to disk, closes, renames,
// folder creation and removal, deletes) goes through this one table, in the manner of a
// database's I/O layer, so that a test can make any single operation fail or stop the process
// there. Each entry behaves as the host call of the same name (-1 with errno on failure).
struct QzFileOps {
  int (*open)(const char* path, int flags, unsigned mode);
  long (*read)(int fd, void* buffer, size_t length);
  long (*write)(int fd, const void* buffer, size_t length);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*rename_noreplace)(const char* from, const char* to);  // EEXIST when `to` exists
  int (*mkdir)(const char* path, unsigned mode);
  int (*rmdir)(const char* path);
  int (*unlink)(const char* path);
};
// The table in use, and the host's own.
const QzFileOps* qz_os_file_ops();
const QzFileOps* qz_os_file_ops_host();
// Puts `ops` in use (null restores the host's). Not for use while other threads do file work.
void qz_os_file_ops_set(const QzFileOps* ops);

// Renames `from` to `to` only while `to` does not exist (EEXIST otherwise), in one step; with
// the sharing retries of qz_os_rename.
int qz_os_rename_noreplace(const char* from, const char* to);
// Creates `path` exclusively (EEXIST when it exists), writes the bytes, commits them to disk when
// `durable` and closes it; on any failure the file is deleted again. 0 or -1 with errno.
int qz_os_write_new_file(const char* path, const void* data, size_t size, bool durable);
