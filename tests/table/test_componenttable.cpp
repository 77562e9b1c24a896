/*
 * Checks the component table and the list model that presents it, without a dialog. Table rows
 * count from 0 and fields from 1, while the model puts a running number in column 0, so field c
 * appears in list column c. The model reads the table it was built on, and SetItemCount decides
 * how many rows it shows.
 */
#include <gtest/gtest.h>
#include <stdexcept>

#include "table/componentlistmodel.h"
#include "table/componenttable.h"

namespace {
TEST(ComponentTable, HoldsItsFullCapacityFromTheStartAndGrowsOnlyOnRequest)
{
    ComponentTable table;
    EXPECT_EQ(table.Capacity(), kMaxRows);
    // Rows are zero-based, so kMaxRows - 1 is the last valid index and kMaxRows itself must throw.
    EXPECT_TRUE(table.Row(kMaxRows - 1).loc.isEmpty());
    EXPECT_THROW(table.Row(kMaxRows), std::out_of_range);
    table.Reserve(6000);
    EXPECT_EQ(table.Capacity(), 6000);
    // A request below the present capacity must not shrink the table.
    table.Reserve(10);
    EXPECT_EQ(table.Capacity(), 6000);
}

TEST(ComponentTable, FieldsFollowTheSheetColumns)
{
    ComponentRow row;
    // Writing each column's number into its field exposes any swapped pair in the checks below.
    for (int c = 1; c <= kColumnCount; ++c)
        row.Field(c) = QString::number(c);
    EXPECT_EQ(row.loc, "1");
    EXPECT_EQ(row.x, "2");
    EXPECT_EQ(row.r, "4");
    EXPECT_EQ(row.stdValue, "5");
    EXPECT_EQ(row.unit, "8");
    EXPECT_EQ(row.actValue, "9");
    EXPECT_EQ(row.actUnit, "10");
    EXPECT_EQ(row.result, "11");
    EXPECT_THROW(row.Field(0), std::out_of_range);
    EXPECT_THROW(row.Field(12), std::out_of_range);
}

TEST(ComponentTable, EmptyRowsClearsOnlyTheRowsAsked)
{
    ComponentTable table;
    for (int i = 0; i < 3; ++i)
        for (int c = 1; c <= kColumnCount; ++c)
            table.Row(i).Field(c) = "v";
    // The argument is a count, not an index: 2 clears rows 0 and 1.
    table.EmptyRows(2);
    for (int c = 1; c <= kColumnCount; ++c) {
        EXPECT_TRUE(table.Row(0).Field(c).isEmpty());
        EXPECT_TRUE(table.Row(1).Field(c).isEmpty());
        EXPECT_EQ(table.Row(2).Field(c), "v");
    }
    table.EmptyRows(0); // one-row used range: nothing to empty
    table.EmptyRows(-3);
    EXPECT_EQ(table.Row(2).loc, "v");
}

TEST(ComponentListModel, MirrorsTheTableWithNumberedItems)
{
    ComponentTable table;
    ComponentListModel model(table);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 12);
    table.Row(0).loc = "R1";
    // Index 5001 is the last row of a full table, shown as number 5002.
    table.Row(5001).result = "OK";
    model.SetItemCount(kMaxRows);
    EXPECT_EQ(model.ItemText(0, 0), "1");
    EXPECT_EQ(model.ItemText(0, 1), "R1");
    EXPECT_EQ(model.ItemText(5001, 0), "5002");
    EXPECT_EQ(model.ItemText(5001, 11), "OK");
    EXPECT_EQ(model.ItemText(5002, 0), ""); // no item past the last
    model.SetItemCount(0);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ComponentListModel, CaptionsAndWidths)
{
    const char *captions[] = {"No.", "Loc.", "X", "Y", "R", "std value", "min value", "max value",
                              "unit", "act. value", "unit", ""};
    // One width per caption; the last column, which shows the result, has an empty caption.
    const int widths[] = {50, 80, 100, 100, 100, 100, 100, 100, 80, 100, 80, 100};
    ComponentTable table;
    ComponentListModel model(table);
    for (int c = 0; c < kListColumnCount; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), QString(captions[c])) << c;
        EXPECT_EQ(ComponentListModel::ColumnWidth(c), widths[c]) << c;
    }
}
}
