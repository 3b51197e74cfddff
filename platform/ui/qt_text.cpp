/*
 * Converts between the core's Windows-1252 strings and QString by way of UTF-8, with
 * platform/text.h doing the byte mapping.
 */
#include "platform/ui/qt_text.h"

#include <QFile>

#include "platform/text.h"

namespace qx::platform {

QString ToQString(std::string_view text) {
    const std::string utf8 = qx::platform::Cp1252ToUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return qx::platform::Utf8ToCp1252(std::string_view(utf8.constData(), utf8.size()));
}

std::string UnheldCharacter(const QString& text) {
    // toUcs4 yields whole code points, so a character outside the BMP is named once rather than as
    // two surrogate halves.
    for (const char32_t character : text.toUcs4()) {
        if (qx::platform::Cp1252ByteOf(character) < 0) {
            return qx::platform::StrPrintf("the character U+%04lX",
                                           static_cast<unsigned long>(character));
        }
    }
    return {};
}

QString ToQtLines(std::string_view text) {
    QString lines = ToQString(text);
    // CR LF goes first, then lone CRs; the other order would turn each CR LF into two line feeds.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

QString PathToQString(const std::string& path) {
    // Uses QFile's name codec rather than the Windows-1252 mapping above.
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PathFromQString(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), bytes.size());
}

}  // namespace qx::platform
