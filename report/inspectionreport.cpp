/*
 * Lays out an inspection record as an A4 or Letter PDF, works out a SHA-256 identity for the
 * record and derives the PDF's path from the workbook's. WriteInspectionReport runs Lay twice over
 * the same content: first with a Pages that has no painter, which only moves its cursor and
 * counts, then with one that draws and can print the page total. Lay decides what the report holds
 * and in which order; Pages decides where it falls and when a new page starts. Both passes must
 * therefore move the cursor alike, whether or not anything is painted. The PDF is written through
 * a QSaveFile, so the target path receives the new report only when the final commit succeeds.
 */
#include "report/inspectionreport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "board/board.h"
#include "board/boardoutcome.h"
#include "feedback/boardtally.h"
#include "judge/judgement.h"
#include "visual/checkkind.h"
#include "map/boardmap.h"
#include "report/boardpicture.h"
#include "report/rowfigures.h"

namespace {
// The report's texts, translated in the context "InspectionReport".
struct Text {
    // Gives plain functions and the classes here a static tr() without a QObject behind it.
    Q_DECLARE_TR_FUNCTIONS(InspectionReport)
};

constexpr int kDpi = 300;
// Device units per millimetre, 300 / 25.4 or about 11.81. It holds only because
// WriteInspectionReport sets the writer's resolution to kDpi before anything is laid out.
constexpr double kMm = kDpi / 25.4;
const QColor kNgColour(200, 0, 0);
const QColor kNotMeasuredColour(110, 110, 110);
const QColor kHeaderFill(225, 225, 225);

// A family with both Latin and Chinese glyphs, so locations in either read back as written.
QFont ReportFont(double points, bool bold = false)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The shares of one table should add up to no more than 1, since TableCells places the columns one
// after another and does not scale them to fit.
struct Column {
    QString caption;
    double share; // of the text width
};

// A table row's cells, its colour and weight, and a line under it across the table (empty: none).
struct TableRow {
    // In the order of the table's columns. A list shorter than the columns leaves the remaining
    // cells blank.
    QStringList cells;
    QColor pen = Qt::black;
    bool bold = false;
    QString note;
};

// Lays out and draws the pages. Run once without a painter to count the pages, then again to
// draw them with the count known.
class Pages {
public:
    // Reads the writer's width and height, so the page layout must be set beforehand. The
    // initialisers build on each other (area, body font, its metrics, row height), which ties them
    // to the order in which the members are declared.
    Pages(QPdfWriter &writer, QPainter *painter, int pageCount, QString identity = QString())
        : m_writer(writer), m_p(painter), m_pageCount(pageCount), m_identity(std::move(identity)),
          m_area(QPointF(0, 0), QSizeF(writer.width(), writer.height())),
          m_body(ReportFont(8.5)), m_bodyMetrics(m_body, &writer),
          m_rowHeight(m_bodyMetrics.height() * 1.4)
    {
        // Room for the page number at the foot.
        m_bottom = m_area.bottom() - m_bodyMetrics.height() * 2;
    }

    int Page() const { return m_page; }
    double Width() const { return m_area.width(); }

    // Text in a font, wrapped to the width.
    void Paragraph(const QString &text, const QFont &font, double spaceAfter = 0)
    {
        // Metrics are taken for the writer, not the screen, so that the sizes are in the PDF's own
        // units and the counting pass measures exactly what the drawing pass will need.
        const QFontMetricsF metrics(font, &m_writer);
        // The height of 1e6 leaves the box unbounded downwards, so only the width makes the text
        // wrap. Wrapping anywhere lets a long path without spaces break too.
        const QRectF box = metrics.boundingRect(QRectF(0, 0, Width(), 1e6), Qt::TextWrapAnywhere, text);
        Need(box.height());
        if (m_p) {
            m_p->setFont(font);
            m_p->setPen(Qt::black);
            m_p->drawText(QRectF(0, m_y, Width(), box.height()), Qt::TextWrapAnywhere, text);
        }
        // Outside the painter check on purpose, as are the other cursor moves in this class: a
        // move made only while drawing would put the page breaks, and so the page total, out of
        // step between the passes.
        m_y += box.height() + spaceAfter;
    }

    // Cells side by side on one line, each in an equal share of the width.
    void Line(const QStringList &cells, const QFont &font, double spaceAfter = 0)
    {
        const QFontMetricsF metrics(font, &m_writer);
        Need(metrics.height());
        if (m_p) {
            m_p->setFont(font);
            m_p->setPen(Qt::black);
            const double w = Width() / cells.size();
            // Drawing at a point places the baseline there, hence the ascent added to the top of
            // the line.
            for (int i = 0; i < cells.size(); ++i)
                m_p->drawText(QPointF(i * w, m_y + metrics.ascent()), cells[i]);
        }
        m_y += metrics.height() + spaceAfter;
    }

