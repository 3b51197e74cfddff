// Caldrin's main window and every section's child list with the values the
// simulated KV2200 gave through the real hub: saved as artefacts page by
// page, and checked for texts wider than their room.
#include <QDialog>
#include <QScrollBar>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "caldrin/app/tests/bench_window.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/ui/datum_box.h"

using namespace std::chrono_literals;

using namespace qx::toolkit;

namespace qx::caldrin::test {
namespace {

using qx::rig::ClippedTexts;
using qx::rig::Grab;
using qx::rig::WaitFor;

// The rows of `view` whose value is still "N/D".
std::vector<std::string> Unread(const QTreeWidget& view) {
    std::vector<std::string> out;
    for (int r = 0; r < view.topLevelItemCount(); ++r) {
        if (view.topLevelItem(r)->text(DatumBoxReport::kValue) == "N/D") {
            out.push_back(
                view.topLevelItem(r)->text(DatumBoxReport::kItem).trimmed().toStdString());
        }
    }
    return out;
}

// Every item below the list's rows, at any depth, that reads "N/D".
std::vector<std::string> UnreadBelow(ItemList& list) {
    auto lock = LockModel();
    std::vector<std::string> out;
    std::set<Datum*> seen;
    std::function<void(Datum*)> walk = [&](Datum* item) {
        if (!seen.insert(item).second) {
            return;
        }
        if (item->FormatValue() == "N/D") {
            out.push_back(item->GetTitle());
        }
        for (Datum* child : list.ChildrenOf(item)) {
            walk(child);
        }
    };
    for (int r = 0; r < list.RowCount(); ++r) {
        walk(list.RowItem(r));
    }
    return out;
}

std::string ArtefactName(const std::string& text) {
    std::string name = "caldrin_section_";
    for (char c : text) {
        const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (word) {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    while (name.back() == '_') {
        name.pop_back();
    }
    return name;
}

// Every page of `view`, scrolled from the top: each one saved and checked;
// the number of pages.
int CheckPages(QWidget& window, QTreeWidget& view, const std::string& name) {
    view.scrollToTop();
    QScrollBar* bar = view.verticalScrollBar();
    for (int page = 1;; ++page) {
        QApplication::processEvents();
        const std::string shot = page == 1 ? name : name + "_" + std::to_string(page);
        EXPECT_FALSE(Grab(window, shot).empty()) << shot;
        EXPECT_EQ(ClippedTexts(window), std::vector<std::string>{}) << shot;
        if (bar->value() >= bar->maximum()) {
            return page;
        }
        bar->setValue(bar->value() + bar->pageStep());
    }
}

TEST_F(BenchWindowTest, EverySectionWithTheModulesValues) {
    ASSERT_NO_FATAL_FAILURE(Open("68 68"));
    QTreeWidget& view = *qx::rig::FindByIdAs<QTreeWidget>(*dialog, CaldrinDlg::kSettings);
    // The module's identification, its clock and its settings arrive as the
    // schedule goes round.
    EXPECT_TRUE(WaitFor(
        [&] { return Edit(CaldrinDlg::kProductId).find("KV2200") != std::string::npos; }, 30s))
        << Edit(CaldrinDlg::kProductId);
    EXPECT_TRUE(
        WaitFor([&] { return Edit(CaldrinDlg::kClock).find("12:") != std::string::npos; }, 30s))
        << Edit(CaldrinDlg::kClock);
    EXPECT_TRUE(WaitFor([&] { return Unread(view).empty(); }, 60s))
        << ::testing::PrintToString(Unread(view));
    EXPECT_GE(CheckPages(*dialog, view, "caldrin_main_module"), 2);

    // Every one of the 34 sections: the separator line has nothing to open,
    // every other row opens its child window, whatever its switch reads.
    int sections = 0;
    std::string name;
    bool shown = false;
    for (int r = 0; r < view.topLevelItemCount(); ++r) {
        ++sections;
        if (!dialog->list().ViewOf(r).children) {
            EXPECT_EQ(dialog->list().ViewOf(r).description, std::string(30, '-'));
            continue;
        }
        name = ArtefactName(dialog->list().ViewOf(r).description);
        shown = false;
        prompts.OnModal([&](QDialog& child) {
            child.show();
            // Widened as far as the settings list, as a technician does for
            // the longest names (the window keeps its size for next time).
            child.resize(std::max(child.width(), view.width() * 3 / 4), child.height() * 3 / 2);
            auto* rows = child.findChild<QTreeWidget*>();
            if (rows == nullptr) {
                ADD_FAILURE() << name << ": no list";
                return 0;
            }
            shown = true;
            EXPECT_TRUE(WaitFor([&] { return rows->topLevelItemCount() > 0; }));
            EXPECT_TRUE(WaitFor([&] { return Unread(*rows).empty(); }, 20s))
                << name << ": " << ::testing::PrintToString(Unread(*rows));
            CheckPages(child, *rows, name);
            return 0;
        });
        dialog->list().OpenChildList(r);
        EXPECT_TRUE(shown) << name;
    }
    EXPECT_EQ(sections, 34);

    // Below the sections too, at any depth, every item has its value from
    // the module, but one: "Current Capacity" reads byte 8 of its message,
    // past the eight bytes the module's answer carries.
    std::vector<std::string> unread;
    EXPECT_TRUE(WaitFor(
        [&] {
            unread = UnreadBelow(dialog->list());
            return unread == std::vector<std::string>{"Current Capacity"};
        },
        30s))
        << ::testing::PrintToString(unread);
}

}  // namespace
}  // namespace qx::caldrin::test
