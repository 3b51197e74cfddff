/*
 * Builds the three pages of the main window's tab control (high side, climate and serial) and
 * keeps them in step with the shared Catalogue of ReportItems. Each constructor places controls at
 * fixed dialog-unit positions under numeric ids, wires their signals to lambdas, and for the high
 * side and serial pages says how each control follows a resize. User actions go out through the
 * items themselves or through the page_logic helpers with the VontarContext. The periodic Refresh
 * or RefreshPage redraws only what has changed. The climate page builds its thermostat list from
 * the high side page's Outputs entries, so until the high side Refresh has filled that box, the
 * climate page draws nothing.
 */
#include "vontar/app/tab_pages.h"

#include <algorithm>

#include <QComboBox>
#include <QGroupBox>

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "vontar/core/page_logic.h"
#include "vontar/items/notation.h"
#include "vontar/items/report_item.h"

namespace qx::vontar {

using vontar::ChannelFamily;
using vontar::ClimateSetting;
using vontar::ReportItem;

namespace {

// Places a push button with auto-default off, so a button that takes focus does not become the
// dialog's default and is not pressed by Enter.
QPushButton* Button(QWidget* parent, const char* text, int id, int x, int y, int w, int h) {
    auto* b = platform::PlaceControl(parent, new QPushButton(text), id, x, y, w, h);
    b->setAutoDefault(false);
    return b;
}

QCheckBox* Check(QWidget* parent, const char* text, int id, int x, int y, int w, int h) {
    return platform::PlaceControl(parent, new QCheckBox(text), id, x, y, w, h);
}

// A box told again to show no entry draws itself again; the pages' ticks
// select only what differs.
void Select(QComboBox* box, int index) {
    if (box->currentIndex() != index) {
        box->setCurrentIndex(index);
    }
}

}  // namespace

// ------------------------------------------------------------ high side

TabHighSideDlg::TabHighSideDlg(vontar::VontarContext& context, const vontar::Catalogue& catalogue)
    : platform::AnchoredPage(340, 323), context_(context), catalogue_(catalogue) {
    // Positions and sizes are in dialog units. The ids are how Follow later finds controls: 1034
    // is the reset button, 1025 the status line, 1016 the item tree and 1017 the status list.
    auto* general = Button(this, "General Settings", 1037, 7, 7, 80, 14);
    auto* sync = Button(this, "Group Sync", 1038, 92, 7, 80, 14);
    reset_ = Button(this, "Reset Overcurrent", 1034, 253, 7, 80, 14);
    platform::PlaceControl(this, new QLabel("Outputs"), 0, 7, 25, 26, 8);
    outputs_ = platform::PlaceControl(this, new ReportingComboBox, 1071, 7, 36, 80, 14);
    platform::PlaceControl(this, new QLabel("Safety Interlock:"), 0, 94, 25, 63, 8);
    ignition_ = Check(this, "Ignition", 1072, 99, 36, 69, 10);
    parkBrake_ = Check(this, "Park Brake Release", 1073, 99, 46, 73, 10);
    platform::PlaceControl(this, new QLabel("Dimmer Groups"), 0, 200, 25, 49, 8);
    // The six group boxes get ids 1065 to 1070 and sit in two rows of three. For example, k = 4
    // lands at x = 203 + 25 * 1 = 228 and y = 46. A click goes to OnGroupBox with the zero-based
    // group.
    for (int k = 0; k < 6; ++k) {
        const char* names[] = {"1", "2", "3", "4", "5", "6"};
        groups_[static_cast<std::size_t>(k)] =
            Check(this, names[k], 1065 + k, 203 + 25 * (k % 3), k < 3 ? 36 : 46, 16, 10);
        connect(groups_[static_cast<std::size_t>(k)], &QCheckBox::clicked, this,
                [this, k](bool checked) { OnGroupBox(k, checked); });
    }
    // Only SetStatus writes this read-only line. It names the view currently shown in the tree.
    statusLine_ = platform::PlaceControl(this, new QLineEdit, 1025, 7, 59, 326, 12);
    statusLine_->setReadOnly(true);
    view_ = MakeItemList(this, 1016, 7, 72, 326, 107);
    // Each row of this list carries its ReportItem pointer in Qt::UserRole, set by
    // ShowChannelStatus, so Refresh can rewrite a row's text without rebuilding the list.
    status_ = platform::PlaceControl(this, new QListWidget, 1017, 7, 183, 326, 133);
    status_->setFont(ItemListFont());

    connect(general, &QPushButton::clicked, this, [this] { OnGeneralSettings(); });
    connect(sync, &QPushButton::clicked, this, [this] { OnGroupSync(); });
    connect(reset_, &QPushButton::clicked, this, [this] { OnResetOvercurrent(); });
    connect(ignition_, &QCheckBox::clicked, this, [this](bool on) { OnInterlock(0, on); });
    connect(parkBrake_, &QCheckBox::clicked, this, [this](bool on) { OnInterlock(1, on); });
    // comboDropped_ follows the Outputs popup, so Refresh does not refill or reselect the box
    // while the user is choosing.
    outputs_->onOpen = [this] { comboDropped_ = true; };
    outputs_->onClose = [this] { comboDropped_ = false; };
    // Picking an entry also closes the popup, so the flag is cleared here as well. ShowChannel
    // itself rejects an index outside the channel range.
    connect(outputs_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            ShowChannel(index);
        }
        comboDropped_ = false;
    });
    // A single click only acts in the general view (see OnListClick). A double click configures
    // the item behind the clicked row.
    connect(view_, &QTreeWidget::itemClicked, this, [this] { OnListClick(); });
    connect(view_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* row) { ActivateRow(view_->indexOfTopLevelItem(row)); });

    // The page starts with no view chosen: no reset, no interlocks and the group boxes shut until
    // a view turns them on.
    reset_->setEnabled(false);
    DisableInterlocks();
    ClearGroupBoxes();
    FitTexts(this);
    // On a short screen the two lists share what the page lacks.
    Follow(1034, platform::kAnchorMoveRight);
    // The tree's bottom edge and the status list's top edge both use the fraction 0.45, so the
    // border between the two lists moves as one and they do not overlap.
    Follow(1025, platform::kAnchorStretchRight);
    Follow(1016, platform::EdgeShare{.right = 1, .bottom = 0.45});
    Follow(1017, platform::EdgeShare{.top = 0.45, .right = 1, .bottom = 1});
    FinishLayout();
}

