// The one QApplication of the window tests.
#include <QApplication>

#include <gtest/gtest.h>

namespace qx::hub {

namespace {

// Registered below as a global environment: SetUp runs once before all tests, TearDown once after.
class QtEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        // Static: QApplication keeps argc and argv by reference for its lifetime, so locals would
        // dangle after SetUp returns.
        static int argc = 1;
        static char name[] = "qx_hub_app_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

}  // namespace qx::hub
