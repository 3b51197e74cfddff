#include "rvc/write_answers.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace {

using qx::rvc::Acknowledgement;
using qx::rvc::WriteAnswers;

constexpr std::uint32_t kProperty = 0x1EF44;  // every KV2200 property goes on it
constexpr WriteAnswers::Id kFan = 1, kValve = 2, kRun = 3;

Acknowledgement Nak(std::uint32_t dgn, std::array<std::uint8_t, 3> leading = {0xFF, 0xFF, 0xFF}) {
    Acknowledgement ack;
    ack.code = 1;
    ack.leading = leading;
    ack.dgn = dgn;
    return ack;
}

TEST(WriteAnswers, DecodesTheAcknowledgementFrame) {
    const std::vector<std::uint8_t> frame{0x01, 0x14, 0xFF, 0xFF, 0xF9, 0x44, 0xEF, 0x01};
    const auto ack = qx::rvc::DecodeAcknowledgement(0xE8F9, frame);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->code, 1);
    EXPECT_EQ(ack->leading[0], 0x14);
    EXPECT_EQ(ack->writer, 0xF9);
    EXPECT_EQ(ack->dgn, kProperty);
    EXPECT_FALSE(qx::rvc::DecodeAcknowledgement(0xEAF9, frame));
    EXPECT_FALSE(
        qx::rvc::DecodeAcknowledgement(0xE8F9, std::span<const std::uint8_t>(frame.data(), 7)));
}

// Two settings of one DGN sent at once, the first refused.
struct Case {
    const char* what;
    std::array<std::uint8_t, 3> leading;  // what the refusal tells of the write
    std::vector<WriteAnswers::Id> named;
};

TEST(WriteAnswers, ARefusalIsLaidOnTheOldestWriteItCanBeToldBy) {
    const Case cases[] = {
        {"told by its first bytes", {0x1B, 0x04, 0xFF}, {kFan}},
        {"told by the second write's bytes", {0x1B, 0x0A, 0xFF}, {kValve}},
        {"not told: one of both, oldest first", {0xFF, 0xFF, 0xFF}, {kFan, kValve}},
        {"bytes of no write: none of ours", {0x1C, 0xFF, 0xFF}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAnswers answers(2000);
        answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x1E}, 0);
        answers.Sent(kValve, kProperty, std::vector<std::uint8_t>{0x1B, 0x0A, 0x07}, 50);
        const WriteAnswers::Refused refused = answers.Refusal(Nak(kProperty, c.leading), 300);
        EXPECT_EQ(refused.writes, c.named);
        EXPECT_EQ(refused.code, 1);
    }
}

TEST(WriteAnswers, OneOfIsSettledOnTheWriteLeftOnceTheOthersAreTaken) {
    WriteAnswers answers(2000);
    answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x1E}, 0);
    answers.Sent(kValve, kProperty, std::vector<std::uint8_t>{0x1B, 0x0A, 0x07}, 50);
    answers.Sent(kRun, kProperty, std::vector<std::uint8_t>{0x1B, 0x0B, 0x07}, 100);
    EXPECT_FALSE(answers.Refusal(Nak(kProperty), 300).settled());
    EXPECT_TRUE(answers.Answered(kValve, true).empty());
    const std::vector<WriteAnswers::Refused> settled = answers.Answered(kRun, true);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].writes, std::vector<WriteAnswers::Id>{kFan});
    EXPECT_FALSE(answers.Waiting(kFan));
    // Its resend's refusal, heard after, is no news.
    EXPECT_TRUE(answers.Refusal(Nak(kProperty), 400).writes.empty());
}

TEST(WriteAnswers, OneOfWhoseWriteWasDroppedIsSettledOnNone) {
    WriteAnswers answers(2000);
    answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x1E}, 0);
    answers.Sent(kValve, kProperty, std::vector<std::uint8_t>{0x1B, 0x0A, 0x07}, 50);
    answers.Refusal(Nak(kProperty), 300);
    EXPECT_TRUE(answers.Answered(kValve, false).empty());
    EXPECT_TRUE(answers.Answered(kFan, true).empty());
}

