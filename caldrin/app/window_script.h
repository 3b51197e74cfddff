// A window script for tests that run Caldrin as the hub starts it: one
// command a line, run on the window thread in 50 ms steps, so the window
// keeps working between them. Named by QX_CALDRIN_SCRIPT.
//
//   wait-value TITLE=TEXT MS   a row of the list (any depth) shows TEXT
//   set TITLE=TEXT             changes a setting as an edit does
//   save PATH                  saves a clone file to PATH
//   load PATH                  loads PATH into the module, stage by stage
//   compare PATH               compares the module with PATH
//   wait-stuck MS              the clone's warning dialog shows
//   stop-cloning               stops a clone as "Stop Cloning" does
//   mark-log                   later wait-log commands look past this point
//   wait-log TEXT MS           a log line since the mark holds TEXT
//   wait-file PATH MS          a file at PATH exists (the test's go-ahead)
//   dump-log PATH              writes the log lines to PATH
//   quit                       closes the window as "Done" does
// A wait that runs out logs "SCRIPT FAILED: <line>" and closes the window.
#pragma once

#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class Datum;

namespace caldrin {

class CaldrinDlg;

class WindowScript {
  public:
    WindowScript(CaldrinDlg& dialog, std::vector<std::string> lines,
                 std::function<void(std::string)> answerFile);
    static std::vector<std::string> Load(const std::string& path);
    void Start();

  private:
    void Step();
    bool Run(const std::string& line);  // true: go on to the next line
    void Fail(const std::string& line);
    Datum* Find(const std::string& title) const;

    CaldrinDlg& dialog_;
    std::vector<std::string> lines_;
    std::function<void(std::string)> answerFile_;
    std::size_t next_ = 0;
    std::size_t mark_ = 0;
    bool waiting_ = false;
    std::chrono::steady_clock::time_point deadline_;
    QTimer timer_;
};

}  // namespace caldrin