    void Space(double height) { m_y += height; }

    // The whole board, its legend of marker colours under it.
    void Map(const ComponentTable &table, int items, const BoardDrawing *drawing, MapBackground background)
    {
        // Keeps the map's proportions when it is stretched to the full text width.
        const double height = Width() * kMapHeight / kMapWidth;
        const double legend = m_bodyMetrics.height() * 1.6;
        Need(height + legend);
        if (m_p)
            PaintWholeBoard(*m_p, QRectF(0, m_y, Width(), height), table, items + 1, drawing, background);
        m_y += height + m_bodyMetrics.height() * 0.4;
        Legend(background);
    }

    // A table of count rows under a heading; its header row starts every page it runs on. A cell
    // too long for its column wraps onto more lines of its row; whenEmpty stands for no rows.
    void Table(const QString &heading, const std::vector<Column> &columns, int count,
               const std::function<TableRow(int)> &rowAt, const QString &whenEmpty, double points = 7.5)
    {
        const QFont headingFont = ReportFont(11, true);
        const QFontMetricsF headingMetrics(headingFont, &m_writer);
        const QFont cell = ReportFont(points), bold = ReportFont(points, true);
        // Measured in bold because the header row is set in bold; each body row takes the metrics
        // of its own weight further down.
        const QFontMetricsF cellMetrics(bold, &m_writer);
        // Rows well apart, so that each reads as a line of its own.
        const double line = cellMetrics.height(), pad = 0.6 * kMm, vpad = 0.6 * line;
        const double headerHeight = line * 2 + vpad; // captions may take two lines
        // The heading stays with the header row and the first row.
        Need(headingMetrics.height() * 1.5 + headerHeight + 2 * line);
        // Line asks for room again but finds it reserved: the request above counted 1.5 heading
        // heights, and this takes 1.3.
        Line({heading}, headingFont, headingMetrics.height() * 0.3);
        // Draws the header at the cursor and moves below it. It is called once under the heading
        // and again after each page break inside the table.
        const auto header = [&] {
            if (m_p)
                m_p->fillRect(QRectF(0, m_y, Width(), headerHeight), kHeaderFill);
            TableCells(columns, [&](size_t i) { return columns[i].caption; }, bold, Qt::black, headerHeight, pad, vpad);
            m_y += headerHeight;
        };
        header();
        if (count == 0) {
            if (m_p) {
                m_p->setFont(m_body);
                m_p->setPen(Qt::black);
                m_p->drawText(QPointF(pad, m_y + pad / 2 + m_bodyMetrics.ascent()), whenEmpty);
            }
            m_y += m_bodyMetrics.height() + pad;
        }
        for (int i = 0; i < count; ++i) {
            const TableRow row = rowAt(i);
            const QFont &font = row.bold ? bold : cell;
            const QFontMetricsF metrics(font, &m_writer);
            double lines = 1;
            // The row is as tall as its longest cell. The width used here, the column less the
            // padding on both sides, must stay the same as in TableCells, or the text would wrap
            // differently when drawn and be clipped.
            for (size_t k = 0; k < columns.size(); ++k) {
                const QString text = row.cells.value(static_cast<qsizetype>(k));
                const double w = columns[k].share * Width() - 2 * pad;
                const QRectF box = metrics.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, text);
                // The 0.01 absorbs rounding in the measured height: a box of 2.005 line heights
                // gives ceil(1.995) = 2, where without it the row would grow to 3 lines.
                lines = std::max(lines, std::ceil(box.height() / metrics.height() - 0.01));
            }
            const double cells = lines * metrics.height() + vpad;
            // The note adds one line to the row, so the page check below covers the cells and the
            // note together.
            const double height = cells + (row.note.isEmpty() ? 0 : metrics.height());
            // A row is not split: when it does not fit, it moves whole to the next page, under a
            // fresh header.
            if (m_y + height > m_bottom) {
                NextPage();
                header();
            }
            TableCells(columns, [&](size_t k) { return row.cells.value(static_cast<qsizetype>(k)); }, font, row.pen,
                       cells, pad, vpad);
            if (m_p && !row.note.isEmpty()) {
                m_p->setFont(font);
                m_p->setPen(row.pen);
                // The note starts at the second column and is cut with an ellipsis to stay on one
                // line. Cell text begins vpad / 2 below the top of the row, so cells - vpad / 2 is
                // just where its last line ends.
                const double x = columns.front().share * Width() + pad;
                m_p->drawText(QRectF(x, m_y + cells - vpad / 2, Width() - x, metrics.height()), Qt::AlignLeft,
                              metrics.elidedText(row.note, Qt::ElideRight, Width() - x));
            }
            // The cursor moves first, so the separating line falls on the row's lower edge, below
            // any note.
            m_y += height;
            if (m_p) {
                m_p->setPen(QPen(kHeaderFill, 0));
                m_p->drawLine(QPointF(0, m_y), QPointF(Width(), m_y));
            }
        }
        m_y += m_rowHeight;
    }

