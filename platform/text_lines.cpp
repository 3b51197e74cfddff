/*
 * Reads outside text into numbered Windows-1252 lines. ReadFileBytes takes a regular file's bytes
 * within a size limit. ReadTextLines first refuses UTF-16/32 or NUL-holding bytes, or turns marked
 * UTF-16 into marked UTF-8 and reads that instead. It then decides once, for the whole file,
 * whether it is UTF-8, and streams it through a LineSplitter, which cuts lines, drops a leading
 * mark and hands each line, decoded by DecodeLine, to the sink. ReadText and the file readers wrap
 * this with a collecting sink or a path, and every refusal returns before any line reaches a sink.
 */
#include "platform/text_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/text.h"

namespace qx::platform {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace

std::string TextLine::LostNote() const {
    // A negative lost is a byte DecodeUtf8 could not read; otherwise the code point is printed
    // with at least four hex digits, so 0x4E2D gives U+4E2D and 0x1F600 gives U+1F600.
    if (lost < 0) {
        return StrPrintf("line %d holds a byte that is no UTF-8", number);
    }
    return StrPrintf("line %d holds the character U+%04lX, which this program cannot hold", number,
                     lost);
}

std::string TextFile::RefusalLine(std::string_view what) const {
    return std::string(what) + " was not read: " + refusal + ".";
}

std::string NotEightBitText(std::string_view bytes) {
    // UTF-32 is tested first because its little-endian mark begins with the UTF-16 little-endian
    // one; the length 4 is given because a view built from a literal alone would end at its first
    // NUL.
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
        bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        return "it is UTF-32 text, not 8-bit text";
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        return "it is UTF-16 text, not 8-bit text";
    }
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        // Counted from 1: a NUL as the very first byte is reported as byte 1. Empty bytes find no
        // NUL and pass as text.
        return StrPrintf("it holds a NUL byte (at byte %zu), so it is no 8-bit text", nul + 1);
    }
    return {};
}

bool IsUtf8Text(std::string_view bytes) {
    // A mark decides UTF-8 without looking further; invalid bytes after it are left for DecodeLine
    // to mark as lost.
    if (bytes.starts_with(kUtf8Mark)) {
        return true;
    }
    bool multi_byte = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        // Bytes below 0x80 read alike in both encodings and are skipped, so an empty or all-ASCII
        // file answers false and is read as Windows-1252.
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t at = pos;
        // DecodeUtf8 moves pos past the sequence it reads; one invalid sequence makes the whole
        // file Windows-1252.
        if (DecodeUtf8(bytes, pos) < 0) {
            return false;
        }
        multi_byte = multi_byte || pos - at > 1;
    }
    return multi_byte;
}

void LineSplitter::Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        // after_cr_ outlives the call, so a CR ending one fed chunk and an LF opening the next
        // still make one line end. A CR always ends a line, an LF only when not right after a CR:
        // a CR LF b gives two lines, a CR CR b gives three, the middle one empty.
        if (c == '\r' || c == '\n') {
            const bool after_cr = after_cr_;
            after_cr_ = c == '\r';
            if (c == '\r' || !after_cr) {
                EndLine();
            }
            ++i;
            continue;
        }
        after_cr_ = false;
        // The run of bytes up to the next line end, taken at once.
        std::size_t end = bytes.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        Append(bytes.substr(i, end - i));
        i = end;
    }
}

void LineSplitter::Append(std::string_view run) {
    length_ += run.size();
    // One byte past max_length_ is kept so that EndLine can tell a cut line by its size; SIZE_MAX
    // is tested first because adding 1 would wrap to 0. With max_length_ 4 and a 7-byte run into
    // an empty line, room is 5, 5 bytes are kept, too_long_ is set and length_ is 7.
    const std::size_t keep = max_length_ == SIZE_MAX ? SIZE_MAX : max_length_ + 1;
    const std::size_t room = keep > line_.size() ? keep - line_.size() : 0;
    if (run.size() > room) {
        too_long_ = true;
        run = run.substr(0, room);
    }
    line_.append(run);
    // The mark is looked for once the first three bytes are in, however
    // the stream is cut.
    if (!started_ && number_ == 1 && line_.size() >= kUtf8Mark.size()) {
        // started_ is also set by EndLine, so a first line that ends before three bytes closes the
        // check and a mark later in the stream stays text; length_ drops by the mark so no line's
        // length counts it.
        started_ = true;
        if (line_.starts_with(kUtf8Mark)) {
            utf8_mark_ = true;
            line_.erase(0, kUtf8Mark.size());
            length_ -= kUtf8Mark.size();
        }
    }
}

