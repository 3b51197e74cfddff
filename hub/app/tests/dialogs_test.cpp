// The hub's smaller windows: the module browser, the cloud login dialog and
// the device-list comparison.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "hub/app/cirrovane_dlg.h"
#include "hub/app/device_compare_dlg.h"
#include "hub/app/external_module_dlg.h"
#include "hub/app/tests/ui_fixture.h"
#include "hub/bus/device_list.h"
#include "hub/cloud/cloud_conduit.h"
#include "hub/core/module_launch.h"
#include "platform/tests/scratch.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/fixed_font.h"
#include "platform/ui/qt_text.h"
#include "tests/kit/files.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

using qx::kit::ScratchDir;

// Writes the text, then sets mode 0755 when `executable` and 0644 otherwise, so each file carries
// exactly the execute bit the test asks for; the browser and the "Run Module" filters both depend
// on that bit.
void WriteFile(const std::string& path, const std::string& text, bool executable = false) {
    qx::kit::WriteFile(path, text);
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// Collects the row texts in the order the list shows them, so a comparison checks the browser's
// sorting as well as its contents.
QStringList Rows(const QListWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.count(); ++i) {
        rows << list.item(i)->text();
    }
    return rows;
}

// ---- module browser ----

class ModuleBrowserTest : public ::testing::Test {
  protected:
    // Every test starts with this mix: executables with and without an extension, a definition, a
    // script whose extension is upper case, a device list, and a text file that no expected list
    // contains.
    ModuleBrowserTest() {
        WriteFile(dir / "tool.exe", "", true);
        WriteFile(dir / "b.exe", "", true);
        WriteFile(dir / "setup.def", "");
        WriteFile(dir / "clone.SCP", "");
        WriteFile(dir / "cabin.qxdl", "");
        WriteFile(dir / "runme", "#!/bin/sh\n", true);  // a Linux program
        WriteFile(dir / "notes.txt", "");
    }
    // The browser is made on the heap. Its callback only records each (device, module) request, so
    // a test can see when a request arrives as well as what it holds. The folder is set before
    // Fill, which lists that folder. The caller owns the result unless Done ends the browser, as
    // in the double-click test.
    ExternalModuleDlg* Browse() {
        auto* browser = new ExternalModuleDlg(receiver, [this](std::uint16_t a, ModuleRef m) {
            requests.emplace_back(a, std::move(m));
        });
        browser->SetBrowseFolder(dir.path());
        browser->Fill();
        return browser;
    }

    ScratchDir dir;
    QObject receiver;
    // Filled by the browser's callback; stays empty until a posted request has been delivered.
    std::vector<std::pair<std::uint16_t, ModuleRef>> requests;
};

// The a.RVC module file turns tool.exe into the row "Alpha Tool". Neither the .RVC itself nor
// tool.exe is a row of its own, and notes.txt is never listed.
TEST_F(ModuleBrowserTest, ModuleFilesHideThePlainEntriesTheyName) {
    WriteFile(dir / "a.RVC", "description=Alpha Tool\r\nfile=tool.exe\r\n");
    QPointer<ExternalModuleDlg> browser = Browse();
    EXPECT_EQ(Rows(*browser->list()), QStringList({"Alpha Tool", "b.exe", "cabin.qxdl", "clone.SCP",
                                                   "runme", "setup.def"}));
    EXPECT_EQ(platform::FindControlAs<QLineEdit>(browser, ExternalModuleDlg::kFolder)->text(),
              QString::fromStdString(dir.path()));

    // What each row should run. A definition runs as Quexkit.exe, with the .def file as its
    // parameter.
    struct Expect {
        const char* description;
        ModuleKind kind;
        const char* file;
        const char* params;
    };
    const Expect expected[] = {
        {"Alpha Tool", ModuleKindProgram, "tool.exe", ""},
        {"runme", ModuleKindProgram, "runme", ""},
        {"b.exe", ModuleKindProgram, "b.exe", ""},
        {"cabin.qxdl", ModuleKindDeviceListCompare, "cabin.qxdl", ""},
        {"setup.def", ModuleKindDefinition, "Quexkit.exe", "setup.def"},
        {"clone.SCP", ModuleKindScript, "clone.SCP", ""},
    };
    // Each row is looked up by its description, so the loop does not depend on the order of the
    // entries.
    for (const Expect& e : expected) {
        auto entries = browser->entries();
        auto entry = std::find_if(entries->begin(), entries->end(),
                                  [&](const Module& m) { return m.description == e.description; });
        ASSERT_NE(entry, entries->end()) << e.description;
        EXPECT_EQ(entry->kind, e.kind) << e.description;
        EXPECT_EQ(entry->file, e.file) << e.description;
        EXPECT_EQ(entry->params, e.params) << e.description;
        EXPECT_EQ(entry->folder, dir.path()) << e.description;
    }
    // An entry's file is the name as found: case matters.
    auto files = [&](const char* file) {
        const auto entries = browser->entries();
        return std::count_if(entries->begin(), entries->end(),
                             [&](const Module& m) { return m.file == file; });
    };
    // tool.exe is counted once, from the module file's entry. TOOL.EXE is counted zero times,
    // because the name is kept as it was found on disk.
    EXPECT_EQ(files("tool.exe"), 1);
    EXPECT_EQ(files("TOOL.EXE"), 0);
    // The dialog is parentless and nothing else ends it here, so the test deletes it through the
    // guard.
    delete browser.data();
}

