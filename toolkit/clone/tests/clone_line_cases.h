// Rows of clone-file lines and what the one reader makes of each, checked
// the same way for every program's grammar.
#pragma once

#include <gtest/gtest.h>

#include <span>

#include "toolkit/clone/clone_lines.h"

namespace qx::toolkit::testing {

struct CloneLineCase {
    const char* line;
    long lost;  // a character the program cannot hold, as the file reader marks it
    CloneLine::Kind kind;
    const char* body = "";  // what a setting line gives
};

inline void ExpectCloneLines(const CloneLineReader& reader, std::span<const CloneLineCase> cases) {
    for (const CloneLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        qx::platform::TextLine line;
        line.text = c.line;
        line.number = 4;
        line.lost = c.lost;
        const CloneLine read = reader.Read(line);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.body, c.body);
        // A character the program cannot hold is named with its line.
        EXPECT_EQ(read.note,
                  c.lost != 0 && c.kind == CloneLine::Kind::kUnreadable ? line.LostNote() : "");
    }
}

}  // namespace qx::toolkit::testing