    // A picture of a canvas's size drawn across the width under a caption, on one page.
    void Picture(const QString &caption, QSize canvas, const std::function<void(QPainter &, const QRectF &)> &paint)
    {
        const QFont captionFont = ReportFont(10, true);
        const QFontMetricsF metrics(captionFont, &m_writer);
        // The height follows the canvas's proportions: a canvas of 800 by 400 comes out half as
        // high as the text width.
        const double height = Width() * canvas.height() / canvas.width();
        // The caption takes 1.3 line heights below, so this reserves caption and picture together
        // and no page break can come between them.
        Need(metrics.height() * 1.3 + height);
        Line({caption}, captionFont, metrics.height() * 0.3);
        if (m_p)
            paint(*m_p, QRectF(0, m_y, Width(), height));
        m_y += height + 2 * kMm;
    }

    // The legend of marker colours.
    void Legend(MapBackground background)
    {
        // Legend reserves its own room because Lay also calls it directly, after the pictures of
        // the two sides.
        Need(m_bodyMetrics.height() * 1.6);
        if (m_p) {
            const struct {
                MarkerKind kind;
                QString text;
            } entries[] = {{MarkerKind::Ok, Text::tr("OK")},
                           {MarkerKind::Ng, Text::tr("NG")},
                           {MarkerKind::NotMeasured, Text::tr("not measured")}};
            const double box = m_bodyMetrics.height() * 0.8;
            double x = 0;
            m_p->setFont(m_body);
            for (const auto &e : entries) {
                // The colour is asked for with the same background as the map was painted on, so
                // that the squares match the markers.
                const QColor colour = MarkerColour(e.kind, background);
                m_p->fillRect(QRectF(x, m_y + (m_bodyMetrics.height() - box) / 2, box, box), colour);
                x += box * 1.5;
                m_p->setPen(Qt::black);
                m_p->drawText(QPointF(x, m_y + m_bodyMetrics.ascent()), e.text);
                x += m_bodyMetrics.horizontalAdvance(e.text) + 6 * kMm;
            }
        }
        m_y += m_bodyMetrics.height() * 1.2 + 3 * kMm;
    }

