#include "toolkit/clone/clone_lines.h"

#include "platform/text.h"
#include "rvc/text_helpers.h"

namespace qx::toolkit {

namespace {

CloneLine Line(CloneLine::Kind kind, std::string body = {}, std::string note = {}) {
    return {.kind = kind, .body = std::move(body), .note = std::move(note)};
}

}  // namespace

CloneLine CloneLineReader::Read(const qx::platform::TextLine& line) const {
    const std::string& text = line.text;
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return Line(CloneLine::Kind::kBlank);
    }
    // A line the technician commented out sets nothing, whatever it holds.
    if (text[first] == '#') {
        return Line(CloneLine::Kind::kComment);
    }
    CloneLineForm form = grammar_.form(text);
    if (line.lost != 0 &&
        (form.kind != CloneLineForm::Kind::kOther || grammar_.reads_other_lines)) {
        return Line(CloneLine::Kind::kUnreadable, {}, line.LostNote());
    }
    switch (form.kind) {
        case CloneLineForm::Kind::kSetting:
            return Line(CloneLine::Kind::kSetting, std::move(form.body));
        case CloneLineForm::Kind::kMeant:
            return Line(CloneLine::Kind::kUnreadable);
        case CloneLineForm::Kind::kOther:
            break;
    }
    return Line(CloneLine::Kind::kOther);
}

namespace {

// Whether read as UTF-8 the bytes would give a character Windows-1252
// cannot hold (or are no UTF-8 at all).
bool HoldsUnheldCharacter(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const long cp = qx::platform::DecodeUtf8(bytes, pos);
        if (cp < 0 || qx::platform::Cp1252ByteOf(static_cast<char32_t>(cp)) < 0) {
            return true;
        }
    }
    return false;
}

// Whether the bytes are a program's own file written as Windows-1252 whose
// bytes happen to be valid UTF-8: its header, no encoding line an editor
// turned into UTF-8 when it saved the whole file so, and read as UTF-8 a
// character no file of the program can hold. A file edited by hand in a
// UTF-8 editor ("25 \xC2\xB0C") stays UTF-8.
bool OwnWindows1252File(std::string_view bytes, std::string_view own_header) {
    static const std::string utf8_encoding_line = qx::platform::Cp1252ToUtf8(rvc::kEncodingLine);
    return !own_header.empty() && bytes.starts_with(own_header) &&
           bytes.find(utf8_encoding_line) == std::string_view::npos && HoldsUnheldCharacter(bytes);
}

}  // namespace

qx::platform::TextFile ReadCloneText(std::string_view bytes, std::string_view own_header) {
    return qx::platform::ReadText(
        bytes, {.utf16 = true, .windows1252 = OwnWindows1252File(bytes, own_header)});
}

qx::platform::TextFile ReadCloneFile(const std::string& path, std::uintmax_t max_bytes,
                                     std::string_view own_header) {
    const qx::platform::FileBytes bytes = qx::platform::ReadFileBytes(path, max_bytes);
    if (!bytes.read()) {
        qx::platform::TextFile file;
        file.refusal = bytes.refusal;
        file.too_large = bytes.too_large;
        return file;
    }
    return ReadCloneText(bytes.bytes, own_header);
}

}  // namespace qx::toolkit
