// Small text operations shared by the hub's file readers and its
// hexadecimal message texts.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace qx::rvc {

// Reads one line, one byte at a time, into `line` (emptied first). Bytes
// below 0x10 (carriage return, tab, NUL and the other controls) are
// dropped; every other byte is kept, so Windows-1252 letters survive. True
// when a line feed ended the line; false at the end of the file, on a read
// error or for a stream that is not good, with what was read so far left in
// `line` (a last line without a line feed). A UTF-8 byte-order mark at the
// start of a seekable stream is skipped.
bool ReadFileLine(std::istream& in, std::string& line);
// ReadFileLine keeping at most `limit` bytes of the line: the rest of a
// longer line is read up to its line feed but not kept, and `longer` is set
// (else cleared).
bool ReadFileLine(std::istream& in, std::string& line, std::size_t limit, bool* longer);

// True for the bytes ReadFileLine keeps in a line. Writers of line-based
// files use it so that what they write reads back unchanged.
constexpr bool IsFileLineByte(unsigned char byte) {
    return byte >= 0x10;
}

// A message written as text: a hexadecimal DGN (its first "XX" stands for
// the target address; read up to its first character that is no digit, so
// "1FEDAx" is 1FEDA) and hexadecimal data words of one byte each, all
// separated by spaces.
struct FrameText {
    enum class Result {
        Ok,
        BadDgn,       // the DGN reads 0 and is not written "00000"
        DgnTooLarge,  // the DGN is past 32 bits, far above any a frame carries
        NoData,       // no data word follows the DGN
        TooLong,      // more data bytes than one message carries
    };
    Result result = Result::NoData;
    std::uint32_t dgn = 0;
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
