#pragma once

#include <QtGlobal>

// How the office is run: settings group `office`, read in one place.
//   memory_percent  the share of the machine's memory the office may take (address space), in
//                   percent, 10 to 90; 50 unless set. A workbook that needs more ends the office,
//                   not the station: the program tells so, and the values entered are kept.
struct OfficeSettings {
    int memoryPercent = 50;

    static OfficeSettings Load();
    // The limit in bytes for a machine of physicalBytes of memory.
    qint64 MemoryLimit(qint64 physicalBytes) const { return physicalBytes / 100 * memoryPercent; }
};

// The machine's memory in bytes (0 when it cannot be told).
qint64 PhysicalMemory();
