#pragma once

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include "boardphoto.h"
#include "cad/importcommand.h"
#include "cad/importsettings.h"
#include "designfiles.h"
#include "visual/checkkind.h"

// The top side of the Olimex ESP32-C3 board as its import with visual checks writes it, its own
// placement, BOM and KiCad board, the BOM marking R13 as not to be fitted. The files are written
// into folder; the workbook is folder/board.xlsx.
struct OlimexTop {
    ImportOptions options;
    PreparedImport prepared;
    QHash<QString, CheckKind> checks; // each row's check, by location, in the rows' order below
    QStringList rows;

    explicit OlimexTop(const QString &folder)
    {
        const QDir dir(folder);
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
            return f.fileName();
        };
        QByteArray bom = DesignFileBytes("ESP32-C3-DevKit-Lipo_Rev_C_BOM.csv");
        bom.replace("4;\"R13,R3,R18,R17\";\"R_0402_5MIL_DWS\";4;\"2.2k/R0402\";;;",
                    "4;\"R3,R18,R17\";\"R_0402_5MIL_DWS\";3;\"2.2k/R0402\";;;\n"
                    "40;\"R13\";\"R_0402_5MIL_DWS\";1;\"2.2k/R0402 DNP\";;;");
        options.placement = QStringLiteral(KETRIN_BOARD_DATA "/ESP32-C3-DevKit-Lipo_Rev_C-pos.csv");
        options.bom = write("bom.csv", bom);
        options.board = write("board.kicad_pcb", DesignFileBytes("ESP32-C3-DevKit-Lipo_Rev_C.kicad_pcb.gz"));
        options.output = dir.filePath("board.xlsx");
        options.side = CadSide::Top;
        options.conditions = false;
        prepared = PrepareImport(options, ImportSettings());
        const std::vector<QStringList> sheet = WorkbookRows(prepared.result, nullptr, true);
        const qsizetype column = sheet.empty() ? -1 : sheet[0].indexOf(QStringLiteral("Check"));
        for (size_t i = 1; i < sheet.size() && column >= 0; ++i) {
            CheckKind kind;
            CheckKind::Parse(sheet[i].value(column), &kind);
            rows << sheet[i][0];
            checks.insert(sheet[i][0], kind);
        }
    }

    // Every part fitted as it should be: all but those not to be fitted.
    QHash<QString, Fit> Fitted() const
    {
        QHash<QString, Fit> fit;
        for (const QString &loc : rows)
            if (checks.value(loc).visual != VisualCheck::Absent)
                fit.insert(loc, Fit::Fitted);
        return fit;
    }
    QSet<QString> Polarised() const
    {
        QSet<QString> out;
        for (const QString &loc : rows)
            if (checks.value(loc).visual == VisualCheck::Polarity)
                out.insert(loc);
        return out;
    }
};
