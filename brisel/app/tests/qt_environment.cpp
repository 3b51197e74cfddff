// The one QApplication of these window tests.
#include <QApplication>

#include <gtest/gtest.h>

#include "tests/support/ui/qt_rig.h"

namespace {

class QtEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        // The rig's application, so that its window helpers share it.
        qx::rig::Application();
        QApplication::setApplicationName("Brisel");
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
