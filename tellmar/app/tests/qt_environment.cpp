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
