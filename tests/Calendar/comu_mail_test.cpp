// The received-mail sequence over the data store's own invitation dates and link state, with
// recording stand-ins for the file requests, the message window, the scene model, the voice clip
// and the card effect: what it shows for each link mailed today, when it reverses a link, its
// pauses, and what its end gives back.
#include "Calendar/comu_mail.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Calendar/comu_table.h"
#include "Main/g_data_comu.h"
#include "clnd_fixture.h"

namespace {

using namespace clnd_test;

constexpr GuestAddress kRequest = 0x1B00000, kMessageFile = 0x1B00100, kCard = 0x1B00200;

struct Mail {
  std::vector<std::string> log;
  int32_t update = 0;         // the number of the sequence update being run
  bool loaded = true;
  int32_t card_frames = 0;    // task queries that still find the card effect alive
  int32_t window_steps = 0;
  KwlnTask* card_parent = nullptr;
};
Mail& mail() {
  static Mail m;
  return m;
}
void log(const std::string& s) { mail().log.push_back(s); }
const char* text(const std::string& s) {
  static std::map<std::string, std::string> texts;
  return texts.emplace(s, s).first->second.c_str();
}

const ComuMailCalls kMailStandIns = {
    [](const char* path, int32_t mode) {
      log(std::string("request ") + path + " " + std::to_string(mode));
      return qz_guest_ptr<HCdvdRequest>(kRequest);
    },
    [](HCdvdRequest* r) { return r == qz_guest_ptr<HCdvdRequest>(kRequest) && mail().loaded ? 1 : 0; },
    [](HCdvdRequest* r) { return log("release " + std::to_string(qz_h2g(r))), 0; },
    [](const char* path, uint32_t* size) -> void* {
      log(std::string("find ") + path);
      *size = 64;
      return qz_g2h(kMessageFile);
    },
    [](uint32_t*, void* file) { return log("open " + std::to_string(qz_h2g(file))), int32_t{0}; },
    [](uint32_t*, int32_t message, int32_t a, int32_t b) {
      log("message " + std::to_string(message) + " " + std::to_string(a) + " " + std::to_string(b));
    },
    [](uint32_t*, int32_t index, const char* t) { log("text " + std::to_string(index) + " " + t); },
    [](uint32_t*) { ++mail().window_steps; },
    [](uint32_t*) { return 1; },
    [](uint32_t*) { log("close"); },
    [](uint32_t id, int32_t icon) { return log("icon " + std::to_string(id) + " " + std::to_string(icon)), 1; },
    [](uint32_t id, int32_t group, int32_t motion, int32_t blend, int32_t loop, int32_t start, float speed) {
      log("motion " + std::to_string(id) + " " + std::to_string(group) + " " + std::to_string(motion) + " " +
          std::to_string(blend) + std::to_string(loop) + std::to_string(start) + " " +
          std::to_string(static_cast<int>(speed * 10)) + " @" + std::to_string(mail().update));
      return 1;
    },
    [](uint32_t id, int32_t group, int32_t motion, int32_t blend, int32_t loop, int32_t start, float speed) {
      log("queue " + std::to_string(id) + " " + std::to_string(group) + " " + std::to_string(motion) + " " +
          std::to_string(blend) + std::to_string(loop) + std::to_string(start) + " " +
          std::to_string(static_cast<int>(speed * 10)));
      return 1;
    },
    [](int32_t zero, int32_t clip, int32_t channel) {
      log("voice " + std::to_string(zero) + " " + std::to_string(clip) + " " + std::to_string(channel) + " @" +
          std::to_string(mail().update));
    },
    [](KwlnTask* parent, int32_t link, int32_t mode, int32_t id) {
      mail().card_parent = parent;
      log("card " + std::to_string(link) + " " + std::to_string(mode) + " " + std::to_string(id));
      return qz_guest_ptr<KwlnTask>(kCard);
    },
    [](const KwlnTask* t) { return t == qz_guest_ptr<KwlnTask>(kCard) && mail().card_frames-- > 0 ? 1 : 0; },
    [](int32_t link) { return text("short" + std::to_string(link)); },
    [](int32_t arcana) { return text("arcana" + std::to_string(arcana)); },
};

class ComuMail : public ClndTest {
 protected:
  void SetUp() override {
    ClndTest::SetUp();
    mail() = Mail{};
    comuUseMailCalls(&kMailStandIns);
    datInitSocialLink();
    datSetDaysSinceApr5(200);
  }
  void TearDown() override {
    comuUseMailCalls(nullptr);
    ClndTest::TearDown();
  }
  static uint8_t* block() { return reinterpret_cast<uint8_t*>(&datGameData().socialLink); }
  // A link mailed today, with its arcana and days-to-reverse counter.
  static void mailed(int32_t link, int16_t days) {
    block()[dat_comu::kRank + link] = 4;
    std::memcpy(block() + dat_comu::kDaysToReverse + 2 * link, &days, 2);
    FUN_00172cc0(link);
  }
  // Updates the sequence until it ends (at most `limit` updates); the number of updates.
  static int run(KwlnTask* t, int limit = 1000) {
    for (mail().update = 1; mail().update <= limit; ++mail().update)
      if (comuTimerUpdateRevMailSeqTask(t) == kKwlnTaskEnd) return mail().update;
    return -1;
  }
};

TEST_F(ComuMail, WithNoMailTodayTheSequenceEndsOnItsSecondUpdateWithoutLoadingAnything) {
  KwlnTask* parent = kwlnTaskCreate(nullptr, "script", 30, idle_update, nullptr, nullptr);
  KwlnTask* t = comuTimerCreateRevMailSeqTask(parent, 3072);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "RevMailSeq");
  EXPECT_EQ(t->priority, kRevMailPriority);
  EXPECT_EQ(t->parent, qz_h2g(parent));
  EXPECT_EQ(static_cast<RevMailWork*>(kwlnTaskGetWorkData(t))->resourceId, 3072);
  EXPECT_EQ(run(t), 2);
  EXPECT_EQ(mail().log, std::vector<std::string>{});
  EXPECT_EQ(mail().window_steps, 1);  // the update that ends steps nothing
  comuTimerDestroyRevMailSeqTask(t);
  EXPECT_EQ(mail().log, std::vector<std::string>{"close"});  // no request to give back
}

