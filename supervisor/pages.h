#pragma once

#include <QJsonObject>
#include <QString>
#include <vector>

#include "supervisor/model.h"

// The supervisor's pages: the body of each page (HTML made of escaped parts) and the same as
// JSON. The titles are the pages' own; every text from the server is escaped on its way in.
namespace Pages {

QString StationsTitle();
QString StationsBody(const std::vector<StationStatus> &stations);
QJsonObject StationsJson(const std::vector<StationStatus> &stations);

QString BoardsTitle();
// The boards page's filter as asked, shown in its form again.
struct BoardsForm {
    QString station, operatorName, lot, result, since, until;
    bool lots = false;  // the server keeps each board's lot
};
QString BoardsBody(const std::vector<BoardStatus> &boards, const BoardsForm &form);
// station and since: the filter as asked (shown in the form again).
QString BoardsBody(const std::vector<BoardStatus> &boards, const QString &station, const QString &since);
QJsonObject BoardsJson(const std::vector<BoardStatus> &boards);
// A link to a board's own page.
QString BoardUrl(const BoardStatus &board);

// The address of a result's picture: the board's own query with the picture's name and hash.
QString PictureUrl(const BoardStatus &board, const ComponentValue &value);
// What is said of a picture that is not shown (changed, not found, not served).
QString PictureText(PictureState state);

QString BoardTitle(const BoardStatus &board);
// values: the board's last result of each row; empty when there is no such board.
QString BoardBody(const BoardStatus &board, const std::vector<ComponentValue> &values);
QJsonObject BoardJson(const BoardStatus &board, const std::vector<ComponentValue> &values);

struct Workbook {
    QString sha256;
    QString name;
    int boards = 0;
};
QString ComponentsTitle(const Workbook &workbook);
QString ComponentsBody(const Workbook &workbook, const std::vector<ComponentStats> &rows,
                       Stats::RuleSet rules = Stats::RuleSet::WesternElectric);
QJsonObject ComponentsJson(const Workbook &workbook, const std::vector<ComponentStats> &rows,
                           Stats::RuleSet rules = Stats::RuleSet::WesternElectric);

QString ComponentTitle(const Workbook &workbook, const QString &loc);
// row: none when the workbook has no such location. stations: those of the row's boards (the
// chart's colours), station: the one its boards are shown of (empty: all).
QString ComponentBody(const Workbook &workbook, const QString &loc, const ComponentStats *row,
                      Stats::RuleSet rules = Stats::RuleSet::WesternElectric, const QStringList &stations = {},
                      const QString &station = QString());
QJsonObject ComponentJson(const Workbook &workbook, const ComponentStats &row,
                          Stats::RuleSet rules = Stats::RuleSet::WesternElectric);
// What a rule looks for, in words.
QString RuleText(Stats::RuleSet rules, int rule);

QString GageTitle();
QString GageListBody(const std::vector<GageStudy> &studies);
QJsonObject GageListJson(const std::vector<GageStudy> &studies);
QString GageStudyTitle(const GageStudy &study);
QString GageBody(const GageStudy &study, const std::vector<GageValue> &values);
QJsonObject GageJson(const GageStudy &study, const std::vector<GageValue> &values);

// The tables as CSV (RFC 4180, UTF-8 with a byte order mark, so that a spreadsheet reads it as
// such): the same columns as the page. A text that a spreadsheet would take for a formula
// (starting with = + - @, a tab or a carriage return) is written with a ' before it.
QByteArray StationsCsv(const std::vector<StationStatus> &stations);
QByteArray BoardsCsv(const std::vector<BoardStatus> &boards);
QByteArray BoardCsv(const BoardStatus &board, const std::vector<ComponentValue> &values);
QByteArray ComponentsCsv(const std::vector<ComponentStats> &rows);
QByteArray ComponentCsv(const ComponentStats &row);
QByteArray GageListCsv(const std::vector<GageStudy> &studies);
QByteArray GageCsv(const GageStudy &study, const std::vector<GageValue> &values);

// A page that could not be made: the reason, escaped.
QString ProblemBody(const QString &message);

}  // namespace Pages
