/*
 * Implements the module browser. Fill reads each module file in the browse folder into an entry.
 * It then adds programs, device-list, definition and script files as plain entries, unless an
 * entry already names them. The finished list is stored as a shared pointer to a const list, and
 * each visible row carries its index into that list. A double-click posts the run request to the
 * receiver, queued, with a ModuleRef holding the shared list and the index. The request therefore
 * outlives the dialog, which deletes itself once finished.
 */
#include "hub/app/external_module_dlg.h"

#include <unistd.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "hub/app/list_boxes.h"
#include "platform/text.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::hub {

namespace {

// Compares the name's tail after lowering it, so `ending` must be given in lower case. The name
// must be longer than the ending, so a file named just ".exe" does not count.
bool EndsWithNoCase(const std::string& name, std::string_view ending) {
    return name.size() > ending.size() &&
           qx::platform::ToLowerAscii(name.substr(name.size() - ending.size())) == ending;
}

// An exact comparison with each entry's file, case included.
bool IsListedIn(const ModuleList& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Module& entry) { return entry.file == name; });
}

// The row remembers its index into entries_, so rows can be sorted by description and still find
// their entry.
class EntryItem final : public QListWidgetItem {
  public:
    EntryItem(const QString& text, std::size_t i) : QListWidgetItem(text), index(i) {}
    std::size_t index;
};

}  // namespace

// Each name is counted at most once. A ".exe" name is taken before the execute test. The browser's
// own kinds are kept out even when they are marked executable.
std::vector<std::string> ListFolderPrograms(const std::string& folder) {
    std::vector<std::string> programs;
    for (const std::string& name : ListFolderFiles(folder, "")) {
        if (EndsWithNoCase(name, ".exe")) {
            programs.push_back(name);
            continue;
        }
        const bool ownKind = EndsWithNoCase(name, ".rvc") || EndsWithNoCase(name, ".qxdl") ||
                             EndsWithNoCase(name, ".def") || EndsWithNoCase(name, ".scp");
        // X_OK asks whether this process may execute the file. A file that fails the check is left
        // out.
        if (!ownKind && ::access(JoinModulePath(folder, name).c_str(), X_OK) == 0) {
            programs.push_back(name);
        }
    }
    return programs;
}

// entries_ starts as an empty list rather than null, so entries() and the run path never see a
// null pointer before Fill.
ExternalModuleDlg::ExternalModuleDlg(QObject& receiver, RunRequest runRequest)
    : QDialog(nullptr),
      receiver_(receiver),
      runRequest_(std::move(runRequest)),
      entries_(std::make_shared<const ModuleList>()) {
    setWindowTitle(QStringLiteral("External Modules"));
    setFixedSize(platform::DluSize(309, 176));
    setModal(false);

    list_ = platform::PlaceControl(this, new QListWidget, kList, 7, 7, 295, 144);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    folder_ = platform::PlaceControl(this, new QLineEdit, kFolder, 7, 155, 238, 14);
    folder_->setReadOnly(true);
    auto* done = platform::PlaceControl(this, new QPushButton(QStringLiteral("Done")), kDone, 252,
                                        155, 50, 14);
    done->setDefault(true);

    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnListDoubleClick(); });
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    // Done and Esc end the browser, its entries with it (requests already
    // posted keep theirs).
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
}

void ExternalModuleDlg::AddPlainEntries(ModuleList& list, const std::vector<std::string>& names,
                                        ModuleKind kind) {
    for (const std::string& name : names) {
        // A definition entry's file is the runner, so its own name is what
        // a module file would name. A module file naming "tool.exe" stands
        // for the Linux program "tool" as well.
        if (IsListedIn(list, name) ||
            (kind == ModuleKindProgram && IsListedIn(list, name + ".exe"))) {
            continue;
        }
        // The entry's folder is the browse folder. Its description, which the list shows and sorts
        // by, is the bare file name.
        Module entry;
        entry.kind = kind;
        entry.folder = browseFolder_;
        entry.description = name;
        if (kind == ModuleKindDefinition) {
            entry.file = "Quexkit.exe";
            // The definition file's name becomes the runner's parameter.
            entry.params = name;
        } else {
            entry.file = name;
        }
        list.push_back(std::move(entry));
    }
}

void ExternalModuleDlg::Fill() {
    folder_->setText(platform::PathToQString(browseFolder_));
    ModuleList list;
    // Module files are read first, so AddPlainEntries can skip any plain file that a module file
    // already names. A module file that fails to read adds no entry.
    for (const std::string& name : ListFolderFiles(browseFolder_, ".RVC")) {
        Module entry;
        if (entry.ReadModuleFile(JoinModulePath(browseFolder_, name))) {
            entry.folder = browseFolder_;
            list.push_back(std::move(entry));
        }
    }
    AddPlainEntries(list, ListFolderPrograms(browseFolder_), ModuleKindProgram);
    AddPlainEntries(list, ListFolderFiles(browseFolder_, ".QXDL"), ModuleKindDeviceListCompare);
    AddPlainEntries(list, ListFolderFiles(browseFolder_, ".DEF"), ModuleKindDefinition);
    AddPlainEntries(list, ListFolderFiles(browseFolder_, ".SCP"), ModuleKindScript);

    // The new list replaces entries_ as a whole. ModuleRefs already posted keep the old list alive
    // through their own shared pointer.
    entries_ = std::make_shared<const ModuleList>(std::move(list));
    list_->clear();
    for (std::size_t i = 0; i < entries_->size(); ++i) {
        // Rows are inserted sorted by description, regardless of case. Each row's index still
        // points at its place in entries_.
        InsertSortedNoCase(*list_,
                           new EntryItem(platform::ToQString((*entries_)[i].description), i));
    }
}

void ExternalModuleDlg::OnListDoubleClick() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty() || !runRequest_) {
        return;
    }
    // The cast holds because Fill puts only EntryItem rows in the list.
    const auto* item = static_cast<const EntryItem*>(selected.front());
    ModuleRef module{entries_, item->index};
    // The lambda copies the request and the ModuleRef, so it no longer needs this dialog. It is
    // queued, so the run starts from the receiver's event loop after the double-click handling has
    // returned.
    QMetaObject::invokeMethod(
        &receiver_, [run = runRequest_, module] { run(kNoDevice, module); }, Qt::QueuedConnection);
}

}  // namespace qx::hub