void TabHighSideDlg::SetStatus(const QString& text) {
    statusLine_->setText(text);
}

// Group boxes go back to plain two-state boxes, clear and disabled. Only ShowChannel turns them on
// again, and only when its channel view has group boxes.
void TabHighSideDlg::ClearGroupBoxes() {
    for (QCheckBox* box : groups_) {
        box->setTristate(false);
        box->setChecked(false);
        box->setEnabled(false);
    }
}

// Dropping flagsItem_ here means OnInterlock sends nothing until ShowInterlocks records a flags
// item again.
void TabHighSideDlg::DisableInterlocks() {
    for (QCheckBox* box : {ignition_, parkBrake_}) {
        box->setChecked(false);
        box->setEnabled(false);
    }
    flagsItem_ = nullptr;
}

// Resets the view state: currentChannel_ -1 and generalView_ true make Refresh rebuild this view.
// statusChannel_ -1 makes OnResetOvercurrent do nothing until OnListClick picks a channel.
void TabHighSideDlg::OnGeneralSettings() {
    view_->clear();
    for (ReportItem* item : vontar::GeneralRows(catalogue_)) {
        InsertItemRow(view_, item, vontar::ViewValueText);
    }
    status_->clear();
    statusChannel_ = -1;
    generalView_ = true;
    groupSyncView_ = false;
    currentChannel_ = -1;
    reset_->setEnabled(false);
    ClearGroupBoxes();
    SetStatus("Displaying General Settings for Channels 1-10");
}

// Same reset as the general view, but with groupSyncView_ set, so Refresh's final branch rebuilds
// this view. Interlocks are also shut here.
void TabHighSideDlg::OnGroupSync() {
    view_->clear();
    for (ReportItem* item : vontar::GroupSyncRows(catalogue_)) {
        InsertItemRow(view_, item, vontar::ViewValueText);
    }
    status_->clear();
    statusChannel_ = -1;
    generalView_ = false;
    groupSyncView_ = true;
    currentChannel_ = -1;
    reset_->setEnabled(false);
    DisableInterlocks();
    ClearGroupBoxes();
    SetStatus("Displaying Group Sync Settings");
}

// An out-of-range channel is ignored and leaves the current view untouched. Rows that are also in
// view.groups are drawn with GroupRowText, all others with ViewValueText.
void TabHighSideDlg::ShowChannel(int channel) {
    if (channel < 0 || channel >= static_cast<int>(vontar::kChannels)) {
        return;
    }
    view_->clear();
    DisableInterlocks();
    vontar::ChannelView view = vontar::BuildChannelView(context_, catalogue_, channel);
    for (ReportItem* item : view.rows) {
        const bool group =
            std::find(view.groups.begin(), view.groups.end(), item) != view.groups.end();
        InsertItemRow(view_, item, group ? vontar::GroupRowText : vontar::ViewValueText);
    }
    // Sends the frame only when BuildChannelView produced one.
    if (view.frame) {
        vontar::SendPageFrame(context_, *view.frame);
    }
    // The interlock boxes come back only once the flags item is no longer marked changed. Until
    // then they stay shut from the DisableInterlocks above.
    if (view.flags != nullptr && !view.flags->IsChanged()) {
        ShowInterlocks(view.flags);
    }
    if (view.groupBoxes) {
        // The loop stops at the shorter of the six boxes and the view's group rows, so extra group
        // rows get no box.
        for (std::size_t k = 0; k < groups_.size() && k < view.groups.size(); ++k) {
            // The box says what the row says: ticked for a member, clear for
            // no member, half-ticked and shut while the module gives no
            // membership.
            const vontar::GroupMembership membership = vontar::MembershipOf(*view.groups[k]);
            QCheckBox* box = groups_[k];
            box->setTristate(membership == vontar::GroupMembership::kNoData);
            box->setCheckState(membership == vontar::GroupMembership::kMember ? Qt::Checked
                               : membership == vontar::GroupMembership::kNotMember
                                   ? Qt::Unchecked
                                   : Qt::PartiallyChecked);
            box->setEnabled(membership != vontar::GroupMembership::kNoData);
        }
    } else {
        ClearGroupBoxes();
    }
    // This must run before currentChannel_ is set. It also sets statusChannel_ and enables the
    // reset button. The title is 1-based: channel 0 shows "Displaying Channel 1".
    ShowChannelStatus(channel);
    currentChannel_ = channel;
    generalView_ = false;
    groupSyncView_ = false;
    SetStatus(QString("Displaying Channel %1").arg(channel + 1));
}

