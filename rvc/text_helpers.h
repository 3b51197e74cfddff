// Small text operations shared by the hub's file readers and its
// hexadecimal message texts.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace qx::rvc {

// The line a program's clone file holds after its header, as written (CR
// LF): its degree sign (the byte 0xB0) is no UTF-8, so the file reads back
// byte for byte as Windows-1252, while an editor that saves the file as
// UTF-8 turns it into C2 B0, and the whole file then reads as UTF-8. A
// comment to the hub's scripts and no setting line: readers pass it over.
inline constexpr std::string_view kEncodingLineWritten = ":SKIP Windows-1252 \xB0\r\n";
// The same line as a reader has it, without its line end.
inline constexpr std::string_view kEncodingLine =
    kEncodingLineWritten.substr(0, kEncodingLineWritten.size() - 2);

// True for the bytes a field of a line-based file may hold (no line end,
// tab or other control), so that what is written reads back unchanged.
constexpr bool IsFileLineByte(unsigned char byte) {
    return byte >= 0x10;
}

// A message written as text: a hexadecimal DGN (its first "XX" stands for
// the target address; read whole, so "1FEDAx" is no DGN, never 1FEDA) and
// hexadecimal data words of one byte each, all separated by spaces.
struct FrameText {
    enum class Result {
        Ok,
        BadDgn,       // the DGN is no number, not whole, or reads 0 and is not written "00000"
        DgnTooLarge,  // the DGN is past 32 bits, far above any a frame carries
        NoData,       // no data word follows the DGN
        TooLong,      // more data bytes than one message carries
    };
    Result result = Result::NoData;
    std::uint32_t dgn = 0;
    // For a DGN refused as it reads: its word and what is wrong with it.
    std::string dgnReason;
    std::vector<std::uint8_t> data;
    // False when a data word did not read wholly as hexadecimal (its byte
    // is 0); callers refuse such a text rather than send a guessed byte.
    bool wordsAllHex = true;
    // False when a data word's value is above FF (its byte is 0); callers
    // refuse such a text rather than send a byte the text did not give.
    bool wordsWithinByte = true;
};
FrameText ParseFrameText(std::string_view text, std::uint8_t target);
// The data words alone (the part after the DGN), into `frame.data`, with
// `frame.result` Ok, NoData or TooLong.
void ParseFrameData(std::string_view words, FrameText& frame);

}  // namespace qx::rvc
