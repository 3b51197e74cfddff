// CTellmarDlg: the program's one window, the terminal box with its product
// line, the Clear and Clipboard buttons, the log-file controls and the
// old-style addressing switch.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
namespace qx::toolkit {
class HubConnection;
class ProductIDParser;
class TextView;
}  // namespace qx::toolkit
namespace qx::platform {
class FileChooser;
}

namespace qx::tellmar {

// The product line's text: a node's identification "Make*Model*Serial*Unit*"
// as "Make Model, serial Serial, unit Unit" (empty fields left out); any
// other text as it is.
std::string ProductLine(const std::string& text);

class NodeSession;
class PipeHandler;
class TerminalBox;

class CTellmarDlg : public QDialog {
  public:
    // Control ids, the objects' names.
    enum : int {
        kOk = 1,
        kTerminal = 1000,
        kClear = 1001,
        kClipboard = 1002,
        kOldStyle = 1003,
        kProduct = 1005,
        kLogPath = 1006,
        kLogToFile = 1007,
        kBrowse = 1008,
    };

    struct Parts {
        std::uint8_t target = 255;
        std::uint8_t ownAddress = 249;
        toolkit::HubConnection* hub = nullptr;
        toolkit::ProductIDParser* productParser = nullptr;
        PipeHandler* pipes = nullptr;
        // The browse button's file dialog; none: the button does nothing.
        qx::platform::FileChooser* files = nullptr;
    };

    explicit CTellmarDlg(Parts parts, QWidget* parent = nullptr);
    ~CTellmarDlg() override;

    TerminalBox* terminal() const { return terminal_; }
    toolkit::HubConnection* hub() const { return parts_.hub; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnInitDialog();
    void OnOldStyle();
    void OnLogToFile();
    void OnBrowse();
    // The hub has gone: said in the title, the terminal and its log.
    void OnHubGone();

    Parts parts_;
    bool initialised_ = false;
    TerminalBox* terminal_ = nullptr;
    QCheckBox* oldStyle_ = nullptr;
    QLineEdit* product_ = nullptr;
    QLineEdit* logPath_ = nullptr;
    QPushButton* browse_ = nullptr;
    QCheckBox* logToFile_ = nullptr;
    std::shared_ptr<toolkit::TextView> productView_;
    std::unique_ptr<NodeSession> session_;
};

}  // namespace qx::tellmar
