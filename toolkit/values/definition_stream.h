// The "key|value" lines with which data items, specifiers, setters and value
// formatters describe themselves in the definition dump.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

class DefinitionStream {
  public:
    // The dump is a Windows text file, so lines end with CR LF unless the
    // writer asks otherwise.
    explicit DefinitionStream(std::ostream& out, std::string line_end = "\r\n")
        : out_(out), line_end_(std::move(line_end)) {}

    void Line(std::string_view key, std::string_view value) {
        out_ << key << '|' << value << line_end_;
    }
    void Line(std::string_view text) { out_ << text << line_end_; }

  private:
    std::ostream& out_;
    std::string line_end_;
};
