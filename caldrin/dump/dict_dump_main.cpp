// dict_dump main|kv2200|ags|clock FILE: writes the definition dump of one
// dictionary, built without a hub connection.
#include <cstdio>
#include <fstream>
#include <string>

#include "caldrin/dump/dictionary_dump.h"

int main(int argc, char** argv) {
    // Exit status 2 means a usage error or an unknown kind; 1 means the file could not be opened
    // or written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: dict_dump main|kv2200|ags|clock FILE\n");
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "dict_dump: cannot write %s\n", argv[2]);
        return 1;
    }
    if (!qx::caldrin::DumpDictionary(argv[1], out)) {
        std::fprintf(stderr, "dict_dump: unknown dictionary \"%s\"\n", argv[1]);
        return 2;
    }
    // Closing flushes the stream, so a write that fails only at the flush is still caught by the
    // check below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "dict_dump: writing %s failed\n", argv[2]);
        return 1;
    }
    return 0;
}
