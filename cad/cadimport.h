#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "cad/cadreader.h"
#include "cad/cadvalue.h"
#include "cad/importsettings.h"
#include "meter/testconditions.h"
#include "visual/checkkind.h"

// From a placement file and, optionally, a BOM to the rows of a component workbook: one
// component per reference, classed by its reference, its value and limits in the unit its size
// calls for, its position shifted into the board map's visible quadrant.

enum class SkipReason { NotFitted, Fiducial, Hole, TestPoint, OtherKind, ValueNotUnderstood };
QString SkipReasonText(SkipReason reason);

// The map shows X ≤ 0 and Y ≥ 0 (its origin is at the lower right); the board is put this far
// inside, in mm, so that every marker shows at any zoom.
inline constexpr int kMapMarginMm = 10;

struct ImportedComponent {
    QString reference;
    CadSide side = CadSide::Top;
    ExactDecimal x;  // mm, shifted onto the map
    ExactDecimal y;
    double rotation = 0.0;
    QString value;   // the value text used: the BOM's where it has one
    std::optional<Quantity> quantity;
    std::optional<SkipReason> skipped;  // none: measurable
    std::optional<Tolerance> tolerance; // as found in the value or a description; none: the default
    QString stdText;
    QString minText;
    QString maxText;
    QString unit;
    QString footprint;
    // What the operator looks at on this part: a polarised capacitor's polarity beside its
    // value, a diode's or IC's polarity, a connector's presence, a part not fitted's absence.
    // None: a value row only, or a part no check is made for (a fiducial, a hole, a test point).
    std::optional<CheckKind> check;
};

// The visual check of a part from its reference, footprint and value, and whether the BOM marks
// it not fitted; none when the part is measured only or not looked at.
std::optional<CheckKind> VisualCheckOf(const QString &reference, const QString &footprint, const QString &value,
                                       bool notFitted, bool measurable);

struct BomDifference {
    enum class Kind { Value, PlacementOnly, BomOnly };
    Kind kind = Kind::Value;
    QString reference;
    QString placementValue;
    QString bomValue;
};

// Whether the file gives the bottom side's X negated, as some KiCad exports do. Auto: a KiCad
// file whose every bottom X is at or left of 0 and every top X at or right of it.
enum class BottomMirror { Auto, Mirrored, AsIs };

struct ImportChoice {
    std::optional<CadSide> side;  // none: both sides
    BottomMirror bottomMirror = BottomMirror::Auto;
};

struct ImportResult {
    CadFormat placementFormat = CadFormat::PlacementTable;
    QString placementEncoding;
    bool haveBom = false;
    CadFormat bomFormat = CadFormat::BomTable;
    QString bomEncoding;
    int bomReferences = 0;
    std::vector<ImportedComponent> components;  // the chosen sides, in the placement file's order
    int otherSide = 0;                          // parts left out by the side choice
    std::vector<BomDifference> differences;
    // The placement file's references of a measurable class (R, C, L), on both sides, and how
    // many of them the BOM holds: a BOM of another board shares few.
    int measurableReferences = 0;
    int sharedReferences = 0;
    // Of the shared ones, those both files give a value for, and how many of these agree (as
    // numbers in their units where both read as one: 4.7k, 4k7 and 4700 are one value). A BOM of
    // another board that happens to use the same references agrees in few.
    int comparedValues = 0;
    int agreeingValues = 0;
    QStringList warnings;
    bool bottomXMirrored = false;
    ExactDecimal offsetX;
    ExactDecimal offsetY;

    int Measurable() const;
};

ImportResult ImportComponents(const CadFile &placement, const CadFile *bom, const ImportSettings &settings,
                              const ImportChoice &choice);

// The sheet's rows: the header, then one row of columns 1 to 8 (location, X, Y, side, standard,
// min, max, unit) per measurable component. With conditions, columns 12 to 18 too: Function,
// Frequency (Hz), Level (V), Bias (V) as the defaults give them for the component, and empty
// Secondary, Secondary min and Secondary max for the engineer to fill. With visual, the parts
// looked at are rows as well (a part only looked at has no value and limits), and the columns
// Check, Marking and Reason follow the others.
std::vector<QStringList> WorkbookRows(const ImportResult &result, const ConditionDefaults *conditions = nullptr,
                                      bool visual = false);

// The import summary: measurable components by class, skipped ones by reason with their
// references, BOM differences, warnings.
QString ImportSummary(const ImportResult &result, const QString &placementName, const QString &bomName);

// The summary as the window shows it before Show Details: the files, the counts, the number of
// BOM differences with the first kShortSummaryDifferences of them, the number of warnings.
inline constexpr int kShortSummaryDifferences = 10;
QString ImportShortSummary(const ImportResult &result, const QString &placementName, const QString &bomName);