TEST(WriteAnswers, EachSendIsAnsweredOnceAndInOrder) {
    WriteAnswers answers(2000);
    answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x1E}, 0);
    answers.Sent(kValve, kProperty, std::vector<std::uint8_t>{0x1B, 0x0A, 0x07}, 50);
    EXPECT_EQ(answers.Refusal(Nak(kProperty, {0x1B, 0x0A, 0xFF}), 300).writes,
              std::vector<WriteAnswers::Id>{kValve});
    // The valve's write is settled: a second refusal is the fan's alone.
    EXPECT_EQ(answers.Refusal(Nak(kProperty), 350).writes, std::vector<WriteAnswers::Id>{kFan});
    EXPECT_TRUE(answers.Refusal(Nak(kProperty), 400).writes.empty());
}

TEST(WriteAnswers, OnlyWritesOfThisProgramOnTheDgnWithinTheAnswerTimeAreAnswered) {
    WriteAnswers answers(2000);
    answers.Sent(kFan, 0x1FFD8, std::vector<std::uint8_t>{0x01}, 0);
    // Another program's broadcast refused: not ours.
    EXPECT_TRUE(answers.Refusal(Nak(0x1FFD9), 100).writes.empty());
    // A destination-specific DGN is answered with or without its destination.
    answers.Sent(kValve, 0xEF44, std::vector<std::uint8_t>{0x1B}, 100);
    EXPECT_EQ(answers.Refusal(Nak(0xEF00), 200).writes, std::vector<WriteAnswers::Id>{kValve});
    // Too long ago to be answered now.
    EXPECT_TRUE(answers.Refusal(Nak(0x1FFD8), 2001).writes.empty());
}

TEST(WriteAnswers, WhileOneOfIsOpenTheWritesOnItsDgnGoOneAtATime) {
    struct GateCase {
        const char* what;
        bool refused;          // a "one of" refusal is open on the property DGN
        bool valve_answered;   // the valve's write was taken since
        std::uint64_t now_ms;  // when the fan would go again
        std::uint32_t dgn;     // the fan's DGN
        bool may_go;
    };
    const GateCase cases[] = {
        {"no refusal open: every write goes", false, false, 400, kProperty, true},
        {"the valve still waits", true, false, 400, kProperty, false},
        {"the valve was taken", true, true, 400, kProperty, true},
        {"the valve's answer time is over", true, false, 2100, kProperty, true},
        {"another DGN is not held", true, false, 400, 0x1FFD8, true},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAnswers answers(2000);
        answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x1E}, 0);
        answers.Sent(kValve, kProperty, std::vector<std::uint8_t>{0x1B, 0x0A, 0x07}, 50);
        if (c.refused) {
            ASSERT_FALSE(answers.Refusal(Nak(kProperty), 300).settled());
            // The refusal was the fan's first write's (the oldest): its
            // resend is held only by the valve's.
            answers.Sent(kValve, kProperty, std::vector<std::uint8_t>{0x1B, 0x0A, 0x07}, 60);
        }
        if (c.valve_answered) {
            answers.Answered(kValve, true);
        }
        EXPECT_EQ(answers.MayGo(kFan, c.dgn, c.now_ms), c.may_go);
        // Its own earlier write never holds a write back.
        EXPECT_TRUE(answers.MayGo(kValve, kProperty, c.now_ms));
    }
}

