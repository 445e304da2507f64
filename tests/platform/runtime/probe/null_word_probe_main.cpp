// Test program for a call through a zero guest function word in a process of its own: with the
// trap reporter configured as the program configures it, the engine's mesh optimiser asks for
// strips of a one-triangle mesh through the strip generator word, which the executable's data
// left 0 here. The run stops in order at that call; reaching the end is a failure.
#include <cstdio>
#include <cstring>

#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"
#include "sg/sg_mesh.h"
#include "sg/sg_mesh_generate.h"

namespace {
constexpr GuestAddress kMesh = 0x1F00000;  // guest RAM no record of this program uses
}

int main() {
  if (qz_guest_init() != 0) return 1;
  qzpc_trap_configure();
  qz_guest_write32(kSgStripMethodGenerator, 0);
  auto* mesh = qz_guest_ptr<SgpBuildMesh>(kMesh);
  std::memset(mesh, 0, sizeof *mesh);
  mesh->numTriangles = 1;
  qzsg__sgpMeshOptimise(mesh, 1);
  std::fputs("null_word_probe: the optimiser came back\n", stderr);
  return 1;
}
