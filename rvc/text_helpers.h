// Small text operations shared by the hub's file readers and its
// hexadecimal message texts.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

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

// The value of one hexadecimal digit (either case), or -1.
int HexDigitValue(char c);

// A hexadecimal number in which the first "XX" (upper case only) stands for
// `address` as two upper-case digits. Leading white space is skipped and
// reading stops at the first character that is not a hexadecimal digit; no
// digit reads 0, and a value past 32 bits reads 0xFFFFFFFF.
std::uint32_t ParseHexWithAddress(std::string_view text, std::uint8_t address);

// A plain hexadecimal number, read as ParseHexWithAddress reads it but with
// no "XX" put in.
std::uint32_t ParseHex(std::string_view text);

// A message written as text: a hexadecimal DGN (its first "XX" stands for
// the target address) and hexadecimal data words, the low byte of each
// being one data byte, all separated by spaces.
struct FrameText {
    enum class Result {
        Ok,
        BadDgn,   // the DGN reads 0 and is not written "00000"
        NoData,   // no data word follows the DGN
        TooLong,  // more data bytes than one message carries
    };
    Result result = Result::NoData;
    std::uint32_t dgn = 0;
    std::vector<std::uint8_t> data;
    // False when a data word did not read wholly as hexadecimal (it still
    // gave its byte); callers that must not send a guessed byte refuse it.
    bool wordsAllHex = true;
    // False when a data word's value is above FF (the byte is its low 8
    // bits); callers that must not send a byte the text did not give
    // refuse it.
    bool wordsWithinByte = true;
};
FrameText ParseFrameText(std::string_view text, std::uint8_t target);
// The data words alone (the part after the DGN), into `frame.data`, with
// `frame.result` Ok, NoData or TooLong.
void ParseFrameData(std::string_view words, FrameText& frame);