// A module file naming TOOL.EXE does not hide tool.exe, so both rows appear. A module file naming
// runme.exe does hide the extensionless runme, so only "Run Me" is left.
TEST_F(ModuleBrowserTest, TheSkipTestMindsCaseAndLinuxProgramNames) {
    WriteFile(dir / "a.RVC", "description=Alpha Tool\r\nfile=TOOL.EXE\r\n");
    WriteFile(dir / "r.RVC", "description=Run Me\r\nfile=runme.exe\r\n");
    std::unique_ptr<ExternalModuleDlg> browser(Browse());
    EXPECT_EQ(Rows(*browser->list()), QStringList({"Alpha Tool", "b.exe", "cabin.qxdl", "clone.SCP",
                                                   "Run Me", "setup.def", "tool.exe"}));
}

TEST_F(ModuleBrowserTest, DoubleClickPostsAnEntryThatOutlivesTheBrowser) {
    QPointer<ExternalModuleDlg> browser = Browse();
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    // With no row selected, the double-click posts nothing; the single request counted at the end
    // comes from the click on setup.def.
    browser->OnListDoubleClick();  // no row selected
    QListWidget* list = browser->list();
    const QList<QListWidgetItem*> found =
        list->findItems(QStringLiteral("setup.def"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    DoubleClick(*list, found[0]);
    // The request is queued for the event loop, so the callback has not run yet.
    EXPECT_TRUE(requests.empty());  // posted, not run inside the click

    // Done ends the browser before the main window gets to the request.
    QTest::mouseClick(platform::FindControlAs<QPushButton>(browser, ExternalModuleDlg::kDone),
                      Qt::LeftButton);
    // Delivers only the pending deferred deletions, so the browser is gone while the request is
    // still waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(browser.isNull());
    // The request arrives only after its browser has been destroyed. The module it carries must
    // therefore stay usable on its own, which the checks on its params and folder confirm.
    QCoreApplication::processEvents();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, ExternalModuleDlg::kNoDevice);
    ASSERT_TRUE(requests[0].second);
    EXPECT_EQ(requests[0].second.get()->params, "setup.def");
    EXPECT_EQ(requests[0].second.get()->folder, dir.path());
}

// The callback is empty; with no rows there is nothing to double-click, so it is never called.
TEST_F(ModuleBrowserTest, AnEmptyFolderListsNothing) {
    ScratchDir empty;
    ExternalModuleDlg browser(receiver, {});
    browser.SetBrowseFolder(empty.path());
    browser.Fill();
    EXPECT_EQ(browser.list()->count(), 0);
}

// ---- "Run Module" file dialog ----

TEST(ModuleFileDialog, ModulesListTheProgramsAndEveryOtherFilterItsOwnFiles) {
    ScratchDir dir;
    // The magic is split into two literals because a hex escape would otherwise take the following
    // 'E' as one of its digits.
    WriteFile(dir / "Caldrin",
              "\x7F"
              "ELF\x02\x01\x01",
              true);
    WriteFile(dir / "runme", "#!/bin/sh\n", true);
    // Old.EXE has no execute bit, yet the expected program list includes it: a name ending in .exe
    // is enough.
    WriteFile(dir / "Old.EXE", "MZ");  // a Windows module, run as it is named
    // On a FAT or exFAT stick every file has the execute bit.
    WriteFile(dir / "manual.pdf", "%PDF-1.4", true);
    WriteFile(dir / "notes", "text", true);
    WriteFile(dir / "start.scp", "#!/bin/sh\n", true);  // routed to the script window
    WriteFile(dir / "setup.def", "", true);
    WriteFile(dir / "cabin.qxdl", "");
    // The subfolder appears under every filter, so the user can still move between folders.
    std::filesystem::create_directory(dir / "sub");

    EXPECT_TRUE(ListsProgramsFirst(kModuleFileFilter));
    EXPECT_TRUE(ListsProgramsFirst(kNetworkStatusFileFilter));
    // A filter string that starts with device lists does not put programs first; the two module
    // filters do.
    EXPECT_FALSE(ListsProgramsFirst("Device Lists (*.qxdl)|*.qxdl|All Files (*.*)|*.*||"));

    QFileDialog dialog;
    HubDialogs::SetUpFileDialog(dialog, kModuleFileFilter, {}, HubDialogs::FileMode::Existing);
    dialog.setDirectory(platform::PathToQString(dir.path()));
    dialog.show();
    // Reaches the filter combo by the object name it has in Qt's widget-based file dialog, and the
    // listing through that dialog's proxy model.
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(dialog.proxyModel(), nullptr);

    // What the dialog lists in the folder, sorted.
    const auto listed = [&] {
        // The folder's index is mapped through the proxy, so only the rows the current filter lets
        // through are counted. Sorting the names makes the comparison independent of the model's
        // order.
        QAbstractProxyModel* proxy = dialog.proxyModel();
        auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
        const QModelIndex folder =
            proxy->mapFromSource(files->index(platform::PathToQString(dir.path())));
        QStringList names;
        for (int row = 0; row < proxy->rowCount(folder); ++row) {
            names << proxy->index(row, 0, folder).data().toString();
        }
        names.sort();
        return names;
    };
    // One listing per combo entry, in combo order: programs, definitions, scripts, device lists,
    // then everything.
    const QStringList expected[] = {
        {"Caldrin", "Old.EXE", "runme", "sub"},
        {"setup.def", "sub"},
        {"start.scp", "sub"},
        {"cabin.qxdl", "sub"},
        {"Caldrin", "Old.EXE", "cabin.qxdl", "manual.pdf", "notes", "runme", "setup.def",
         "start.scp", "sub"},
    };
    ASSERT_EQ(combo->count(), static_cast<int>(std::size(expected)));
    for (int filter = 0; filter < combo->count(); ++filter) {
        if (filter > 0) {
            // As a person picks the next filter.
            combo->setFocus();
            // Pressing the Down key changes the filter through the same signals a user's choice
            // would send.
            QTest::keyClick(combo, Qt::Key_Down);
        }
        ASSERT_EQ(combo->currentIndex(), filter);
        // QFileSystemModel fills in the background, so the test waits for the expected listing
        // instead of reading it once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == expected[filter]; },
                                    qx::kit::PatientMs(10000)))
            << combo->currentText().toStdString() << ": "
            << listed().join(QLatin1Char(' ')).toStdString();
    }
    // And back to the programs.
    QTest::keyClick(combo, Qt::Key_Home);
    // Home returns to the first filter, and the programs listing must come back unchanged.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == expected[0]; }, qx::kit::PatientMs(10000)))
        << listed().join(QLatin1Char(' ')).toStdString();
}

