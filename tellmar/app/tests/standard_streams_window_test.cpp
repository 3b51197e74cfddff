// The standard-input bridge, the parser and the window together, on the
// window thread, the framework's worker and the bridge's own thread.
#include <poll.h>

#include "platform/tests/scratch.h"
#include "tests/kit/files.h"
#include "window_fixture.h"

namespace qx::tellmar::testing {

using qx::rig::WaitFor;

namespace {

std::string ReadSome(int fd, std::size_t want) {
    std::string got;
    WaitFor([&] {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            char buffer[256];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return got.size() >= want;
    });
    return got;
}

TEST_F(TerminalWindowTest, InputPipeDrivesTheTerminalAndNodeTextReachesOutput) {
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    {
        qx::kit::ScratchDir dir;
        TerminalWindow w(in[0], out[1]);
        ASSERT_TRUE(w.box().GetParser()->OpenLog(dir / "t.log"));
        QTest::keyClicks(&w.box(), "kept");

        ASSERT_EQ(::write(in[1], "ping\n", 5), 5);
        EXPECT_EQ(w.Next(), TextFrame(0xF9, {'p', 'i', 'n', 'g', 0x0D, 0, 0, 0}));
        w.NodeSays({'o', 'k', '\n', 0x1B});
        EXPECT_EQ(ReadSome(out[0], 5), "ok\r\n\x1b");  // a pipe: no filter, and 0x1B stays
        // Above the typed line, which goes below the node's unended text.
        EXPECT_TRUE(WaitFor([&] { return w.shown() == "ping\nok\n\x1b\nkept"; }))
            << w.shown().toStdString();

        // A control byte leaves the line, not the rest of it, and says so.
        ASSERT_EQ(::write(in[1],
                          "a\x01"
                          "b\r\n",
                          5),
                  5);
        EXPECT_EQ(w.Next(), TextFrame(0xF9, {'a', 'b', 0x0D, 0, 0, 0, 0, 0}));
        const std::string note = "(standard input: 1 control byte dropped from the line)";
        EXPECT_TRUE(WaitFor([&] { return w.shown().contains(QString::fromStdString(note)); }))
            << w.shown().toStdString();

        // End of input: the bridge stops; the typed line (typed before the
        // piped lines and after them) stays, nothing more is logged.
        ::close(in[1]);
        QTest::keyClicks(&w.box(), "line");
        ASSERT_TRUE(WaitFor([&] { return w.pipes().finished(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.box().line(), "keptline");
        EXPECT_EQ(qx::kit::ReadFile(dir / "t.log"),
                  "ping\nok\r\n\x1b" + std::string("ab\n") + note + "\n");
    }
    ::close(in[0]);
    ::close(out[0]);
    ::close(out[1]);
}

}  // namespace
}  // namespace qx::tellmar::testing
