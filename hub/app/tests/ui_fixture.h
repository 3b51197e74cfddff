// Window tests: one QApplication for the test program (offscreen), the real
// bus service and device list fed through frame intake, and dialogs that
// answer from a script instead of waiting for a person.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hub/app/hub_dialogs.h"
#include "hub/bus/tests/device_list_fixture.h"

namespace qx::hub {

// Dialog answers given in advance; every box and question is recorded.
class ScriptedDialogs : public HubDialogs {
  public:
    struct Box {
        std::string caption;
        std::string text;
    };
    struct FileAsk {
        QString title;
        std::string filter;
        std::string initial;
        FileMode mode;
    };

    void ShowMessage(const qx::platform::OkBox& box) override {
        boxes.push_back({box.caption, box.text});
    }
    bool AskYesNo(const std::string& caption, const std::string& text) override {
        boxes.push_back({caption, text});
        return yes;
    }
    std::optional<std::string> OpenFile(const QString& title, std::string_view filter,
                                        const std::string& initial, FileMode mode) override {
        fileAsks.push_back({title, std::string(filter), initial, mode});
        return Next(files);
    }
    std::optional<std::string> ChooseFolder(const QString& title,
                                            const std::string& start) override {
        folderAsks.push_back({title, {}, start, FileMode::Existing});
        return Next(folders);
    }
    int RunModal(QDialog& dialog) override {
        if (onModal) {
            onModal(dialog);
        }
        ++modals;
        return QDialog::Accepted;
    }

    std::vector<Box> boxes;
    std::vector<FileAsk> fileAsks;
    std::vector<FileAsk> folderAsks;
    // nullopt stands for Cancel.
    std::deque<std::optional<std::string>> files;
    std::deque<std::optional<std::string>> folders;
    bool yes = true;
    int modals = 0;
    std::function<void(QDialog&)> onModal;

  private:
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Runs `action` on the window thread once the next modal loop is running
// (a dialog's exec()), then lets the loop go on.
inline void WhenModal(std::function<void(QWidget&)> action) {
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr) {
            action(*modal);
        }
    });
}

// A double-click on a row as a person makes it: the click before it selects
// the row the double-click then reports.
inline void DoubleClick(QListWidget& list, QListWidgetItem* item) {
    const QPoint at = list.visualItemRect(item).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

class UiTest : public DeviceListTest {
  protected:
    ScriptedDialogs dialogs;
};

}  // namespace qx::hub
