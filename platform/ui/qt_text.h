// The one crossing between the texts of the core (Windows-1252 bytes in
// std::string) and Qt's QString. Every window converts here and nowhere
// else, so a byte such as the degree sign 0xB0 looks the same in every
// window and comes back unchanged.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace qx::platform {

// Windows-1252 bytes to a QString, and back (characters without a
// Windows-1252 byte become '?').
QString ToQString(std::string_view text);
std::string FromQString(const QString& text);
// The first character of `text` that Windows-1252 cannot hold, named as
// the line reader names one ("the character U+4E2D"), so that a typed
// text holding it is refused rather than sent with a '?'; empty when every
// character has its byte.
std::string UnheldCharacter(const QString& text);

// A text whose lines end in CR LF (or a lone CR), as the core writes them,
// with plain line feeds for a Qt text control.
QString ToQtLines(std::string_view text);

// File names are the system's bytes (UTF-8), not Windows-1252.
QString PathToQString(const std::string& path);
std::string PathFromQString(const QString& path);

}  // namespace qx::platform
