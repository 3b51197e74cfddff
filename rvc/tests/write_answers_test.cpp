#include "rvc/write_answers.h"

#include <gtest/gtest.h>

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

}  // namespace
