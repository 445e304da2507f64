// The task system over real task trees in guest memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>

#include "Kernel/process.h"
#include "task_fixture.h"

using namespace task_test;

namespace {

// ---- Creation, order and delays ----

struct OrderCase {
  const char* what;
  struct Spec {
    const char* name;
    uint32_t priority;
    // Counted in passes. With 0 or 1 the task already updates in the first pass, with 2 in the
    // second, and with a negative value it stays out of the passes checked here.
    int32_t startDelay;
  };
  std::vector<Spec> tasks;
  // Each entry is the whole log of one pass, so a task that updates too early fails the case just
  // as an absent one does.
  std::vector<Names> passes;  // what each tick's pass updates
};

// Found by gtest through argument-dependent lookup. Without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

class TaskOrder : public TaskTest, public ::testing::WithParamInterface<OrderCase> {};

// The tasks are created in the listed order, which is what decides between equal priorities. The
// destroy delay of 2 plays no part, as no task ends here.
TEST_P(TaskOrder, PassesUpdateInPriorityThenInsertionOrder) {
  for (const auto& s : GetParam().tasks) ASSERT_NE(make_ex(s.name, s.priority, s.startDelay, 2), nullptr);
  for (const Names& want : GetParam().passes) EXPECT_EQ(pass(), want);
}

// In the first case priorities 10, 5, 10, 5 give b, d, a, c. The task at 0xFFFFFFFF comes last, so
// priorities compare as unsigned; as a signed -1 it would come first. In the third case "late" is
// created before "early" at the same priority 5, yet updates after it: the place among equals is
// taken when a task enters the running list, not when it is created.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskOrder,
    ::testing::Values(
        OrderCase{"priority, equals in creation order",
                  {{"a", 10, 0}, {"b", 5, 0}, {"c", 10, 0}, {"d", 5, 0}, {"e", 0xFFFFFFFF, 0}},
                  {{"b", "d", "a", "c", "e"}}},
        OrderCase{"start delay 1 starts on the next tick and updates in that update",
                  {{"late", 1, 1}, {"now", 2, 0}},
                  {{"late", "now"}, {"late", "now"}}},
        OrderCase{"start delay 2, and a started task goes after running equals",
                  {{"late", 5, 2}, {"early", 5, 0}},
                  {{"early"}, {"early", "late"}}},
        OrderCase{"negative start delay never starts", {{"never", 1, -1}, {"x", 2, 0}},
                  {{"x"}, {"x"}, {"x"}}}),
    [](const auto& info) { return std::to_string(info.index); });

// A task without a start delay goes straight to the running list, and one with a delay waits in
// the starting list. The record must agree with the list words, since both are read by the rest of
// the kernel.
TEST_F(TaskTest, CreationFillsTheRecordAndTheLists) {
  GuestAddress* w = static_cast<GuestAddress*>(H_Malloc(16));
  KwlnTask* t = kwlnTaskInit("Ab\xC1", 77, logging_update, nullptr, w);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "Ab\xC1");
  // The checksum adds the name's bytes as signed chars: 65 + 98 - 63 = 100. Added as unsigned
  // bytes, 0xC1 would count 193 and the sum would be 356.
  EXPECT_EQ(t->checksum, 'A' + 'b' + static_cast<int8_t>('\xC1'));
  EXPECT_EQ(t->flags, kKwlnTaskRunning);
  EXPECT_EQ(t->destroyDelay, 2);
  // The record holds the guest address registered in SetUp, not the host pointer that was passed
  // in. A null destroy function is stored as 0.
  EXPECT_EQ(t->update, kUpdateFn);
  EXPECT_EQ(t->destroy, 0u);
  EXPECT_EQ(kwlnTaskGetWorkData(t), w);
  EXPECT_EQ(kwln::word(kwln::kRunningCount), 1u);
  EXPECT_EQ(kwln::word(kwln::kRunningHead), qz_h2g(t));
  KwlnTask* s = make_ex("wait", 1, 3, 2);
  // State 1 is the starting list, 2 the running list and 3 the ending list; the tests below rely
  // on these numbers.
  EXPECT_EQ(kwlnTaskGetState(s), 1);
  EXPECT_EQ(kwln::word(kwln::kStartingHead), qz_h2g(s));
}

