// The offscreen window fixture and the Qt prompts, on small windows made
// here.
#include "tests/support/ui/qt_rig.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>

#include <filesystem>

#include "platform/tests/scratch.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/prompts_qt.h"

namespace qx::rig {
namespace {

using namespace std::chrono_literals;
using platform::BoxAnswer;
using platform::BoxButtons;

// Empty subclass that only gives these tests their suite name on top of the QtTest fixture.
class QtRig : public QtTest {};

TEST_F(QtRig, ClippedTextsNamesEveryTextTooWideForItsRoom) {
    QWidget window;
    window.resize(600, 400);
    const QString longText = QStringLiteral("Restore Factory Defaults");
    // Each row builds one control parented to the window and says whether ClippedTexts must flag
    // it at 60x24.
    struct Row {
        const char* what;
        std::function<QWidget*(QWidget*)> make;
        bool clipped;
    } rows[] = {
        {"narrow button", [&](QWidget* p) { return new QPushButton(longText, p); }, true},
        {"roomy button", [&](QWidget* p) { return new QPushButton(QStringLiteral("OK"), p); },
         false},
        {"narrow label", [&](QWidget* p) { return new QLabel(longText, p); }, true},
        {"narrow check box", [&](QWidget* p) { return new QCheckBox(longText, p); }, true},
        {"narrow edit", [&](QWidget* p) { return new QLineEdit(longText, p); }, true},
        {"narrow list cell",
         [&](QWidget* p) {
             auto* list = new QListWidget(p);
             list->addItem(longText);
             return list;
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QWidget* control = row.make(&window);
        // The id is looked for in the message below, at least for the flagged rows.
        platform::SetControlId(control, 1001);
        control->setGeometry(10, 10, 60, 24);
        window.show();
        control->show();  // a child added to a shown window starts hidden
        const std::vector<std::string> clipped = ClippedTexts(window);
        // On failure the whole list is printed, to show which messages came back.
        EXPECT_EQ(clipped.size(), row.clipped ? 1u : 0u) << ::testing::PrintToString(clipped);
        if (row.clipped && !clipped.empty()) {
            EXPECT_NE(clipped[0].find("1001"), std::string::npos) << clipped[0];
            EXPECT_NE(clipped[0].find("Restore Factory Defaults"), std::string::npos);
        }
        // Given room, the same control passes.
        control->setGeometry(10, 10, 500, 120);
        // At 500x120 every row's text fits, so nothing may be flagged.
        EXPECT_EQ(ClippedTexts(window), std::vector<std::string>{}) << row.what;
        // Deleting the control takes it out of the window, so each row sees only its own control.
        delete control;
    }
    // Tabs too narrow for their texts.
    QTabWidget tabs(&window);
    tabs.addTab(new QWidget, QStringLiteral("A tab with a long text"));
    tabs.setGeometry(0, 0, 600, 200);
    tabs.show();
    EXPECT_EQ(ClippedTexts(tabs), std::vector<std::string>{});
    // Without scroll buttons or expanding, and with eliding on, a 30 px tab cannot show its text.
    tabs.tabBar()->setUsesScrollButtons(false);
    tabs.tabBar()->setElideMode(Qt::ElideRight);
    tabs.tabBar()->setExpanding(false);
    tabs.setStyleSheet(QStringLiteral("QTabBar::tab { width: 30px; }"));
    // Waits up to 1 s for the tab to narrow before checking.
    EXPECT_TRUE(WaitFor([&] { return tabs.tabBar()->tabRect(0).width() <= 40; }, 1s));
    EXPECT_EQ(ClippedTexts(tabs).size(), 1u);
}

TEST_F(QtRig, FindsClicksAndDoubleClicksAsAPersonDoes) {
    QWidget window;
    // The layout gives the widgets real geometry; the ids set below are what FindById looks up.
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Read"));
    auto* list = new QListWidget;
    platform::SetControlId(button, 1005);
    platform::SetControlId(list, 1006);
    layout->addWidget(button);
    layout->addWidget(list);
    list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    int clicks = 0;
    int doubleClicked = -1;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(list, &QListWidget::itemDoubleClicked,
                     [&](QListWidgetItem* item) { doubleClicked = list->row(item); });
    window.show();

    EXPECT_EQ(FindById(window, 1005), button);
    EXPECT_EQ(FindByIdAs<QListWidget>(window, 1006), list);
    // An id no control has gives nullptr.
    EXPECT_EQ(FindById(window, 1007), nullptr);
    EXPECT_TRUE(Click(FindById(window, 1005)));
    button->setEnabled(false);
    // With no wait, a disabled button gives false at once.
    EXPECT_FALSE(Click(button, std::chrono::milliseconds(0))) << "a disabled button takes no click";
    // One enabled a moment later takes it once it is.
    QTimer::singleShot(50, button, [button] { button->setEnabled(true); });
    // Click's default wait lets the 50 ms timer enable the button, so this click lands.
    EXPECT_TRUE(Click(button));
    // Both the first click and the delayed one counted.
    EXPECT_EQ(clicks, 2);
    button->setEnabled(false);
    // Double-clicking row 2 also makes it current; row 7 of the three rows gives false.
    EXPECT_TRUE(DoubleClickRow(*list, 2));
    EXPECT_EQ(doubleClicked, 2);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_FALSE(DoubleClickRow(*list, 7));
}

TEST_F(QtRig, FillsAndAcceptsAModalDialogAndWaitsTurningTheLoop) {
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    platform::SetControlId(edit, 1000);
    // The handler runs when the next modal dialog opens: it fills the edit and accepts, so
    // RunModal gives Accepted.
    FillAndAccept([](QDialog& d) { FindByIdAs<QLineEdit>(d, 1000)->setText("42"); });
    platform::QtPrompter prompts;
    EXPECT_EQ(prompts.RunModal(dialog), QDialog::Accepted);
    EXPECT_EQ(edit->text(), QStringLiteral("42"));

    bool fired = false;
    QTimer::singleShot(30, [&] { fired = true; });
    // The timer fires only while the event loop turns, so its firing within 2 s shows WaitFor
    // turns it.
    EXPECT_TRUE(WaitFor([&] { return fired; }, 2s));
    // A condition that never holds gives false once 20 ms have passed.
    EXPECT_FALSE(WaitFor([] { return false; }, 20ms));
}

TEST_F(QtRig, AGrabLandsInTheArtefactsFolder) {
    QPushButton button(QStringLiteral("Grab me"));
    button.resize(120, 30);
    button.show();
    // An empty path would mean no grab was saved; the file must be larger than 8 bytes and sit in
    // the artefact folder.
    const std::string path = Grab(button, "qt_rig_button");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(QX_ARTEFACT_DIR));
    EXPECT_GT(std::filesystem::file_size(path), 8u);
}

// Not a fixture test: Application() provides the app, and the 200 ms guard must fail an unanswered
// box and end exec well within 3 s.
TEST(QtRigGuard, AnUnansweredBoxFailsFast) {
    Application();
    ModalGuard guard(200ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(
        {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Vontar"),
                            QStringLiteral("Nobody reads this"), QMessageBox::Ok);
            box.exec();
        },
        "a modal window no one answers");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(QtRig, QtPrompterGivesTheButtonPressed) {
    struct Row {
        BoxButtons buttons;
        QMessageBox::StandardButton press;  // NoButton: Escape
        BoxAnswer answer;
    } rows[] = {
        {BoxButtons::Ok, QMessageBox::Ok, BoxAnswer::Ok},
        {BoxButtons::OkCancel, QMessageBox::Cancel, BoxAnswer::Cancel},
        {BoxButtons::YesNo, QMessageBox::Yes, BoxAnswer::Yes},
        {BoxButtons::YesNo, QMessageBox::NoButton, BoxAnswer::No},
        {BoxButtons::YesNoCancel, QMessageBox::No, BoxAnswer::No},
        {BoxButtons::YesNoCancel, QMessageBox::NoButton, BoxAnswer::Cancel},
    };
    platform::QtPrompter prompts;
    for (const Row& row : rows) {
        std::string caption;
        // The handler answers the next modal and records its caption, to check that Ask passes the
        // caption on.
        WhenModal([&](QWidget& modal) {
            auto& box = dynamic_cast<QMessageBox&>(modal);
            caption = box.windowTitle().toStdString();
            // Escape gives No on a Yes/No box and Cancel on a Yes/No/Cancel box, as the rows
            // expect.
            if (row.press == QMessageBox::NoButton) {
                QTest::keyClick(&box, Qt::Key_Escape);
            } else {
                box.button(row.press)->click();
            }
        });
        EXPECT_EQ(prompts.Ask({"Brisel", "Go on?", row.buttons, platform::BoxIcon::Question}),
                  row.answer);
        EXPECT_EQ(caption, "Brisel");
    }
}

TEST_F(QtRig, QtFileChooserAddsTheDefaultExtension) {
    kit::ScratchDir scratch;
    platform::QtFileChooser files;
    WhenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<QFileDialog&>(modal);
        // The filter string's "description|pattern" pairs become Qt name filters.
        EXPECT_EQ(dialog.nameFilters(), QStringList({"Clone Files (*.scp)", "All Files (*)"}));
        // The name is selected without an extension, so Choose must add the default "scp".
        dialog.selectFile(QString::fromStdString(scratch / "clone"));
        static_cast<QDialog&>(dialog).accept();  // its own accept() is protected
    });
    const auto chosen = files.Choose({platform::FileRequest::Mode::Save, "Save Clone",
                                      "Clone Files (*.scp)|*.scp|All Files (*.*)|*.*||", "scp",
                                      scratch.path(), false, true});
    EXPECT_EQ(chosen, scratch / "clone.scp");
    // A rejected dialog makes Choose give no path.
    WhenModal([](QWidget& modal) { dynamic_cast<QDialog&>(modal).reject(); });
    EXPECT_EQ(files.Choose({}), std::nullopt);
}

}  // namespace
}  // namespace qx::rig
