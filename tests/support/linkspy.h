#pragma once

#include <QFile>
#include <QThread>
#include <functional>

#include "sheet/officelink.h"

// A factory of real office links that remembers the last one it made, so a test can look at
// its process.
struct LinkSpy {
    OfficeLink *last = nullptr;
    int made = 0;
    std::function<std::unique_ptr<SpreadsheetLink>()> Factory()
    {
        return [this] {
            auto link = std::make_unique<OfficeLink>();
            last = link.get();
            ++made;
            return std::unique_ptr<SpreadsheetLink>(std::move(link));
        };
    }
};

inline bool ProcessGone(int pid, int ms = 15000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || stat.readAll().split(' ').value(2) == "Z")
            return true;
        QThread::msleep(20);
    }
    return false;
}
