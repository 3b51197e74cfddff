// Dialog 130, "Change Setting": the item's name, its current value and a new
// value, typed or chosen from the item's option list.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "vontar/items/context.h"

namespace qx::vontar {

class ConfigurationDlg : public QDialog {
  public:
    ConfigurationDlg(QWidget* parent, const vontar::ChangeSettingTexts& texts);
    // The texts with the user's answer.
    vontar::ChangeSettingTexts Answer() const;

  private:
    // Room for the longest text the dialog shows.
    void WidenToShow();

    vontar::ChangeSettingTexts texts_;
    QLineEdit* name_;
    QLineEdit* current_;
    QLineEdit* value_;
    QComboBox* options_;
};

// Runs the dialog modally over the main window.
class ChangeSettingAskerDlg : public vontar::ChangeSettingAsker {
  public:
    explicit ChangeSettingAskerDlg(QWidget* parent) : parent_(parent) {}
    bool AskChangeSetting(vontar::ChangeSettingTexts& texts) override;

  private:
    QWidget* parent_;
};

// Dialog 100, the About box.
class CAboutDlg : public QDialog {
  public:
    explicit CAboutDlg(QWidget* parent);
};

}  // namespace qx::vontar
