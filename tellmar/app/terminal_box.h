// TerminalBox: the terminal window. A text box in a fixed-pitch font that
// keeps the line being typed, echoes it locally, sends it on Enter and
// shows the node's text. The user may select and copy; paste, cut, clear
// and undo in every form are refused, so the window only ever holds what
// was typed and what the node sent.
#pragma once

#include <QPlainTextEdit>

#include <cstdint>
#include <memory>
#include <string>

#include "tellmar/core/standard_streams.h"
#include "tellmar/core/terminal_line.h"
#include "tellmar/core/terminal_parser.h"

namespace qx::toolkit {
class HubConnection;
}  // namespace qx::toolkit

namespace tellmar {

using qx::toolkit::HubConnection;

class TerminalBox : public QPlainTextEdit {
  public:
    // The most text the window keeps; older text goes first.
    static constexpr int kMaxCharacters = 1'000'000;
    // Longer received lines are broken, so that appending stays cheap.
    static constexpr int kLongestLine = 256;

    // `parser` is owned by the box from here on; frames leave through `hub`
    // (none: lines are only logged).
    TerminalBox(std::unique_ptr<TerminalParser> parser, HubConnection* hub,
                QWidget* parent = nullptr);
    ~TerminalBox() override;

    // Makes this box the parser's output window and the bridge's terminal,
    // and sets the font (size in tenths of a point).
    void Attach(int fontTenths, PipeHandler* pipes);
    void ClearAll();
    void CopyAll();
    void SetTargetAddress(std::uint8_t address);
    void SetTargetAddressText(const std::string& text);
    void SetOwnAddress(std::uint8_t address);
    TerminalParser* GetParser() { return parser_.get(); }
    // Sends the line as Enter does, without echo.
    void SendLine();
    // A line of standard input is shown and sent as a line of its own; the
    // typed line stays as it is. What the bridge did to it is logged and
    // shown.
    void SendBridgeLine(const BridgeLine& line);
    const std::string& line() const { return line_.line(); }

    // Text from the node (or a note) at the end of the window.
    void AppendText(const std::string& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    void Echo(const QString& text);
    void ShowNote(const std::string& note);

    std::unique_ptr<TerminalParser> parser_;
    TerminalLine line_;
};

}  // namespace tellmar
