// The "key|value" lines with which data items, specifiers, setters and value
// formatters describe themselves in the definition dump.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace qx::values {

// Quexkit2's dumps describe a few formatters differently from the other
// tools' (whole-number scales, no text or time-of-day types); each writer
// asks the stream which program's lines it writes.
enum class DefinitionDialect { kStandard, kQuexkit2 };

class DefinitionStream {
  public:
    // The dump is a Windows text file, so lines end with CR LF unless the
    // writer asks otherwise.
    explicit DefinitionStream(std::ostream& out, std::string line_end = "\r\n",
                              DefinitionDialect dialect = DefinitionDialect::kStandard)
        : out_(out), line_end_(std::move(line_end)), dialect_(dialect) {}

    void Line(std::string_view key, std::string_view value) {
        out_ << key << '|' << value << line_end_;
    }
    void Line(std::string_view text) { out_ << text << line_end_; }

    bool quexkit2() const { return dialect_ == DefinitionDialect::kQuexkit2; }

  private:
    std::ostream& out_;
    std::string line_end_;
    DefinitionDialect dialect_;
};

}  // namespace qx::values
