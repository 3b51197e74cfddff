// The main window on a fake hub link, headless.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "brisel/app/feature_dialog.h"
#include "brisel/app/main_window.h"
#include "brisel/core/tests/brisel_fixture.h"
#include "platform/ui/dialog_units.h"
#include "tests/support/ui/fake_window_prompter.h"

namespace qx::brisel::test {

// Presses `button` of the next message box that opens, once (a window
// with Qt's own boxes).
inline void AnswerNextMessageBox(QMessageBox::StandardButton button, std::string* text = nullptr) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->button(button) == nullptr) {
            return;
        }
        if (text != nullptr) {
            *text = box->text().toStdString();
        }
        poll->stop();
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start();
}

// The window's boxes go to `prompts`, which answers an OK box at once and
// records every box; a fixture with qtBoxes set gives it Qt's real boxes.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<CBriselDlg>(hub, MainConfig{{0xFA, 0xFA}, "KV2712", LockCodes{}},
                                              clock, qtBoxes ? nullptr : &prompts);
        window->pumpTimer().stop();  // the tests pump by hand
    }

    // The boxes shown from the `from`th on.
    std::vector<platform::BoxRequest> BoxesFrom(std::size_t from) const {
        const auto asks = prompts.asks();
        return {asks.begin() + static_cast<std::ptrdiff_t>(std::min(from, asks.size())),
                asks.end()};
    }

    // Opens `button`'s dialog with every main button shown and its poll
    // timer stopped (the tests tick by hand); null unless it is a `Dialog`.
    template <class Dialog = FeatureDialog>
    Dialog* OpenDialog(MainButton button) {
        window->logic().ToggleShowAll();
        window->show();
        window->button(button)->click();
        auto* dialog = dynamic_cast<Dialog*>(window->dialog(button));
        if (dialog != nullptr) {
            dialog->pollTimer().stop();
        }
        return dialog;
    }

    // `changes` changes of this program's on `dgn`, the kind a locked
    // module refuses.
    void SendChange(std::uint32_t dgn, int changes = 1) {
        for (int n = 0; n < changes; ++n) {
            window->logic().Send(
                SentFrame{dgn, 6, {0xC3, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
        }
    }

    void Register(std::uint32_t token) {
        hub.QueueRegistered(token);
        window->logic().Pump();
    }

    std::vector<SentFrame> SentFrames(std::size_t from = 0) const { return hub.SentFrames(from); }

    bool qtBoxes = false;
    qx::rig::FakeWindowPrompter prompts;
    FakeHub hub;
    qx::platform::FakeClock clock{1'700'000'000, 10'000};
    std::unique_ptr<CBriselDlg> window;
};

}  // namespace qx::brisel::test
