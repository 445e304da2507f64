// The event editor's frame: the page table, running one page, the page stack, the viewer's menu
// state (one page machine: every frame runs the stacked pages bottom up and hands the first
// non-zero result to its page's commit), list cursor movement and list drawing.
#include <cstdio>

#include "Event/evt_light.h"
#include "Event/evt_menu.h"
#include "Event/evt_viewer.h"
#include "Harlow/Field/q_fldEdit.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

GuestAddress gEvtOffsetPartTable = 0;

namespace {

struct PageRow {
  EvtMenuPageFn page;
  EvtMenuCommitFn commit;
};

// Departure: the page and commit tables are this program's table of its own page functions, not
// guest function addresses in the executable's data. Entry 0 and ids 12, 18 to 22 stay empty.
struct PageTable {
  PageRow rows[kEvtMenuPageCount] = {};
  PageTable() {
#define EVT_MENU_ROW(id, page, commit) rows[id] = {page, commit};
    EVT_MENU_PAGES(EVT_MENU_ROW)
#undef EVT_MENU_ROW
    rows[3] = {evtMenuNameKeyboardPage, nullptr};
  }
};
const PageTable& table() {
  static const PageTable t;
  return t;
}

const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
EvtWork* work_of(const KwlnTask* task) { return task ? static_cast<EvtWork*>(kwlnTaskGetWorkData(task)) : nullptr; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
template <class F>
GuestAddress fn(F* f) {
  return qz_fn_h2g(reinterpret_cast<const void*>(f));
}

void destroy_open_window(EvtWork* w) {
  if (w->openWindow && kwlnTaskExists(task_at(w->openWindow))) kwlnTaskDestroyWithHierarchy(task_at(w->openWindow));
  w->openWindow = 0;
}

}  // namespace

// 0 while the current page runs alone (the pages below it would draw over it), else 1.
int32_t FUN_0036d320(const EvtWork* w) {
  switch (w->currentPage) {
    case 10: case 19: case 23: case 24: case 25: case 28: case 40: case 46:
      return 0;
    case 26:
      // The integer value says which window page 26 shows.
      switch (w->intValue) {
        case 0: case 1: case 4: case 6: case 8: case 9: case 10: case 12: case 13:
          return 0;
        default:
          return 1;
      }
    default:
      return 1;
  }
}
QZ_NATIVE(0x36D320, FUN_0036d320, "ip");

// The stacked pages' x origin: -6 while the node list shows a kind-33 node's keys, else 0.
int32_t FUN_0036d470(const EvtWork* w) {
  const EvtNode* edited = evt_node_at(w->editNode);
  return edited && edited->kind == 33 && w->currentPage == 5 ? -6 : 0;
}
QZ_NATIVE(0x36D470, FUN_0036d470, "ip");

EvtMenuPageFn evtMenuPageFunction(int32_t id) {
  return id > 0 && id < kEvtMenuPageCount ? table().rows[id].page : nullptr;
}
EvtMenuCommitFn evtMenuCommitFunction(int32_t id) {
  return id > 0 && id < kEvtMenuPageCount ? table().rows[id].commit : nullptr;
}

float evt_menu_panel_depth(const EvtWork* work) {
  return qzpc_ee_add(evtMenuLayerDepth(work->runningLevel), 1.0f);
}

int32_t evtMenuRunPage(int32_t id, int32_t level, int32_t x, int32_t y, EvtWork* work) {
  const EvtMenuPageFn page = evtMenuPageFunction(id);
  if (!page) return 0;
  work->runningPage = id;
  work->runningLevel = level;
  return page(x, y, work);
}
QZ_HOSTFN(evtMenuRunPage, "iiiiip");

void evtMenuPushPage(int32_t page, int32_t x, int32_t y, EvtWork* work) {
  // Mend: the stack holds seven pages; an eighth is refused rather than written past the stack.
  if (work->stackTop >= kEvtMenuStackCapacity) return;
  const int32_t id = page & 0xFF;
  EvtWork::PageEntry& e = work->pageStack[++work->stackTop];
  e.id = static_cast<int16_t>(id);
  e.x = static_cast<int16_t>(x);
  e.y = static_cast<int16_t>(y);
  work->currentPage = id;
}
QZ_HOSTFN(evtMenuPushPage, "viiip");

int32_t evtMenuPopPage(EvtWork* work) {
  if (work->stackTop > 0) {
    --work->stackTop;
    work->currentPage = work->pageStack[work->stackTop].id;
  } else {
    work->currentPage = 0;
  }
  return work->currentPage;
}
QZ_HOSTFN(evtMenuPopPage, "ip");

GuestAddress evtMenuUpdateState(KwlnTask* task) {
  EvtWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  evtMenuHidePanels(w);
  if (w->memoryDisplay) evt_viewer_calls().memory_figure(w);
  w->editorFrameFlag = 1;
  if (w->flags & kEvtFieldEdit) {
    KwlnTask* editor = Q_VPad_CreateFieldEditorTask(task);
    w->fieldEditorTask = editor ? qz_h2g(editor) : 0;
    return fn(FUN_0036d500);
  }
  w->pageY = 3;
  bool leave = false;
  int32_t previous = 0;
  for (int32_t level = 1; level <= w->stackTop; ++level) {
    const EvtWork::PageEntry e = w->pageStack[level];
    w->pageX = static_cast<int16_t>(FUN_0036d470(w));
    if (e.id >= kEvtMenuPageCount) Q_Assert("mt_evtMain", 11309);
    const int32_t id = e.id;
    if (!FUN_0036d320(w) && id != w->currentPage) {
      previous = id;
      continue;
    }
    const int32_t result = evtMenuRunPage(id, level, w->pageX + e.x, w->pageY + e.y, w);
    if (id == w->currentPage && id != 15) {
      // The node list shows the selected node's keys and offsets below it, the child list the offsets.
      if (id == 5) {
        evtMenuRunPage(15, level, w->pageX + 12, w->pageY + 28, w);
      } else if (id == 4) {
        evtMenuRunPage(5, level, w->pageX + 12, w->pageY + 3, w);
        evtMenuRunPage(15, level, w->pageX + 12, w->pageY + 28, w);
      }
    }
    if (result == 0) {
      previous = id;
      continue;
    }
    if (result == -1) {
      evtMenuPopPage(w);
    } else if (result != 2) {
      if (const EvtMenuCommitFn commit = evtMenuCommitFunction(id)) {
        const int32_t c = commit(result, previous, w);
        if (c == 1) return 0;
        if (c == -1) leave = true;
      }
    }
    break;
  }
  if (pad().pressed & evt_pad::kTriangle) {
    if (w->editorPhase == 0) {
      destroy_open_window(w);
      w->stackTop = 0;
      w->currentPage = 0;
      w->editorPhase = 1;
      w->previewedNode = 0;
      evtMenuPushPage(4, 1, 3, w);
    } else if (w->editorPhase == 1 && w->stackTop == 1) {
      destroy_open_window(w);
      leave = true;
    }
  }
  if (!leave && w->currentPage != 0) return 0;
  w->stackTop = 0;
  w->currentPage = 0;
  w->editorPhase = 0;
  FUN_0038a730(w);
  w->lastFrame = -1;
  func_005225a8("restore objcamera\n");
  return fn(evtEventViewerUpdatePlay);
}
QZ_HOSTFN(evtMenuUpdateState, "ip");

void evtMenuMoveListCursor(int32_t* scroll, int32_t* cursor, int32_t count, int32_t visible, uint16_t downMask,
                           uint16_t upMask) {
  if (!cursor || count < 2) return;
  const HPadRecord& p = pad();
  const int32_t last = visible - 1;
  auto up = [&](bool wrap) {
    if (*cursor > 0) {
      --*cursor;
    } else if (scroll && *scroll > 0) {
      --*scroll;
    } else if (wrap) {
      if (scroll) {
        if (count - visible > 0) {
          *scroll = count - visible;
          *cursor = visible - 1;
        } else {
          *cursor = count - 1;
        }
      } else {
        *cursor = (count < visible ? count : visible) - 1;
      }
    }
  };
  auto down = [&](bool wrap) {
    if (*cursor < last) {
      ++*cursor;
    } else if (scroll) {
      if (*scroll + visible < count)
        ++*scroll;
      else if (wrap)
        *scroll = *cursor = 0;
    } else if (wrap) {
      *cursor = 0;
    }
  };
  if (p.pressed & upMask)
    up(true);
  else if (p.repeat & upMask)
    up(false);
  if (p.pressed & downMask)
    down(true);
  else if (p.repeat & downMask)
    down(false);
}

void evtMenuDrawList(int32_t x, int32_t y, int32_t width, int32_t height, int32_t first, EvtWork* work,
                     EvtMenuTitleFn title, EvtMenuRowFn row) {
  FUN_00385990(work, x * 12, y * 12, width * 12, height * 12, evt_menu_panel_depth(work));
  const int32_t used = title ? title(x, y, work) : 0;
  if (!row) return;
  for (int32_t r = 0; used + r < height; ++r) row(x, y + used + r, first + r, work);
}

const EvtOffsetParts* evt_menu_offset_parts(int32_t kind) {
  if (kind < 0 || kind > kEvtKindLast) return nullptr;
  if (!gEvtOffsetPartTable) {
    qzpc_unknown_place("the event editor's offset part table (gEvtOffsetPartTable)", "no node kind has offset parts");
    return nullptr;
  }
  const auto* r = qz_guest_ptr<const EvtOffsetParts>(gEvtOffsetPartTable) + kind;
  return r->count > 0 ? r : nullptr;
}

int32_t evtMenuGetSelectedOffsetPart(EvtWork* work) {
  const EvtNode* node = evt_node_at(work->editNode);
  const EvtOffsetParts* parts = node ? evt_menu_offset_parts(node->kind) : nullptr;
  // Mend: an index outside the record's part kinds reads no byte beyond it.
  if (!parts || work->offsetPart < 0 || work->offsetPart >= static_cast<int32_t>(sizeof parts->kinds)) return 0;
  return parts->kinds[work->offsetPart];
}

// The node offset page's commit: nothing to do.
int32_t FUN_00366ea0(int32_t, int32_t, EvtWork*) { return 0; }
QZ_NATIVE(0x366EA0, FUN_00366ea0, "iiip");

int32_t evtMenuWindowDebugCallback(GuestAddress) { return func_005225a8("this is new menu func lid=%d\n", 0); }
QZ_HOSTFN(evtMenuWindowDebugCallback, "ii");