// ---- cloud login ----

class CloudLoginTest : public UiTest {
  protected:
    CloudLoginTest() {
        // The relay host is written before the conduit is made. Per the later comment, nothing
        // listens there, so every login in these tests ends in a loss.
        settings.store().WriteString("Quexarion", "CirrovaneHost", "127.0.0.1:9");
        cloud = std::make_unique<CloudConduit>(*manager, console, login, dialogs, settings.store());
    }
    ~CloudLoginTest() override { cloud.reset(); }

    // Answers the dialog once it is up.
    void Answer(std::function<void(CirrovaneDlg&)> answer) {
        // An ASSERT inside this lambda returns only from the lambda, so a wrong modal skips the
        // answer rather than ending the test.
        WhenModal([answer](QWidget& modal) {
            auto* dialog = dynamic_cast<CirrovaneDlg*>(&modal);
            ASSERT_NE(dialog, nullptr);
            answer(*dialog);
        });
    }
    static QLineEdit* Edit(CirrovaneDlg& d, int id) {
        return platform::FindControlAs<QLineEdit>(&d, id);
    }

    // The dialog that the conduit shows as its login prompt. The tests inspect its fields after
    // the conduit has used it.
    CirrovaneDlg login;
    std::unique_ptr<CloudConduit> cloud;
};

