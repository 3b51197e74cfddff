// Frame dispatch runs for every frame the module sends: it must not build
// texts or allocate. The global allocation functions count while a test asks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "vontar/catalogue/catalogue.h"
#include "vontar/items/report_item.h"

// The replacements pair malloc with free; GCC cannot see that through the
// inlined library code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace qx::vontar {
namespace {

TEST(FrameDispatch, AllocatesNothing) {
    VontarContext context;
    context.targetAddress = 0x80;
    BuildCatalogue(context);
    const std::uint8_t frames[][8] = {
        {0x1E, 0x03, 1, 20, 10, 20, 30, 0xFF},
        {0x1A, 0x0A, 0x53, 0xFF, 0x00, 25, 128, 15},
        {0x33, 2, 3, 4, 0x01, 6, 50, 0x15},
        {0x10, 1, 20, 30, 40, 15, 60, 0x01},
    };
    counting = true;
    for (const auto& f : frames) {
        DispatchFrame(context, 0xEFF9, f);
    }
    DispatchFrame(context, 0x1FFE2,
                  std::vector<std::uint8_t>{0x00, 0xF2, 50, 0xE7, 0x24, 0xFF, 0xFF, 0xFF});
    counting = false;
    // The one vector above is the test's own.
    EXPECT_EQ(allocations.load(), 1);
    EXPECT_EQ(context.Find("channel_03_type")->DisplayText(), "Dimmer");
}

}  // namespace
}  // namespace qx::vontar
