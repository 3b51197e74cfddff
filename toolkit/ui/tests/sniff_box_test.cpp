/*
 * Exercises two sniff views, a one-line-per-item list (SniffBoxMultiColumn) and a three-column
 * report tree (SniffBoxReport). Both are filled by DrainReceived, which pulls description pairs
 * from the DescriptionSource installed by SetSource. A pair either starts a row or updates the row
 * its name and key already own: the count goes up and the latest value shows. The tests cover row
 * formatting, a busy source, sorting, clearing, cut versus full texts, and how many cells a drain
 * redraws and repaints. They also cover stale marking and thousands of rows. FakeSource holds the
 * pairs to hand over in waiting and counts every take.
 */
#include "toolkit/ui/sniff_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPaintEvent>
#include <QTest>

#include "tests/kit/wait.h"
#include "tests/support/ui/qt_rig.h"

namespace qx::toolkit {

namespace {

// Stands in for the dictionary's two-list buffer: pairs wait until the
// view takes them, unless the buffer is busy.
struct FakeSource {
    DescriptionPairs waiting;
    bool busy = false;
    int takes = 0;
    // The returned function captures this, so the FakeSource must outlive the box it is given to.
    // A busy take returns false and leaves waiting intact for the next drain.
    DescriptionSource Source() {
        return [this](DescriptionPairs& out) {
            ++takes;
            if (busy) {
                return false;
            }
            out = std::move(waiting);
            // Clearing after the move leaves waiting surely empty, so a later drain with nothing
            // queued receives no pairs.
            waiting.clear();
            return true;
        };
    }
};

std::string Row(const QListWidget& list, int row) {
    return list.item(row)->text().toStdString();
}

std::vector<std::string> Cells(const QTreeWidget& tree, int row) {
    const QTreeWidgetItem* item = tree.topLevelItem(row);
    return {item->text(0).toStdString(), item->text(1).toStdString(), item->text(2).toStdString()};
}

class SniffBoxTest : public qx::rig::QtTest {
  protected:
    FakeSource source;
};

TEST_F(SniffBoxTest, MultiColumnRowsCountEveryReceptionAndShowTheLatestValue) {
    SniffBoxMultiColumn box;
    // Draining before any source is set must do nothing and add no rows.
    box.DrainReceived();  // no source: nothing
    box.SetSource(source.Source());
    source.waiting = {{"dcVoltage", "13.2 V"},
                      {"acFreq", "60 Hz"},
                      {"dcVoltage", "13.4 V"},
                      {"dcVoltage", "13.6 V"}};
    box.DrainReceived();
    ASSERT_EQ(box.count(), 2);
    // Three of the four pairs share a name, so they fold into one row with count 3 and the last
    // value, 13.6 V. The name is padded to a fixed width and the value right-aligned, followed by
    // the count and a bar.
    EXPECT_EQ(Row(box, 0), "dcVoltage               =          13.6 V    3 | ");
    EXPECT_EQ(Row(box, 1), "acFreq                  =           60 Hz    1 | ");

    source.busy = true;
    source.waiting = {{"acFreq", "50 Hz"}};
    // A false return from the source leaves the 50 Hz pair queued. It is applied on the next
    // drain, which raises the count to 2.
    box.DrainReceived();
    EXPECT_EQ(Row(box, 1), "acFreq                  =           60 Hz    1 | ")
        << "a busy buffer leaves the rows as they were";
    source.busy = false;
    box.DrainReceived();
    EXPECT_EQ(Row(box, 1), "acFreq                  =           50 Hz    2 | ");

    box.SortRows();
    EXPECT_EQ(Row(box, 0).substr(0, 6), "acFreq");
    EXPECT_EQ(Row(box, 1).substr(0, 9), "dcVoltage");
    source.waiting = {{"acFreq", "51 Hz"}};
    // The entry for acFreq must now point at row 0, where the sort moved it; otherwise the update
    // would land on dcVoltage.
    box.DrainReceived();
    EXPECT_EQ(Row(box, 0), "acFreq                  =           51 Hz    3 | ")
        << "sorting moved the row and the entry followed it";

    box.ClearRows();
    EXPECT_EQ(box.count(), 0);
    source.waiting = {{"dcVoltage", "12.0 V"}};
    // ClearRows forgets the counts as well, so a value heard again restarts at 1.
    box.DrainReceived();
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(Row(box, 0), "dcVoltage               =          12.0 V    1 | ");
}

// Two loads whose titles show the same group keep a line each.
TEST_F(SniffBoxTest, LinesOfOneTitleStayApartByTheirKey) {
    SniffBoxMultiColumn box;
    box.SetSource(source.Source());
    // The third field keeps lines apart. Key :22 is heard twice (count 2, latest 30.0 %) and :01
    // once, and rows keep the order in which their first pair arrived.
    source.waiting = {{"dlOpStatus [G00]", "25.0 %", "1FFBD:10:22"},
                      {"dlOpStatus [G00]", "50.0 %", "1FFBD:10:01"},
                      {"dlOpStatus [G00]", "30.0 %", "1FFBD:10:22"}};
    box.DrainReceived();
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(Row(box, 0), "dlOpStatus [G00]        =          30.0 %    2 | ");
    EXPECT_EQ(Row(box, 1), "dlOpStatus [G00]        =          50.0 %    1 | ");
}

TEST_F(SniffBoxTest, ReportRowsShowCutTextsFirstAndFullTextsAfterAnUpdate) {
    SniffBoxReport box;
    box.resize(600, 300);
    box.SetFontAndColumns(100, 0.5, 0.4, 0.1);
    EXPECT_EQ(box.headerItem()->text(0), QStringLiteral("Item"));
    EXPECT_EQ(box.headerItem()->text(2), QStringLiteral("Count"));
    box.SetSource(source.Source());
    const std::string longName = "gcAGSCriterion Demand Long Name";
    source.waiting = {{longName, "Generator Running Fast"}, {"whOpMode", "Auto"}};
    box.DrainReceived();
    ASSERT_EQ(box.topLevelItemCount(), 2);
    // On a row's first appearance, texts too long for their column end in "..", here both name and
    // value, and the count shows in brackets.
    EXPECT_EQ(Cells(box, 0),
              (std::vector<std::string>{"gcAGSCriterion Demand ..", "Generator Runn..", "[1]"}));
    source.waiting = {{longName, "Generator Running Fast"}, {"whOpMode", "Manual"}};
    box.DrainReceived();
    // After its second update a row holds the full name and value, and its count reads [2].
    EXPECT_EQ(Cells(box, 0), (std::vector<std::string>{longName, "Generator Running Fast", "[2]"}));
    EXPECT_EQ(Cells(box, 1), (std::vector<std::string>{"whOpMode", "Manual", "[2]"}));

    box.SortRows();
    ASSERT_EQ(box.topLevelItemCount(), 2);
    // After sorting, the name is padded with spaces to 24 characters and the value is
    // right-aligned in 16.
    EXPECT_EQ(Cells(box, 1),
              (std::vector<std::string>{"whOpMode                ", "          Manual", "[2]"}));
    box.ClearRows();
    // Sorting an empty view must leave both the tree and the table behind it empty.
    box.SortRows();
    EXPECT_EQ(box.topLevelItemCount(), 0);
    EXPECT_EQ(box.table().size(), 0u);
}

// A line heard several times between two drains is drawn once, with its
// last value and full count; a drain with nothing new draws nothing.
TEST_F(SniffBoxTest, ALineIsRedrawnOncePerDrainAndOnlyWhenItChanged) {
    SniffBoxReport box;
    box.SetSource(source.Source());
    int redraws = 0;
    // Each dataChanged from the model counts as one redraw, so the total measures how many cell
    // updates a drain emits.
    QObject::connect(box.model(), &QAbstractItemModel::dataChanged, [&] { ++redraws; });
    source.waiting = {{"dcVoltage", "13.30 Vdc"}, {"acFreq", "60 Hz"}};
    box.DrainReceived();
    redraws = 0;
    source.waiting = {{"dcVoltage", "13.20 Vdc"},
                      {"dcVoltage", "13.10 Vdc"},
                      {"acFreq", "60 Hz"},
                      {"dcVoltage", "13.00 Vdc"}};
    // Four pairs between drains: dcVoltage three times with changing values, and acFreq once with
    // an unchanged value.
    box.DrainReceived();
    EXPECT_EQ(Cells(box, 0), (std::vector<std::string>{"dcVoltage", "13.00 Vdc", "[4]"}));
    EXPECT_EQ(Cells(box, 1), (std::vector<std::string>{"acFreq", "60 Hz", "[2]"}));
    // Each line's name, value and count once (its first update shows them
    // in full); drawn per update, dcVoltage alone would take seven.
    EXPECT_EQ(redraws, 6);
    redraws = 0;
    // A drain with nothing queued must emit no dataChanged at all.
    box.DrainReceived();
    EXPECT_EQ(redraws, 0);
}

// Each cell a drain changes is drawn again, the top row's too, and the rows
// keep one height.
TEST_F(SniffBoxTest, ADrainedChangeIsDrawnAgain) {
    struct Paints : QObject {
        // Returning false lets every paint through, while each paint's region is added to the
        // total.
        bool eventFilter(QObject* /*watched*/, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                region += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
        QRegion region;
    } paints;
    SniffBoxReport box;
    box.resize(400, 200);
    box.SetFontAndColumns(100, 0.5, 0.4, 0.1);
    box.SetSource(source.Source());
    source.waiting = {{"dcVoltage", "13.30 Vdc"}, {"acFreq", "60 Hz"}};
    box.DrainReceived();
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The filter goes on only after the window is exposed, so the first full paint is not counted.
    box.viewport()->installEventFilter(&paints);
    for (int row : {0, 1}) {
        // The region is reset before each drain so only that drain's paints count; both rows are
        // tried, the top one included.
        paints.region = QRegion();
        source.waiting = {{row == 0 ? "dcVoltage" : "acFreq", "12.00 Vdc"}};
        box.DrainReceived();
        const QRect value = box.visualRect(box.model()->index(row, 1));
        const QRect count = box.visualRect(box.model()->index(row, 2));
        // Painting happens on a later pass of the event loop, so the test waits for the value
        // cell; by then the count cell must have been painted too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints.region.contains(value); },
                                    qx::kit::PatientMs(5000)))
            << row;
        EXPECT_TRUE(paints.region.contains(count)) << row;
    }
    EXPECT_EQ(box.visualItemRect(box.topLevelItem(0)).height(),
              box.visualItemRect(box.topLevelItem(1)).height());
}

// Once the target has gone quiet or the hub has gone, no row shows its last
// reading as current: each reads "N/D", greyed, until its own next update.
TEST_F(SniffBoxTest, StaleRowsReadNoDataUntilTheirNextUpdate) {
    SniffBoxReport report;
    SniffBoxMultiColumn lines;
    FakeSource other;
    report.SetSource(source.Source());
    lines.SetSource(other.Source());
    const DescriptionPairs heard = {{"dcVoltage", "13.30 Vdc"}, {"acFreq", "60 Hz"}};
    source.waiting = heard;
    other.waiting = heard;
    report.DrainReceived();
    lines.DrainReceived();
    // A cell counts as greyed when its foreground brush equals the view's disabled-text brush.
    const auto grey = [](const QWidget& view, QVariant brush) {
        return brush == QVariant(view.palette().brush(QPalette::Disabled, QPalette::Text));
    };

    // MarkStale replaces every value with N/D and greys the value and count but keeps the counts.
    // The report's names come out padded, as after a sort.
    report.MarkStale();
    lines.MarkStale();
    EXPECT_EQ(Cells(report, 0),
              (std::vector<std::string>{"dcVoltage               ", "N/D", "[1]"}));
    EXPECT_EQ(Cells(report, 1)[1], "N/D");
    EXPECT_TRUE(grey(report, report.topLevelItem(0)->data(1, Qt::ForegroundRole)));
    EXPECT_TRUE(grey(report, report.topLevelItem(0)->data(2, Qt::ForegroundRole)));
    EXPECT_EQ(Row(lines, 0), "dcVoltage               =             N/D    1 | ");
    EXPECT_TRUE(grey(lines, lines.item(0)->data(Qt::ForegroundRole)));

    // One value comes again: that row is current, the other stays stale,
    // and a sort keeps both as they are.
    source.waiting = {{"dcVoltage", "13.10 Vdc"}};
    other.waiting = {{"dcVoltage", "13.10 Vdc"}};
    report.DrainReceived();
    lines.DrainReceived();
    // After the sort, acFreq is row 0 and dcVoltage is row 1 in both views.
    report.SortRows();
    lines.SortRows();
    EXPECT_EQ(Cells(report, 1)[1], "       13.10 Vdc");
    // The update clears the row's foreground, so an invalid QVariant means the row is drawn in its
    // normal colour again.
    EXPECT_FALSE(report.topLevelItem(1)->data(1, Qt::ForegroundRole).isValid());
    EXPECT_EQ(Cells(report, 0)[1], "             N/D");
    EXPECT_TRUE(grey(report, report.topLevelItem(0)->data(1, Qt::ForegroundRole)));
    EXPECT_EQ(Row(lines, 1), "dcVoltage               =       13.10 Vdc    2 | ");
    EXPECT_FALSE(lines.item(1)->data(Qt::ForegroundRole).isValid());
    EXPECT_TRUE(grey(lines, lines.item(0)->data(Qt::ForegroundRole)));
}

TEST_F(SniffBoxTest, ManyDistinctNamesAllGetRowsAndSortWithoutALimit) {
    SniffBoxMultiColumn box;
    box.SetSource(source.Source());
    // Names are added in descending order so the sort has work to do. Sorting is by text, so
    // item10 follows item1 rather than item2.
    for (int i = 12000; i > 0; --i) {
        source.waiting.emplace_back("item" + std::to_string(i), "1");
    }
    box.DrainReceived();
    box.SortRows();
    // Every one of the 12000 distinct names gets a row, with no cap on the number of rows.
    ASSERT_EQ(box.count(), 12000);
    EXPECT_EQ(Row(box, 0).substr(0, 5), "item1");
    EXPECT_EQ(Row(box, 1).substr(0, 6), "item10");
}

}  // namespace

}  // namespace qx::toolkit