// A file to write gets a Save button and leaves the question of replacing
// to the caller, which asks about the name it writes (extension added).
TEST(ModuleFileDialog, AFileToWriteIsSavedAndTheCallerAsksBeforeReplacing) {
    // Each of the hub's modes, paired with the Qt accept mode and file mode it should set, and
    // with whether Qt's own overwrite question is turned off.
    struct Case {
        HubDialogs::FileMode mode;
        QFileDialog::AcceptMode accept;
        QFileDialog::FileMode files;
        bool callerConfirms;
    };
    const Case cases[] = {
        {HubDialogs::FileMode::Existing, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, false},
        {HubDialogs::FileMode::AnyName, QFileDialog::AcceptOpen, QFileDialog::AnyFile, false},
        {HubDialogs::FileMode::Save, QFileDialog::AcceptSave, QFileDialog::AnyFile, true},
    };
    for (const Case& c : cases) {
        QFileDialog dialog;
        HubDialogs::SetUpFileDialog(dialog, "Device Lists (*.qxdl)|*.qxdl||", {}, c.mode);
        EXPECT_EQ(dialog.acceptMode(), c.accept);
        EXPECT_EQ(dialog.fileMode(), c.files);
        // Only Save turns off Qt's overwrite question.
        EXPECT_EQ(dialog.testOption(QFileDialog::DontConfirmOverwrite), c.callerConfirms);
    }
}

