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
// station and since: the filter as asked (shown in the form again).
QString BoardsBody(const std::vector<BoardStatus> &boards, const QString &station, const QString &since);
QJsonObject BoardsJson(const std::vector<BoardStatus> &boards);

struct Workbook {
    QString sha256;
    QString name;
    int boards = 0;
};
QString ComponentsTitle(const Workbook &workbook);
QString ComponentsBody(const Workbook &workbook, const std::vector<ComponentStats> &rows);
QJsonObject ComponentsJson(const Workbook &workbook, const std::vector<ComponentStats> &rows);

QString ComponentTitle(const Workbook &workbook, const QString &loc);
// row: none when the workbook has no such location.
QString ComponentBody(const Workbook &workbook, const QString &loc, const ComponentStats *row);
QJsonObject ComponentJson(const Workbook &workbook, const ComponentStats &row);

// A page that could not be made: the reason, escaped.
QString ProblemBody(const QString &message);

}  // namespace Pages