void LineSplitter::End() {
    // Bytes that end with a line end leave line_ empty here, so no extra empty line is made; empty
    // input gives no line at all.
    if (!line_.empty() || too_long_) {
        EndLine(true);
    }
}

void LineSplitter::EndLine(bool unended) {
    started_ = true;
    TextLine line;
    line.unended = unended;
    // The size test also catches a line whose runs filled exactly the one kept byte past the limit
    // without being cut.
    line.too_long = too_long_ || line_.size() > max_length_;
    line.text = std::move(line_);
    line.number = number_++;
    line.length = length_;
    // Cleared after the move because a moved-from string's contents are unspecified.
    line_.clear();
    length_ = 0;
    too_long_ = false;
    if (decode_) {
        DecodeLine(line, utf8_);
    }
    sink_(std::move(line));
}

void DecodeLine(TextLine& line, bool utf8) {
    std::string& text = line.text;
    if (utf8) {
        std::string out;
        out.reserve(text.size());
        for (std::size_t pos = 0; pos < text.size();) {
            const long cp = DecodeUtf8(text, pos);
            // A byte sequence DecodeUtf8 rejects and a character without a Windows-1252 byte both
            // become '?'; only the first such value is kept in lost, so LostNote names the first.
            const int b = cp < 0 ? -1 : Cp1252ByteOf(static_cast<char32_t>(cp));
            if (b < 0 && line.lost == 0) {
                line.lost = cp;
            }
            out += b < 0 ? '?' : static_cast<char>(b);
        }
        text = std::move(out);
    }
    // Tabs become blanks in either encoding, after decoding.
    for (std::size_t tab = text.find('\t'); tab != std::string::npos;
         tab = text.find('\t', tab + 1)) {
        text[tab] = ' ';
    }
}