// The pass follows the live running list. A task inserted behind the current one is still ahead of
// the walk and updates at once, while one inserted before it has been passed already and waits for
// the next tick.
TEST_F(TaskTest, TasksCreatedDuringThePassAboveTheCurrentPriorityUpdateInIt) {
  KwlnTask* maker = make("maker", 100);
  behaviour()[maker] = [](KwlnTask*) {
    make("later", 200);
    make("earlier", 50);
    return GuestAddress{0};
  };
  EXPECT_EQ(pass(), (Names{"maker", "later"}));
  // Without this the second pass would run the maker's behaviour again and create two more tasks.
  behaviour().clear();
  EXPECT_EQ(pass(), (Names{"earlier", "maker", "later"}));
}

TEST_F(TaskTest, UpdateResultReplacesTheUpdateFunctionAndTimerCountsTicks) {
  constexpr GuestAddress kOther = 0x1F00020;
  // Static so that the lambda needs no capture and can become the plain function pointer that the
  // registry takes. It is set to 0 again because a static outlives a single run of the test.
  static int other_calls;
  other_calls = 0;
  auto other = +[](KwlnTask*) -> GuestAddress {
    ++other_calls;
    return 0;
  };
  qz_fn_register_sig(kOther, reinterpret_cast<const void*>(other), "ip");
  KwlnTask* t = make("t", 1);
  // The first update returns a guest address, which the kernel stores as the function for the
  // following updates. The timer stands at 1 after this pass.
  behaviour()[t] = [](KwlnTask*) { return kOther; };
  pass();
  EXPECT_EQ(t->update, kOther);
  qz_dt_ticks = 0;  // an interpolated update adds nothing to the timer
  t->flags |= kKwlnTaskNeutralPads;
  // The replaced function runs here although no tick passes, so it is called twice in all while
  // the timer goes only from 1 to 2.
  kwlnTaskUpdate(t);
  qz_dt_ticks = 1;
  pass();
  EXPECT_EQ(other_calls, 2);
  EXPECT_EQ(kwlnTaskGetTimer(t), 2u);
}

// ---- Skip rules ----

struct SkipCase {
  // The gates are raw kernel words: 0 lets their priorities update, and the nonzero values tried
  // here hold them back. The setter for gate B takes the opposite sense, where 1 means open.
  uint32_t kernelFlags, gateA, gateB, taskFlags, priority;
  bool updates;
};
// The flag words print in hexadecimal, and the stream goes back to decimal for the priority, so
// that the text reads like the case list.
void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << "flags " << std::hex << c.kernelFlags << " gates " << c.gateA << "/" << c.gateB << " task "
      << c.taskFlags << std::dec << " priority " << c.priority;
}
class TaskSkip : public TaskTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(TaskSkip, KernelFlagsGatesAndPause) {
  const SkipCase& c = GetParam();
  kwln::set_word(kwln::kKernelFlags, c.kernelFlags);
  kwln::set_word(kwln::kPriorityGateA, c.gateA);
  kwln::set_word(kwln::kPriorityGateB, c.gateB);
  KwlnTask* t = make("t", c.priority);
  t->flags |= c.taskFlags;
  EXPECT_EQ(pass().size(), c.updates ? 1u : 0u);
  // A skipped task must not age either, so its timer stays at 0.
  EXPECT_EQ(kwlnTaskGetTimer(t), c.updates ? 1u : 0u);
}

// The cases sit on both sides of each boundary. Kernel flag 0x80000000 holds back priorities 2070
// to 7397, gate A 2099 to 4157 and gate B 4196 to 7385; the tasks just outside still update. The
// value 0x3FFFFFFF shows that the lower 30 flag bits stop nothing at priority 5000. Of the two
// task flags, the paused one prevents the update and the neutral-pads one does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskSkip,
    ::testing::Values(SkipCase{0x80000000, 0, 0, 0, 2069, true}, SkipCase{0x80000000, 0, 0, 0, 2070, false},
                      SkipCase{0x80000000, 0, 0, 0, 7397, false}, SkipCase{0x80000000, 0, 0, 0, 7398, true},
                      SkipCase{0x40000000, 0, 0, 0, 5000, false}, SkipCase{0x3FFFFFFF, 0, 0, 0, 5000, true},
                      SkipCase{0, 1, 0, 0, 2098, true}, SkipCase{0, 1, 0, 0, 2099, false},
                      SkipCase{0, 2, 0, 0, 4157, false}, SkipCase{0, 1, 0, 0, 4158, true},
                      SkipCase{0, 0, 1, 0, 4195, true}, SkipCase{0, 0, 1, 0, 4196, false},
                      SkipCase{0, 0, 1, 0, 7385, false}, SkipCase{0, 0, 1, 0, 7386, true},
                      SkipCase{0, 0, 0, kKwlnTaskPaused, 1, false},
                      SkipCase{0, 0, 0, kKwlnTaskNeutralPads, 1, true}));