// Rebuilds the status list for one channel and records that channel in statusChannel_, which is
// the only place the reset button is enabled.
void TabHighSideDlg::ShowChannelStatus(int channel) {
    status_->clear();
    for (ReportItem* item : vontar::StatusRows(catalogue_, channel)) {
        auto* row =
            new QListWidgetItem(platform::ToQString(vontar::FormatStatusRow(item->RowText())));
        // The pointer is stored as quintptr, and Refresh casts it back. The list holds no
        // ownership of the item.
        row->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
        status_->addItem(row);
    }
    statusChannel_ = channel;
    reset_->setEnabled(true);
}

void TabHighSideDlg::OnResetOvercurrent() {
    // The reset goes to the channel whose status is shown, never to output 0.
    if (statusChannel_ < 0) {
        return;
    }
    // Outputs are numbered from 1, so statusChannel_ 2 resets output 3.
    const int output = statusChannel_ + 1;
    const auto reset = vontar::OvercurrentResetFrame(context_, output);
    // An empty result means no target device. The status says so and no frame is sent.
    if (!reset) {
        context_.Status("No target device selected");
        return;
    }
    vontar::SendPageFrame(context_, *reset);
    SetStatus(QString("Sending Overcurrent Reset for Output %1").arg(output));
}

// Only the general view maps tree rows to channels: rows 1 to 10 become channels 0 to 9, so row 3
// shows channel 3's status under index 2. Other rows leave the list as it is, and no selection
// clears it.
void TabHighSideDlg::OnListClick() {
    if (!generalView_) {
        return;
    }
    QTreeWidgetItem* selected = view_->currentItem();
    if (selected == nullptr) {
        status_->clear();
        return;
    }
    const int row = view_->indexOfTopLevelItem(selected);
    if (row >= 1 && row <= 10) {
        ShowChannelStatus(row - 1);
    }
}

// Rows without an item, or a row index past the end, give a null item and do nothing. Otherwise
// the item is configured and page_logic is told of the change.
void TabHighSideDlg::ActivateRow(int row) {
    ReportItem* item = RowItem(view_->topLevelItem(row));
    if (item == nullptr) {
        return;
    }
    item->Configure();
    vontar::NoteChannelItemChange(context_, *item);
}

// The interlock bits are inverted: a clear bit ticks its box. For example, raw = 2 ticks Ignition
// (bit 0 clear) and leaves Park Brake Release clear (bit 1 set). The item is remembered for
// OnInterlock.
void TabHighSideDlg::ShowInterlocks(vontar::ReportItem* flags) {
    const std::uint8_t raw = flags->GetCurrentByte();
    ignition_->setChecked((raw & 1) == 0);
    parkBrake_->setChecked((raw & 2) == 0);
    ignition_->setEnabled(true);
    parkBrake_->setEnabled(true);
    flagsItem_ = flags;
}

// Acts only with a channel shown and a flags item recorded. If the value is unread, or the change
// was sent, the boxes are shut by DisableInterlocks and come back only after a later ShowChannel.
void TabHighSideDlg::OnInterlock(int bit, bool checked) {
    if (currentChannel_ >= 0 && flagsItem_ != nullptr) {
        // Bit 0 is ignition and bit 1 is park brake, matching the two lambdas in the constructor.
        // InterlockText builds the new text from the current byte.
        if (!flagsItem_->HasValue()) {
            context_.Status("value not yet read");
        } else {
            const vontar::ChangeResult result = flagsItem_->RequestChange(
                vontar::InterlockText(flagsItem_->GetCurrentByte(), bit, checked));
            if (result != vontar::ChangeResult::kSent) {
                // Nothing goes to the module: say so, and show what it holds.
                context_.Status("Interlock not changed: " + flagsItem_->RefusalText(result));
                ShowInterlocks(flagsItem_);
                return;
            }
        }
    }
    DisableInterlocks();
}

// Group k maps to the channel family kGroup1 + k of the channel now shown. For example, box 2 on
// channel 5 changes catalogue_.highSide.channel[kGroup1 + 2][5]. Clicks are ignored when no
// channel is shown.
void TabHighSideDlg::OnGroupBox(int group, bool checked) {
    if (currentChannel_ < 0) {
        return;
    }
    ReportItem* item =
        catalogue_.highSide
            .channel[static_cast<std::size_t>(ChannelFamily::kGroup1) +
                     static_cast<std::size_t>(group)][static_cast<std::size_t>(currentChannel_)];
    item->RequestChange(checked ? "100" : "126");
}

