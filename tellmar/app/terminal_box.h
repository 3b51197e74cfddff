// TerminalBox: the terminal window. A text box in a fixed-pitch font that
// keeps the line being typed, echoes it locally, sends it on Enter and
// shows the node's text. The user may select and copy; paste, cut, clear
// and undo in every form are refused, so the window only ever holds what
// was typed and what the node sent.
//
// The window's text is what went before (the node's text, the lines sent
// and the notes on lines that were not) followed by the line being typed,
// which is always the line as Enter will send it. Text that arrives while
// a line is typed goes above it, and the typed part follows again (on a
// line of its own when the node's text ends mid-line); keys edit the typed
// line alone, so no key ever changes what went before.
//
// What a key puts on the typed line is what the window shows of it, and
// what Enter sends (TypeCharacter): Tab types a blank and keeps the focus,
// Escape and other control keys do nothing, and a character
// Windows-1252 cannot hold is named rather than typed.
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

namespace qx::tellmar {

class NodeSession;

class TerminalBox : public QPlainTextEdit {
  public:
    // The most text the window keeps; older text goes first.
    static constexpr int kMaxCharacters = 1'000'000;
    // Longer received lines are broken, so that appending stays cheap.
    static constexpr int kLongestLine = 256;

    // `parser` is owned by the box from here on; frames leave through `hub`
    // (none: lines are only logged).
    TerminalBox(std::unique_ptr<TerminalParser> parser, toolkit::HubConnection* hub,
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
    // Asked why a line did not go when the hub did not take it (none: the
    // hub is taken as not running when there is no connection).
    void SetSession(NodeSession* session) { session_ = session; }
    // What Enter does: sends the typed line, which then shows as sent (or
    // as not sent, with the note that says why).
    void SendLine();
    // A line of standard input is shown and sent as a line of its own; the
    // typed line stays as it is. What the bridge did to it is logged and
    // shown.
    void SendBridgeLine(const BridgeLine& line);
    const std::string& line() const { return line_.line(); }

    // Text from the node at the end of what went before, above the typed
    // line.
    void AppendText(const std::string& text);
    // A note of the program's on a line of its own, above the typed line,
    // and in the log.
    void ShowNotice(const std::string& notice);

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    // Adds `text` to what went before; `ownLine`: starting on a line of its
    // own.
    void AppendHistory(const std::string& text, bool ownLine);
    void ShowNote(const std::string& note);
    // Takes the typed line off the end of the window, or puts it there
    // again as it now is.
    void RemoveTyped();
    void ShowTyped();
    // Whether what went before ends mid-line (the typed line removed).
    bool HistoryEndsMidLine() const;
    void FollowEnd(bool follow, bool keepSelection);

    std::unique_ptr<TerminalParser> parser_;
    NodeSession* session_ = nullptr;
    TerminalLine line_;
    // The typed line's characters at the end of the window, its leading
    // line break included.
    int typedLength_ = 0;
    // The typed line starts on a line of its own below node text that
    // arrived, unended, while it was being typed.
    bool typedApart_ = false;
};

}  // namespace qx::tellmar
