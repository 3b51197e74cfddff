#include "toolkit/ui/program_log.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

#include "platform/prompts.h"
#include "platform/replace_file.h"
#include "platform/text.h"
#include "platform/ui/qt_text.h"

namespace qx::toolkit {

namespace {

QPointer<QPlainTextEdit>& Registered() {
    static QPointer<QPlainTextEdit> log;
    return log;
}

// Set with the control, on the window thread, and read there.
std::size_t capacity = kLogCapacity;

// The document's characters, one per line end, without the final block's
// terminator that every document carries.
std::size_t LogSize(const QPlainTextEdit& log) {
    return static_cast<std::size_t>(log.document()->characterCount() - 1);
}

void TrimOldest(QPlainTextEdit& log) {
    QTextDocument* document = log.document();
    while (LogSize(log) > capacity) {
        QTextBlock first = document->firstBlock();
        QTextCursor cursor(first);
        // Whole lines go while an older line is left; the newest line
        // (followed only by the empty end) is cut instead.
        if (first.next().isValid() && first.next().next().isValid()) {
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        } else {
            // One line longer than the whole log: its end is kept.
            const int excess = static_cast<int>(LogSize(log) - capacity);
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, excess);
        }
        cursor.removeSelectedText();
    }
}

}  // namespace

void SetLogLimit(QPlainTextEdit* control, std::size_t limit) {
    Registered() = control;
    capacity = limit;
    if (control != nullptr) {
        // A long session's log would otherwise keep every edit for undo.
        control->setUndoRedoEnabled(false);
    }
}

QPlainTextEdit* ProgramLogControl() {
    return Registered().data();
}

void AppendLogLine(const std::string& text) {
    QPlainTextEdit* log = Registered().data();
    if (log == nullptr) {
        return;
    }
    if (QThread::currentThread() != log->thread()) {
        QMetaObject::invokeMethod(
            log, [text] { AppendLogLine(text); }, Qt::QueuedConnection);
        return;
    }
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(platform::ToQtLines(text) + QLatin1Char('\n'));
    TrimOldest(*log);
    log->moveCursor(QTextCursor::End);
    log->ensureCursorVisible();
}

void ClearLog() {
    QPlainTextEdit* log = Registered().data();
    if (log == nullptr) {
        return;
    }
    log->setFocus();
    log->clear();
}

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    QPlainTextEdit* log = Registered().data();
    if (log == nullptr) {
        return lines;
    }
    for (QTextBlock block = log->document()->firstBlock(); block.isValid(); block = block.next()) {
        if (!block.next().isValid() && block.text().isEmpty()) {
            break;  // the empty line after the last line end
        }
        lines.push_back(platform::FromQString(block.text()));
    }
    return lines;
}

bool SaveLogFile(const std::string& path) {
    std::string bytes;
    for (const std::string& line : LogLines()) {
        if (!line.empty()) {
            bytes += line + "\r\n";
        }
    }
    if (const qx::platform::FileWrite written = qx::platform::ReplaceFile(path, bytes); !written) {
        AppendLogLine("Could not write the log to " + qx::platform::Utf8ToCp1252(path) + ": " +
                      written.Reason() + ".");
        return false;
    }
    return true;
}

void SaveLogBox(qx::platform::FileChooser& files) {
    if (ProgramLogControl() == nullptr) {
        return;
    }
    qx::platform::FileRequest request;
    request.mode = qx::platform::FileRequest::Mode::Save;
    request.defaultExtension = "txt";
    request.initial = "LogBox";
    request.filter = "(*.txt)|*.txt||";
    request.promptOverwrite = true;
    request.mustExist = false;
    if (const auto path = files.Choose(request)) {
        SaveLogFile(*path);
    }
}

}  // namespace qx::toolkit
