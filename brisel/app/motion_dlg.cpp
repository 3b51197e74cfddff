/*
 * Builds the awning, slide room and entry door lock dialogs as fixed-size layouts of labels, edits
 * and buttons placed in dialog units. The awning and slide buttons hand commands to a core object
 * built from the same context. On each Tick the dialog lets that core advance first and then
 * copies its texts into the edit boxes. Hiding an awning or slide dialog halts its core, so no
 * unit is left moving. The door lock dialog has no core: each tick shows texts taken from the
 * shared module state and then sends a door lock request.
 */
#include "brisel/app/motion_dlg.h"

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

using brisel::MotionUnit;

AwningDlg::AwningDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Awning Test", 80), core_(context) {
    setFixedSize(platform::DluSize(160, 80));
    AddLabel("Test", 10, 12);
    // The first number is the control's id, the one FindControlAs finds it by; the four after the
    // text are its position and size in dialog units.
    AddButton(1576, "Extend", 35, 10, 50, 14,
              [this] { core_.unit().Command(MotionUnit::kExtend); });
    AddButton(1577, "Retract", 35, 27, 50, 14,
              [this] { core_.unit().Command(MotionUnit::kRetract); });
    AddButton(1578, "Stop", 35, 44, 50, 14, [this] { core_.unit().Command(MotionUnit::kStop); });
    AddLabel("Motion", 95, 12);
    motion_ = AddEdit(1579, 95, 27, 58, 14);
    AddButton(1, "OK", 103, 60, 50, 14, [this] { accept(); });
}

void AwningDlg::Tick() {
    core_.Tick();
    // The core is handed the text the box shows now, so the new motion text can depend on the
    // previous one.
    SetText(motion_, core_.MotionText(platform::FromQString(motion_->text())));
}

void AwningDlg::hideEvent(QHideEvent* event) {
    core_.Halt();
    FeatureDialog::hideEvent(event);
}

SlideRoomDlg::SlideRoomDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Slide Room Configuration", 80), core_(context) {
    setFixedSize(platform::DluSize(200, 160));
    AddLabel("Slide 1", 55, 20);
    AddLabel("Slide 2", 120, 20);
    AddLabel("Type", 7, 38);
    AddLabel("Test", 7, 75);
    AddLabel("Motion", 7, 138);
    // One row per slide, in column order: type edit, Change, Extend, Retract, Stop, motion edit;
    // id[0] through id[5] below follow that order.
    static const int kIds[2][7] = {{1526, 1528, 1530, 1532, 1534, 1536},
                                   {1527, 1529, 1531, 1533, 1535, 1537}};
    for (int s = 0; s < 2; ++s) {
        // Slide 1 sits at x 50 and slide 2 at x 115, each just under its "Slide N" label at 55 and
        // 120.
        const int x = 50 + s * 65;
        const int* id = kIds[s];
        type_[s] = AddEdit(id[0], x, 35, 60, 14);
        // WaitFor ties the Change button to the state value it changes: Slide1Type for column 0
        // and Slide2Type for column 1.
        WaitFor({AddButton(id[1], "Change", x, 52, 60, 14, [this, s] { core_.ChangeType(s); })},
                s == 0 ? context.state.Slide1Type : context.state.Slide2Type);
        AddButton(id[2], "Extend", x, 72, 60, 14,
                  [this, s] { core_.unit(s).Command(MotionUnit::kExtend); });
        AddButton(id[3], "Retract", x, 89, 60, 14,
                  [this, s] { core_.unit(s).Command(MotionUnit::kRetract); });
        AddButton(id[4], "Stop", x, 106, 60, 14,
                  [this, s] { core_.unit(s).Command(MotionUnit::kStop); });
        motion_[s] = AddEdit(id[5], x, 135, 60, 14);
    }
    AddButton(1, "Done", 143, 5, 50, 14, [this] { accept(); });
}

void SlideRoomDlg::Tick() {
    core_.Tick();
    // One Refresh gives both columns' texts, indexed by slide like type_ and motion_.
    const auto v = core_.Refresh();
    for (int s = 0; s < 2; ++s) {
        SetText(type_[s], v.type[s]);
        SetText(motion_[s], v.motion[s]);
    }
}

void SlideRoomDlg::hideEvent(QHideEvent* event) {
    core_.Halt();
    FeatureDialog::hideEvent(event);
}

EntryDoorLockDlg::EntryDoorLockDlg(QWidget* parent, const brisel::DialogContext& context)
    : FeatureDialog(parent, context, "Trimark Entry Door Lock", 1000) {
    setFixedSize(platform::DluSize(190, 90));
    AddLabel("Door Lock Instance", 7, 13, 80);
    instance_ = AddEdit(1614, 90, 10, 90, 14);
    AddLabel("Door Lock Status", 7, 33, 80);
    status_ = AddEdit(1615, 90, 30, 90, 14);
    AddLabel("Door Lock Ouput", 7, 53, 80);
    output_ = AddEdit(1616, 90, 50, 90, 14);
    AddButton(1, "Done", 130, 70, 50, 14, [this] { accept(); });
}

void EntryDoorLockDlg::Tick() {
    // The three texts are all read from the shared module state, so a tick shows whatever the last
    // reply left there.
    const auto v = brisel::DoorLockTexts(context().state);
    SetText(instance_, v.instance);
    SetText(status_, v.status);
    SetText(output_, v.output);
    // The request goes out after the boxes are filled, so any change its answer makes can only
    // show on a later tick.
    context().Send(brisel::DoorLockRequest());
}

}  // namespace qx::brisel
