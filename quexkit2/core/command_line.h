// How Quexkit2 reads the command line the hub gives it for a definition
// file: the target's address, its default address, then the file's path,
// which may hold blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quexkit2 {

struct QuexkitCommandLine {
    std::uint8_t target_address = 0;
    std::uint8_t default_address = 0;
    std::string path;  // empty: the program asks for a file
};

// Blanks (only ' ') before and between the parts are skipped; each number
// is read as C's atoi reads it and cut to 8 bits (no digits give 0); the
// rest of the text, inner and trailing blanks and quotes included, is the
// path.
QuexkitCommandLine ReadQuexkitCommandLine(std::string_view text);

// Empty when the definition file is a regular file that can be opened for
// reading; otherwise the text of the "Error" box: the path and the reason.
std::string DefinitionFileProblem(const std::string& path);

}  // namespace quexkit2
