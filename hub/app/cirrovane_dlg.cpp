/*
 * A modal Qt dialog that collects a technician's login for a remote connection: host, user name,
 * password, whether the vehicle is named by RV ID or by module ID, and a one-time numeric code.
 * The constructor places every control at fixed dialog-unit positions. Run copies the caller's
 * Fields into the controls, repeats exec until an accepted entry holds only characters the login
 * can carry, writes the controls back to the Fields only on OK, and then empties the password and
 * code controls.
 */
#include "hub/app/cirrovane_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "platform/text.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::hub {

CirrovaneDlg::CirrovaneDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Cirrovane Connection"));
    setFixedSize(platform::DluSize(255, 194));

    platform::PlaceControl(this, new QLabel(QStringLiteral("Technician Login")), 0, 7, 7, 241, 10);
    platform::PlaceControl(this, new QLabel(QStringLiteral("Cirrovane Host")), 0, 14, 24, 60, 10);
    host_ = platform::PlaceControl(this, new QLineEdit, kHost, 80, 22, 160, 14);
    // A host name or address and an optional port, nothing that could
    // carry the login to another path or user.
    host_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(
            QStringLiteral(R"(([A-Za-z0-9][A-Za-z0-9.-]*|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?)")),
        host_));
    // Under the validator above, "relay.example.net:8080" or "[::1]:22" can be accepted, but
    // "user@host" or "host/x" cannot, because '@' and '/' fall outside both character classes.
    host_->setPlaceholderText(QStringLiteral("relay.example.net or host:port"));
    platform::PlaceControl(this, new QLabel(QStringLiteral("User Name")), 0, 14, 42, 60, 10);
    userName_ = platform::PlaceControl(this, new QLineEdit, kUserName, 80, 40, 160, 14);
    platform::PlaceControl(this, new QLabel(QStringLiteral("Password")), 0, 14, 60, 60, 10);
    password_ = platform::PlaceControl(this, new QLineEdit, kPassword, 80, 58, 160, 14);
    password_->setEchoMode(QLineEdit::Password);

    platform::PlaceControl(this, new QGroupBox(QStringLiteral("Mobile Connection")), 0, 7, 80, 241,
                           86);
    byRvId_ = platform::PlaceControl(this, new QRadioButton(QStringLiteral("By RV ID")), kByRvId,
                                     14, 94, 72, 12);
    byModuleId_ = platform::PlaceControl(this, new QRadioButton(QStringLiteral("By Module ID")),
                                         kByModuleId, 14, 110, 72, 12);
    identification_ =
        platform::PlaceControl(this, new QLineEdit, kIdentification, 92, 101, 148, 14);
    platform::PlaceControl(this,
                           new QLabel(QStringLiteral("OTC (One-Time Only Code) From Display")), 0,
                           14, 128, 226, 10);
    code_ = platform::PlaceControl(this, new QLineEdit, kOneTimeCode, 14, 142, 226, 14);
    // The pattern also matches an empty text, so the dialog accepts an empty code.
    code_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), code_));

    auto* ok =
        platform::PlaceControl(this, new QPushButton(QStringLiteral("OK")), kOk, 141, 173, 50, 14);
    // As the default button, OK is the one Enter presses.
    ok->setDefault(true);
    auto* cancel = platform::PlaceControl(this, new QPushButton(QStringLiteral("Cancel")), kCancel,
                                          198, 173, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CirrovaneDlg::Run(Fields& fields) {
    ShowFields(fields);
    // Typing starts where something is missing.
    (host_->text().isEmpty() ? host_ : userName_)->setFocus();
    // A character the login cannot carry would go as '?' and fail as a
    // wrong password does: it is named, and the dialog stays to mend it.
    bool ok = false;
    // A rejected exec ends the loop with ok false. After an accepted exec, a refused character
    // shows the warning and then runs exec again, with the typed text still in the controls.
    while ((ok = exec() == QDialog::Accepted)) {
        const std::string unheld = Unheld();
        if (unheld.empty()) {
            break;
        }
        QMessageBox::warning(this, windowTitle(),
                             platform::ToQString(qx::platform::UnheldRefusal(unheld)));
    }
    // After Cancel the caller's Fields keep their values, including the password and code they
    // came in with.
    if (ok) {
        ReadFields(fields);
    }
    // The secrets stay in the caller's fields only.
    password_->clear();
    code_->clear();
    return ok;
}

// An idType of 1 checks "By Module ID", and any other value checks "By RV ID", so exactly one of
// the two buttons starts out checked.
void CirrovaneDlg::ShowFields(const Fields& fields) {
    host_->setText(platform::ToQString(fields.host));
    userName_->setText(platform::ToQString(fields.userName));
    password_->setText(platform::ToQString(fields.password));
    identification_->setText(platform::ToQString(fields.id));
    code_->setText(platform::ToQString(fields.code));
    (fields.idType == 1 ? byModuleId_ : byRvId_)->setChecked(true);
}

// Returns the first refused character found, checking the user name, then the password, then the
// identification, or an empty string when every field can be carried.
std::string CirrovaneDlg::Unheld() const {
    // The host and the code take only what their validators let through.
    for (const QLineEdit* edit : {userName_, password_, identification_}) {
        if (std::string unheld = platform::UnheldCharacter(edit->text()); !unheld.empty()) {
            return unheld;
        }
    }
    return {};
}

void CirrovaneDlg::ReadFields(Fields& fields) const {
    fields.host = platform::FromQString(host_->text());
    fields.userName = platform::FromQString(userName_->text());
    fields.password = platform::FromQString(password_->text());
    fields.id = platform::FromQString(identification_->text());
    fields.code = platform::FromQString(code_->text());
    // Only 0 or 1 is written back, whatever idType held on entry.
    fields.idType = byModuleId_->isChecked() ? 1 : 0;
}

}  // namespace qx::hub