// Signals are blocked while the box is rebuilt and reselected, so none of these changes reach
// listeners. The box is cleared and refilled only when the count or any entry text differs.
void TabHighSideDlg::FillChannelCombo() {
    const auto entries = vontar::ChannelComboEntries(catalogue_);
    QSignalBlocker block(outputs_);
    bool same = outputs_->count() == static_cast<int>(entries.size());
    for (int i = 0; same && i < outputs_->count(); ++i) {
        same = outputs_->itemText(i) == platform::ToQString(entries[static_cast<std::size_t>(i)]);
    }
    if (!same) {
        outputs_->clear();
        for (const auto& entry : entries) {
            outputs_->addItem(platform::ToQString(entry));
        }
    }
    // In the general and group sync views currentChannel_ is -1, so the box shows no entry.
    Select(outputs_, currentChannel_);
}

// Copies the Outputs texts. The climate page uses them as its thermostat list.
std::vector<QString> TabHighSideDlg::OutputEntries() const {
    std::vector<QString> out;
    for (int i = 0; i < outputs_->count(); ++i) {
        out.push_back(outputs_->itemText(i));
    }
    return out;
}

// The first changed row in the tree triggers one rebuild of whichever view is current, and the
// loop then stops. The status list instead has its changed rows rewritten in place.
void TabHighSideDlg::Refresh() {
    if (!comboDropped_) {
        FillChannelCombo();
    }
    for (int row = 0; row < view_->topLevelItemCount(); ++row) {
        ReportItem* item = RowItem(view_->topLevelItem(row));
        if (item == nullptr || !item->IsChanged()) {
            continue;
        }
        // One rebuild shows every changed row; the row the user picked
        // stays picked.
        const int selected = view_->indexOfTopLevelItem(view_->currentItem());
        if (currentChannel_ >= 0) {
            ShowChannel(currentChannel_);
        } else if (generalView_) {
            OnGeneralSettings();
        } else {
            OnGroupSync();
        }
        // The old selection is restored by position, and only if the rebuilt tree still has that
        // many rows.
        if (selected >= 0 && selected < view_->topLevelItemCount()) {
            view_->setCurrentItem(view_->topLevelItem(selected));
        }
        break;
    }
    for (int row = 0; row < status_->count(); ++row) {
        QListWidgetItem* cells = status_->item(row);
        auto* item = reinterpret_cast<ReportItem*>(cells->data(Qt::UserRole).value<quintptr>());
        if (item != nullptr && item->IsChanged()) {
            const QString text = platform::ToQString(vontar::FormatStatusRow(item->RowText()));
            // Text is set only when it differs, so an unchanged row is not redrawn.
            if (cells->text() != text) {
                cells->setText(text);
            }
        }
    }
}

// ------------------------------------------------------------ climate

