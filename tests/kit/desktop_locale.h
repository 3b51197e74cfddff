// A desktop language other than C for a test's length.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/kit/env.h"

namespace qx::kit {

// Switches the whole process locale (as Qt does at start from the desktop)
// to `name` ("de_DE.UTF-8", built from the source "de_DE"), and back to "C"
// at the end. scripts/setup builds the locales the tests use; without one,
// it is built once into a scratch folder that LOCPATH names. `active()` is
// false only when neither worked: a test then fails, since a test of a
// desktop language that runs under C proves nothing.
class DesktopLocale {
  public:
    DesktopLocale(const std::string& name, const std::string& source) {
        if (std::setlocale(LC_ALL, name.c_str()) != nullptr) {
            active_ = true;
            return;
        }
        const auto dir = std::filesystem::temp_directory_path() / "qx_test_locales";
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        const std::string build =
            "localedef -i " + source + " -f UTF-8 '" + (dir / name).string() + "' >/dev/null 2>&1";
        if (!std::filesystem::exists(dir / name) && std::system(build.c_str()) != 0) {
            return;
        }
        locales_ = std::make_unique<ScopedEnv>("LOCPATH", dir.string());
        active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    }
    ~DesktopLocale() {
        std::setlocale(LC_ALL, "C");
        locales_.reset();
    }
    DesktopLocale(const DesktopLocale&) = delete;
    DesktopLocale& operator=(const DesktopLocale&) = delete;

    bool active() const { return active_; }

  private:
    bool active_ = false;
    std::unique_ptr<ScopedEnv> locales_;
};

// Turkish, whose case rules keep "I" and "i" apart from each other (their
// pairs are the dotless and the dotted letter): a locale's case call leaves
// them as they are.
class TurkishLocale : public DesktopLocale {
  public:
    static constexpr const char* kName = "tr_TR.UTF-8";
    TurkishLocale() : DesktopLocale(kName, "tr_TR") {}
};

}  // namespace qx::kit
