/*
 * Builds the features window from the FeatureRows table. Each row gets a label, a read-only value
 * edit, and '+' and '-' buttons inside the group box its group names; the boxes are laid out in
 * the kColumns columns, with reset and Done at the top of the last column. Each poll tick polls
 * the core and copies its texts into the edits in row order. When a press leaves the core busy,
 * every button is disabled and a 50 ms timer services the series until the core's Service returns
 * false. That timer runs apart from the poll timer, so it goes on while the dialog is hidden.
 */
#include "brisel/app/features_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <map>
#include <string>

#include "platform/ui/dialog_units.h"

namespace qx::brisel {

namespace {

// The columns of group boxes, left to right.
const std::vector<std::vector<const char*>> kColumns = {
    {"Surgeguard", "Generators", "AutoGenStart", "Inverters"},
    {"Water System", "Chassis Interface", "Tanks", "Serial Protocols"},
    {"Miscellaneous Devices"},
};

}  // namespace

FeaturesDlg::FeaturesDlg(QWidget* parent, const brisel::DialogContext& context,
                         const qx::platform::Clock& clock)
    : FeatureDialog(parent, context, "KV-214 Features", 250), core_(context, clock) {
    setWindowModality(Qt::WindowModal);
    auto* columns = new QHBoxLayout(this);
    // A row whose group is missing from kColumns makes groups.at throw std::out_of_range.
    std::map<std::string, QGridLayout*> groups;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        auto* column = new QVBoxLayout;
        columns->addLayout(column);
        if (c == kColumns.size() - 1) {
            auto* top = new QHBoxLayout;
            reset_ = new QPushButton("Reset KV-214");
            platform::SetControlId(reset_, 1104);
            reset_->setAutoDefault(false);
            QObject::connect(reset_, &QPushButton::clicked, this, [this] { core_.Reset(); });
            auto* done = new QPushButton("Done");
            platform::SetControlId(done, 1);
            done->setDefault(true);
            // Done lets the core finish first; accept then hides the dialog and stops the poll
            // timer.
            QObject::connect(done, &QPushButton::clicked, this, [this] {
                core_.Done();
                accept();
            });
            top->addWidget(reset_);
            top->addWidget(done);
            column->addLayout(top);
        }
        for (const char* name : kColumns[c]) {
            auto* box = new QGroupBox(name);
            auto* grid = new QGridLayout(box);
            grid->setVerticalSpacing(platform::Dlu(1));
            groups[name] = grid;
            column->addWidget(box);
        }
        column->addStretch();
    }
    for (const auto& row : brisel::FeatureRows()) {
        QGridLayout* grid = groups.at(row.group);
        // Each row goes on the next free row of its group's grid; the Analog Sensors note fills r
        // + 1, so the next row lands under it.
        const int r = grid->rowCount();
        const bool indented = std::string(row.label) == "w/J1939 ";
        auto* label = new QLabel(QString(indented ? "    " : "") + row.label);
        grid->addWidget(label, r, 0);
        auto* edit = new QLineEdit;
        platform::SetControlId(edit, row.edit);
        edit->setReadOnly(true);
        edit->setFixedWidth(platform::Dlu(34));
        grid->addWidget(edit, r, 1);
        // edits_ keeps the table's order, which is the order the core's texts are indexed in.
        edits_.push_back(edit);
        for (bool plus : {true, false}) {
            auto* button = new QPushButton(plus ? "+" : "-");
            platform::SetControlId(button, plus ? row.plus : row.minus);
            button->setAutoDefault(false);
            button->setFixedWidth(platform::Dlu(15));
            QObject::connect(button, &QPushButton::clicked, this,
                             [this, &row, plus] { Press(row, plus); });
            grid->addWidget(button, r, plus ? 2 : 3);
            buttons_.push_back(button);
        }
        if (std::string(row.label) == "Analog Sensors") {
            grid->addWidget(new QLabel("(Includes Catcon, Kavlico, See-Level)"), r + 1, 0, 1, 4);
        }
    }
    series_.setInterval(50);
    QObject::connect(&series_, &QTimer::timeout, this, [this] { ServiceSeries(); });
}

void FeaturesDlg::Tick() {
    core_.Poll();
    RefreshFields();
}

void FeaturesDlg::RefreshFields() {
    const auto texts = core_.Texts();
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        // Texts must hold at least one entry per edit.
        SetText(edits_[i], texts[i]);
    }
}

void FeaturesDlg::Press(const brisel::FeatureRow& row, bool plus) {
    core_.Press(row, plus);
    if (core_.busy()) {
        // The series' later commands follow on the timer; the pump and the
        // polls go on meanwhile, but no other command may start.
        EnableButtons(false);
        series_.start();
    }
}

void FeaturesDlg::ServiceSeries() {
    if (!core_.Service()) {
        series_.stop();
        EnableButtons(true);
    }
}

void FeaturesDlg::hideEvent(QHideEvent* event) {
    // Done, Esc or the close box: a running series goes on at its pace on
    // its own timer (the module takes its commands a second apart). The
    // exit waits for it before its lock (FinishForExit).
    FeatureDialog::hideEvent(event);
}

bool FeaturesDlg::FinishForExit(const qx::toolkit::BoundedWait& exit) {
    if (!core_.busy()) {
        return false;
    }
    // True after the wait means commands remain and the exit's lock must wait; otherwise the
    // series is over and the buttons come back.
    if (core_.ServiceUntil(exit)) {
        return true;
    }
    series_.stop();
    EnableButtons(true);
    return false;
}

void FeaturesDlg::EnableButtons(bool on) {
    reset_->setEnabled(on);
    for (auto* button : buttons_) {
        button->setEnabled(on);
    }
}

}  // namespace qx::brisel
