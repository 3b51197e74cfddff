/*
 * Builds a fixed-size dialog that shows a comparison report read-only in a fixed-pitch font. It
 * has one button, Done, which is the default and accepts the dialog. Controls are placed by their
 * ids and dialog-unit rectangles.
 */
#include "hub/app/device_compare_dlg.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/dialog_units.h"
#include "platform/ui/fixed_font.h"
#include "platform/ui/qt_text.h"

namespace qx::hub {

DeviceCompareDlg::DeviceCompareDlg(const std::string& report, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Device Compare"));
    setFixedSize(platform::DluSize(391, 176));

    report_ = platform::PlaceControl(this, new QPlainTextEdit, kReport, 7, 7, 377, 144);
    report_->setReadOnly(true);
    // With no wrapping, each report line stays on one row, so the columns stay aligned. Long lines
    // scroll sideways instead.
    report_->setLineWrapMode(QPlainTextEdit::NoWrap);
    report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The report lines up in columns.
    report_->setFont(platform::FixedPitchFont(9));
    report_->setPlainText(platform::ToQtLines(report));

    auto* done = platform::PlaceControl(this, new QPushButton(QStringLiteral("Done")), kDone, 334,
                                        155, 50, 14);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace qx::hub