TEST_F(TaskTest, PriorityGateBOpensOnlyWithOne) {
  // SetUp clears the kernel words, and a cleared gate counts as open.
  EXPECT_TRUE(kwlnTaskIsPriorityGateAOpen());
  for (int open : {0, 2, -1}) {
    kwlnTaskSetPriorityGateB(open);
    EXPECT_FALSE(kwlnTaskIsPriorityGateBOpen()) << open;
  }
  kwlnTaskSetPriorityGateB(1);
  EXPECT_TRUE(kwlnTaskIsPriorityGateBOpen());
  // Priority 5000 lies between 4196 and 7385, so this task updates only while gate B is open.
  make("drawn", 5000);
  EXPECT_EQ(pass().size(), 1u);
}

// ---- Ending ----

TEST_F(TaskTest, EndResultEndsTheSubtreeKeepsItFindableForTwoTicksThenDestroys) {
  // These tasks have a destroy delay of 2. The pass in which they end already takes it to 1, and
  // the next pass takes it to 0 and frees them.
  KwlnTask* root = make("root", 10);
  KwlnTask* a = make("a", 20, root);
  KwlnTask* b = make("b", 30, root);
  KwlnTask* a1 = make("a1", 40, a);
  KwlnTask* other = make("other", 50);
  behaviour()[root] = [](KwlnTask*) { return kKwlnTaskEnd; };
  EXPECT_EQ(pass(), (Names{"root", "other"}));  // the descendants end before their turn
  for (KwlnTask* t : {root, a, b, a1}) EXPECT_EQ(kwlnTaskGetState(t), 3) << t->name;
  EXPECT_EQ(kwlnTaskGetState(other), 2);
  EXPECT_EQ(kwlnTaskGetTaskByName("a1"), a1);  // the first of its two ticks in the ending list
  const Names freed = pass();
  ASSERT_EQ(freed.size(), 5u);
  // The running tasks update before the ending list is counted down, so "other" is logged ahead of
  // the destroys. The order among the four destroys is left open, hence the search for each name.
  EXPECT_EQ(freed.front(), "other");
  for (const char* n : {"~root", "~a", "~b", "~a1"})
    EXPECT_NE(std::find(freed.begin(), freed.end(), n), freed.end()) << n;
  for (const char* n : {"root", "a", "b", "a1"}) EXPECT_EQ(kwlnTaskGetTaskByName(n), nullptr);
  EXPECT_EQ(kwln::word(kwln::kEndingCount), 0u);
}

// A task with destroy delay 0 that ends inside its own update is freed only after the pass has
// left it: its children all end, and the rest of the running list still updates.
struct SelfEndCase {
  const char* what;
  int how;  // 0: returns the end marker, 1: kwlnTaskDestroy itself and returns 0, 2: ... returns 1
};
void PrintTo(const SelfEndCase& c, std::ostream* os) { *os << c.what; }
class TaskSelfEnd : public TaskTest, public ::testing::WithParamInterface<SelfEndCase> {};

