#include "tellmar/app/terminal_box.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/ui/qt_text.h"
#include "tellmar/core/node_session.h"
#include "tellmar/core/standard_streams.h"
#include "tellmar/core/terminal_text.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/link/hub_watch.h"

using namespace qx::toolkit;

namespace qx::tellmar {

TerminalBox::TerminalBox(std::unique_ptr<TerminalParser> parser, HubConnection* hub,
                         QWidget* parent)
    : QPlainTextEdit(parent),
      parser_(std::move(parser)),
      line_(
          parser_->targetAddress(),
          [this, hub](const HubFrame& frame) -> std::string {
              // A hub that has said it puts nothing on the bus (not
              // connected, its adapter lost, muted) is not given the line:
              // it would drop it.
              if (hub != nullptr && !hub->hub_gone()) {
                  if (const auto state = hub->hub_state()) {
                      if (std::string why = HubHoldsFrames(*state); !why.empty()) {
                          return why;
                      }
                  }
              }
              if (hub != nullptr && hub->Send(frame)) {
                  return {};
              }
              if (session_ != nullptr) {
                  return session_->WhyNotTaken();
              }
              return hub == nullptr ? kHubNotRunning : kHubRefusedLine;
          },
          parser_->log()) {
    // Read-only to the user: the box inserts typed text and the node's text
    // itself, so no paste, cut, drop, undo or clear can reach the document.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setAcceptDrops(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    line_.SetOwnAddress(qx::toolkit::kOwnAddress);
}

TerminalBox::~TerminalBox() {
    if (parser_ != nullptr) {
        parser_->ClearOutputWindow();
    }
}

void TerminalBox::Attach(int fontTenths, PipeHandler* pipes) {
    QPointer<TerminalBox> self(this);
    parser_->SetOutputWindow([self](const std::string& text) {
        if (self) {
            self->AppendText(text);
        }
    });
    if (pipes != nullptr) {
        parser_->SetStandardOutput(pipes->output());
        pipes->Attach([self](BridgeLine line) {
            Globals().Post([self, line = std::move(line)] {
                if (self) {
                    self->SendBridgeLine(line);
                }
            });
        });
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(fontTenths / 10.0);
    setFont(font);
}

void TerminalBox::ClearAll() {
    // The typed line is kept, so it is shown again: what Enter sends is
    // what the window shows.
    clear();
    typedLength_ = 0;
    typedApart_ = false;
    ShowTyped();
    FollowEnd(true, false);
}

void TerminalBox::CopyAll() {
    selectAll();
    copy();
}

void TerminalBox::SetTargetAddress(std::uint8_t address) {
    parser_->SetTargetAddress(address);
    line_.SetTargetAddress(parser_->targetAddress());
}

void TerminalBox::SetTargetAddressText(const std::string& text) {
    parser_->SetTargetAddressText(text);
    line_.SetTargetAddress(parser_->targetAddress());
}

void TerminalBox::SetOwnAddress(std::uint8_t address) {
    line_.SetOwnAddress(address);
    parser_->SetOwnAddress(address);
}

void TerminalBox::SendLine() {
    const std::string typed = line_.line();
    const bool apart = typedApart_;
    const std::string note = line_.Send();
    if (line_.line().empty()) {
        // The line went (or was dropped, as the note says): it joins what
        // went before, as typed.
        RemoveTyped();
        typedApart_ = false;
        AppendHistory(typed + "\r\n", apart);
    }
    // A line kept for being too long stays typed, below its note.
    ShowNote(note);
}

void TerminalBox::SendBridgeLine(const BridgeLine& line) {
    // The piped line goes out on its own, shown as sent on a line of its
    // own above the typed line, which stays to be sent when Enter is
    // pressed.
    if (!line.text.empty() || line.Sendable()) {
        AppendHistory(line.text + "\r\n", true);
    }
    if (line.Sendable()) {
        ShowNote(line_.SendApart(line.text));
    }
    if (const std::string note = line.Note(); !note.empty()) {
        parser_->LogLine(note);
        ShowNote(note);
    }
}

void TerminalBox::ShowNote(const std::string& note) {
    if (!note.empty()) {
        AppendHistory(note + "\r\n", true);
    }
}

void TerminalBox::ShowNotice(const std::string& notice) {
    parser_->LogLine(notice);
    ShowNote(notice);
}

void TerminalBox::AppendText(const std::string& text) {
    AppendHistory(text, false);
}

bool TerminalBox::HistoryEndsMidLine() const {
    return document()->characterCount() - 1 > typedLength_ &&
           document()->characterAt(document()->characterCount() - 2 - typedLength_) !=
               QChar::ParagraphSeparator;
}

void TerminalBox::RemoveTyped() {
    if (typedLength_ > 0) {
        const int end = document()->characterCount() - 1;
        QTextCursor typed(document());
        typed.setPosition(end - typedLength_);
        typed.setPosition(end, QTextCursor::KeepAnchor);
        typed.removeSelectedText();
        typedLength_ = 0;
    }
}

void TerminalBox::ShowTyped() {
    RemoveTyped();
    QString typed = platform::ToQString(line_.line());
    if (typedApart_) {
        typed.prepend(QLatin1Char('\n'));
    }
    if (!typed.isEmpty()) {
        const int before = document()->characterCount();
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(typed);
        typedLength_ = document()->characterCount() - before;
    }
}

void TerminalBox::AppendHistory(const std::string& text, bool ownLine) {
    const bool follow = verticalScrollBar() == nullptr ||
                        verticalScrollBar()->value() == verticalScrollBar()->maximum();
    RemoveTyped();
    const bool midLine = HistoryEndsMidLine();
    // A node that never sends a line end would grow one paragraph without
    // end, and every append would lay it out anew: long lines are broken.
    const QString lines = platform::ToQtLines(text);
    QString shown;
    shown.reserve(lines.size() + 4);
    int lineLength = document()->lastBlock().length() - 1;
    if (ownLine && midLine) {
        shown += QLatin1Char('\n');
        lineLength = 0;
    }
    for (QChar c : lines) {
        if (c == QLatin1Char('\n')) {
            lineLength = 0;
        } else if (++lineLength > kLongestLine) {
            shown += QLatin1Char('\n');
            lineLength = 1;
        }
        shown += c;
    }
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown);
    // Past the limit the oldest tenth goes at once, so that trimming stays
    // rare however fast the node talks.
    if (document()->characterCount() > kMaxCharacters) {
        QTextCursor oldest(document());
        oldest.setPosition(document()->characterCount() - kMaxCharacters * 9 / 10,
                           QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
    // Text that came while a line is typed goes above it; when that text
    // ends mid-line, the typed line goes below it rather than after it.
    // With nothing typed, typing goes on after the node's text (a prompt).
    typedApart_ = !line_.line().empty() && HistoryEndsMidLine();
    ShowTyped();
    FollowEnd(follow, true);
}

void TerminalBox::FollowEnd(bool follow, bool keepSelection) {
    if (!keepSelection || !textCursor().hasSelection()) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
    }
    if (follow) {
        ensureCursorVisible();
    }
}

void TerminalBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Delete) {
        event->accept();  // refused
        return;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Taken here, so Enter never reaches the dialog's default button.
            SendLine();
            FollowEnd(true, false);
            event->accept();
            return;
        }
        case Qt::Key_Escape:
            // Neither shown nor sent, and no way out of the window: the
            // typed line stays as the window shows it.
            event->accept();
            return;
        case Qt::Key_Backspace: {
            // The typed line's last character, never what went before.
            line_.Type('\b');
            ShowTyped();
            FollowEnd(true, false);
            event->accept();
            return;
        }
        default:
            break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        // Character by character, so that what goes on the line is what
        // the window shows: a character Windows-1252 cannot hold is named
        // rather than sent as another.
        for (const char32_t character : text.toUcs4()) {
            const TypedCharacter typed = TypeCharacter(character);
            if (typed.byte) {
                line_.Type(*typed.byte);
            }
            ShowNote(typed.refused);
        }
        ShowTyped();
        FollowEnd(true, false);
        event->accept();
        return;
    }
    // Movement and selection keys.
    QPlainTextEdit::keyPressEvent(event);
}

bool TerminalBox::event(QEvent* event) {
    // A read-only box would hand Tab to the dialog, which moves the focus
    // away and the keys after it to a button; here it types a blank.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

bool TerminalBox::canInsertFromMimeData(const QMimeData*) const {
    return false;
}

void TerminalBox::insertFromMimeData(const QMimeData*) {}

}  // namespace qx::tellmar
