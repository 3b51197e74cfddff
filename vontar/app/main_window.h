// CVontarDlg: the PX300 main window, a thin view over vontar::Px300Session:
// the buttons, the three pages in a tab control, the three text fields, the
// 250 ms timer and the bounded close. It opens within its screen: the pages
// give up room before the Product ID, Messages and Status lines, which stay
// at the bottom in sight.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/resizing_dialog.h"
#include "vontar/app/change_setting_dlg.h"
#include "vontar/app/tab_pages.h"
#include "vontar/core/px300_session.h"

namespace qx::vontar {

// Where clone files are saved and read from.
class ClonePaths {
  public:
    virtual ~ClonePaths() = default;
    virtual std::optional<std::string> SavePath(QWidget* parent) = 0;
    virtual std::optional<std::string> OpenPath(QWidget* parent) = 0;
};

// The file dialogs: "SCP Files (*.scp)", extension "scp".
class ClonePathDialogs : public ClonePaths {
  public:
    std::optional<std::string> SavePath(QWidget* parent) override;
    std::optional<std::string> OpenPath(QWidget* parent) override;
};

class CVontarDlg : public platform::CResizingDialog,
                   public vontar::MainView,
                   public vontar::StatusLine,
                   public qx::platform::MessageNotifier,
                   public vontar::Later {
  public:
    CVontarDlg(vontar::VontarContext& context, vontar::RecordSource& source,
               const std::string& clientName, ClonePaths& paths);
    ~CVontarDlg() override;

    // MainView
    void ShowMessages(std::string_view text) override;
    void ShowProductId(std::string_view text) override;
    void EnableModuleControls() override;
    void SetRebootEnabled(bool enabled) override;
    void ShowSerialRows(const std::vector<vontar::ReportItem*>& rows) override;
    int SelectedTab() const override;
    void RefreshPage(int tab) override;
    void ShowHubGone(std::string_view text) override;
    void SetModuleLive(bool live) override;
    // StatusLine
    void ShowStatus(std::string_view text) override;
    void Log(std::string_view text) override;
    // MessageNotifier
    void ShowMessage(const qx::platform::OkBox& box) override;
    // Later
    void After(int milliseconds, std::function<void()> work) override;

    // Done, Esc, the close box and the stop signals: unregister and wait at
    // most 2 s for the hub's answer, then close.
    void BeginExit();
    // Set by the program's stop-signal watcher; the tick looks at it.
    static void RequestExit();

    void OnSaveForCloning();
    void OnCloneFromFile();
    void ShowAbout();

    vontar::Px300Session& logic() { return *logic_; }
    const vontar::Catalogue& catalogue() const { return catalogue_; }
    TabHighSideDlg& highSide() { return *highSide_; }
    TabClimateDlg& climate() { return *climate_; }
    TabSerialDlg& serial() { return *serial_; }
    QTabWidget* tabs() const { return tabs_; }
    QTimer& tickTimer() { return tick_; }

  protected:
    void reject() override { BeginExit(); }
    void accept() override { BeginExit(); }
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void Finish();
    void MakeControls();

    vontar::VontarContext& context_;
    vontar::Catalogue catalogue_;
    ClonePaths& paths_;
    ChangeSettingAskerDlg asker_;
    std::unique_ptr<vontar::Px300Session> logic_;
    QPushButton* save_;
    QPushButton* clone_;
    QPushButton* reboot_;
    QTabWidget* tabs_;
    bool moduleRead_ = false;  // EnableModuleControls came
    bool moduleLive_ = true;
    QLineEdit* productId_;
    QLineEdit* messages_;
    QLineEdit* status_;
    TabHighSideDlg* highSide_;
    TabClimateDlg* climate_;
    TabSerialDlg* serial_;
    QTimer tick_;
    QTimer closePoll_;
    bool exiting_ = false;
    bool finished_ = false;
};

}  // namespace qx::vontar