TEST_F(CloudLoginTest, PasswordIsMaskedAndOnlyTheLoginIsStored) {
    EXPECT_EQ(Edit(login, CirrovaneDlg::kPassword)->echoMode(), QLineEdit::Password);
    Answer([](CirrovaneDlg& d) {
        // A first login shows an empty user name, with identification by RV ID selected.
        EXPECT_TRUE(Edit(d, CirrovaneDlg::kUserName)->text().isEmpty());
        EXPECT_TRUE(platform::FindControlAs<QRadioButton>(&d, CirrovaneDlg::kByRvId)->isChecked());
        QTest::keyClicks(Edit(d, CirrovaneDlg::kUserName), QStringLiteral("tech7"));
        QTest::keyClicks(Edit(d, CirrovaneDlg::kPassword), QStringLiteral("s3cret!"));
        QTest::mouseClick(platform::FindControlAs<QRadioButton>(&d, CirrovaneDlg::kByModuleId),
                          Qt::LeftButton);
        QTest::keyClicks(Edit(d, CirrovaneDlg::kIdentification), QStringLiteral("KV-0042"));
        QTest::keyClicks(Edit(d, CirrovaneDlg::kOneTimeCode), QStringLiteral("12a34"));
        // The one-time-code field refuses the letter, so "12a34" becomes 1234.
        EXPECT_EQ(Edit(d, CirrovaneDlg::kOneTimeCode)->text(), QStringLiteral("1234"));
        QTest::mouseClick(platform::FindControlAs<QPushButton>(&d, CirrovaneDlg::kOk),
                          Qt::LeftButton);
    });
    // The login starts; nothing listens at the relay's address.
    EXPECT_TRUE(cloud->Open());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            cloud->Tick();
            return !cloud->loggingIn();
        },
        qx::kit::PatientMs(30000)));
    EXPECT_EQ(cloud->losses(), 1u);
    EXPECT_EQ(cloud->lastLoss().caption, "Cirrovane Connection Error");

    auto& store = settings.store();
    EXPECT_EQ(store.ReadString("Quexarion", "CirrovaneUserName"), "tech7");
    EXPECT_EQ(store.ReadString("Quexarion", "CirrovaneID"), "KV-0042");
    // Choosing identification by module ID is stored as 1.
    EXPECT_EQ(store.ReadDword("Quexarion", "CirrovaneIDType"), 1u);
    // The settings file is read as raw text, so neither secret can be hiding under some other key.
    const std::string stored = qx::kit::ReadFile(store.path());
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_EQ(stored.find("1234"), std::string::npos);
    // The password is cleared from the dialog once the login has taken it.
    EXPECT_TRUE(Edit(login, CirrovaneDlg::kPassword)->text().isEmpty());

    // The next login starts from the last one, without its secrets; a
    // cancel stores nothing.
    Answer([](CirrovaneDlg& d) {
        EXPECT_EQ(Edit(d, CirrovaneDlg::kUserName)->text(), QStringLiteral("tech7"));
        EXPECT_EQ(Edit(d, CirrovaneDlg::kIdentification)->text(), QStringLiteral("KV-0042"));
        EXPECT_TRUE(
            platform::FindControlAs<QRadioButton>(&d, CirrovaneDlg::kByModuleId)->isChecked());
        EXPECT_TRUE(Edit(d, CirrovaneDlg::kPassword)->text().isEmpty());
        EXPECT_TRUE(Edit(d, CirrovaneDlg::kOneTimeCode)->text().isEmpty());
        // This change is cancelled, and the stored name is checked below to show it was not kept.
        Edit(d, CirrovaneDlg::kUserName)->setText(QStringLiteral("someone else"));
        QTest::mouseClick(platform::FindControlAs<QPushButton>(&d, CirrovaneDlg::kCancel),
                          Qt::LeftButton);
    });
    EXPECT_FALSE(cloud->Open());
    EXPECT_EQ(store.ReadString("Quexarion", "CirrovaneUserName"), "tech7");
}

// A password holding a character the login cannot carry is named, and the
// dialog stays open to mend it; nothing goes as '?'.
TEST_F(CloudLoginTest, ACharacterTheLoginCannotCarryIsNamedAndTheDialogStays) {
    // Every 10 ms the timer answers whatever modal window is up. A message box has its text
    // recorded and is accepted. The login dialog is filled: the first time with a password holding
    // a character that cannot be sent, the second time with plain text.
    std::vector<std::string> named;
    int shown = 0;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            named.push_back(platform::FromQString(box->text()));
            box->accept();
        } else if (auto* d = dynamic_cast<CirrovaneDlg*>(modal); d != nullptr && d->isVisible()) {
            ++shown;
            Edit(*d, CirrovaneDlg::kUserName)->setText(QStringLiteral("tech7"));
            Edit(*d, CirrovaneDlg::kPassword)
                ->setText(shown == 1 ? QString::fromUtf8("pa\xE4\xB8\xADss")
                                     : QStringLiteral("pass"));
            d->accept();
        }
    });
    answer.start();
    CloudLoginPrompt::Fields fields;
    // Run blocks while the dialog is shown modally; the timer is what answers it.
    EXPECT_TRUE(login.Run(fields));
    answer.stop();
    // Two showings: the refused password, then, after the box, the accepted one. Only the second
    // password reaches `fields`.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(named, std::vector<std::string>{"The typed text holds the character U+4E2D, which "
                                              "this program cannot send: nothing was sent"});
    EXPECT_EQ(fields.password, "pass");
}