    // A heading and its entries in rows of thumbnails, each with its caption under it.
    struct Thumbnail {
        // A null image is allowed and is drawn as an empty frame.
        QImage image;
        QString caption;
        bool ng = false;
    };
    void Pictures(const QString &heading, const std::vector<Thumbnail> &entries)
    {
        const QFont headingFont = ReportFont(11, true);
        const QFontMetricsF headingMetrics(headingFont, &m_writer);
        const double h = 24 * kMm, w = 32 * kMm, gap = 3 * kMm;
        // One row of thumbnails: the picture, a line for the caption and the gap to the next row.
        const double step = h + m_rowHeight + gap;
        Need(headingMetrics.height() * 1.5 + step);
        Line({heading}, headingFont, headingMetrics.height() * 0.3);
        // A4 leaves 180 mm between the margins, and 180 / (32 + 3) is 5.14, so five fit on a line.
        // The lower bound of 1 keeps the column count usable on a very narrow page.
        const int perLine = std::max(1, static_cast<int>(Width() / (w + gap)));
        int column = 0;
        for (const Thumbnail &e : entries) {
            // Tested only at the start of a row, so thumbnails that stand side by side stay on the
            // same page.
            if (column == 0 && m_y + step > m_bottom)
                NextPage();
            const double x = column * (w + gap);
            if (m_p) {
                const QRectF box(x, m_y, w, h);
                // Without a picture the frame still holds the place, so the caption and the
                // entries after it keep their positions.
                if (e.image.isNull()) {
                    m_p->setPen(QPen(kNotMeasuredColour, 0));
                    m_p->drawRect(box);
                } else {
                    // Scaled to fit the box without distortion and set at its top left, so a
                    // narrow or flat picture leaves space at the right or below.
                    const QSizeF fitted = QSizeF(e.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
                    m_p->drawImage(QRectF(box.topLeft(), fitted), e.image);
                }
                const QFont captionFont = ReportFont(7.5);
                m_p->setFont(captionFont);
                m_p->setPen(e.ng ? kNgColour : QColor(Qt::black));
                const QFontMetricsF metrics(captionFont, &m_writer);
                m_p->drawText(QPointF(x, m_y + h + metrics.ascent() + 0.5 * kMm),
                              metrics.elidedText(e.caption, Qt::ElideRight, w + gap));
            }
            if (++column == perLine) {
                column = 0;
                m_y += step;
            }
        }
        // A full last row has already moved the cursor when its column count wrapped to 0; only a
        // part-filled one still has to be counted.
        if (column != 0)
            m_y += step;
        m_y += m_rowHeight;
    }

    // Draws the foot of the last page, since NextPage draws one only for the page it leaves. It
    // must be called once, after all content.
    void Finish() { Foot(); }

private:
    // Starts a new page unless the block fits above the foot. Blocks that must stay together ask
    // for their whole height before drawing their first part.
    void Need(double height)
    {
        // At the top of a page nothing is gained by breaking, so a block taller than a page is
        // placed there and no blank page is left before it.
        if (m_y + height > m_bottom && m_y > 0)
            NextPage();
    }

    void NextPage()
    {
        // The foot belongs to the page being left, so it must be drawn before newPage moves the
        // painter on. The counting pass leaves the writer alone and only advances the numbers.
        Foot();
        if (m_p)
            m_writer.newPage();
        ++m_page;
        m_y = 0;
    }

    void Foot()
    {
        // The foot lies in the strip kept free below m_bottom and does not move the cursor, so the
        // counting pass can skip it altogether.
        if (!m_p)
            return;
        m_p->setFont(m_body);
        m_p->setPen(Qt::black);
        const QString text = Text::tr("Page %1 of %2").arg(m_page).arg(m_pageCount);
        m_p->drawText(QRectF(0, m_area.bottom() - m_bodyMetrics.height(), Width(), m_bodyMetrics.height()),
                      Qt::AlignHCenter | Qt::AlignBottom, text);
        // Which record the page is of, on every page.
        if (!m_identity.isEmpty())
            m_p->drawText(QRectF(0, m_area.bottom() - m_bodyMetrics.height(), Width(), m_bodyMetrics.height()),
                          Qt::AlignLeft | Qt::AlignBottom, Text::tr("Record %1").arg(m_identity));
    }

    // A row of cells, each wrapped within its column.
    void TableCells(const std::vector<Column> &columns, const std::function<QString(size_t)> &text, const QFont &font,
                    const QColor &pen, double height, double pad, double vpad)
    {
        // Moves no cursor; the caller adds the row's height itself, in both passes.
        if (!m_p)
            return;
        m_p->setFont(font);
        m_p->setPen(pen);
        double x = 0;
        for (size_t k = 0; k < columns.size(); ++k) {
            const double w = columns[k].share * Width();
            const QRectF box(x + pad, m_y + vpad / 2, w - 2 * pad, height - vpad / 2);
            // Word wrap does not break a single long word, so the clip keeps it from running into
            // the next column. Saving and restoring takes the clip off again before the next cell.
            m_p->save();
            m_p->setClipRect(box.adjusted(-pad / 2, 0, pad / 2, 0));
            m_p->drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text(k));
            m_p->restore();
            x += w;
        }
    }

    QPdfWriter &m_writer;
    // Null in the counting pass. Painting depends on it, layout must not.
    QPainter *m_p;
    // Printed in the foot; the counting pass passes 0, as the total is not known yet and nothing
    // is printed.
    int m_pageCount;
    QString m_identity;
    QRectF m_area;
    QFont m_body;
    QFontMetricsF m_bodyMetrics;
    double m_rowHeight;
    // The lowest point content may reach. It is two body lines above the page's end, of which the
    // foot uses the last.
    double m_bottom = 0;
    // Top of the next block, in device units from the top of the current page.
    double m_y = 0;
    // Starts at 1 because the first page is open as soon as painting begins; newPage is needed
    // only from the second on.
    int m_page = 1;
};

QString Measured(const ComponentRow &row)
{
    if (row.actValue.isEmpty())
        return QString();
    // An explicit NG is no quantity: it has no unit.
    if (row.actUnit.isEmpty() || row.actValue.compare(kVerdictNg, Qt::CaseInsensitive) == 0)
        return row.actValue;
    return row.actValue + QLatin1Char(' ') + row.actUnit;
}

// The second value as measured ("D 0.031"), and why it made the component NG.
QString Secondary(const ComponentRow &row)
{
    // The name goes in front only when there is a value; a name alone leaves the cell empty.
    QString text = row.conditions.secondary;
    if (!text.isEmpty() && !row.secondaryName.isEmpty())
        text = row.secondaryName + QLatin1Char(' ') + text;
    return text;
}

