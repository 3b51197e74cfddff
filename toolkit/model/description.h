// One frame description as a dictionary hands it to the sniffer: the line's
// title and value text (first, second) and the key of the line it goes to.
// Plain C++: dictionaries fill these without any widget.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qx::toolkit {

struct Description : std::pair<std::string, std::string> {
    Description(std::string title, std::string text, std::string line_key = {})
        : std::pair<std::string, std::string>(std::move(title), std::move(text)),
          key(std::move(line_key)) {}

    // Tells apart lines whose titles read alike (a title may show a group
    // rather than the instance); empty: the title alone tells the line.
    std::string key;
};

using DescriptionPairs = std::vector<Description>;

}  // namespace qx::toolkit
