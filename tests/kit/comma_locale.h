// A desktop language whose decimal mark is a comma, for a test's length.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/kit/env.h"

namespace qx::kit {

// Switches the whole process locale (as Qt does at start from the desktop)
// to German, and back to "C" at the end. scripts/setup builds the locale;
// without it, it is built once into a scratch folder that LOCPATH names.
// `active()` is false only when neither worked: a test then fails, since a
// test of the decimal mark that runs under a point proves nothing.
class CommaLocale {
  public:
    static constexpr const char* kName = "de_DE.UTF-8";

    CommaLocale() {
        if (std::setlocale(LC_ALL, kName) != nullptr) {
            active_ = true;
            return;
        }
        const auto dir = std::filesystem::temp_directory_path() / "qx_comma_locale";
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        const std::string build =
            "localedef -i de_DE -f UTF-8 '" + (dir / kName).string() + "' >/dev/null 2>&1";
        if (!std::filesystem::exists(dir / kName) && std::system(build.c_str()) != 0) {
            return;
        }
        locales_ = std::make_unique<ScopedEnv>("LOCPATH", dir.string());
        active_ = std::setlocale(LC_ALL, kName) != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        locales_.reset();
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return active_; }

  private:
    bool active_ = false;
    std::unique_ptr<ScopedEnv> locales_;
};

}  // namespace qx::kit