TEST_F(ComuMail, EachMailIsShownAndOnlyALinkWhoseTimerRanOutIsReversed) {
  mailed(3, 5);   // time left: mail only
  mailed(7, -1);  // run out (a signed counter): reversed
  mailed(9, 0);
  datSetFlag(2304 + 9, 1);  // already reversed: no second reversal
  mail().card_frames = 3;
  KwlnTask* t = comuTimerCreateRevMailSeqTask(nullptr, 3072);
  ASSERT_NE(t, nullptr);
  EXPECT_GT(run(t), 0);
  const auto mail_of = [](int32_t link, int32_t arcanaId) {
    return std::vector<std::string>{"text 0 short" + std::to_string(link), "text 1 arcana" + std::to_string(arcanaId),
                                    "message 0 -1 -1", "message " + std::to_string(link + 5) + " -1 -1"};
  };
  std::vector<std::string> seen;
  for (const std::string& s : mail().log)
    if (s.rfind("motion", 0) != 0 && s.rfind("voice", 0) != 0) seen.push_back(s);
  std::vector<std::string> expect = {"request event/sys/revmail.pak 1", "find event/sys/revmail.bmd",
                                     "open " + std::to_string(kMessageFile), "message 3 -1 -1"};
  for (int32_t link : {3, 7, 9}) {
    expect.push_back("icon 3072 17");
    expect.push_back("queue 3072 0 20 010 10");
    for (const std::string& s : mail_of(link, datGetSocialLinkArcana(link))) expect.push_back(s);
    if (link == 7) {
      expect.push_back("message 1 -1 -1");
      expect.push_back("card 7 2 3072");
    }
    expect.push_back("queue 3072 0 0 010 10");
  }
  EXPECT_EQ(seen, expect);
  EXPECT_EQ(mail().card_parent, t);
  EXPECT_TRUE(datGetFlag(2304 + 7));
  EXPECT_FALSE(datGetFlag(2304 + 3));
  comuTimerDestroyRevMailSeqTask(t);
  EXPECT_EQ(mail().log.back(), "close");
  EXPECT_EQ(mail().log[mail().log.size() - 2], "release " + std::to_string(kRequest));
}

TEST_F(ComuMail, TheMailArrivesFiftyFramesAfterTheVoiceAndTheNextOneWaitsOutTheThirtyFramePause) {
  mailed(2, 3);
  mailed(4, 3);
  mail().loaded = false;
  KwlnTask* t = comuTimerCreateRevMailSeqTask(nullptr, 3072);
  for (mail().update = 1; mail().update <= 10; ++mail().update) comuTimerUpdateRevMailSeqTask(t);
  EXPECT_EQ(mail().log.size(), 1u);  // the request waits for its archive
  mail().loaded = true;
  EXPECT_GT(run(t), 0);
  std::vector<std::string> timed;
  for (const std::string& s : mail().log)
    if (s.rfind("motion", 0) == 0 || s.rfind("voice", 0) == 0) timed.push_back(s);
  ASSERT_EQ(timed.size(), 6u);
  const auto at = [](const std::string& s) { return std::stoi(s.substr(s.find('@') + 1)); };
  EXPECT_EQ(timed[0].substr(0, 11), "voice 0 101");
  // The voice's update, 50 counted updates, then the arrival motion.
  EXPECT_EQ(at(timed[1]) - at(timed[0]), 51);
  EXPECT_EQ(timed[1].substr(0, 20), "motion 3072 0 19 000");
  EXPECT_EQ(timed[2].substr(0, 20), "motion 3072 0 21 000");
  // 30 counted updates, the update that moves on, the index test, then the next mail's voice.
  EXPECT_EQ(at(timed[3]) - at(timed[2]), 33);
}

}  // namespace
