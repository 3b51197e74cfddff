// The one reader of outside text files (clone files, definitions, scripts,
// dictionaries, module files, device lists, settings, piped input), so that
// a file from any editor reads the same in every program:
// - LF, CR LF and a CR alone each end a line; a last line without a line
//   end is read; line numbers count every line end from 1;
// - a UTF-8 byte-order mark is skipped;
// - a file that is not 8-bit text (UTF-16/32, a NUL byte) is refused, but
//   for UTF-16 with its mark where a caller asks for it;
// - a tab separates words as a blank does (it becomes a blank);
// - a file with a UTF-8 mark, or valid UTF-8 holding a multi-byte
//   character, is converted to the Windows-1252 bytes the programs hold;
//   any other file is Windows-1252 as it stands. A character Windows-1252
//   cannot hold is kept as '?' and its line is marked, so that its reader
//   names it and uses nothing of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::platform {

struct TextLine {
    std::string text;  // Windows-1252, without its line end
    int number = 0;    // from 1, counting every line end
    // A character Windows-1252 cannot hold (its code point), or a byte
    // that is no UTF-8 in a UTF-8 file (-1); 0 when the line has none.
    long lost = 0;
    // The line ran past the splitter's limit; `text` holds its start.
    bool too_long = false;
    // Bytes the line held in the file, however many were kept.
    std::size_t length = 0;
    // The file ended inside it: it has no line end (perhaps cut).
    bool unended = false;

    // The reader's note for a line it cannot use because of `lost`:
    // "line 3 holds U+4E2D, which this program cannot hold".
    std::string LostNote() const;
};

struct TextFile {
    std::vector<TextLine> lines;
    // Why nothing was read ("it is a folder", "it is UTF-16 text, not
    // 8-bit text"); empty when the file was read.
    std::string refusal;
    // Refused for its size alone.
    bool too_large = false;

    bool read() const { return refusal.empty(); }
    // "<what> was not read: <refusal>."
    std::string RefusalLine(std::string_view what) const;
};

// Why `bytes` are not 8-bit text (UTF-16/32 by their mark, or a NUL byte),
// or empty.
std::string NotEightBitText(std::string_view bytes);

// Whether the bytes are UTF-8 by the one text decision: a UTF-8 mark, or
// valid UTF-8 holding at least one multi-byte character.
bool IsUtf8Text(std::string_view bytes);

// Cuts bytes into lines as they arrive (a stream, or a whole file at
// once). Skips a UTF-8 mark at the start. A line longer than `max_length`
// keeps only its first max_length + 1 bytes and is marked too_long, so
// however long it is it costs its length once. Lines are given raw: not
// decoded, tabs kept.
class LineSplitter {
  public:
    using Sink = std::function<void(TextLine&&)>;
    explicit LineSplitter(Sink sink, std::size_t max_length = SIZE_MAX)
        : sink_(std::move(sink)), max_length_(max_length) {}

    void Feed(std::string_view bytes);
    // Ends a last line without a line end.
    void End();
    // Whether the stream began with a UTF-8 mark.
    bool utf8_mark() const { return utf8_mark_; }
    // Decodes each line (DecodeLine) before the sink has it.
    void DecodeAs(bool utf8) {
        decode_ = true;
        utf8_ = utf8;
    }

  private:
    void Append(std::string_view run);
    void EndLine(bool unended = false);

    Sink sink_;
    std::size_t max_length_;
    std::string line_;
    std::size_t length_ = 0;
    bool too_long_ = false;
    int number_ = 1;
    bool after_cr_ = false;
    bool started_ = false;  // past the first bytes, where a mark can be
    bool utf8_mark_ = false;
    bool decode_ = false;
    bool utf8_ = false;
};

// Turns a raw line into the programs' text: from UTF-8 when `utf8`
// (marking `lost`), and every tab a blank.
void DecodeLine(TextLine& line, bool utf8);

// What a reader takes besides 8-bit text.
struct TextRules {
    // UTF-16 text with its mark (little or big-endian), read as the
    // characters it holds, as UTF-8 is; an unpaired half of a pair is a
    // character Windows-1252 cannot hold. For the one reader that has always
    // taken such files; every other reader refuses them.
    bool utf16 = false;
    // Bytes known to be Windows-1252 (a program's own file, known by its
    // header), read as such even where they happen to be valid UTF-8; a
    // UTF-8 mark still says UTF-8.
    bool windows1252 = false;
};

// Reads a whole file's bytes already in memory.
TextFile ReadText(std::string_view bytes, const TextRules& rules = {});
// The same, handing each line to `sink` rather than holding them all (a
// file of millions of short lines); answers the refusal, or empty.
std::string ReadTextLines(std::string_view bytes, const LineSplitter::Sink& sink,
                          const TextRules& rules = {});

// The bytes of a regular file of at most `max_bytes` bytes (a larger one is
// refused unread), opened without waiting, so that a named pipe cannot
// hold the reader. A folder, a file that cannot be opened and anything but
// a regular file is refused as such.
struct FileBytes {
    std::string bytes;
    std::string refusal;  // why nothing was read; empty when the file was
    // The system's error number that says why, where one does: the failed
    // open's or read's, EISDIR for a folder, EFBIG for a file too large.
    int error = 0;
    bool too_large = false;

    bool read() const { return refusal.empty(); }
};
FileBytes ReadFileBytes(const std::string& path, std::uintmax_t max_bytes);

// Reads a regular file (ReadFileBytes) as text.
TextFile ReadTextFile(const std::string& path, std::uintmax_t max_bytes = 16u << 20,
                      const TextRules& rules = {});
// The same, line by line into `sink`; answers the refusal, or empty.
std::string ReadTextFileLines(const std::string& path, std::uintmax_t max_bytes,
                              const LineSplitter::Sink& sink, bool* too_large = nullptr);

}  // namespace qx::platform
