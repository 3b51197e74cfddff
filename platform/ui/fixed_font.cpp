/*
 * Picks a fixed-pitch font by trying families in order and measuring each, falling back to the
 * system's fixed font.
 */
#include "platform/ui/fixed_font.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace qx::platform {

bool DrawsFixedPitch(const QFont& font) {
    const QFontMetrics metrics(font);
    // Two glyphs suffice: a proportional face draws 'i' far narrower than 'W'.
    return metrics.horizontalAdvance(QLatin1Char('i')) ==
           metrics.horizontalAdvance(QLatin1Char('W'));
}

QFont FixedPitchFont(int pointSize) {
    static const char* const kFamilies[] = {"Courier New",    "Liberation Mono", "DejaVu Sans Mono",
                                            "Noto Sans Mono", "Nimbus Mono PS",  "FreeMono",
                                            "Courier",        "Monospace"};
    for (const char* family : kFamilies) {
        QFont font(QString::fromLatin1(family), pointSize);
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        if (DrawsFixedPitch(font)) {
            return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system font comes with its own size, so the requested one is set afterward.
    font.setPointSize(pointSize);
    return font;
}

}  // namespace qx::platform
