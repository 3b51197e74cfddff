/*
 * Checks that ConsoleOutput returns 0 and discards text with no sink attached, and with a sink
 * passes each formatted text whole and returns its length.
 */
#include "hub/bus/console_output.h"

#include <gtest/gtest.h>

#include <string>

#include "hub/bus/tests/bus_fixture.h"

namespace qx::hub {

namespace {

TEST(ConsoleOutput, DiscardsWithoutAClientAndSendsWholeTextsWithOne) {
    ConsoleOutput console;
    EXPECT_EQ(console.Printf("Send Tx Error\r\n   %05X Len:%d\r\n", 0x1FEDAu, 3), 0);

    TextSink sink;
    console.Attach(&sink);
    EXPECT_EQ(console.Printf("%d", 3), 1);
    const std::string longName(3000, 'N');
    const int sent = console.Printf("Client %s removed\r\n", longName.c_str());
    // "Client " and " removed\r\n" add 17 characters, so the 3000-character name gives 3017.
    EXPECT_EQ(sent, static_cast<int>(longName.size() + 17)) << "nothing is cut";
    EXPECT_EQ(sink.Take(), "3Client " + longName + " removed\r\n");

    console.Attach(nullptr);
    EXPECT_EQ(console.Write("gone"), 0);
    EXPECT_EQ(sink.Take(), "");
}

}  // namespace

}  // namespace qx::hub
