// The terminal's receiving side: a framework parser that takes the text the
// target node addresses to this terminal, and the log file that keeps both
// directions.
//
// Threads: OnFrame runs on the framework worker; it only decodes the text
// and hands it to the window thread, where it is shown, logged and mirrored
// to standard output. Everything else runs on the window thread, so the log
// and the output need no lock; the two addresses that OnFrame reads are
// atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tellmar/core/terminal_log.h"
#include "toolkit/framework/parser.h"
#include "toolkit/framework/target_record.h"

namespace qx::tellmar {

class StdoutMirror;

class TerminalParser : public toolkit::QXParser {
  public:
    // Puts one received text at the end of the terminal window.
    using OutputWindow = std::function<void(const std::string&)>;

    // `target` is the node talked to; the own address starts at 249.
    TerminalParser(std::uint8_t target, toolkit::HubConnection* hub);
    ~TerminalParser() override;

    void OnFrame(const toolkit::FrameRecord& record) override;

    virtual void SetOutputWindow(OutputWindow window);
    virtual void ClearOutputWindow();
    // Nothing in the program changes the target after start-up.
    virtual void SetTargetAddress(std::uint8_t address);
    // The character code of the text's first character (0 for none).
    virtual void SetTargetAddressText(std::string_view text);
    // Only text addressed to this address is taken.
    virtual void SetOwnAddress(std::uint8_t address);
    virtual bool OpenLog(const std::string& path);
    virtual void CloseLog();
    virtual bool IsLogging() const;
    virtual void LogLine(std::string_view line);

    // Standard output, when the program may use it; null for none.
    void SetStandardOutput(StdoutMirror* mirror);

    std::uint8_t targetAddress() const { return target_.load(); }
    std::uint8_t ownAddress() const { return own_.load(); }
    TerminalLog& log();

    // Shows, logs and mirrors one text (the window thread's half of OnFrame).
    void ShowText(const std::string& text);

  private:
    // What the posted texts reach; it goes with the parser, so a text still
    // on its way to the window thread then finds nothing to do.
    struct Output {
        OutputWindow window;
        TerminalLog log;
        StdoutMirror* mirror = nullptr;
        // Received text not yet shown; the worker adds, the window takes.
        std::mutex pendingMutex;
        std::string pending;
    };
    static void Show(Output& output, const std::string& text);

    std::atomic<std::uint8_t> target_;
    std::atomic<std::uint8_t> own_{qx::toolkit::kOwnAddress};
    std::shared_ptr<Output> output_ = std::make_shared<Output>();
};

}  // namespace qx::tellmar
