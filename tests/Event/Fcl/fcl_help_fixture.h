// The help nodes' tests: a real facility row menu over planted topics, driven by recording
// stand-ins for the menu's animation, the message window, the field scene, the cues and panels.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl_combine_help.h"
#include "Event/Fcl/fcl_row_menu.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_root.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "fcl_fixture.h"

namespace helptest {

using Log = std::vector<std::string>;
inline Log gLog;
inline int32_t gMenuResult = 0;    // what the row menu's update reports
inline bool gSettled = false;      // the menu's panels have settled
inline int32_t gMesOpen = 0;       // the current message window's open state
inline void say(const std::string& s) { gLog.push_back(s); }
inline std::string n(int32_t v) { return std::to_string(v); }

inline const FclHelpNodeCalls kRecording = {
    fclRowMenuCreate,
    fclRowMenuDestroy,
    [](GuestAddress) { return gMenuResult; },
    [](GuestAddress) { say("draw"); },
    [](GuestAddress) -> int32_t { return gSettled; },
    [](GuestAddress) { say("select"); },
    [](GuestAddress) { say("close"); },
    [](GuestAddress) { say("reopen"); },
    [](int32_t cue) { say("cue " + n(cue)); },
    [](int32_t record) -> int32_t { say("mes " + n(record)); gMesOpen = 1; return 0; },
    []() { return gMesOpen; },
    []() -> int32_t { say("release"); return 0; },
    [](int32_t on, int32_t also) { say("field " + n(on) + "," + n(also)); },
    [](uint32_t res, int32_t on) { say("res " + n(static_cast<int32_t>(res)) + "=" + n(on)); },
    [](FclCombineContext*, int32_t p, int32_t d) { say("panel " + n(p) + (d ? " out" : " in")); },
    [](FclShopContext*, int32_t p, int32_t m) { say("panel " + n(p) + (m ? " hide" : " show")); },
};

constexpr GuestAddress kEntries = 0x6B0000, kLabels = 0x6B1000, kDesc = 0x6B2000;
struct Topic {
  int32_t flag1, flag2, message;
};

class HelpNode : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gLog.clear();
    gMenuResult = 0, gSettled = false, gMesOpen = 0;
    datClearFlagAll();
    fclHelpNodeUseCalls(&kRecording);
    // A node kind without callbacks whose work is the help node's 12 bytes.
    std::memset(qz_g2h(kDesc), 0, 36);
    qz_guest_write32(kDesc + 16, 12);
    // The extra area fits either facility's record.
    seq = nmSeqAllocContext(0, sizeof(FclShopContext) > 224 ? sizeof(FclShopContext) : 224);
    ASSERT_NE(seq, 0u);
    node = nmSeqCreateNode(seq, 4, kDesc, 0, 2);
    ASSERT_NE(node, 0u);
  }
  void TearDown() override {
    fclHelpNodeUseCalls(nullptr);
    Guest::TearDown();
  }
  // Plants the topic table of a row-menu kind.
  static void plant(int32_t kind, const std::vector<Topic>& topics) {
    *qz_guest_ptr<FclRowTopicTable>(kFclRowMenuTopicTables + 8 * kind) = {kEntries,
                                                                           static_cast<int32_t>(topics.size())};
    for (size_t i = 0; i < topics.size(); ++i) {
      const GuestAddress label = kLabels + 16u * static_cast<uint32_t>(i);
      std::strcpy(qz_guest_ptr<char>(label), "T");
      *qz_guest_ptr<FclRowTopic>(kEntries + 16u * static_cast<uint32_t>(i)) = {topics[i].flag1, topics[i].flag2,
                                                                              label, topics[i].message};
    }
  }
  void* S() const { return qz_g2h(seq); }
  void* N() const { return qz_g2h(node); }
  GuestAddress work() const { return nmSeqNodeGetWork(node); }
  GuestAddress menu() const { return qz_guest_read32(work() + 8); }
  int32_t state() const { return static_cast<int32_t>(qz_guest_read32(work() + 4)); }
  GuestAddress list() const { return qz_guest_ptr<FclRowMenu>(menu())->list; }
  bool locked() const { return qz_guest_read32(qz_guest_read32(list() + kNmListExtra) + kNmCmdFlags) & kNmCmdInputLocked; }
  // The list's per-frame report bits (confirm, cancel, moves) as its input pass would leave them.
  void report(uint32_t bits) const {
    const GuestAddress rec = qz_guest_read32(list() + kNmListExtra) + kNmCmdFlags;
    constexpr uint32_t kFrameBits = kNmCmdConfirmed | kNmCmdCancelled | kNmCmdMovedNext | kNmCmdMovedPrev |
                                    kNmCmdPagedDown | kNmCmdPagedUp;
    qz_guest_write32(rec, (qz_guest_read32(rec) & ~kFrameBits) | bits);
  }
  // The list rows in order.
  std::vector<GuestAddress> rows() const {
    std::vector<GuestAddress> v;
    for (GuestAddress r = qz_guest_read32(list() + kNmListHead); r; r = qz_guest_read32(r + kNmNodeNext)) v.push_back(r);
    return v;
  }
  void set_cursor(GuestAddress row) const { qz_guest_write32(list() + kNmListCursor, row); }
  static Log take() {
    Log l;
    l.swap(gLog);
    return l;
  }
  GuestAddress seq = 0, node = 0;
};

}  // namespace helptest
