// Saving a file in place of another: the new bytes go to a temporary file
// beside it, which is synced and then renamed over the path, so the path
// holds either its old content or the whole new one, never a part.
#pragma once

#include <string>
#include <string_view>

namespace qx::platform {

struct FileWrite {
    int error = 0;  // errno of the step that failed; 0 when the file was written

    explicit operator bool() const { return error == 0; }
    // The failure as the system words it ("Permission denied"); empty on
    // success.
    std::string Reason() const;
};

// Writes `bytes` as the file `path`. A file that is replaced keeps its
// permission bits; a new one gets `newFileMode` less the umask. A symbolic
// link to a file stays: the file it names is replaced. Refused
// (and left as it is): a path that names a folder or anything else that is
// not a plain file, a write-protected file, a missing folder. On failure
// errno is also left set to the result's error.
[[nodiscard]] FileWrite ReplaceFile(const std::string& path, std::string_view bytes,
                                    unsigned newFileMode = 0666);

}  // namespace qx::platform