// Without a relay host the login dialog takes one, keeps only a host (and
// port), and the next login shows it; a login with none entered says what
// to do and stores nothing.
TEST_F(CloudLoginTest, TheRelaysHostIsEnteredInTheDialogAndKept) {
    auto& store = settings.store();
    store.WriteString("Quexarion", "CirrovaneHost", "");
    // The conduit is rebuilt after the host is cleared.
    cloud = std::make_unique<CloudConduit>(*manager, console, login, dialogs, store);
    Answer([](CirrovaneDlg& d) {
        // With no host set, the dialog opens with focus in the host field.
        EXPECT_EQ(d.focusWidget(), Edit(d, CirrovaneDlg::kHost));
        QTest::mouseClick(platform::FindControlAs<QPushButton>(&d, CirrovaneDlg::kOk),
                          Qt::LeftButton);
    });
    // Pressing OK with no host entered starts nothing, says what to do, and leaves the stored host
    // empty.
    EXPECT_FALSE(cloud->Open());
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes.back().text,
              "No Cirrovane host is set: enter the relay's host in the login dialog.\r\n");
    EXPECT_EQ(store.ReadString("Quexarion", "CirrovaneHost"), "");

    Answer([](CirrovaneDlg& d) {
        QTest::keyClicks(Edit(d, CirrovaneDlg::kHost), QStringLiteral("127.0.0/x@.1?:9"));
        // Typing "127.0.0/x@.1?:9" shows "127.0.0x.1:9". The '/', '@' and '?' are refused as they
        // are typed, while letters, digits, dots and the colon are taken.
        EXPECT_EQ(Edit(d, CirrovaneDlg::kHost)->text(), QStringLiteral("127.0.0x.1:9"));
        // setText bypasses the keystroke filter, which puts a valid host in the field.
        Edit(d, CirrovaneDlg::kHost)->setText(QStringLiteral("127.0.0.1:9"));
        QTest::keyClicks(Edit(d, CirrovaneDlg::kUserName), QStringLiteral("tech7"));
        QTest::mouseClick(platform::FindControlAs<QPushButton>(&d, CirrovaneDlg::kOk),
                          Qt::LeftButton);
    });
    EXPECT_TRUE(cloud->Open());
    EXPECT_EQ(store.ReadString("Quexarion", "CirrovaneHost"), "127.0.0.1:9");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            cloud->Tick();
            return !cloud->loggingIn();
        },
        qx::kit::PatientMs(30000)));

    // The next login shows the host that was kept; cancelling it means Open returns false.
    Answer([](CirrovaneDlg& d) {
        EXPECT_EQ(Edit(d, CirrovaneDlg::kHost)->text(), QStringLiteral("127.0.0.1:9"));
        QTest::mouseClick(platform::FindControlAs<QPushButton>(&d, CirrovaneDlg::kCancel),
                          Qt::LeftButton);
    });
    EXPECT_FALSE(cloud->Open());
}

// ---- device-list comparison ----

TEST_F(UiTest, ComparisonWindowShowsTheReportLineByLine) {
    ScratchDir dir;
    const std::string path = dir / "cabin.qxdl";
    // The saved list names devices 66 and 70.
    WriteFile(path,
              "Created: Monday, March 02, 2026  at 10:00:00\r\n"
              "DSA  66 *Acme*Inverter*\r\n"
              "DSA  70 *Acme*Battery*\r\n");
    // The bus has devices 66 and 72, so 66 matches, 70 is missing and 72 is extra.
    ProductId(66, "Acme*Inverter*1*1*");
    DmRv(66, 0x05, 66);
    ProductId(72, "Acme*Tanks*2*2*");
    DmRv(72, 0x05, 72);
    const std::string report = list->CompareFile(path, dialogs);
    DeviceCompareDlg window(report);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Device Compare"));
    auto* text = platform::FindControlAs<QPlainTextEdit>(&window, DeviceCompareDlg::kReport);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    // Measured: whatever fonts the machine has, the columns line up.
    EXPECT_TRUE(platform::DrawsFixedPitch(text->font())) << text->font().family().toStdString();
    // The report ends with a line break, which is why the split ends with an empty string. The
    // matching device 66 appears nowhere in it.
    EXPECT_EQ(text->toPlainText().split(QLatin1Char('\n')),
              QStringList({QString::fromStdString("Comparing " + path),
                           "Missing:  70 BAT Acme Battery", "Extra  :  72 TNK Acme Tanks", ""}));
    EXPECT_EQ(platform::FindControlAs<QPushButton>(&window, DeviceCompareDlg::kDone)->text(),
              QStringLiteral("Done"));
}

}  // namespace

}  // namespace qx::hub
