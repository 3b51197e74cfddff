// The terminal window offscreen: typing and Enter, the refused edits in
// every form, copy, Clear, Clipboard, the log and addressing controls, and
// the node's text.
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include "platform/tests/scratch.h"
#include "tests/kit/files.h"
#include "tests/support/ui/screen_fit.h"
#include "window_fixture.h"

namespace qx::tellmar::testing {

using qx::rig::WaitFor;

namespace {

// Each frame shown carries eight bytes to address 0xF9: the seven typed characters and the
// carriage return fill this one exactly, and the dialog must stay open because Enter is taken by
// the box rather than the default button.
TEST_F(TerminalWindowTest, TypedLineGoesOutOnEnterAndTheWindowStaysOpen) {
    TerminalWindow w;
    QTest::keyClicks(&w.box(), "abcdefg");
    QTest::keyClick(&w.box(), Qt::Key_Return);
    EXPECT_EQ(w.Next(), TextFrame(0xF9, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x0D}));
    EXPECT_TRUE(w.dialog().isVisible());

    // Backspace edits line and echo alike; the keypad's Enter sends too.
    QTest::keyClicks(&w.box(), "vex");
    // Backspace goes to TerminalLine as '\b', so "vex" becomes "ve" on the line and in the echo,
    // and "r" then makes "ver".
    QTest::keyClick(&w.box(), Qt::Key_Backspace);
    QTest::keyClicks(&w.box(), "r");
    QTest::keyClick(&w.box(), Qt::Key_Enter, Qt::KeypadModifier);
    // A shorter line is padded with zeros: "ver" and 0x0D take four bytes, leaving four zeros.
    EXPECT_EQ(w.Next(), TextFrame(0xF9, {'v', 'e', 'r', 0x0D, 0, 0, 0, 0}));
    // Each sent line joins the history with its line end, and with nothing typed nothing follows
    // it.
    EXPECT_EQ(w.shown(), "abcdefg\nver\n");
    EXPECT_TRUE(w.dialog().isVisible());

    // Node text reaches the window only after passing through the hub and the framework's worker,
    // so the check waits rather than reading at once.
    w.NodeSays({'o', 'k', '\n'});
    EXPECT_TRUE(WaitFor([&] { return w.shown() == "abcdefg\nver\nok\n"; }))
        << w.shown().toStdString();
}

// On a 1366 x 768 laptop, with the node's text in it, the window fits with
// every control apart and in sight.
TEST_F(TerminalWindowTest, FitsALaptopScreen) {
    // Node text is put in the box first, so its layout is measured with content as well as with
    // the controls.
    TerminalWindow w;
    w.NodeSays({'o', 'k', '\n'});
    ASSERT_TRUE(qx::rig::ShowActive(w.dialog()));
    EXPECT_EQ(qx::rig::FitProblems(w.dialog()), std::vector<std::string>{});
}

// Two windows for two nodes tell apart by their titles; without a device
// the title names none.
TEST_F(TerminalWindowTest, TheTitleNamesTheNode) {
    {
        TerminalWindow w;
        EXPECT_EQ(w.dialog().windowTitle(), "Tellmar v2.2.0 - Source Address 66");
    }
    // An empty device argument gives a window whose title carries no source address.
    TerminalWindow none(-1, -1, "");
    EXPECT_EQ(none.dialog().windowTitle(), "Tellmar v2.2.0");
}

TEST(TellmarProductLine, ShowsTheIdentificationReadably) {
    // The trailing '*' is optional, empty fields drop out together with their labels, and text
    // without '*' (or empty text) comes back as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"SIMCO*TERMINAL 1*TM00008F*1*", "SIMCO TERMINAL 1, serial TM00008F, unit 1"},
        {"SIMCO*TERMINAL 1*TM00008F*1", "SIMCO TERMINAL 1, serial TM00008F, unit 1"},
        {"SIMCO**TM00008F**", "SIMCO, serial TM00008F"},
        {"*TERMINAL*", "TERMINAL"},
        {"No target device selected", "No target device selected"},
        {"", ""},
    };
    for (const auto& [raw, shown] : cases) {
        EXPECT_EQ(ProductLine(raw), shown) << raw;
    }
}

