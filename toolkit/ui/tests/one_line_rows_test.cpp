#include "toolkit/ui/one_line_rows.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QProxyStyle>
#include <QTreeWidget>

#include <malloc.h>

#include "tests/kit/sanitizers.h"
#include "tests/support/ui/qt_rig.h"
#include "toolkit/ui/list_font.h"

namespace qx::toolkit {

namespace {

// Counts how often a cell's text is laid out to find where it goes.
class CountingStyle final : public QProxyStyle {
  public:
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        if (element == SE_ItemViewItemText) {
            ++measures;
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_ItemViewItem) {
            ++measures;
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    mutable int measures = 0;
};

// A report list as the programs make theirs: one-line rows, fixed-pitch
// font, right-aligned values, a greyed cell, a selected row.
void Fill(QTreeWidget& tree) {
    tree.setRootIsDecorated(false);
    tree.setUniformRowHeights(true);
    tree.setColumnCount(3);
    tree.setFont(ListFont(100));
    tree.header()->setStretchLastSection(false);
    tree.resize(420, 160);
    tree.setColumnWidth(0, 200);
    tree.setColumnWidth(1, 120);
    tree.setColumnWidth(2, 60);
    const char* rows[][3] = {{"dcVoltage", "13.60 Vdc", "[12]"},
                             {"whOpMode", "Combustion", "[3]"},
                             {"acFreq", "60 Hz", "[1]"},
                             {"a name far too long for its column here", "N/D", "[7]"}};
    for (const auto& row : rows) {
        auto* line = new QTreeWidgetItem(QStringList{row[0], row[1], row[2]});
        line->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        line->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        tree.addTopLevelItem(line);
    }
    tree.topLevelItem(2)->setData(1, Qt::ForegroundRole,
                                  tree.palette().brush(QPalette::Disabled, QPalette::Text));
    tree.topLevelItem(1)->setSelected(true);
}

QImage Drawn(QTreeWidget& tree) {
    tree.show();
    tree.repaint();
    return tree.viewport()->grab().toImage();
}

class OneLineRowsTest : public qx::rig::QtTest {};

// The cells it draws itself look exactly as Qt draws them: texts left and
// right aligned, greyed, selected, and one too wide for its column (elided).
TEST_F(OneLineRowsTest, CellsLookAsQtDrawsThem) {
    QTreeWidget qt;
    QTreeWidget ours;
    Fill(qt);
    Fill(ours);
    ours.setItemDelegate(new OneLineRowDelegate(&ours));
    const QImage expected = Drawn(qt);
    const QImage drawn = Drawn(ours);
    ASSERT_EQ(drawn.size(), expected.size());
    EXPECT_TRUE(drawn == expected);
    EXPECT_EQ(ours.visualItemRect(ours.topLevelItem(3)).height(),
              qt.visualItemRect(qt.topLevelItem(3)).height());
}

// A cell whose text changes, in the top row too, is drawn again without
// its text being measured: the measuring is done once per column.
TEST_F(OneLineRowsTest, AChangedCellIsDrawnWithoutMeasuringItsText) {
    CountingStyle style;
    QTreeWidget tree;
    tree.setStyle(&style);
    Fill(tree);
    // Qt draws (and measures) a cell too wide for its room each time.
    tree.topLevelItem(3)->setText(0, QStringLiteral("iEchoMode"));
    tree.setItemDelegate(new OneLineRowDelegate(&tree));
    Drawn(tree);
    const int before = style.measures;
    for (int count = 13; count < 63; ++count) {
        tree.topLevelItem(0)->setText(2, QStringLiteral("[%1]").arg(count));
        tree.topLevelItem(2)->setText(2, QStringLiteral("[%1]").arg(count));
        tree.viewport()->grab();
    }
    EXPECT_EQ(tree.topLevelItem(0)->text(2), "[62]");
    EXPECT_LE(style.measures - before, 3) << "once per column at most";
}

// A list whose counts keep changing for hours (every link change brings new
// texts too) holds no more for it than a screen's worth of lines: the heap
// the drawing keeps stays small however many texts have been drawn.
TEST_F(OneLineRowsTest, ALongRunOfChangingCountsKeepsTheHeapSmall) {
#if defined(QX_UNDER_ASAN) || defined(QX_UNDER_TSAN)
    GTEST_SKIP() << "the sanitizers keep their own heap";
#else
    QTreeWidget tree;
    Fill(tree);
    tree.setItemDelegate(new OneLineRowDelegate(&tree));
    Drawn(tree);
    const auto held = [] { return static_cast<long>(mallinfo2().uordblks); };
    const long before = held();
    for (int count = 0; count < 6000; ++count) {
        tree.topLevelItem(0)->setText(2, QStringLiteral("[%1]").arg(count));
        tree.viewport()->grab();
    }
    EXPECT_EQ(tree.topLevelItem(0)->text(2), "[5999]");
    EXPECT_LT(held() - before, 512 * 1024) << "bytes kept: " << held() - before;
#endif
}

}  // namespace

}  // namespace qx::toolkit