// A module that refuses two settings of one DGN and takes two others, each
// answer 300 ms late, while the program sends each pending write again
// once a second: the refusals first met the taken writes still waiting,
// and then both refused writes, re-sent in the same second, every time.
TEST(WriteAnswers, SlowRefusalsOfTwoWritesSettleEachWithinAFewResends) {
    WriteAnswers answers(3000);
    constexpr std::uint64_t kLate = 300, kResend = 1000, kTick = 25, kRefresh = 200;
    constexpr WriteAnswers::Id kTaken = 4;
    struct Pending {
        WriteAnswers::Id id;
        std::vector<std::uint8_t> data;
        bool refused;  // by the module, every time
        std::uint64_t last = 0;
        bool sent = false;
    };
    std::vector<Pending> pending{{kFan, {0x1B, 0x04, 0x1E}, true},
                                 {kRun, {0x1B, 0x05, 0x01}, false},
                                 {kValve, {0x1B, 0x0A, 0x07}, true},
                                 {kTaken, {0x1B, 0x06, 0x02}, false}};
    struct Answer {
        std::uint64_t at;
        WriteAnswers::Id id;
        bool refused;
    };
    std::deque<Answer> on_the_way;           // the module's, in the order the writes reached it
    std::vector<WriteAnswers::Id> reported;  // taken, seen at the next refresh
    std::size_t next = 0;
    std::uint64_t now = 0;
    // The program drops a write taken or refused alone; a "one of" left
    // with one write settles it.
    const auto drop = [&](WriteAnswers::Id first, bool taken) {
        std::vector<std::pair<WriteAnswers::Id, bool>> ended{{first, taken}};
        while (!ended.empty()) {
            const WriteAnswers::Id id = ended.back().first;
            const bool was_taken = ended.back().second;
            ended.pop_back();
            std::erase_if(pending, [id](const Pending& p) { return p.id == id; });
            for (const WriteAnswers::Refused& refused : answers.Answered(id, was_taken)) {
                ended.emplace_back(refused.writes.front(), false);
            }
        }
    };
    for (; now < 30000 && !pending.empty(); now += kTick) {
        while (!on_the_way.empty() && on_the_way.front().at <= now) {
            const Answer answer = on_the_way.front();
            on_the_way.pop_front();
            if (!answer.refused) {
                reported.push_back(answer.id);
                continue;
            }
            const WriteAnswers::Refused refused = answers.Refusal(Nak(kProperty), now);
            if (refused.settled()) {
                drop(refused.writes.front(), false);
            }
        }
        if (now % kRefresh == 0) {
            for (const WriteAnswers::Id id : std::exchange(reported, {})) {
                drop(id, true);
            }
        }
        // One send a tick, the next due write in turn.
        for (std::size_t tried = 0; tried < pending.size(); ++tried) {
            Pending& p = pending[next++ % pending.size()];
            if ((p.sent && now - p.last < kResend) || !answers.MayGo(p.id, kProperty, now)) {
                continue;
            }
            answers.Sent(p.id, kProperty, p.data, now);
            on_the_way.push_back({now + kLate, p.id, p.refused});
            p.last = now;
            p.sent = true;
            break;
        }
    }
    EXPECT_TRUE(pending.empty()) << "still not settled after " << now << " ms";
    EXPECT_LT(now, 10000u);
}

TEST(WriteAnswers, OneOfEndsWhenAWriteItNamesAsksForSomethingElse) {
    WriteAnswers answers(3000);
    answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x1E}, 0);
    answers.Sent(kValve, kProperty, std::vector<std::uint8_t>{0x1B, 0x0A, 0x07}, 50);
    ASSERT_FALSE(answers.Refusal(Nak(kProperty), 300).settled());
    // The fan goes again with a new value (a later clone), which the module
    // takes: that says nothing of the valve's write, which was refused or not.
    answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x2D}, 10000);
    EXPECT_TRUE(answers.Answered(kFan, true).empty());
    EXPECT_TRUE(answers.MayGo(kValve, kProperty, 10000));
    // Forgotten as a whole when the work they belonged to ended.
    answers.Sent(kRun, kProperty, std::vector<std::uint8_t>{0x1B, 0x0B, 0x07}, 11000);
    answers.Sent(kValve, kProperty, std::vector<std::uint8_t>{0x1B, 0x0A, 0x07}, 11050);
    ASSERT_FALSE(answers.Refusal(Nak(kProperty), 11300).settled());
    answers.ForgetRefusals();
    EXPECT_TRUE(answers.Answered(kRun, true).empty());
}

}  // namespace