// Started with no device selected: the product line says so, and a typed
// line goes to no node, let alone to all of them.
TEST_F(TerminalWindowTest, WithNoTargetTheWindowSaysSoAndSendsNothing) {
    // A window started without a device: the product box is filled asynchronously, hence the wait.
    TerminalWindow w(-1, -1, "");
    EXPECT_TRUE(WaitFor([&] {
        return w.control<QLineEdit>(CTellmarDlg::kProduct).text() == "No target device selected";
    }));
    QTest::keyClicks(&w.box(), "reset");
    QTest::keyClick(&w.box(), Qt::Key_Return);
    // The note comes from TerminalLine::Send and is shown by SendLine; the line itself is dropped.
    EXPECT_TRUE(w.shown().contains("(No target device selected: the line was not sent)"))
        << w.shown().toStdString();
    // The pause gives a wrongly sent frame time to reach the fake hub before its queue is checked.
    QTest::qWait(100);
    EXPECT_TRUE(w.hub->Next().empty());
}

// A line too long to send stays typed below its note: Backspace shortens
// the line, never the note, and what Enter then sends is what shows.
TEST_F(TerminalWindowTest, LineTooLongIsNotedKeptAndSentOnceShortened) {
    TerminalWindow w;
    // 79 characters is the longest line accepted, so 100 is refused with this note.
    const QString note = "(line too long: 100 > 79, not sent)\n";
    QTest::keyClicks(&w.box(), QString(100, QLatin1Char('x')));
    QTest::keyClick(&w.box(), Qt::Key_Return);
    // The note goes above the kept line, because ShowNote appends history and then puts the typed
    // line back below it.
    EXPECT_EQ(w.shown(), note + QString(100, QLatin1Char('x')));
    EXPECT_EQ(w.box().line(), std::string(100, 'x'));
    // 100 - 21 = 79, exactly the limit.
    for (int i = 0; i < 21; ++i) {
        QTest::keyClick(&w.box(), Qt::Key_Backspace);
    }
    EXPECT_EQ(w.shown(), note + QString(79, QLatin1Char('x')));
    QTest::keyClick(&w.box(), Qt::Key_Return);
    // 79 characters and a carriage return are 80 bytes, ten frames of eight: nine full frames
    // carry 72 x's, and the tenth carries the last 7 and 0x0D.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(w.Next(), TextFrame(0xF9, Bytes(8, 'x')));
    }
    EXPECT_EQ(w.Next(), TextFrame(0xF9, {'x', 'x', 'x', 'x', 'x', 'x', 'x', 0x0D}));
    EXPECT_EQ(w.box().line(), "");
    EXPECT_EQ(w.shown(), note + QString(79, QLatin1Char('x')) + "\n");
}