namespace {

// One entry per fixed climate control: kind picks the widget and id is the lookup key. The three
// group frames and the ":" label use id 0 and are never looked up.
struct ControlSpec {
    enum Kind { kLabel, kEdit, kButton, kCheck, kGroup } kind;
    int id;
    const char* text;
    int x, y, w, h;
};

// The table order matters only for the frames: each is lowered as it is placed, so it stays behind
// the controls drawn inside it.
const ControlSpec kClimateControls[] = {
    {ControlSpec::kGroup, 0, "Thermostat", 7, 22, 144, 100},
    {ControlSpec::kLabel, 1097, "Operating Mode", 15, 34, 52, 8},
    {ControlSpec::kLabel, 1098, "Fan Speed", 15, 65, 35, 8},
    {ControlSpec::kLabel, 1099, "Heat Set Point", 15, 82, 47, 8},
    {ControlSpec::kEdit, 1078, "", 72, 79, 30, 14},
    {ControlSpec::kButton, 1079, "+", 106, 79, 15, 14},
    {ControlSpec::kButton, 1080, "-", 124, 79, 15, 14},
    {ControlSpec::kGroup, 0, "Exerciser", 158, 22, 144, 100},
    {ControlSpec::kEdit, 1102, "", 169, 31, 64, 10},
    {ControlSpec::kCheck, 1072, "Enabled", 243, 30, 50, 10},
    {ControlSpec::kLabel, 1100, "Exerciser Start Time", 168, 43, 64, 8},
    {ControlSpec::kButton, 1090, "+", 168, 52, 15, 14},
    {ControlSpec::kButton, 1091, "-", 168, 67, 15, 14},
    {ControlSpec::kEdit, 1087, "", 186, 58, 12, 14},
    {ControlSpec::kLabel, 0, ":", 198, 59, 8, 8},
    {ControlSpec::kEdit, 1092, "", 202, 58, 12, 14},
    {ControlSpec::kButton, 1088, "+", 216, 52, 15, 14},
    {ControlSpec::kButton, 1089, "-", 216, 67, 15, 14},
    {ControlSpec::kLabel, 1101, "Exerciser Run Time", 168, 89, 62, 8},
    {ControlSpec::kEdit, 1093, "", 168, 98, 30, 14},
    {ControlSpec::kButton, 1094, "+", 200, 98, 15, 14},
    {ControlSpec::kButton, 1095, "-", 216, 98, 15, 14},
    {ControlSpec::kCheck, 1081, "Sunday", 243, 43, 50, 10},
    {ControlSpec::kCheck, 1082, "Monday", 243, 53, 50, 10},
    {ControlSpec::kCheck, 1083, "Tuesday", 243, 63, 50, 10},
    {ControlSpec::kCheck, 1084, "Wednesday", 243, 73, 50, 10},
    {ControlSpec::kCheck, 1085, "Thursday", 243, 83, 50, 10},
    {ControlSpec::kCheck, 1086, "Friday", 243, 93, 50, 10},
    {ControlSpec::kCheck, 1071, "Saturday", 243, 103, 50, 10},
    {ControlSpec::kGroup, 0, "Furnace", 7, 130, 295, 85},
    {ControlSpec::kLabel, 1103, "Circ Bypass Solenoid Valve", 14, 146, 86, 8},
    {ControlSpec::kLabel, 1113, "Inactivity Timeout", 14, 164, 58, 8},
    {ControlSpec::kEdit, 1114, "", 82, 161, 30, 14},
    {ControlSpec::kButton, 1115, "+", 116, 161, 15, 14},
    {ControlSpec::kButton, 1116, "-", 134, 161, 15, 14},
    {ControlSpec::kLabel, 1109, "Inactivity Runtime", 14, 182, 59, 8},
    {ControlSpec::kEdit, 1110, "", 82, 179, 30, 14},
    {ControlSpec::kButton, 1111, "+", 116, 179, 15, 14},
    {ControlSpec::kButton, 1112, "-", 134, 179, 15, 14},
    {ControlSpec::kLabel, 1105, "Global Deadband", 158, 146, 55, 8},
    {ControlSpec::kEdit, 1106, "", 226, 143, 30, 14},
    {ControlSpec::kButton, 1107, "+", 260, 143, 15, 14},
    {ControlSpec::kButton, 1108, "-", 278, 143, 15, 14},
    {ControlSpec::kLabel, 1117, "Hot Water Run After", 158, 164, 68, 8},
    {ControlSpec::kEdit, 1118, "", 226, 161, 30, 14},
    {ControlSpec::kButton, 1119, "+", 260, 161, 15, 14},
    {ControlSpec::kButton, 1120, "-", 278, 161, 15, 14},
    {ControlSpec::kLabel, 1121, "Heat Run After", 158, 182, 50, 8},
    {ControlSpec::kEdit, 1122, "", 226, 179, 30, 14},
    {ControlSpec::kButton, 1123, "+", 260, 179, 15, 14},
    {ControlSpec::kButton, 1124, "-", 278, 179, 15, 14},
    {ControlSpec::kCheck, 1073, "Battery Thermostat Override", 98, 198, 107, 10},
};

// Per-section id lists for Enable and ClearSection. They also hold the mode (1076) and valve
// (1104) combos, which are placed outside the table. ClearSection tells the sections apart by the
// address of these vectors.
const std::vector<int> kThermostatIds = {1097, 1098, 1099, 1076, 1078, 1079, 1080};
const std::vector<int> kExerciserIds = {1102, 1072, 1100, 1090, 1091, 1087, 1092, 1088, 1089, 1101,
                                        1093, 1094, 1095, 1081, 1082, 1083, 1084, 1085, 1086, 1071};
const std::vector<int> kFurnaceIds = {1103, 1104, 1113, 1114, 1115, 1116, 1109, 1110,
                                      1111, 1112, 1105, 1106, 1107, 1108, 1117, 1118,
                                      1119, 1120, 1121, 1122, 1123, 1124, 1073};

// The exerciser's check boxes and their flags, Sunday to Saturday after the
// enable box.
const std::pair<int, ClimateSetting> kChecks[] = {
    {1072, ClimateSetting::kExerciserArmed},
    {1081, ClimateSetting::kExerciserSunday},
    {1082, static_cast<ClimateSetting>(static_cast<int>(ClimateSetting::kExerciserSunday) + 1)},
    {1083, static_cast<ClimateSetting>(static_cast<int>(ClimateSetting::kExerciserSunday) + 2)},
    {1084, static_cast<ClimateSetting>(static_cast<int>(ClimateSetting::kExerciserSunday) + 3)},
    {1085, static_cast<ClimateSetting>(static_cast<int>(ClimateSetting::kExerciserSunday) + 4)},
    {1086, static_cast<ClimateSetting>(static_cast<int>(ClimateSetting::kExerciserSunday) + 5)},
    {1071, static_cast<ClimateSetting>(static_cast<int>(ClimateSetting::kExerciserSunday) + 6)},
    {1073, ClimateSetting::kBattThermOverride},
};

// up and down are button ids. raw chooses ClimateRawStep over ClimateValueStep. upBound is passed
// on the + button and downBound on the - button.
struct StepSpec {
    int up, down;
    ClimateSetting item;
    bool raw;
    int upBound, downBound;
};

// For example, the exerciser hour buttons (1090 and 1091) step the raw value and pass 23 going up
// and 0 going down.
const StepSpec kSteps[] = {
    {1107, 1108, ClimateSetting::kGlobalDeadband, false, 250, 0},
    {1090, 1091, ClimateSetting::kExerciserHour, true, 23, 0},
    {1088, 1089, ClimateSetting::kExerciserMinute, true, 59, 0},
    {1094, 1095, ClimateSetting::kExerciserRunTime, true, 1250, 0},
    {1115, 1116, ClimateSetting::kInactivityTimeout, true, 250, 0},
    {1111, 1112, ClimateSetting::kInactivityRuntime, true, 250, 0},
    {1119, 1120, ClimateSetting::kHotWaterRunafter, true, 250, 0},
    {1123, 1124, ClimateSetting::kHeatRunafter, true, 250, 0},
};

}  // namespace

