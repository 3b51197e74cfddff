// DeviceCompareDlg: shows the report of a device-list comparison in a
// fixed-pitch, read-only text, with a "Done" button.
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;

namespace qx::hub {

class DeviceCompareDlg : public QDialog {
  public:
    enum ControlId { kReport = 1031, kDone = 1 };

    // `report`: Windows-1252 text, lines ending in CR LF.
    explicit DeviceCompareDlg(const std::string& report, QWidget* parent = nullptr);

  private:
    QPlainTextEdit* report_;
};

}  // namespace qx::hub
