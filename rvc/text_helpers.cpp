/*
 * Splits a message text into its DGN and its data bytes. ParseFrameText skips leading spaces and
 * takes the first word as the DGN, read with the target address in place of its "XX". On success
 * it hands the remaining words to ParseFrameData, which fills the same FrameText. NextWord takes
 * one word and its trailing spaces off a shared view on each call.
 */
#include "rvc/text_helpers.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <streambuf>

#include "rvc/j1939.h"
#include "rvc/numbers.h"

namespace qx::rvc {

namespace {

// Takes the next word (up to a space) off the front of `rest`, together
// with the spaces after it.
std::string_view NextWord(std::string_view& rest) {
    // find gives npos when no space is left, and the min then makes the last word run to the end
    // of the text.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    return word;
}

}  // namespace

void ParseFrameData(std::string_view words, FrameText& frame) {
    std::string_view rest = words;
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    frame.data.clear();
    frame.wordsAllHex = true;
    frame.wordsWithinByte = true;
    while (!rest.empty()) {
        // This is checked before each push, so exactly kMaxTransportLength words read as Ok, and
        // one more word gives TooLong with the bytes already read discarded.
        if (frame.data.size() == j1939::kMaxTransportLength) {
            frame.result = FrameText::Result::TooLong;
            frame.data.clear();
            return;
        }
        const qx::rvc::NumberRead byte =
            qx::rvc::ReadNumber(NextWord(rest), qx::rvc::Within({}, 0xFF));
        // A value above FF and a word that does not read at all are told apart so a caller can say
        // which it was. Either way a 0 byte is pushed, which keeps each later byte at its
        // position.
        if (byte.refusal == qx::rvc::NumberRead::Refusal::AboveMax) {
            frame.wordsWithinByte = false;
        } else if (!byte) {
            frame.wordsAllHex = false;
        }
        frame.data.push_back(static_cast<std::uint8_t>(byte.value.value_or(0)));
    }
    frame.result = frame.data.empty() ? FrameText::Result::NoData : FrameText::Result::Ok;
}

FrameText ParseFrameText(std::string_view text, std::uint8_t target) {
    FrameText frame;
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    const std::string_view dgnText = NextWord(rest);
    // Whole: a DGN read by its leading digits would send on another DGN.
    const qx::rvc::NumberRead dgn = qx::rvc::ReadNumber(dgnText, qx::rvc::WithAddress({}, target));
    // A refused DGN returns at once, leaving data empty and dgn at 0, so the data words are never
    // read.
    if (!dgn) {
        const bool tooLarge = dgn.refusal == NumberRead::Refusal::AboveMax ||
                              dgn.refusal == NumberRead::Refusal::TooManyDigits;
        frame.result = tooLarge ? FrameText::Result::DgnTooLarge : FrameText::Result::BadDgn;
        frame.dgnReason = dgn.reason;
        return frame;
    }
    frame.dgn = *dgn.value;
    if (frame.dgn == 0 && dgnText != "00000") {
        frame.result = FrameText::Result::BadDgn;
        return frame;
    }
    ParseFrameData(rest, frame);
    return frame;
}

}  // namespace qx::rvc