// The end marker takes the whole subtree along, and with delay 0 each destroy runs before the pass
// reaches "after1". A plain kwlnTaskDestroy ends only the task itself: its children stay in the
// running list without a parent and update at their own priorities.
TEST_P(TaskSelfEnd, DelayZeroTaskEndingInItsUpdate) {
  const int how = GetParam().how;
  make("before", 5);
  KwlnTask* self = make_ex("self", 10, 0, 0);
  KwlnTask* kids[3];
  for (int i = 0; i < 3; ++i) {
    // The kids get priorities 100 to 102, behind "after2". If they survive they are logged last,
    // which tells the two outcomes apart.
    kids[i] = make_ex(("kid" + std::to_string(i)).c_str(), 100 + i, 0, 0);
    kwlnTaskAddChild(self, kids[i]);
  }
  make("after1", 20);
  make("after2", 30);
  behaviour()[self] = [how](KwlnTask* t) -> GuestAddress {
    if (how == 0) return kKwlnTaskEnd;
    // logging_destroy erases this task's entry in the behaviour map, and with it the function
    // object now running. The destroy must therefore wait until the update has returned; the
    // captured value is still read below.
    kwlnTaskDestroy(t);
    EXPECT_EQ(kwlnTaskGetState(t), 3);  // still a record while its update runs
    return how == 1 ? 0 : 1;
  };
  const Names got = pass();
  if (how == 0) {
    EXPECT_EQ(got, (Names{"before", "self", "~self", "~kid0", "~kid1", "~kid2", "after1", "after2"}));
  } else {
    EXPECT_EQ(got, (Names{"before", "self", "~self", "after1", "after2", "kid0", "kid1", "kid2"}));
    // Looked at only when the kids survive. After the end marker their records have been freed.
    for (KwlnTask* k : kids) EXPECT_EQ(k->parent, 0u);  // children of a plain destroy are let go
  }
  EXPECT_EQ(kwlnTaskGetTaskByName("self"), nullptr);
  // The pass must not leave the word for the current task pointing at a freed record.
  EXPECT_EQ(kwln::word(kwln::kCurrentTask), 0u);
  EXPECT_EQ(kwln::word(kwln::kEndingCount), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskSelfEnd,
                         ::testing::Values(SelfEndCase{"end marker", 0}, SelfEndCase{"destroy, 0", 1},
                                           SelfEndCase{"destroy, 1", 2}),
                         [](const auto& info) { return std::to_string(info.index); });

// The pass is about to go on to "victim" when the destroy function of "self" frees it. A next link
// read before that call would lead into a freed record; the walk has to arrive at "last" without
// updating "victim".
TEST_F(TaskTest, ADestroyFunctionEndingTheNextTaskDoesNotLoseThePass) {
  KwlnTask* self = make_ex("self", 10, 0, 0);
  KwlnTask* victim = make_ex("victim", 20, 0, 0);
  make("last", 30);
  // The destroy function is registered as a plain function pointer and so cannot capture the
  // victim.
  static KwlnTask* s_victim;
  s_victim = victim;
  constexpr GuestAddress kKiller = 0x1F00030;
  auto killer = +[](KwlnTask*) {
    log().push_back("~self");
    kwlnTaskDestroy(s_victim);
  };
  qz_fn_register_sig(kKiller, reinterpret_cast<const void*>(killer), "vp");
  // Replaces logging_destroy for this one task, which is why the killer logs "~self" on its own.
  self->destroy = kKiller;
  behaviour()[self] = [](KwlnTask*) { return kKwlnTaskEnd; };
  EXPECT_EQ(pass(), (Names{"self", "~self", "~victim", "last"}));
  EXPECT_EQ(running_names(), (Names{"last"}));
}

// The ended task was the head of the running list, so there is no earlier record to continue from.
// The walk has to take up the new head and update "second" exactly once.
TEST_F(TaskTest, FirstTaskEndingDuringItsUpdateContinuesWithTheNewHead) {
  KwlnTask* first = make("first", 1);
  make("second", 2);
  make("third", 3);
  // The second round repeats the scene with extra flag bits set on the task, which must not change
  // how the walk goes on.
  for (uint32_t flags : {0u, kKwlnTaskNeutralPads | 0x100u}) {
    first->flags |= flags;
    behaviour()[first] = [](KwlnTask* t) {
      EXPECT_TRUE(kwlnTaskDestroyWithHierarchy(t));
      return GuestAddress{0};
    };
    log().clear();
    // Only the updates run here, not the countdown of the ending list: the task that ended in the
    // first round brings no "~first" into the log of the second.
    kwlnTaskUpdateAll();
    EXPECT_EQ(log(), (Names{"first", "second", "third"}));
    EXPECT_EQ(kwlnTaskGetState(first), 3);
    // A new "first" at priority 1 becomes the head again for the next round.
    first = make("first", 1);
  }
  behaviour().clear();
  KwlnTask* t = make("solo", 0);
  behaviour()[t] = [](KwlnTask* k) {
    kwlnTaskDestroyWithHierarchy(k);
    return GuestAddress{0};
  };
  t->flags |= kKwlnTaskNeutralPads;
  // A task that ended inside its own update makes the direct call return 0.
  EXPECT_EQ(kwlnTaskUpdate(t), 0);
}

// For t the delay goes 2, 1, back to 2 by the kill, 1, and then it is freed. The kid is not
// restarted: it goes 2, 1 and is freed in the second pass, while its former parent is still in the
// ending list.
TEST_F(TaskTest, DestroyWithHierarchyOnAnEndingTaskRestartsTheCountdown) {
  KwlnTask* t = make("t", 1);
  KwlnTask* kid = make("kid", 2, t);
  EXPECT_TRUE(kwlnTaskDestroyWithHierarchy(t));
  EXPECT_EQ(kwlnTaskGetState(kid), 3);
  pass();
  EXPECT_EQ(t->destroyDelay, 1);
  EXPECT_EQ(zebkKillProcess(t, 1), 1);
  EXPECT_EQ(t->destroyDelay, 2);
  pass();
  EXPECT_EQ(kwlnTaskGetState(t), 3);
  EXPECT_EQ(kwlnTaskGetState(kid), 0);
  pass();
  EXPECT_EQ(kwlnTaskExists(t), 0);
  // A null task and an unknown name are both reported as nothing ended.
  EXPECT_FALSE(kwlnTaskDestroyWithHierarchy(nullptr));
  EXPECT_EQ(kwlnTaskDestroyWithHierarchyByName("nobody"), 0);
}

// Starting from s0, the call ends its siblings as well, and "g" goes before its parent s1. With
// delay 0 the destroys run inside the call, so the log is read without a pass. The common parent
// keeps running and only loses its child link.
TEST_F(TaskTest, DestroyHierarchyEndsSiblingsAndDescendantsFirstEvenAtDelayZero) {
  KwlnTask* parent = make("parent", 1);
  KwlnTask* s[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = make_ex(("s" + std::to_string(i)).c_str(), 10, 0, 0);
    kwlnTaskAddChild(parent, s[i]);
  }
  KwlnTask* g = make_ex("g", 20, 0, 0);
  kwlnTaskAddChild(s[1], g);
  kwlnTaskDestroyHierarchy(s[0]);
  EXPECT_EQ(log(), (Names{"~s0", "~g", "~s1", "~s2"}));
  EXPECT_EQ(parent->child, 0u);
  EXPECT_EQ(kwlnTaskGetState(parent), 2);
}

// ---- Tree, lookup, flags, reordering ----

TEST_F(TaskTest, NamesOf23CharactersAreFoundLongerOnesCut) {
  const std::string n23(23, 'x');
  // 23 times "y" and then a "z": the stored name loses just the "z", so a lookup with the full 24
  // characters no longer matches it.
  const std::string n24 = std::string(23, 'y').append("z");
  KwlnTask* a = make(n23.c_str(), 1);
  KwlnTask* b = make(n24.c_str(), 1);
  // Start delay 5 keeps this one in the starting list, while the other "same" is running with a
  // lower priority number. The list decides which is found, not the priority.
  KwlnTask* c = make_ex("same", 9, 5, 2);  // starting list is searched first
  KwlnTask* d = make("same", 1);
  EXPECT_EQ(kwlnTaskGetTaskByName(n23.c_str()), a);
  EXPECT_EQ(std::string(b->name), n24.substr(0, 23));
  EXPECT_EQ(kwlnTaskGetTaskByName(n24.c_str()), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("same"), c);
  EXPECT_EQ(kwlnTaskGetTaskByName("sam"), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("emas"), nullptr);  // same checksum, other bytes
  (void)d;
}

// The requested priority is a lower bound. For q it is 1000: the ancestors p at 1200 and g at 1500
// lie above it, and the highest plus one gives 1501. For r it is 3000, which neither ancestor
// reaches, so it stays. Without a parent the requested 7 is taken as it is.
TEST_F(TaskTest, AutomaticPriorityFollowsTheHighestAncestorInRange) {
  KwlnTask* g = make("g", 1500);
  KwlnTask* p = make("p", 1200, g);
  KwlnTask* q = kwlnTaskCreateWithAutoPriority(p, 1000, "q", logging_update, nullptr, nullptr);
  EXPECT_EQ(q->priority, 1501u);
  KwlnTask* r = kwlnTaskCreateWithAutoPriority(p, 3000, "r", logging_update, nullptr, nullptr);
  EXPECT_EQ(r->priority, 3000u);
  KwlnTask* s = kwlnTaskCreateWithAutoPriority(nullptr, 7, "s", logging_update, nullptr, nullptr);
  EXPECT_EQ(s->priority, 7u);
  EXPECT_EQ(s->parent, 0u);
  // New children are appended: q stays the first child and r becomes its sibling.
  EXPECT_EQ(p->child, qz_h2g(q));
  EXPECT_EQ(q->sibling, qz_h2g(r));
}

// Scope 0 reaches the task alone, 2 the task with its descendants, 1 its ancestors without the
// task itself, and 3 every task here, with no task given. The unknown scope 9 changes nothing. The
// steps build on each other, so a, b and c hold the flags expected after all steps so far.
TEST_F(TaskTest, FlagScopes) {
  KwlnTask* a = make("a", 1);
  KwlnTask* b = make("b", 2, a);
  KwlnTask* c = make("c", 3);
  struct {
    int on;
    KwlnTask* task;
    int scope;
    uint32_t a, b, c;
  } steps[] = {
      {1, b, 0, 0, 0x100, 0}, {1, a, 2, 0x200, 0x300, 0}, {0, b, 1, 0, 0x300, 0},
      {1, nullptr, 3, 0x200, 0x300, 0x200}, {1, a, 9, 0x200, 0x300, 0x200},
  };
  const uint32_t bits[] = {0x100, 0x200, 0x200, 0x200, 0x400};
  for (size_t i = 0; i < std::size(steps); ++i) {
    // The top and bottom four bits are passed along each time and must be ignored. Otherwise a
    // caller could set or, in the step that clears, remove the bits that tell which list the task
    // is in.
    kwlnTaskSetFlags(steps[i].on, steps[i].task, bits[i] | 0xF000000Fu, steps[i].scope);
    EXPECT_EQ(a->flags, kKwlnTaskRunning | steps[i].a) << i;
    EXPECT_EQ(b->flags, kKwlnTaskRunning | steps[i].b) << i;
    EXPECT_EQ(c->flags, kKwlnTaskRunning | steps[i].c) << i;
  }
}

// The first argument stays in place and the second moves next to it, taking over its priority so
// that the list remains sorted.
TEST_F(TaskTest, ReorderingMovesWithinTheRunningListAndTakesThePriority) {
  KwlnTask* a = make("a", 1);
  make("b", 2);
  KwlnTask* c = make("c", 3);
  kwlnTaskMoveBefore(a, c);
  EXPECT_EQ(running_names(), (Names{"c", "a", "b"}));
  EXPECT_EQ(c->priority, 1u);
  // "a" already follows "c", so the order must come out unchanged.
  kwlnTaskMoveAfter(c, a);
  EXPECT_EQ(running_names(), (Names{"c", "a", "b"}));
  KwlnTask* b = kwlnTaskGetTaskByName("b");
  kwlnTaskMoveAfter(b, c);
  EXPECT_EQ(running_names(), (Names{"a", "b", "c"}));
  // Moving a task to the end has to update the tail word too, not just the links between records.
  EXPECT_EQ(qz_guest_ptr<KwlnTask>(kwln::word(kwln::kRunningTail)), c);
  EXPECT_EQ(pass(), (Names{"a", "b", "c"}));
  KwlnTask* w = make_ex("w", 9, 4, 2);
  kwlnTaskMoveBefore(a, w);  // not running: priority only
  EXPECT_EQ(w->priority, 1u);
  EXPECT_EQ(running_names(), (Names{"a", "b", "c"}));
}

// The kernel fills the shared pad array anew before each task's update. The update copies what it
// sees, because the next task's pads overwrite the same memory.
TEST_F(TaskTest, EachTaskSeesItsPadCopy) {
  uint8_t* work = static_cast<uint8_t*>(qz_g2h(kwln::kWorkPads));
  // A varying pattern, cut to a byte (index 37 gives 260, stored as 4), so that a shifted or
  // partial copy shows up.
  for (uint32_t i = 0; i < kwln::kPadArraySize; ++i) work[i] = static_cast<uint8_t>(i * 7 + 1);
  static std::vector<std::vector<uint8_t>> seen;
  seen.clear();
  KwlnTask* plain = make("plain", 1);
  KwlnTask* neutral = make("neutral", 2);
  neutral->flags |= kKwlnTaskNeutralPads;
  for (KwlnTask* t : {plain, neutral})
    behaviour()[t] = [](KwlnTask*) {
      const uint8_t* p = static_cast<const uint8_t*>(qz_g2h(kwln::kPads));
      seen.emplace_back(p, p + kwln::kPadArraySize);
      return GuestAddress{0};
    };
  pass();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::vector<uint8_t>(work, work + kwln::kPadArraySize));
  std::vector<uint8_t> want(kwln::kPadArraySize, 0);
  // Neutral pads are zero except for the bytes set to 0x80. The two records are 54 bytes apart, so
  // offset 22 of the second one is byte 76 of the array.
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t off : {22u, 24u, 28u, 30u, 31u, 32u, 33u}) want[r * 54 + off] = 0x80;
  EXPECT_EQ(seen[1], want);
}