// The limits as one range, "-" for a side not given; empty when neither is.
QString Limits(const ComponentRow &row)
{
    if (row.minValue.isEmpty() && row.maxValue.isEmpty())
        return QString();
    // With limits 0.9 and 1.1 the cell reads "0.9 .. 1.1"; with only the upper one, "- .. 1.1".
    const auto side = [](const QString &v) { return v.isEmpty() ? QStringLiteral("-") : v; };
    return side(row.minValue) + QStringLiteral(" .. ") + side(row.maxValue);
}

QString VerdictCell(const ComponentRow &row)
{
    // Rows that count as not measured get a translated text; other verdicts are shown just as the
    // row holds them.
    return MarkerKindOfVerdict(row.result) == MarkerKind::NotMeasured ? Text::tr("not measured") : row.result;
}

// The whole report through one pass of the pages; returns the number of pages.
int Lay(Pages &pages, const ReportContent &c)
{
    // The table must be there, as it is used without a check; the board and the drawing may be
    // null. What is laid out depends on the content alone, so both passes yield the same pages.
    const ComponentTable &table = *c.table;
    const BoardTally tally = TallyRows(table, c.items);

    pages.Paragraph(Text::tr("Inspection report"), ReportFont(18, true), 2 * kMm);
    const QFont info = ReportFont(9.5);
    pages.Paragraph(Text::tr("Workbook: %1").arg(c.workbookPath.isEmpty() ? QStringLiteral("-") : c.workbookPath),
                    info);
    if (!c.savedWorkbook.isEmpty())
        pages.Paragraph(Text::tr("Saved workbook: %1").arg(c.savedWorkbook), info);
    pages.Paragraph(Text::tr("Date: %1").arg(c.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))), info);
    // The board's lines, those it has: a board measured without a serial names none.
    QStringList board;
    if (c.board) {
        const Board &b = *c.board;
        // What the first article is of, the fields it has.
        for (const FaiField &f : FaiFields()) {
            // Each entry names a member of the first-article record through a member pointer. Name
            // and value are then filled in by one arg() call, so a value that itself contains "%1"
            // is not taken for a placeholder.
            const QString value = b.fai.*f.field;
            if (!value.isEmpty())
                board << Text::tr("%1: %2").arg(QCoreApplication::translate("FaiRecord", f.name), value);
        }
        if (b.HasSerial())
            board << Text::tr("Board: %1").arg(b.serial) << Text::tr("Attempt: %1").arg(b.attempt);
        if (!b.instrument.isEmpty())
            board << Text::tr("Instrument: %1").arg(b.instrument);
        if (!b.corrections.isEmpty())
            board << Text::tr("Corrections in force: %1").arg(b.corrections);
        if (!b.operatorName.isEmpty())
            board << Text::tr("Operator: %1").arg(b.operatorName);
        if (!c.validationNote.isEmpty())
            board << c.validationNote;
    }
    // The 3 mm gap closes the whole block of lines: it comes after the station when no board lines
    // follow, otherwise after the last of them.
    pages.Paragraph(Text::tr("Station: %1").arg(c.station), info, board.isEmpty() ? 3 * kMm : 0);
    for (int i = 0; i < board.size(); ++i)
        pages.Paragraph(board[i], info, i + 1 == board.size() ? 3 * kMm : 0);

    const QFont summary = ReportFont(10.5, true);
    // The board's result first, in large letters: what a signer signs. On an incomplete board a
    // component not measured counts against the yield, so that it never reads as 100%.
    const QString result = c.board && c.board->result == kBoardAbandoned
        ? c.board->result
        : BoardResultOf(tally.measured, tally.components, tally.ng);
    // The result is worked out from the rows being reported, not read from the board, except for
    // an abandoned board, whose stored result stands.
    pages.Paragraph(Text::tr("Result: %1").arg(BoardResultText(result)), ReportFont(24, true), 3 * kMm);
    BoardTally counted = tally;
    // Changes only the copy, so the counts printed below stay true. With 10 components of which 4
    // are measured, YieldText is given 10 as measured, but the line still says 4.
    counted.measured = tally.components;
    const QString yield = result == QLatin1String("incomplete") && tally.measured > 0 ? YieldText(counted) : YieldText(tally);
    pages.Line({Text::tr("Components: %1").arg(tally.components), Text::tr("Measured: %1").arg(tally.measured),
                Text::tr("Not measured: %1").arg(tally.NotMeasured())},
               summary);
    // A yield of "-" is a placeholder, not a number, so it is printed without a percent sign.
    pages.Line({Text::tr("OK: %1").arg(tally.ok), Text::tr("NG: %1").arg(tally.ng),
                yield == QLatin1String("-") ? Text::tr("Yield: -") : Text::tr("Yield: %1%").arg(yield)},
               summary, c.refused.empty() ? 4 * kMm : 1 * kMm);
    if (!c.refused.empty())
        pages.Paragraph(Text::tr("Refused by the workbook: %1 values. The workbook did not take them (a protected "
                                 "sheet): they are in the journal but in no saved workbook, and neither in the "
                                 "figures above nor in the table of the components; \"Values the workbook "
                                 "refused\" lists them.")
                            .arg(c.refused.size()),
                        info, 4 * kMm);

    // The board: each side on its own when the drawing has parts on both, else the whole of it.
    if (c.drawing && DrawingHasBothSides(*c.drawing)) {
        const struct {
            DrawingSide side;
            QString caption;
        } sides[] = {{DrawingSide::Top, Text::tr("Top side")},
                     {DrawingSide::Bottom, Text::tr("Bottom side, seen from below")}};
        for (const auto &s : sides)
            pages.Picture(s.caption, BoardSideCanvas(table, c.items + 1, c.drawing, s.side),
                          [&](QPainter &p, const QRectF &target) {
                              PaintBoardSide(p, target, table, c.items + 1, c.drawing, s.side);
                          });
        // Picture draws no legend, so one is added here for both sides together; Map, in the other
        // branch, brings its own.
        pages.Legend(MapBackground::White);
    } else {
        pages.Map(table, c.items, c.drawing, c.mapBackground);
    }

    // QT_TRANSLATE_NOOP only marks a caption for the translation tools; the lookup happens here,
    // when the report is made.
    const auto col = [](const char *caption, double share) { return Column{Text::tr(caption), share}; };
    // Where a row's value came from and when, for the values of this board.
    const auto mark = [&c](int item) {
        // The marks may be fewer than the rows. A row without one gets a default mark instead of a
        // read past the end.
        return item >= 0 && static_cast<size_t>(item) < c.marks.size() ? c.marks[static_cast<size_t>(item)] : RowMark{};
    };
    // Every component once: its requirement, its value and what it was measured under, where the
    // value came from and when, its verdict.
    const std::vector<Column> columns = {
        col(QT_TRANSLATE_NOOP("InspectionReport", "No."), 0.03),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Location"), 0.1),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Side"), 0.03),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Standard"), 0.07),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Limits"), 0.085),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Tol. %"), 0.075),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Measured"), 0.08),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Dev. %"), 0.05),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Secondary"), 0.07),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Function"), 0.055),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Frequency"), 0.065),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Level"), 0.05),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Bias"), 0.045),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Source"), 0.045),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Time"), 0.06),
        col(QT_TRANSLATE_NOOP("InspectionReport", "Verdict"), 0.085),
    };
    // The NG rows first, then the others, each in list order.
    std::vector<int> order, others;
    order.reserve(static_cast<size_t>(tally.components));
    // With verdicts OK, NG, OK, NG for rows 0 to 3, order becomes 1, 3 and others 0, 2; joined
    // they give 1, 3, 0, 2. The "No." column then reads 2, 4, 1, 3, as it keeps the place in the
    // list.
    for (int i = 0; i < tally.components; ++i)
        (table.Row(i).result == kVerdictNg ? order : others).push_back(i);
    // Must be taken before the other rows are appended, while order still holds NG rows only.
    const int ngCount = static_cast<int>(order.size());
    order.insert(order.end(), others.begin(), others.end());
    // The index counts table lines, not components, so it goes through order first; marks are
    // looked up by the component's own index.
    const auto componentRow = [&](int index) {
        const int item = order[static_cast<size_t>(index)];
        const ComponentRow &r = table.Row(item);
        const qint64 at = mark(item).measuredAt;
        TableRow row;
        // One cell for each entry of columns, in the same order. Adding or moving a column means
        // changing both lists, and the shares, which now add up to 0.995.
        row.cells = {QString::number(item + 1),
                     r.loc,
                     r.r,
                     r.unit.isEmpty() || r.stdValue.isEmpty() ? r.stdValue : r.stdValue + QLatin1Char(' ') + r.unit,
                     Limits(r),
                     TolerancePercentText(r),
                     Measured(r),
                     r.actValue.isEmpty() ? QString() : DeviationPercentText(r),
                     Secondary(r),
                     r.testFunction,
                     r.testFrequency,
                     r.conditions.level,
                     r.conditions.bias,
                     SourceText(mark(item).source),
                     at ? QDateTime::fromMSecsSinceEpoch(at).toString(QStringLiteral("HH:mm:ss")) : QString(),
                     VerdictCell(r)};
        const MarkerKind kind = MarkerKindOfVerdict(r.result);
        row.pen = kind == MarkerKind::Ng ? kNgColour : kind == MarkerKind::NotMeasured ? kNotMeasuredColour : QColor(Qt::black);
        row.bold = kind == MarkerKind::Ng;
        row.note = r.note;
        return row;
    };
    pages.Table(Text::tr("Components: %1, NG first: %2").arg(order.size()).arg(ngCount), columns,
                static_cast<int>(order.size()), componentRow, Text::tr("The table is empty."), 6);
    // Not said of an empty table, which already carries its own message.
    if (ngCount == 0 && !order.empty())
        pages.Paragraph(Text::tr("No component is NG."), info, 3 * kMm);
    // The visual checks, a section per kind, and the pictures kept with NG values.
    const auto picture = [&c](const ComponentRow &r) {
        // A thumbnail's worth: the PDF stays small however large the camera's frames.
        const QImage image = r.imageName.isEmpty() || c.imagesFolder.isEmpty()
            ? QImage()
            : QImage(QDir(c.imagesFolder).filePath(r.imageName));
        return image.isNull() ? image : image.scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    const struct {
        VisualCheck check;
        const char *heading;
    } kinds[] = {{VisualCheck::Polarity, QT_TRANSLATE_NOOP("InspectionReport", "Polarity checked: %1")},
                 {VisualCheck::Presence, QT_TRANSLATE_NOOP("InspectionReport", "Presence checked: %1")},
                 {VisualCheck::Absent, QT_TRANSLATE_NOOP("InspectionReport", "Checked not fitted: %1")},
                 {VisualCheck::Marking, QT_TRANSLATE_NOOP("InspectionReport", "Marking checked: %1")}};
    for (const auto &kind : kinds) {
        std::vector<Pages::Thumbnail> entries;
        for (int i = 0; i < tally.components; ++i) {
            const ComponentRow &r = table.Row(i);
            // A row appears under the kind its check asks for, and only once a look has been
            // recorded.
            if (RowCheckKind(r.check).visual != kind.check || r.looked.isEmpty())
                continue;
            // Anything recorded other than NG is shown as OK. An NG caption adds the reason, as in
            // "D3 NG: " followed by its text.
            const bool bad = r.looked == kVerdictNg;
            entries.push_back({picture(r), bad ? r.loc + QStringLiteral(" NG: ") + r.reason : r.loc + QStringLiteral(" OK"), bad});
        }
        if (!entries.empty())
            pages.Pictures(Text::tr(kind.heading).arg(entries.size()), entries);
    }
    std::vector<Pages::Thumbnail> ngValues;
    for (int i = 0; i < tally.components; ++i) {
        const ComponentRow &r = table.Row(i);
        // Rows that are NG, have a value to measure and a picture. Those whose look was NG are
        // left out, since looks are shown in the sections above.
        if (r.result == kVerdictNg && RowCheckKind(r.check).value && !r.imageName.isEmpty() && r.looked != kVerdictNg)
            ngValues.push_back({picture(r), r.loc + QStringLiteral(" NG: ") + Measured(r), true});
    }
    if (!ngValues.empty())
        pages.Pictures(Text::tr("NG values' pictures: %1").arg(ngValues.size()), ngValues);
    if (!c.refused.empty()) {
        const std::vector<Column> refusedColumns = {
            col(QT_TRANSLATE_NOOP("InspectionReport", "Location"), 0.16),
            col(QT_TRANSLATE_NOOP("InspectionReport", "Standard"), 0.12),
            col(QT_TRANSLATE_NOOP("InspectionReport", "Min"), 0.10),
            col(QT_TRANSLATE_NOOP("InspectionReport", "Max"), 0.10),
            col(QT_TRANSLATE_NOOP("InspectionReport", "Unit"), 0.08),
            col(QT_TRANSLATE_NOOP("InspectionReport", "Measured"), 0.18),
            col(QT_TRANSLATE_NOOP("InspectionReport", "Secondary"), 0.12),
            col(QT_TRANSLATE_NOOP("InspectionReport", "Verdict"), 0.14),
        };
        // These rows come from their own list, not from the table, so they are not part of the
        // tally or the NG-first order.
        pages.Table(Text::tr("Values the workbook refused: %1").arg(c.refused.size()), refusedColumns,
                    static_cast<int>(c.refused.size()),
                    [&c](int i) {
                        const ComponentRow &r = c.refused[static_cast<size_t>(i)];
                        TableRow row;
                        row.cells = {r.loc, r.stdValue, r.minValue, r.maxValue, r.unit, Measured(r), Secondary(r), r.result};
                        return row;
                    },
                    QString());
    }
    // The signatures at the end, in the order given.
    if (c.board) {
        const Board &b = *c.board;
        std::vector<QStringList> signatures;
        // Zero means no time was recorded and gives an empty cell. The "t" adds the time zone to
        // the local time.
        const auto time = [](qint64 at) {
            return at ? QDateTime::fromMSecsSinceEpoch(at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")) : QString();
        };
        for (const Signature &s : b.signatures)
            signatures.push_back({RoleTitle(s.role), s.account, DecisionText(s.decision), s.comment, time(s.at)});
        // A sign-off kept before signatures had roles.
        if (b.signatures.isEmpty() && b.Signed())
            signatures.push_back({Text::tr("Sign-off"), b.signedBy, DecisionText(b.decision), b.comment, time(b.signedAt)});
        // An unsigned board gets a sentence in place of an empty table, so the table below has at
        // least one row and needs no text for the empty case.
        if (signatures.empty()) {
            pages.Paragraph(Text::tr("Signatures"), ReportFont(11, true), 1 * kMm);
            pages.Paragraph(Text::tr("The board is not signed yet."), info);
        } else {
            const std::vector<Column> signatureColumns = {
                col(QT_TRANSLATE_NOOP("InspectionReport", "Role"), 0.15),
                col(QT_TRANSLATE_NOOP("InspectionReport", "Name"), 0.17),
                col(QT_TRANSLATE_NOOP("InspectionReport", "Decision"), 0.13),
                col(QT_TRANSLATE_NOOP("InspectionReport", "Comment"), 0.33),
                col(QT_TRANSLATE_NOOP("InspectionReport", "Date and time"), 0.22),
            };
            pages.Table(Text::tr("Signatures: %1").arg(signatures.size()), signatureColumns,
                        static_cast<int>(signatures.size()),
                        [&signatures](int i) { return TableRow{signatures[static_cast<size_t>(i)], Qt::black, false, {}}; },
                        QString(), 8);
        }
    }
    // Closes the last page before its number is returned; the first pass's return value becomes
    // the total printed by the second.
    pages.Finish();
    return pages.Page();
}
}

