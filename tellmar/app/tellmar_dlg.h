// CTellmarDlg: the program's one window, the terminal box with its product
// line, the Clear and Clipboard buttons, the log-file controls and the
// old-style addressing switch.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class HubConnection;
class ProductIDParser;
class TextView;

namespace tellmar {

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

    // Asks for a log file's path; nullopt when the user cancels.
    using BrowseForLog = std::function<std::optional<std::string>(const std::string& current)>;

    struct Parts {
        std::uint8_t target = 255;
        std::uint8_t ownAddress = 249;
        HubConnection* hub = nullptr;
        ProductIDParser* productParser = nullptr;
        PipeHandler* pipes = nullptr;
        BrowseForLog browse;
    };

    explicit CTellmarDlg(Parts parts, QWidget* parent = nullptr);
    ~CTellmarDlg() override;

    TerminalBox* terminal() const { return terminal_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnInitDialog();
    void OnOldStyle();
    void OnLogToFile();
    void OnBrowse();

    Parts parts_;
    bool initialised_ = false;
    TerminalBox* terminal_ = nullptr;
    QCheckBox* oldStyle_ = nullptr;
    QLineEdit* product_ = nullptr;
    QLineEdit* logPath_ = nullptr;
    QPushButton* browse_ = nullptr;
    QCheckBox* logToFile_ = nullptr;
    std::shared_ptr<TextView> productView_;
};

}  // namespace tellmar