// The starting list is printed before the running list, so "wait" comes first although it was
// created last. Children appear only beneath their parents. The bar under "a" is there because "b"
// still follows at that level.
TEST_F(TaskTest, PrintTreesShowsEachListsRootsAsTrees) {
  KwlnTask* root = make("root", 1);
  KwlnTask* a = make("a", 2, root);
  make("b", 3, root);
  make("a1", 4, a);
  KwlnTask* s = make_ex("wait", 9, 3, 2);
  s->flags |= kKwlnTaskPaused | kKwlnTaskNeutralPads;
  testing::internal::CaptureStdout();
  kwlnTaskPrintTrees();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "<<< process tree >>>\n"
            "+-wait [9] <S> <!P>\n"
            "+-root [1]\n"
            "    +-a [2]\n"
            "    |   +-a1 [4]\n"
            "    +-b [3]\n"
            "\n\n");
}

TEST_F(TaskTest, DetachingAndExistence) {
  KwlnTask* p = make("p", 1);
  KwlnTask* a = make("a", 2, p);
  KwlnTask* b = make("b", 3, p);
  KwlnTask* c = make("c", 4, p);
  // Taking out the middle child must close the gap, so a's sibling link now leads to c.
  kwlnTaskDetachParent(b);
  EXPECT_EQ(a->sibling, qz_h2g(c));
  EXPECT_EQ(b->parent, 0u);
  kwlnTaskDetachAllChildren(p);
  EXPECT_EQ(a->parent | a->sibling | c->parent, 0u);
  EXPECT_EQ(p->child, qz_h2g(a));  // left as it was
  EXPECT_EQ(kwlnTaskExists(nullptr), 0);
  // An address inside a living record is not a task; only the exact start of a listed record
  // counts.
  EXPECT_EQ(kwlnTaskExists(reinterpret_cast<KwlnTask*>(reinterpret_cast<uint8_t*>(a) + 4)), 0);
  EXPECT_EQ(kwlnTaskGetUpdating(), nullptr);
}

