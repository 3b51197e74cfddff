// An environment variable set for a test and put back after it.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace qx::kit {

// Sets (or with nullopt, unsets) one environment variable for its lifetime,
// then restores what it was before, unset included.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Apply(value);
    }
    ~ScopedEnv() { Apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Changes the value again; the destructor still restores the first one.
    void Set(const std::optional<std::string>& value) { Apply(value); }

  private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace qx::kit
