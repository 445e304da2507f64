// Trap bodies of the event runtime and the event editor: two editor page tests that the
// executable holds as guest functions but nothing calls.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

// The editor's page tests of the node and value pages (the page-26 value rule, the kind-33 node
// of page 5): no page table, task or callback of the program reaches them.
QZ_TRAP(0x36D320, FUN_0036d320);
QZ_TRAP(0x36D470, FUN_0036d470);