TEST_F(TerminalWindowTest, PasteCutClearAndUndoAreRefusedInEveryForm) {
    TerminalWindow w;
    QTest::keyClicks(&w.box(), "ab");
    const QString before = w.shown();
    // Both the clipboard and the selection buffer hold text, so any paste that got through, by key
    // or by middle-click, would show.
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"), QClipboard::Selection);

    struct Key {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier},
        {"Delete", Qt::Key_Delete, Qt::NoModifier},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
        {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        // Everything is selected before each key, so a cut or delete that was let through would
        // change the shown text.
        w.box().selectAll();
        QTest::keyClick(&w.box(), static_cast<Qt::Key>(k.key), k.modifiers);
        EXPECT_EQ(w.shown(), before);
        EXPECT_EQ(w.box().line(), "ab");
    }

    // Middle-click, drop and the context menu.
    QTest::mouseClick(w.box().viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
    // Drag-enter is sent straight to the viewport; it must be declined, because drops are off and
    // canInsertFromMimeData refuses all data.
    QMimeData dropped;
    dropped.setText(QStringLiteral("DROPPED"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.box().viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // The drop is delivered even though the enter was refused, so this also tests that
    // insertFromMimeData inserts nothing.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.box().viewport(), &drop);
    EXPECT_EQ(w.shown(), before);

    // The standard menu builds its entries from the box's state, so read-only mode and the refused
    // mime data must leave no editing entry enabled.
    std::unique_ptr<QMenu> menu(w.box().createStandardContextMenu());
    QStringList offered;
    for (QAction* action : menu->actions()) {
        if (action->isEnabled() && !action->isSeparator()) {
            offered << action->text().remove(QLatin1Char('&'));
        }
    }
    // The names are compared with '&' removed, since accelerator marks would otherwise hide a
    // match.
    for (const char* refused : {"Paste", "Cut", "Undo", "Redo", "Delete"}) {
        EXPECT_FALSE(offered.join(' ').contains(refused)) << offered.join(',').toStdString();
    }
    EXPECT_TRUE(offered.join(' ').contains("Copy"));
    EXPECT_EQ(w.box().line(), "ab");
}

TEST_F(TerminalWindowTest, CopyClearAndClipboardButtons) {
    TerminalWindow w;
    w.NodeSays({'h', 'e', 'l', 'l', 'o', '\n'});
    ASSERT_TRUE(WaitFor([&] { return w.shown() == "hello\n"; }));
    QTest::keyClicks(&w.box(), "typed");

    // A selection copies with Ctrl+C.
    QTextCursor c(w.box().document());
    // In "hello\ntyped", positions 1 to 4 select "ell".
    c.setPosition(1);
    c.setPosition(4, QTextCursor::KeepAnchor);
    w.box().setTextCursor(c);
    QTest::keyClick(&w.box(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ell");
    EXPECT_EQ(w.box().line(), "typed");

    // CopyAll selects the whole document, so the typed line is copied together with the history.
    QTest::mouseClick(&w.control<QPushButton>(CTellmarDlg::kClipboard), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello\ntyped");

    // Clear keeps the typed line, and in sight: more keys add to it, and
    // what Enter sends is what shows.
    QTest::mouseClick(&w.control<QPushButton>(CTellmarDlg::kClear), Qt::LeftButton);
    // ClearAll empties the document, then ShowTyped puts the kept line back, so only it is left.
    EXPECT_EQ(w.shown(), "typed");
    EXPECT_EQ(w.box().line(), "typed");
    QTest::keyClicks(&w.box(), "+");
    QTest::keyClick(&w.box(), Qt::Key_Return);
    // "typed+" and 0x0D take seven bytes; one zero pads the frame.
    EXPECT_EQ(w.Next(), TextFrame(0xF9, {'t', 'y', 'p', 'e', 'd', '+', 0x0D, 0}));
    EXPECT_EQ(w.shown(), "typed+\n");
}

TEST_F(TerminalWindowTest, OldStyleAddressingBothWays) {
    TerminalWindow w;
    auto& oldStyle = w.control<QCheckBox>(CTellmarDlg::kOldStyle);
    // The click lands at x = 4, on the check indicator, so the box toggles rather than only taking
    // focus.
    QTest::mouseClick(&oldStyle, Qt::LeftButton, {}, QPoint(4, oldStyle.height() / 2));
    ASSERT_TRUE(oldStyle.isChecked());
    QTest::keyClicks(&w.box(), "id");
    QTest::keyClick(&w.box(), Qt::Key_Return);
    // With old-style addressing the line goes to 0xFD rather than 0xF9.
    EXPECT_EQ(w.Next(), TextFrame(0xFD, {'i', 'd', 0x0D, 0, 0, 0, 0, 0}));
    w.NodeSays({'t', 'o', 'F', '9'}, 0xF9);
    w.NodeSays({'t', 'o', 'F', 'D'}, 0xFD);
    EXPECT_TRUE(WaitFor([&] { return w.shown().endsWith("toFD"); }));
    // Text addressed to the former target is not shown, so the receiving side follows the switch
    // as well.
    EXPECT_FALSE(w.shown().contains("toF9"));

    QTest::mouseClick(&oldStyle, Qt::LeftButton, {}, QPoint(4, oldStyle.height() / 2));
    QTest::keyClicks(&w.box(), "id");
    QTest::keyClick(&w.box(), Qt::Key_Return);
    EXPECT_EQ(w.Next(), TextFrame(0xF9, {'i', 'd', 0x0D, 0, 0, 0, 0, 0}));
}

TEST_F(TerminalWindowTest, LogToFileAppendsAndAnEmptyPathLeavesTheBoxUnchecked) {
    qx::kit::ScratchDir dir;
    const std::string path = dir / "terminal.log";
    // Two windows log to the same path in turn; both runs must remain in the file, which proves it
    // is appended to.
    for (const char* run : {"one", "two"}) {
        TerminalWindow w;
        auto& logToFile = w.control<QCheckBox>(CTellmarDlg::kLogToFile);
        auto& logPath = w.control<QLineEdit>(CTellmarDlg::kLogPath);
        const QPoint box(4, logToFile.height() / 2);
        QTest::mouseClick(&logToFile, Qt::LeftButton, {}, box);
        // An empty path refuses the check, and the path stays editable.
        EXPECT_FALSE(logToFile.isChecked());  // empty path
        EXPECT_TRUE(logPath.isEnabled());

        logPath.setText(QString::fromStdString(path));
        QTest::mouseClick(&logToFile, Qt::LeftButton, {}, box);
        ASSERT_TRUE(logToFile.isChecked());
        // While logging is on, the path field is locked.
        EXPECT_FALSE(logPath.isEnabled());
        QTest::keyClicks(&w.box(), run);
        QTest::keyClick(&w.box(), Qt::Key_Return);
        w.NodeSays({'o', 'k', '\n'});
        ASSERT_TRUE(WaitFor([&] { return w.shown().endsWith("ok\n"); }));
        QTest::mouseClick(&logToFile, Qt::LeftButton, {}, box);
        EXPECT_FALSE(logToFile.isChecked());
        EXPECT_TRUE(logPath.isEnabled());
        // After logging stops, this empty Enter must add nothing to the file.
        QTest::keyClick(&w.box(), Qt::Key_Return);  // not logged
    }
    // Sent lines are logged with "\n", node text with its own "\r\n".
    EXPECT_EQ(qx::kit::ReadFile(path), "one\nok\r\ntwo\nok\r\n");
}

TEST_F(TerminalWindowTest, BrowseOffersALogFileToAppendTo) {
    TerminalWindow w;
    auto& logPath = w.control<QLineEdit>(CTellmarDlg::kLogPath);
    logPath.setText("old.log");
    // FakeChooser answers are queued: std::nullopt plays Cancel.
    w.files.Answer(std::nullopt);  // Cancel keeps the path
    EXPECT_TRUE(qx::rig::Click(&w.control<QPushButton>(CTellmarDlg::kBrowse)));
    EXPECT_EQ(logPath.text(), "old.log");
    w.files.Answer("/tmp/chosen.log");
    EXPECT_TRUE(qx::rig::Click(&w.control<QPushButton>(CTellmarDlg::kBrowse)));
    EXPECT_EQ(logPath.text(), "/tmp/chosen.log");
    const auto asks = w.files.asks();
    ASSERT_EQ(asks.size(), 2u);
    const auto& ask = asks[1];
    EXPECT_EQ(ask.mode, qx::platform::FileRequest::Mode::Save);
    // The chooser opens at whatever the path field holds.
    EXPECT_EQ(ask.initial, "old.log");
    EXPECT_FALSE(ask.mustExist);
    // No overwrite prompt, since the log is appended to.
    EXPECT_FALSE(ask.promptOverwrite);  // appended to, never replaced
}

TEST_F(TerminalWindowTest, ATalkativeNodeKeepsTheNewestMillionCharacters) {
    TerminalWindow w;
    const std::string chunk(999, 'n');
    // 1200 chunks of 1000 characters, 1.2 million in all, exceed kMaxCharacters, so the oldest
    // tenth is dropped several times; the chunks hold no line ends, so the 256-character break
    // also runs throughout.
    for (int i = 0; i < 1200; ++i) {
        w.box().AppendText(chunk + std::to_string(i % 10));
    }
    w.box().AppendText("LAST");
    // Each trim leaves about 900,000 characters, so the count stays under the limit and above half
    // of it.
    EXPECT_LE(w.box().document()->characterCount(), TerminalBox::kMaxCharacters);
    EXPECT_GT(w.box().document()->characterCount(), TerminalBox::kMaxCharacters / 2);
    // Chunk 1199 ends in '9', and "LAST" follows it with no break.
    EXPECT_TRUE(w.shown().endsWith("9LAST"));
    // The newest text shows.
    QCoreApplication::processEvents();
    QTextCursor end(w.box().document());
    end.movePosition(QTextCursor::End);
    // The box stayed at the bottom the whole time, so AppendHistory kept following the end and the
    // newest text is visible.
    EXPECT_TRUE(w.box().viewport()->rect().contains(w.box().cursorRect(end)));
}

}  // namespace
}  // namespace qx::tellmar::testing
