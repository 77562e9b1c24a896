#pragma once

#include <QString>
#include <sys/types.h>

// The office process a link starts for itself: headless, with a private throwaway profile
// and a pipe name of its own. A small guard shell runs beside it, holding the read end of a
// lifeline pipe; when this program ends by any road, a crash or a kill included, the
// lifeline breaks and the guard kills the office and removes its profile and pipe.
class OfficeProcess {
public:
    OfficeProcess() = default;
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess &) = delete;
    OfficeProcess &operator=(const OfficeProcess &) = delete;

    // The most address space the office may take (0: no limit); before Start.
    void SetMemoryLimit(qint64 bytes) { m_memoryLimit = bytes; }
    qint64 MemoryLimit() const { return m_memoryLimit; }
    // Throws SheetError when the process cannot be started.
    void Start();
    bool IsRunning();
    // The office itself, once the guard has started it; 0 before.
    pid_t OfficePid() const;
    // Waits up to timeoutMs for the guard to end; true when it has.
    bool WaitForExit(int timeoutMs);
    // Breaks the lifeline: the guard kills the office and cleans up. Waits for it.
    void Kill();

    const QString &PipeName() const { return m_pipeName; }
    const QString &ProfileDir() const { return m_profileDir; }
    // The office's own single-instance pipe under /tmp.
    const QString &OwnPipe() const { return m_ownPipe; }
    QString ConnectUrl() const;

private:
    pid_t m_guard = 0;
    qint64 m_memoryLimit = 0;
    int m_lifeline = -1;
    QString m_pipeName;
    QString m_profileDir;
    QString m_ownPipe;
};