// The climate page: controls from the table first, then the three combos, then the signal wiring,
// and finally every section is cleared until RefreshPage fills it.
TabClimateDlg::TabClimateDlg(vontar::VontarContext& context, const vontar::Catalogue& catalogue,
                             TabHighSideDlg& highSide)
    : platform::AnchoredPage(309, 215),
      context_(context),
      catalogue_(catalogue),
      highSide_(highSide) {
    for (const ControlSpec& c : kClimateControls) {
        switch (c.kind) {
            case ControlSpec::kGroup:
                // lower() keeps the frame behind controls added later in the same area.
                platform::PlaceControl(this, new QGroupBox(c.text), 0, c.x, c.y, c.w, c.h)->lower();
                break;
            case ControlSpec::kLabel:
                platform::PlaceControl(this, new QLabel(c.text), c.id, c.x, c.y, c.w, c.h);
                break;
            case ControlSpec::kEdit: {
                auto* edit = platform::PlaceControl(this, new QLineEdit, c.id, c.x, c.y, c.w, c.h);
                edit->setReadOnly(true);
                edit->setAlignment(Qt::AlignRight);
                if (c.id == 1102) {
                    edit->setFrame(false);
                }
                break;
            }
            case ControlSpec::kButton:
                Button(this, c.text, c.id, c.x, c.y, c.w, c.h);
                break;
            case ControlSpec::kCheck:
                // Right-to-left puts each box to the right of its text.
                platform::PlaceControl(this, new QCheckBox(c.text), c.id, c.x, c.y, c.w, c.h)
                    ->setLayoutDirection(Qt::RightToLeft);
                break;
        }
    }
    thermostats_ = platform::PlaceControl(this, new ReportingComboBox, 1096, 7, 7, 95, 14);
    mode_ = platform::PlaceControl(this, new ReportingComboBox, 1076, 92, 32, 48, 14);
    // The entry index equals the mode byte. ShowThermostat selects the raw byte when it is 0 to 2.
    mode_->addItems({"Off", "----", "Heat"});
    fan_ = platform::PlaceControl(this, new QComboBox, 1077, 92, 62, 48, 14);
    fan_->addItems({"Off", "On"});
    // The fan combo is display only: it is disabled and is not a ReportingComboBox, so it never
    // sets dropdownOpen_.
    fan_->setEnabled(false);
    valve_ = platform::PlaceControl(this, new ReportingComboBox, 1104, 102, 144, 48, 14);
    valve_->addItems({"Normal", "Inverted"});
    // The three combos share one flag. While any one of them is open, RefreshPage and ClearSection
    // leave the thermostat, mode and valve selections alone.
    for (ReportingComboBox* box : {thermostats_, mode_, valve_}) {
        box->onOpen = [this] { dropdownOpen_ = true; };
        box->onClose = [this] { dropdownOpen_ = false; };
    }

    // Choosing a thermostat only clears the flag. The page for the new choice is drawn on the next
    // RefreshPage.
    connect(thermostats_, &QComboBox::activated, this, [this] { dropdownOpen_ = false; });
    connect(mode_, &QComboBox::activated, this, [this](int index) {
        vontar::ClimateModeSelected(context_, catalogue_, SelectedThermostat(), index);
        dropdownOpen_ = false;
    });
    connect(valve_, &QComboBox::activated, this, [this](int index) {
        // The valve index is sent as decimal text, "0" for Normal or "1" for Inverted.
        catalogue_.climate[ClimateSetting::kBypassValveType]->RequestChange(std::to_string(index));
        dropdownOpen_ = false;
    });
    // Each box's item is looked up once here and captured by the lambda. A click toggles that item
    // through ClimateToggle.
    for (const auto& [id, setting] : kChecks) {
        ReportItem* item = catalogue_.climate[setting];
        connect(platform::FindControlAs<QCheckBox>(this, id), &QCheckBox::clicked, this,
                [this, item] { vontar::ClimateToggle(context_, *item); });
    }
    for (const StepSpec& s : kSteps) {
        ReportItem* item = catalogue_.climate[s.item];
        const StepSpec spec = s;
        connect(platform::FindControlAs<QPushButton>(this, s.up), &QPushButton::clicked, this,
                [this, item, spec] {
                    spec.raw ? vontar::ClimateRawStep(context_, *item, true, spec.upBound)
                             : vontar::ClimateValueStep(context_, *item, true, spec.upBound);
                });
        connect(platform::FindControlAs<QPushButton>(this, s.down), &QPushButton::clicked, this,
                [this, item, spec] {
                    spec.raw ? vontar::ClimateRawStep(context_, *item, false, spec.downBound)
                             : vontar::ClimateValueStep(context_, *item, false, spec.downBound);
                });
    }
    // The set point buttons act on the thermostat selected at the time of the click. They do
    // nothing when none is selected, and pass 1735 going up and -273 going down.
    for (bool up : {true, false}) {
        connect(platform::FindControlAs<QPushButton>(this, up ? 1079 : 1080), &QPushButton::clicked,
                this, [this, up] {
                    const int t = SelectedThermostat();
                    if (t < 0) {
                        return;
                    }
                    vontar::ClimateValueStep(
                        context_, *catalogue_.climate.setPoint[static_cast<std::size_t>(t)], up,
                        up ? 1735 : -273);
                });
    }
    ClearSection(kThermostatIds);
    ClearSection(kExerciserIds);
    ClearSection(kFurnaceIds);
    FitTexts(this);
}