namespace {

// UTF-16 text with its mark as marked UTF-8 (an unpaired half becomes
// U+FFFD); nothing for any other bytes. A NUL character is refused as a NUL
// byte is.
std::optional<std::string> Utf16AsUtf8(std::string_view bytes, std::string& refusal) {
    const bool little = bytes.starts_with("\xFF\xFE");
    // Unmarked bytes and the UTF-32 little-endian mark, which begins with the UTF-16 one, give
    // nothing with refusal left empty, so NotEightBitText names them.
    if ((!little && !bytes.starts_with("\xFE\xFF")) ||
        bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
        return std::nullopt;
    }
    const auto unit = [&](std::size_t at) {
        const auto a = static_cast<unsigned char>(bytes[at]);
        const auto b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(little ? a | (b << 8) : (a << 8) | b);
    };
    // The output opens with the UTF-8 mark, so that IsUtf8Text takes it as UTF-8 when
    // ReadTextLines reads it again.
    std::string out(kUtf8Mark);
    std::size_t characters = 0;
    // Units start after the two-byte mark; an odd last byte is left out.
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        char32_t cp = unit(at);
        // A pair counts as one character, so a NUL is numbered in characters from 1.
        ++characters;
        if (cp == 0) {
            refusal =
                StrPrintf("it holds a NUL character (character %zu), so it is no text", characters);
            return std::nullopt;
        }
        // A high half followed by a low half makes one code point: D83D then DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and the low half is consumed.
        if (cp >= 0xD800 && cp < 0xDC00 && at + 3 < bytes.size()) {
            const char32_t low = unit(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace

std::string ReadTextLines(std::string_view bytes, const LineSplitter::Sink& sink,
                          const TextRules& rules) {
    if (rules.utf16) {
        std::string refusal;
        // The converted text is read with default rules; with no conversion and no refusal the
        // bytes go on to be judged as 8-bit text.
        if (const std::optional<std::string> utf8 = Utf16AsUtf8(bytes, refusal)) {
            return ReadTextLines(*utf8, sink);
        }
        if (!refusal.empty()) {
            return refusal;
        }
    }
    std::string refusal = NotEightBitText(bytes);
    if (!refusal.empty()) {
        return refusal;
    }
    // The default limit is SIZE_MAX, so no line is cut here; End after Feed hands on a last line
    // without a line end.
    LineSplitter splitter(sink);
    // The windows1252 rule keeps unmarked bytes as Windows-1252 even when they are valid UTF-8
    // holding multi-byte characters.
    splitter.DecodeAs(IsUtf8Text(bytes) && !(rules.windows1252 && !bytes.starts_with(kUtf8Mark)));
    splitter.Feed(bytes);
    splitter.End();
    return {};
}

TextFile ReadText(std::string_view bytes, const TextRules& rules) {
    TextFile file;
    file.refusal = ReadTextLines(
        bytes, [&](TextLine&& line) { file.lines.push_back(std::move(line)); }, rules);
    return file;
}

FileBytes ReadFileBytes(const std::string& path, std::uintmax_t max_bytes) {
    FileBytes file;
    // Records why and the error number, and gives the file back as the answer.
    const auto refuse = [&file](int error, std::string why) {
        file.error = error;
        file.refusal = std::move(why);
        return std::move(file);
    };
    // Opened without waiting, so a named pipe cannot hold the caller until
    // something writes to it; then only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return refuse(error, std::string("it cannot be opened (") + std::strerror(error) + ")");
    }
    struct stat info {};
    // When fstat fails, info stays zeroed, so it counts as no folder and the refusal carries error
    // 0.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        return folder ? refuse(EISDIR, "it is a folder, not a file")
                      : refuse(0, "it is no regular file");
    }
    // Checked before reading; the loop checks again because the file may grow while it is read.
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
        ::close(fd);
        file.too_large = true;
        return refuse(EFBIG,
                      StrPrintf("it holds %llu bytes, more than the %llu such a file may hold",
                                static_cast<unsigned long long>(info.st_size),
                                static_cast<unsigned long long>(max_bytes)));
    }
    file.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            // Bytes read so far are dropped, so a refused file holds none.
            file.bytes.clear();
            return refuse(error,
                          std::string("it could not be read (") + std::strerror(error) + ")");
        }
        if (n == 0) {
            break;
        }
        if (file.bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            file.bytes.clear();
            file.too_large = true;
            return refuse(EFBIG, StrPrintf("it grew past the %llu bytes such a file may hold",
                                           static_cast<unsigned long long>(max_bytes)));
        }
        file.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return file;
}

TextFile ReadTextFile(const std::string& path, std::uintmax_t max_bytes, const TextRules& rules) {
    FileBytes bytes = ReadFileBytes(path, max_bytes);
    // Only the refusal and too_large carry over; the error number is dropped.
    if (!bytes.read()) {
        TextFile file;
        file.refusal = std::move(bytes.refusal);
        file.too_large = bytes.too_large;
        return file;
    }
    return ReadText(bytes.bytes, rules);
}

std::string ReadTextFileLines(const std::string& path, std::uintmax_t max_bytes,
                              const LineSplitter::Sink& sink, bool* too_large) {
    FileBytes bytes = ReadFileBytes(path, max_bytes);
    // Written whether or not the file was refused.
    if (too_large != nullptr) {
        *too_large = bytes.too_large;
    }
    // Lines are read with default rules: no UTF-16 and no windows1252 rule.
    return bytes.read() ? ReadTextLines(bytes.bytes, sink) : bytes.refusal;
}

}  // namespace qx::platform