// The answers of "exists" and "by name" as a walk of the three lists gives them.
int walked_exists(const KwlnTask* t) {
  for (GuestAddress head : {kwln::kStartingHead, kwln::kRunningHead, kwln::kEndingHead})
    for (GuestAddress a = kwln::word(head); a; a = qz_guest_ptr<KwlnTask>(a)->next)
      if (a == qz_h2g(t)) return 1;
  return 0;
}
// The lists are walked in the order starting, running, ending, and the first match wins. This
// decides which of several tasks with the same name is the right answer.
KwlnTask* walked_by_name(const char* name) {
  for (GuestAddress head : {kwln::kStartingHead, kwln::kRunningHead, kwln::kEndingHead})
    for (GuestAddress a = kwln::word(head); a; a = qz_guest_ptr<KwlnTask>(a)->next)
      if (std::strcmp(qz_guest_ptr<KwlnTask>(a)->name, name) == 0) return qz_guest_ptr<KwlnTask>(a);
  return nullptr;
}

// The kernel answers "exists" and "by name" from an index of the lists: through creations (names
// shared and unique), delayed starts, reordering, ends with and without delay, passes, frees
// and lists linked or cleared by hand, its answers are the walk's.
TEST_F(TaskTest, ExistsAndByNameAnswerAsTheListWalkThroughEveryChange) {
  // Freed tasks stay in this list on purpose. Their old addresses are asked about again after each
  // step, when an index that kept a stale entry would differ from the walk.
  std::vector<KwlnTask*> all;
  const std::vector<std::string> names = {"alpha", "beta", "shared", "shared", "gamma", "shared", "delta", "eps"};
  auto agree = [&](const char* step) {
    SCOPED_TRACE(step);
    for (KwlnTask* t : all) EXPECT_EQ(kwlnTaskExists(t), walked_exists(t));
    // "none" is never created, and "late" and "hand" are asked for before they exist as well, so
    // that an earlier failed lookup must not hide a later task.
    for (const char* n : {"alpha", "beta", "shared", "gamma", "delta", "eps", "none", "late", "hand"})
      EXPECT_EQ(kwlnTaskGetTaskByName(n), walked_by_name(n)) << n;
  };
  // Indexes 2 and 5, both named "shared", start with a delay of 2, while the "shared" at index 3
  // runs at once. The name is thus present in two lists from the beginning.
  for (size_t i = 0; i < names.size(); ++i)
    all.push_back(i % 3 == 2 ? make_ex(names[i].c_str(), uint32_t(10 * i), 2, int32_t(i % 2))
                             : make(names[i].c_str(), uint32_t(100 - 10 * i)));
  agree("created");
  kwlnTaskMoveBefore(all[0], all[4]);
  kwlnTaskMoveAfter(all[6], all[1]);
  agree("reordered");
  kwlnTaskDestroy(all[3]);  // a shared name, with a destroy delay of 2
  kwlnTaskDestroy(all[1]);  // at once
  agree("destroyed");
  // Within these passes the two delayed tasks move to the running list and the destroyed ones are
  // counted down, so the index has to follow changes made by the pass itself.
  for (int i = 0; i < 4; ++i) {
    pass();
    agree("pass");
  }
  all.push_back(make("late", 5));
  kwlnTaskDestroyWithHierarchyByName("shared");
  agree("ended by name");
  pass();
  pass();
  pass();
  agree("freed");
  // A record linked into the running list by hand, and then every list cleared by hand.
  auto* hand = static_cast<KwlnTask*>(H_Malloc(sizeof(KwlnTask)));
  std::memset(hand, 0, sizeof *hand);
  std::strcpy(hand->name, "hand");
  // Creation would have stored this sum (104 + 97 + 110 + 100 = 411). A record made by hand has to
  // carry it as well to look like a created one.
  hand->checksum = 'h' + 'a' + 'n' + 'd';
  hand->flags = kKwlnTaskRunning;
  // Put in front of the old head, with the old head's back link and the count corrected, so that
  // the list is whole. No kernel function is called, so the index can learn of the record only
  // from the lists.
  hand->next = kwln::word(kwln::kRunningHead);
  if (hand->next) qz_guest_ptr<KwlnTask>(hand->next)->prev = qz_h2g(hand);
  kwln::set_word(kwln::kRunningHead, qz_h2g(hand));
  kwln::set_word(kwln::kRunningCount, kwln::word(kwln::kRunningCount) + 1);
  all.push_back(hand);
  agree("linked by hand");
  EXPECT_EQ(kwlnTaskExists(hand), 1);
  // Clears the words from the starting head up to and including the four bytes of the running
  // count. The records are untouched: "hand" still has its name and its running flag, yet must no
  // longer be found.
  std::memset(qz_g2h(kwln::kStartingHead), 0, kwln::kRunningCount + 4 - kwln::kStartingHead);
  agree("cleared by hand");
  EXPECT_EQ(kwlnTaskExists(hand), 0);
  EXPECT_EQ(kwlnTaskGetTaskByName("late"), nullptr);
}

}  // namespace