QWidget* TabClimateDlg::Control(int id) const {
    return platform::FindControl(this, id);
}

// Gives -1 for no selection or for an index at or past kThermostats. RefreshPage then returns,
// leaving whatever was drawn before.
int TabClimateDlg::SelectedThermostat() const {
    const int index = thermostats_->currentIndex();
    return index >= 0 && index < static_cast<int>(vontar::kThermostats) ? index : -1;
}

// Ids with no control on the page are skipped.
void TabClimateDlg::Enable(const std::vector<int>& ids, bool on) {
    for (int id : ids) {
        if (QWidget* w = Control(id)) {
            w->setEnabled(on);
        }
    }
}

// Writes only when the text differs, so the fields are not rewritten on every tick.
void TabClimateDlg::SetEdit(int id, const std::string& text) {
    auto* edit = platform::FindControlAs<QLineEdit>(this, id);
    const QString q = platform::ToQString(text);
    if (edit != nullptr && edit->text() != q) {
        edit->setText(q);
    }
}

// The box is ticked only for a byte of exactly 1. Any other value clears it.
void TabClimateDlg::SetCheck(int id, ReportItem* item) {
    if (auto* box = platform::FindControlAs<QCheckBox>(this, id)) {
        box->setChecked(item->GetCurrentByte() == 1);
    }
}

// Disables and empties one section. The mode and valve combos are blanked only while no dropdown
// is open, but the fan combo is always blanked.
void TabClimateDlg::ClearSection(const std::vector<int>& ids) {
    Enable(ids, false);
    for (int id : ids) {
        if (auto* edit = platform::FindControlAs<QLineEdit>(this, id)) {
            edit->clear();
        } else if (auto* box = platform::FindControlAs<QCheckBox>(this, id)) {
            box->setChecked(false);
        }
    }
    if (&ids == &kThermostatIds) {
        if (!dropdownOpen_) {
            Select(mode_, -1);
        }
        Select(fan_, -1);
    } else if (&ids == &kFurnaceIds && !dropdownOpen_) {
        Select(valve_, -1);
    }
}

// The mode combo shows the byte when it is 0 to 2, otherwise no entry. The fan shows On for any
// nonzero byte.
void TabClimateDlg::ShowThermostat(int t) {
    Enable(kThermostatIds, true);
    const auto n = static_cast<std::size_t>(t);
    if (!dropdownOpen_) {
        const int raw = catalogue_.climate.opmode[n]->GetCurrentByte();
        Select(mode_, raw <= 2 ? raw : -1);
    }
    Select(fan_, catalogue_.climate.fanSpeed[n]->GetCurrentByte() != 0 ? 1 : 0);
    SetEdit(1078, catalogue_.climate.setPoint[n]->ValueText());
}

// Box 1073 (Battery Thermostat Override) is skipped here, since ShowFurnace sets it. The hour text
// has its leading space trimmed.
void TabClimateDlg::ShowExerciser() {
    Enable(kExerciserIds, true);
    SetEdit(1102, catalogue_.climate[ClimateSetting::kExerciserDemand]->ValueText());
    for (const auto& [id, setting] : kChecks) {
        if (id != 1073) {
            SetCheck(id, catalogue_.climate[setting]);
        }
    }
    SetEdit(1087, vontar::TrimLeadingSpace(
                      catalogue_.climate[ClimateSetting::kExerciserHour]->ValueText()));
    // The minute byte is zero-padded to two digits, so 5 shows as "05".
    char minute[16];
    std::snprintf(minute, sizeof minute, "%.2d",
                  catalogue_.climate[ClimateSetting::kExerciserMinute]->GetCurrentByte());
    SetEdit(1092, minute);
    SetEdit(1093, catalogue_.climate[ClimateSetting::kExerciserRunTime]->ValueText());
}

// The valve byte selects Normal (0) or Inverted (1). Any larger byte shows no entry, and the combo
// is left alone while a dropdown is open.
void TabClimateDlg::ShowFurnace() {
    Enable(kFurnaceIds, true);
    if (!dropdownOpen_) {
        Select(valve_, catalogue_.climate[ClimateSetting::kBypassValveType]->GetCurrentByte() <= 1
                           ? catalogue_.climate[ClimateSetting::kBypassValveType]->GetCurrentByte()
                           : -1);
    }
    const std::pair<int, ClimateSetting> edits[] = {{1114, ClimateSetting::kInactivityTimeout},
                                                    {1110, ClimateSetting::kInactivityRuntime},
                                                    {1106, ClimateSetting::kGlobalDeadband},
                                                    {1118, ClimateSetting::kHotWaterRunafter},
                                                    {1122, ClimateSetting::kHeatRunafter}};
    for (const auto& [id, setting] : edits) {
        SetEdit(id, catalogue_.climate[setting]->ValueText());
    }
    SetCheck(1073, catalogue_.climate[ClimateSetting::kBattThermOverride]);
}

