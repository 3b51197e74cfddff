// One private mailslot root per test or benchmark program, made before any
// thread could read the environment, removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class MailslotRootForTests {
  public:
    explicit MailslotRootForTests(const char* pattern) {
        std::string buffer = pattern;
        path_ = mkdtemp(buffer.data());
        setenv("QX_MAILSLOT_DIR", path_.c_str(), 1);
    }
    ~MailslotRootForTests() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};
