#include "tellmar/app/tellmar_app.h"

#include <QFileDialog>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "hub/ui/qt_text.h"
#include "tellmar/app/tellmar_dlg.h"
#include "tellmar/app/window_script.h"
#include "toolkit/link/command_line.h"
#include "toolkit/link/hub_connection.h"
#include "toolkit/link/parser.h"
#include "toolkit/link/target_record.h"

namespace tellmar {

CTellmarApp::CTellmarApp() {
    globals_.poster = &poster_;
    globals_.notifier = &notifier_;
}

CTellmarApp::~CTellmarApp() {
    Shutdown();
}

std::string CTellmarApp::CommandLineOf(int argc, char** argv) {
    if (const char* whole = std::getenv("QX_COMMAND_LINE")) {
        return whole;
    }
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!line.empty()) {
            line += ' ';
        }
        line += argv[i];
    }
    return line;
}

void CTellmarApp::InitInstance(const std::string& commandLine, int inputFd, int outputFd) {
    ToolCommandLine words = ReadToolCommandLine(commandLine);
    globals_.target_address = words.target_address;
    globals_.default_address = words.default_address;
    globals_.own_address = ::kOwnAddress;
    globals_.command_words = words.words;
    target_ = std::make_unique<TargetRecord>(globals_.target_address);
    broadcast_ = std::make_unique<TargetRecord>(0xFF);
    globals_.target_record = target_.get();
    globals_.broadcast_record = broadcast_.get();
    hub_ = std::make_unique<HubConnection>(globals_, "TELLMAR");
    globals_.hub = hub_.get();
    // Only the target's frames.
    hub_->QueueRequest(HubRequest{globals_.target_address, 0xFFFFFFFF, 0});
    productParser_ = std::make_unique<ProductIDParser>(*target_, hub_.get());
    pipes_ = std::make_unique<PipeHandler>(inputFd, outputFd);

    CTellmarDlg::Parts parts;
    parts.target = globals_.target_address;
    parts.ownAddress = globals_.own_address;
    parts.hub = hub_.get();
    parts.productParser = productParser_.get();
    parts.pipes = pipes_.get();
    parts.browse = [this](const std::string& current) -> std::optional<std::string> {
        QString path = QFileDialog::getSaveFileName(
            dialog_.get(), QStringLiteral("Log File"), PathToQString(current),
            QStringLiteral("Log Files (*.log *.txt);;All Files (*)"), nullptr,
            QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return PathFromQString(path);
    };
    dialog_ = std::make_unique<CTellmarDlg>(std::move(parts));
}

int CTellmarApp::Run() {
    if (WindowScript* script = WindowScript::FromEnvironment(*dialog_)) {
        script->Start();  // its first step runs once the window's loop does
    }
    dialog_->exec();
    Shutdown();
    return 0;
}

void CTellmarApp::Shutdown() {
    if (shutDown_ || hub_ == nullptr) {
        return;
    }
    shutDown_ = true;
    // No more lines from standard input, and what waits for standard
    // output goes out.
    pipes_->Stop();
    hub_->Unregister(60);
    // The hub's answer, or the 60-tick countdown, closes the connection;
    // never more than about 2 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (hub_->state() != HubConnection::kClosed && hub_->state() != HubConnection::kFailed &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    hub_->StopWorker();
    dialog_.reset();  // with the terminal box and its parser
    productParser_.reset();
    globals_.hub = nullptr;
    hub_.reset();
}

}  // namespace tellmar