namespace {

using qx::rvc::RefusalOwner;

// The hub's word on whose writes a refusal can answer, with the fan's and
// the valve's writes waiting here: a refusal another program's write may
// be meant by is never laid on ours by what the hub cannot see.
TEST(WriteAnswers, TheHubsWordOnWhoseWriteTheRefusalAnswersIsTaken) {
    struct Told {
        const char* what;
        std::optional<RefusalOwner> whose;
        std::vector<WriteAnswers::Id> named;  // as the refusal names them
        bool another;
        // What the refusal was settled on once the module reported the
        // valve's value, then the fan's.
        std::vector<WriteAnswers::Id> settled;
    };
    const Told cases[] = {
        {"no word (an older hub): ours, one of both", std::nullopt, {kFan, kValve}, false, {kFan}},
        {"ours alone", RefusalOwner::kOwn, {kFan, kValve}, false, {kFan}},
        {"another program's", RefusalOwner::kOthers, {}, false, {}},
        {"ours or another's: ours taken, it was the other's",
         RefusalOwner::kShared,
         {kFan, kValve},
         true,
         {}},
    };
    for (const Told& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAnswers answers(2000);
        answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x1E}, 0);
        answers.Sent(kValve, kProperty, std::vector<std::uint8_t>{0x1B, 0x0A, 0x07}, 50);
        const WriteAnswers::Refused refused = answers.Refusal(Nak(kProperty), 300, c.whose);
        EXPECT_EQ(refused.writes, c.named);
        EXPECT_EQ(refused.another, c.another);
        EXPECT_FALSE(refused.settled());
        std::vector<WriteAnswers::Id> settled;
        for (const WriteAnswers::Id taken : {kValve, kFan}) {
            for (const WriteAnswers::Refused& r : answers.Answered(taken, true)) {
                EXPECT_TRUE(r.settled());
                settled.insert(settled.end(), r.writes.begin(), r.writes.end());
            }
        }
        EXPECT_EQ(settled, c.settled);
    }
}

// Another program's refusal leaves ours waiting: the module's own refusal
// of our write, heard next, is still laid on it.
TEST(WriteAnswers, AnotherProgramsRefusalLeavesOurWritesWaiting) {
    WriteAnswers answers(2000);
    answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x1E}, 0);
    EXPECT_TRUE(answers.Refusal(Nak(kProperty), 100, RefusalOwner::kOthers).writes.empty());
    EXPECT_TRUE(answers.Waiting(kFan));
    EXPECT_TRUE(answers.MayGo(kValve, kProperty, 150));
    EXPECT_EQ(answers.Refusal(Nak(kProperty), 200, RefusalOwner::kOwn).writes,
              std::vector<WriteAnswers::Id>{kFan});
}

// Ours or another's, and ours was the one refused: never named by
// elimination; the write, sent again, is refused alone and settled then.
TEST(WriteAnswers, ARefusalOursOrAnothersIsSettledOnlyByOneThatIsOursAlone) {
    WriteAnswers answers(2000);
    answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x1E}, 0);
    const WriteAnswers::Refused shared =
        answers.Refusal(Nak(kProperty), 100, RefusalOwner::kShared);
    EXPECT_EQ(shared.writes, std::vector<WriteAnswers::Id>{kFan});
    EXPECT_FALSE(shared.settled());
    EXPECT_TRUE(answers.Waiting(kFan)) << "not taken as the fan's answer";
    // Unanswered within the bound: sent again, with the same value.
    answers.Sent(kFan, kProperty, std::vector<std::uint8_t>{0x1B, 0x04, 0x1E}, 2500);
    const WriteAnswers::Refused own = answers.Refusal(Nak(kProperty), 2600, RefusalOwner::kOwn);
    EXPECT_TRUE(own.settled());
    EXPECT_EQ(own.writes, std::vector<WriteAnswers::Id>{kFan});
    // Nothing of the first is left to settle later.
    EXPECT_TRUE(answers.Answered(kFan, false).empty());
}

}  // namespace
