// The one QApplication of the terminal's window tests, and the tests'
// private mailslot folder.
#include <QApplication>

#include <gtest/gtest.h>

#include "toolkit/link/tests/link_fixture.h"

namespace {

class QtEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "qx_tellmar_app_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    LinkMailslotRoot root_;
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

// Qt is built without ThreadSanitizer: the memory its own code touches
// through the allocator and memcpy (its pool threads loading fonts, say)
// would be reported without the synchronisation that Qt does unseen.
// Those calls are set aside; every access made by our own code, on the
// window thread, the framework's worker or the terminal's threads, stays
// checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n";
}
