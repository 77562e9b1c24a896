#pragma once

#include <QStringList>

#include "judge/units.h"

class QSettings;

// The import's settings, group "import": the tolerance of each class where a part gives none,
// in percent, and the upper limit of a 0 Ω jumper in ohms. Read once, with defaults and
// validation, and handed to the import.
struct ImportSettings {
    ExactDecimal toleranceR{5, 0};      // tolerance_r
    ExactDecimal toleranceC{20, 0};     // tolerance_c
    ExactDecimal toleranceL{20, 0};     // tolerance_l
    ExactDecimal jumperMaxOhm{5, -1};   // jumper_max_ohm
    QStringList warnings;               // values refused, with the default used instead

    static ImportSettings Read(QSettings &settings);
    // From the program's own settings file.
    static ImportSettings Read();
};