void TabClimateDlg::RefreshPage() {
    // With no Outputs entries there is nothing to select: show nothing.
    const std::vector<QString> entries = highSide_.OutputEntries();
    if (entries.empty()) {
        return;
    }
    // The thermostat list mirrors the Outputs entries. It keeps the previous index, or picks the
    // first entry when none was selected. Signals are blocked so the refill emits nothing.
    if (!dropdownOpen_) {
        const int previous = thermostats_->currentIndex();
        QSignalBlocker block(thermostats_);
        bool same = thermostats_->count() == static_cast<int>(entries.size());
        for (int i = 0; same && i < thermostats_->count(); ++i) {
            same = thermostats_->itemText(i) == entries[static_cast<std::size_t>(i)];
        }
        if (!same) {
            thermostats_->clear();
            for (const QString& e : entries) {
                thermostats_->addItem(e);
            }
        }
        Select(thermostats_, previous < 0 ? 0 : previous);
    }
    const int t = SelectedThermostat();
    if (t < 0) {
        return;
    }
    // The thermostat index doubles as the channel index: the channel's type byte decides which
    // sections are shown. kUnchanged leaves the page exactly as drawn before.
    const std::uint8_t type =
        catalogue_.highSide.At(ChannelFamily::kType, static_cast<std::size_t>(t))->GetCurrentByte();
    switch (vontar::SectionsForType(type)) {
        case vontar::ClimateSections::kNone:
            ClearSection(kThermostatIds);
            ClearSection(kExerciserIds);
            ClearSection(kFurnaceIds);
            break;
        case vontar::ClimateSections::kThermostat:
            ShowThermostat(t);
            ClearSection(kExerciserIds);
            ClearSection(kFurnaceIds);
            break;
        case vontar::ClimateSections::kFurnace:
            ClearSection(kThermostatIds);
            ShowExerciser();
            ShowFurnace();
            break;
        case vontar::ClimateSections::kUnchanged:
            break;
    }
}

// ------------------------------------------------------------ serial

TabSerialDlg::TabSerialDlg(vontar::VontarContext& context, const vontar::Catalogue& catalogue)
    : platform::AnchoredPage(340, 303), context_(context), catalogue_(catalogue) {
    // The settings tree takes the rows from BuildSerialItems. The state tree always holds one row
    // and is disabled, so it only displays.
    settings_ = MakeItemList(this, 1016, 7, 7, 326, 157);
    state_ = MakeItemList(this, 1017, 7, 173, 326, 100);
    state_->setEnabled(false);
    // A read-only note field, emptied on each Refresh.
    note_ = platform::PlaceControl(this, new QLineEdit, 1102, 293, 282, 40, 14);
    note_->setReadOnly(true);
    // The LIN bus state is one row: its list gives up the most.
    Follow(1016, platform::EdgeShare{.right = 1, .bottom = 0.6});
    Follow(1017, platform::EdgeShare{.top = 0.6, .right = 1, .bottom = 1});
    Follow(1102, platform::kAnchorMoveRight | platform::kAnchorMoveDown);
    FinishLayout();
    // One rebuild 500 ms after the last edit, on this thread.
    rebuild_.setSingleShot(true);
    rebuild_.setInterval(500);
    connect(&rebuild_, &QTimer::timeout, this, [this] { Rebuild(); });
    connect(settings_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* row) { ActivateRow(settings_->indexOfTopLevelItem(row)); });
}

// Replaces both trees' rows. The state tree gets the LIN bus connection item alone.
void TabSerialDlg::ShowRows(const std::vector<ReportItem*>& rows) {
    settings_->clear();
    for (ReportItem* item : rows) {
        InsertItemRow(settings_, item, DisplayValue);
    }
    state_->clear();
    InsertItemRow(state_, catalogue_.serial[vontar::SerialItem::kLinBusConnection], DisplayValue);
}

void TabSerialDlg::Rebuild() {
    ShowRows(vontar::BuildSerialItems(context_, catalogue_));
}

// Updates the values of existing rows in place. The set of rows changes only through Rebuild.
void TabSerialDlg::Refresh() {
    note_->clear();
    for (int row = 0; row < settings_->topLevelItemCount(); ++row) {
        RefreshItemRow(settings_, row, DisplayValue);
    }
    for (int row = 0; row < state_->topLevelItemCount(); ++row) {
        RefreshItemRow(state_, row, DisplayValue);
    }
}

// Rows without an item do nothing. Otherwise the item is configured and the settings rows are
// rebuilt from BuildSerialItems once the timer expires.
void TabSerialDlg::ActivateRow(int row) {
    ReportItem* item = RowItem(settings_->topLevelItem(row));
    if (item == nullptr) {
        return;
    }
    item->Configure();
    rebuild_.start();
}

}  // namespace qx::vontar
