// The crossing between the core's Windows-1252 texts and Qt, and the file
// filters of the dialogs.
#include <gtest/gtest.h>

#include "hub/app/hub_dialogs.h"
#include "platform/ui/qt_text.h"

namespace qx::hub {

namespace {

TEST(QtText, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    // Byte 0 is left out; every other byte must come back from Qt unchanged.
    for (int byte = 1; byte < 256; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(platform::FromQString(platform::ToQString(all)), all);
    // Bytes that have Windows-1252 characters map to those characters, so 0x80 becomes U+20AC.
    EXPECT_EQ(platform::ToQString("72\xB0"), QString::fromUtf8("72\xC2\xB0"));
    EXPECT_EQ(platform::ToQString("\x80"), QString(QChar(0x20AC)));
    // A character Windows-1252 cannot hold comes back as '?'.
    EXPECT_EQ(platform::FromQString(QString(QChar(0x4E2D))), "?");
}

TEST(QtText, CoreLineEndsBecomeLineFeeds) {
    // CRLF, a lone CR and a lone LF each become exactly one LF.
    EXPECT_EQ(platform::ToQtLines("a\r\nb\rc\n"), QStringLiteral("a\nb\nc\n"));
}

TEST(QtText, PathsAreTheSystemsBytes) {
    // Paths skip Windows-1252: their UTF-8 bytes are read as UTF-8 and come back as the same
    // bytes.
    const std::string path = "/tmp/M\xC3\xA9tal/list.qxdl";  // UTF-8 on disk
    EXPECT_EQ(platform::PathToQString(path), QString::fromUtf8(path.c_str()));
    EXPECT_EQ(platform::PathFromQString(platform::PathToQString(path)), path);
}

TEST(QtFileFilter, PairsBecomeQtFilters) {
    struct Case {
        const char* filter;
        const char* expected;
    };
    // The part of each description in parentheses is rebuilt from its pattern: ';' becomes a space
    // and "*.*" becomes "*"; the pairs are joined with ";;" and the closing "||" is dropped.
    const Case cases[] = {
        {"Device Lists (*.qxdl)|*.qxdl|All Files (*.*)|*.*||",
         "Device Lists (*.qxdl);;All Files (*)"},
        {"Scripts (*.scr,*.scp)|*.scr;*.scp|All Files (*.*)|*.*||",
         "Scripts (*.scr *.scp);;All Files (*)"},
        {"Modules (*.exe)|*.exe|Quexkit Modules (*.def)|*.def||",
         "Modules (*.exe);;Quexkit Modules (*.def)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::QtFileFilter(c.filter), QString::fromLatin1(c.expected)) << c.filter;
    }
}

}  // namespace

}  // namespace qx::hub
