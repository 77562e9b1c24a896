// The CAD value texts: values as R, C and L, tolerances and the not-fitted marks over any text.
#include <QString>
#include <cstdint>

#include "cad/cadvalue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const char *reference : {"R1", "C1", "L1"}) {
        if (const std::optional<Quantity> quantity = QuantityOfReference(QString::fromLatin1(reference)))
            (void)ParseCadValue(text, *quantity);
    }
    (void)QuantityOfReference(text);
    (void)FindTolerance(text);
    (void)MarksNotFitted(text);
    (void)DnpCellMarks(text);
    (void)FittedCellMarksNotFitted(text);
    return 0;
}