// Returns false with the reason in error, which must point to a string. Leaving before the commit
// discards what was written, so a report already at the path stays as it was.
bool WriteInspectionReport(const QString &path, const ReportContent &content, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    QPdfWriter writer(&file);
    writer.setResolution(kDpi);
    // Set before either Pages is built, as both take their width and height from the writer. The
    // 15 mm margins leave a text width of 180 mm on A4.
    writer.setPageLayout(QPageLayout(QPageSize(content.letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    writer.setTitle(Text::tr("Inspection report"));
    writer.setCreator(QCoreApplication::applicationName());

    Pages counting(writer, nullptr, 0);
    const int pageCount = Lay(counting, content);

    QPainter painter;
    if (!painter.begin(&writer)) {
        *error = Text::tr("the PDF could not be started");
        return false;
    }
    // The foot shows the first 16 of the hash's 64 hex digits. Without a board the identity is
    // empty and the foot carries the page number alone.
    Pages drawing(writer, &painter, pageCount, content.board ? RecordHash(content).left(16) : QString());
    Lay(drawing, content);
    // Ending the painter writes out the rest of the PDF, so it has to come before the commit.
    painter.end();
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// The fields and their order make up the identity: adding, dropping or moving one changes the hash
// of records already printed. The report's date and the workbook's path are not in it, so printing
// an unchanged record again gives the same value.
QString RecordHash(const ReportContent &c)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each text with its length before it, so that no two records give the same bytes.
    auto add = [&hash](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        // "ab", "c" becomes "2:ab1:c" while "a", "bc" becomes "1:a2:bc", though the texts joined
        // are the same. The length counts UTF-8 bytes, not characters.
        hash.addData(QByteArray::number(bytes.size()) + ':' + bytes);
    };
    add(c.station);
    if (const Board *b = c.board) {
        add(b->uuid);
        add(b->serial);
        add(QString::number(b->attempt));
        add(b->operatorName);
        add(b->workbookSha256);
        for (const FaiField &f : FaiFields())
            add(b->fai.*f.field);
        add(SignaturesJson(b->signatures));
        add(b->instrument);
        add(b->corrections);
    }
    // A missing table simply adds no rows. They are taken in list order, not in the NG-first order
    // of the report.
    for (int i = 0; c.table && i < c.items; ++i) {
        const ComponentRow &r = c.table->Row(i);
        for (const QString *t : {&r.loc, &r.stdValue, &r.minValue, &r.maxValue, &r.unit, &r.actValue, &r.actUnit,
                                 &r.result, &r.note, &r.conditions.secondary})
            add(*t);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString ReportPathFor(const QString &workbookPath)
{
    const QFileInfo info(workbookPath);
    // Only the last suffix is replaced and the folder is kept: "jobs/board.v2.xlsx" gives
    // "jobs/board.v2.pdf".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
}
