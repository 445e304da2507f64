// The path space: every file path of the game, and the sources that supply it. A virtual source
// (when registered) comes first, then the override folders (newest registration first, so the
// developer folder appended by the mount wins over mod folders), then the disc index.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/os/files.h"

constexpr size_t kVfsPathMax = 511;       // characters of a normalised path
constexpr size_t kVfsHostPathMax = 1199;  // bytes of a host path (a buffer holds 1,200)
constexpr size_t kVfsLabelMax = 63;       // bytes of a root's label
constexpr int kVfsMaxRoots = 65;
constexpr int kVfsRootMod = 1, kVfsRootDeveloper = 2;

// Upper-cases, drops a device prefix and a version suffix, turns '\\' into '/', joins components
// by single '/' without leading or trailing '/'. `out` holds kVfsPathMax + 1 bytes. 0, or -1 for
// a path too long or with a ".." component.
int normalise(const char* path, char* out);

// Where a normalised path lies in the disc index.
struct VfsLookup {
  int selector;      // 0..2 for a path in DATA/, BGM/, BTL/; -1 for a root-form path
  const char* name;  // the looked-up name (points into the path)
  long entry;        // index entry number, or -1
};
void index_lookup(const char* path, VfsLookup* out);

// Sink of a root's list hook: (sink state, path in the space, is folder) → 0, or -1 rejected.
using VfsRootSink = int (*)(void* state, const char* path, int is_folder);
// Map hook: the host path relative to the folder that supplies `path`, or null.
using VfsMapHook = const char* (*)(const char* path, uint64_t user);
// List hook: negative on error, 0 when the folder exists.
using VfsListHook = int (*)(const char* folder, VfsRootSink sink, void* state, uint64_t user);
struct VfsRootHooks {
  VfsMapHook map;
  VfsListHook list;
};

struct VfsRoot {
  char folder[kVfsHostPathMax + 1];
  char label[kVfsLabelMax + 1];
  int32_t kind;  // kVfsRootMod or kVfsRootDeveloper
  VfsMapHook map;
  VfsListHook list;
  uint64_t user;
};

// Sink of a virtual source's listing: (sink state, name, is folder, size) → 0, or -1 rejected.
using VfsVirtualSink = int (*)(void* state, const char* name, int is_folder, int64_t size);
struct VfsVirtualSource {
  int (*open)(uint64_t user, const char* path, int64_t* size, uint64_t* handle, char* name,
              size_t name_size, void* info);
  int (*read)(uint64_t user, uint64_t handle, int64_t position, void* buffer, size_t length);
  void (*close)(uint64_t user, uint64_t handle);
  int (*list)(uint64_t user, const char* folder, VfsVirtualSink sink, void* state);
  uint64_t user;
  uint32_t fall_through;  // non-zero: paths it does not supply, and sector reads, reach the disc
};
constexpr size_t kVfsVirtualNameSize = 1024;
constexpr size_t kVfsVirtualInfoSize = 72;

// Host path of `path` in one root, into `out` (kVfsHostPathMax + 1 bytes): 0 when the root
// supplies it, else -1. Folders without hooks are matched component by component without regard
// to case; a path never leaves the folder.
int resolve_root(const VfsRoot* root, const char* path, char* out);
// The newest root that supplies `path` (its normalised form, or for a root-form path found in an
// archive the entry's full key): its number, or -1. `entry` and `selector` come from the lookup.
int host_path(const char* path, long entry, int selector, char* out);

int vfs_source_forbid_disc();
int vfs_fork_private();
int register_root(const char* folder, const char* label, int kind, const VfsRootHooks* hooks,
                  uint64_t user);
int vfs_override_register(const char* folder, const char* label, const VfsRootHooks* hooks,
                          uint64_t user);
void vfs_override_clear();
int vfs_virtual_register(const VfsVirtualSource* record);
int vfs_virtual_register_dormant(const VfsVirtualSource* record);
int vfs_mount(const char* image_path, const char* developer_folder);

// Preparation and selection of the sources that the start-up mount uses (QZPC_ISO and
// QZPC_OVERRIDE_DIR, or what a preparation kept).
int vfs_source_prepare_selected();
const char* vfs_source_selected_iso();  // null for none
int vfs_source_mount_selected();
// 0 with the identity copied, 1 when the selection has no image, -1 for null or a failed
// preparation.
int vfs_source_disc_identity(DiscIdentity* out);

// Source plans: a pinned, identity-checked view of one file of the disc (kind 0) or of the
// prepared developer folder (kind 2), for extensions. At most 64 alive.
constexpr int kVfsMaxPlans = 64;
struct VfsPlanInfo {
  int32_t kind;  // 0 disc, 2 developer folder
  int32_t zero;
  const char* name;  // the plan's key
  int64_t base;
  int64_t size;
  DiscIdentity identity;  // of the underlying file at acquisition
  uint32_t references;
};
struct VfsPlan;
// 0 with a new plan in *plan, 1 when that source does not supply the path, -1 on error.
int vfs_source_plan_acquire(int kind, const char* path, VfsPlan** plan);
const VfsPlanInfo* vfs_source_plan_info(const VfsPlan* plan);
int vfs_source_plan_retain(VfsPlan* plan);
void vfs_source_plan_release(VfsPlan* plan);
int vfs_source_plan_read_at(VfsPlan* plan, int64_t offset, void* buffer, size_t length);
int vfs_source_plans_alive();

// State read by the handle layer.
bool vfs_mounted();
int vfs_root_count();
const VfsRoot* vfs_root(int number);
const VfsVirtualSource* vfs_virtual();  // null when none is registered
const VfsVirtualSource* vfs_dormant();

// Forgets every registration and flag and clears the disc index. The program never calls it;
// tests do, between cases.
void pathspace_clear();
