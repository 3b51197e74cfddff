// The three tab pages: thin views over the page logic.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "platform/ui/anchored_page.h"
#include "vontar/app/item_lists.h"
#include "vontar/catalogue/catalogue.h"
#include "vontar/items/context.h"

namespace qx::vontar {

// Its list shows rows with a title in column 0 and a value in column 1. Button 1037 fills it
// (eleven rows for the module in the window tests), and picking an Outputs entry shows that
// channel.
class TabHighSideDlg : public platform::AnchoredPage {
  public:
    TabHighSideDlg(vontar::VontarContext& context, const vontar::Catalogue& catalogue);

    void Refresh();
    void OnGeneralSettings();
    void OnGroupSync();
    void ShowChannel(int channel);
    void OnResetOvercurrent();

    QTreeWidget* viewList() const { return view_; }
    QListWidget* statusList() const { return status_; }
    // Entry i of this box selects channel i: emitting activated(1) sets currentChannel() to 1, and
    // in the window tests entry 1 reads "02: DC Load".
    ReportingComboBox* outputs() const { return outputs_; }
    int currentChannel() const { return currentChannel_; }
    // The Outputs entries, which the climate page copies.
    std::vector<QString> OutputEntries() const;
    // Acts on a row of the list; on a setting's row it opens the Change Setting box and sends the
    // value accepted there.
    void ActivateRow(int row);

  private:
    void ShowChannelStatus(int channel);
    void FillChannelCombo();
    void ClearGroupBoxes();
    void DisableInterlocks();
    // The boxes as the module's flags byte holds them, enabled.
    void ShowInterlocks(vontar::ReportItem* flags);
    void OnInterlock(int bit, bool checked);
    void OnGroupBox(int group, bool checked);
    void OnListClick();
    void SetStatus(const QString& text);

    // Held by reference, so the context and the catalogue must outlive the page.
    vontar::VontarContext& context_;
    const vontar::Catalogue& catalogue_;
    bool generalView_ = false;
    bool groupSyncView_ = false;
    // Stays at -1 until a channel is picked, as the window tests read before the module is known.
    int currentChannel_ = -1;
    int statusChannel_ = -1;
    bool comboDropped_ = false;
    QPushButton* reset_;
    ReportingComboBox* outputs_;
    QCheckBox* ignition_;
    QCheckBox* parkBrake_;
    // Six group check boxes, value-initialised to null pointers. In the window tests their ids are
    // 1065 to 1070, and a box whose group has no data is half-ticked and disabled.
    std::array<QCheckBox*, 6> groups_{};
    QLineEdit* statusLine_;
    QTreeWidget* view_;
    QListWidget* status_;
    vontar::ReportItem* flagsItem_ = nullptr;
};

class TabClimateDlg : public platform::AnchoredPage {
  public:
    TabClimateDlg(vontar::VontarContext& context, const vontar::Catalogue& catalogue,
                  TabHighSideDlg& highSide);

    void RefreshPage();
    int SelectedThermostat() const;

  private:
    struct ValueRow {
        // Control ids of one value's label, edit box and up and down buttons, each looked up
        // through Control().
        int label, edit, up, down;
    };
    void ShowThermostat(int t);
    void ShowExerciser();
    void ShowFurnace();
    void ClearSection(const std::vector<int>& ids);
    void Enable(const std::vector<int>& ids, bool on);
    void SetEdit(int id, const std::string& text);
    void SetCheck(int id, vontar::ReportItem* item);
    QWidget* Control(int id) const;

    vontar::VontarContext& context_;
    const vontar::Catalogue& catalogue_;
    // Held by reference, so the high side page must outlive the climate page.
    TabHighSideDlg& highSide_;
    bool dropdownOpen_ = false;
    ReportingComboBox* thermostats_;
    ReportingComboBox* mode_;
    QComboBox* fan_;
    ReportingComboBox* valve_;
};

class TabSerialDlg : public platform::AnchoredPage {
  public:
    TabSerialDlg(vontar::VontarContext& context, const vontar::Catalogue& catalogue);

    void ShowRows(const std::vector<vontar::ReportItem*>& rows);
    void Refresh();
    // Re-targets the items and refills the lists, as after the module was
    // read; a double-click asks for it 500 ms later.
    void Rebuild();
    // On a setting's row, an empty or out-of-range value typed into the Change Setting box is
    // refused with a message, and nothing is sent.
    void ActivateRow(int row);

    QTreeWidget* settings() const { return settings_; }
    QTreeWidget* state() const { return state_; }

  private:
    vontar::VontarContext& context_;
    const vontar::Catalogue& catalogue_;
    QTreeWidget* settings_;
    QTreeWidget* state_;
    QLineEdit* note_;
    // A member held by value, so it stops and is destroyed with the page, and no timeout can fire
    // after the page is gone.
    QTimer rebuild_;
};

}  // namespace qx::vontar
