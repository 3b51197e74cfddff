// CirrovaneDlg: the cloud relay's login dialog. It collects the relay's
// host (kept for the next login), the technician's user name and password, the RV or module
// identification and the one-time code shown on the vehicle's display. The password is masked and,
// like the code, cleared from the dialog once it has been read.
#pragma once

#include <QDialog>

#include <string>

#include "hub/cloud/cloud_windows.h"

class QLineEdit;
class QRadioButton;

namespace qx::hub {

class CirrovaneDlg : public QDialog, public CloudLoginPrompt {
  public:
    enum ControlId {
        kUserName = 1019,
        kPassword = 1020,
        kIdentification = 1021,
        kOneTimeCode = 1022,
        kByRvId = 1028,
        kByModuleId = 1029,
        kHost = 1030,
        kOk = 1,
        kCancel = 2,
    };

    explicit CirrovaneDlg(QWidget* parent = nullptr);

    // Modal; on OK the fields take what was entered.
    bool Run(Fields& fields) override;

  private:
    void ShowFields(const Fields& fields);
    void ReadFields(Fields& fields) const;
    // The first character of a typed field that Windows-1252 cannot hold,
    // named ("the character U+4E2D"); empty when there is none.
    std::string Unheld() const;

    QLineEdit* host_;
    QLineEdit* userName_;
    QLineEdit* password_;
    QRadioButton* byRvId_;
    QRadioButton* byModuleId_;
    QLineEdit* identification_;
    QLineEdit* code_;
};

}  // namespace qx::hub
