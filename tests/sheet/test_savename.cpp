/*
 * Pins the names under which workbooks are saved and the text that cell values become. One fixed
 * local time feeds the path cases and the test of neighbouring seconds, so the expected names can
 * be written out as literals. The stamp and the cell text are also tested alone, without a path or
 * a workbook.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include "sheet/savename.h"
#include "sheet/spreadsheetlink.h"

namespace {
// Hour 9 and minute 5 have one digit, so the expected 090541 shows that the stamp pads with zeros.
const QDateTime kWhen(QDate(2013, 5, 7), QTime(9, 5, 41), Qt::LocalTime);

struct NameCase {
    const char *opened, *saved;
};

class SaveNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SaveNameTest, KeepsFolderAndExtension)
{
    EXPECT_EQ(SaveName(GetParam().opened, kWhen), QString(GetParam().saved));
}

// The stamp goes before the last dot of the file name: board.v2.xlsx keeps .v2 in front of it, and
// .hidden counts as all extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveNameTest,
    ::testing::Values(NameCase{"/data/board.xls", "/data/board20130507090541.xls"},
                      NameCase{"/lot.7/board.xls", "/lot.7/board20130507090541.xls"},
                      NameCase{"/data/board", "/data/board20130507090541"},
                      NameCase{"/data/board.v2.xlsx", "/data/board.v220130507090541.xlsx"},
                      NameCase{"/data/.hidden", "/data/20130507090541.hidden"},
                      NameCase{"board.ods", "board20130507090541.ods"}));

TEST(SaveName, SavesInDifferentSecondsGetDifferentNames)
{
    const QString a = SaveName("/data/board.xls", kWhen);
    const QString b = SaveName("/data/board.xls", kWhen.addSecs(1));
    EXPECT_NE(a, b);
    EXPECT_EQ(b, "/data/board20130507090542.xls");
    EXPECT_EQ(SaveName("/data/board.xls", kWhen.addMSecs(400)), a); // same second, same name
}

TEST(TimeStamp, FourteenDigitsOfLocalTime)
{
    EXPECT_EQ(TimeStamp(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::LocalTime)), "19991231235959");
    const QDateTime utc = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    EXPECT_EQ(TimeStamp(utc), utc.toLocalTime().toString("yyyyMMddHHmmss"));
}

TEST(CellText, NumbersWithSixDecimalsOthersAsTheyStand)
{
    EXPECT_EQ(CellText(CellValue::Number(4.7)), "4.700000");
    EXPECT_EQ(CellText(CellValue::Number(100)), "100.000000");
    EXPECT_EQ(CellText(CellValue::Number(-0.5)), "-0.500000");
    EXPECT_EQ(CellText(CellValue::Number(0.0000001)), "0.000000");
    EXPECT_EQ(CellText(CellValue::Number(12)), "12.000000");
    // 1e300 has 301 digits before the point; the point and six decimals add 7.
    EXPECT_EQ(CellText(CellValue::Number(1e300)).size(), 301 + 7);
    EXPECT_EQ(CellText(CellValue::Text(" R1")), " R1");
    EXPECT_EQ(CellText(CellValue()), "");
    EXPECT_EQ(CellText(CellValue::Other("TRUE")), "TRUE");
}
}
