#include "sheet/officeprocess.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "sheet/spreadsheetlink.h"

extern char **environ;

namespace {
// $1 profile folder, $2 pipe name, $3 the office's own pipe, then the office's command line.
// Fd 3 is the lifeline.
// The office exits with 81 once after it has made a fresh profile and is started again.
const char kGuardScript[] = R"SH(
dir=$1; name=$2; own=$3; shift 3
# A killed office cannot remove its pipes itself: the accepting one, named by us, and its own
# single-instance pipe. They go first, so that a missing profile means everything is gone.
cleanup() {
  rm -f /tmp/OSL_PIPE_*_"$name" /tmp/OSL_PIPE_"$name" "$own"
  # A save cut short leaves its own folder beside the target (the file and the office's scratch
  # files in it), never a file under the saved name: the folder goes.
  if [ -f "$dir/saving" ]; then
    while IFS= read -r part; do
      case $part in */.*.saving) rm -rf -- "$part" ;; esac
    done < "$dir/saving"
  fi
  rm -rf "$dir"
}
# A broken lifeline only raises a flag: the office is killed once its pid is known for sure,
# also when the signal comes while the office is being started again.
stop=
trap 'stop=1' TERM HUP INT
( read -r _ <&3; kill -TERM $$ ) &
watch=$!
exec 3<&-
while :; do
  "$@" >/dev/null 2>&1 &
  pid=$!
  echo "$pid" > "$dir/office.pid"
  [ -n "$stop" ] && break
  wait "$pid"
  rc=$?
  [ -n "$stop" ] && break
  [ "$rc" -eq 81 ] || break
done
if [ -n "$stop" ]; then
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
fi
trap '' TERM HUP INT
kill "$watch" 2>/dev/null
cleanup
)SH";

QString OfficeBinary()
{
    const QByteArray overridden = qgetenv("KETRIN_SOFFICE");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return QStringLiteral(KETRIN_OFFICE_PROGRAM "/soffice.bin");
}
}

OfficeProcess::~OfficeProcess()
{
    if (m_guard > 0)
        Kill();
}

QString OfficeProcess::ConnectUrl() const
{
    return QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(m_pipeName);
}

void OfficeProcess::Start()
{
    const QString binary = OfficeBinary();
    if (!QFile::exists(binary))
        throw SheetError(SheetError::tr("The spreadsheet application could not be started: %1 is missing.")
                             .arg(binary));

    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    m_pipeName = QStringLiteral("ketrin_%1_%2").arg(::getpid()).arg(id);
    // A temporary folder that is missing or relative would put the profile anywhere.
    QString temp = QDir::tempPath();
    if (temp.isEmpty() || QDir::isRelativePath(temp) || !QFileInfo(temp).isDir())
        temp = QStringLiteral("/tmp");
    m_profileDir = QDir::cleanPath(temp) + QStringLiteral("/ketrin-office-") + id;
    if (!QDir().mkpath(m_profileDir + QStringLiteral("/tmp")))
        throw SheetError(SheetError::tr("The spreadsheet application could not be started: "
                                        "the folder %1 cannot be made.").arg(m_profileDir));
    // No lock files beside the workbooks.
    QDir().mkpath(m_profileDir + QStringLiteral("/user"));
    QFile config(m_profileDir + QStringLiteral("/user/registrymodifications.xcu"));
    if (config.open(QIODevice::WriteOnly)) {
        config.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupInstCompleted" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
)");
        config.close();
    }

    // A real URL: a space, '#', '?' or '%' in the folder's name is percent-encoded, so the office
    // finds the folder and keeps its profile inside it.
    const QString url = QUrl::fromLocalFile(m_profileDir).toString(QUrl::FullyEncoded);
    const QByteArray profileUrl = url.toUtf8();
    {
        // The office's own single-instance pipe is named after an MD5 of that same URL text
        // (UTF-16, each byte in hex without padding); the guard removes it however the office
        // ends, also when it is ended while it starts again on a fresh profile.
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char *>(url.utf16()), url.size() * 2), QCryptographicHash::Md5);
        QString hex;
        for (unsigned char b : digest)
            hex += QString::number(b, 16);
        m_ownPipe = QStringLiteral("/tmp/OSL_PIPE_%1_SingleOfficeIPC_%2").arg(::getuid()).arg(hex);
    }
    std::vector<QByteArray> args = {
        "/bin/sh", "-c", kGuardScript, "ketrin-office-guard", QFile::encodeName(m_profileDir),
        m_pipeName.toUtf8(), QFile::encodeName(m_ownPipe), QFile::encodeName(binary),
        "-env:UserInstallation=" + profileUrl, "--headless", "--invisible", "--norestore",
        "--nologo", "--nodefault", "--nolockcheck", "--nofirststartwizard",
        "--accept=pipe,name=" + m_pipeName.toUtf8() + ";urp;StarOffice.ComponentContext",
    };
    // Libraries preloaded into this program (a test driver, a sanitizer's runtime) are not the
    // office's: it starts without them. Nor does it get the results server's password or
    // connection string: what the office runs could read them from its environment.
    static const char *const kWithheld[] = {"TMPDIR=", "SAL_", "LD_PRELOAD=", "PGPASSWORD=", "KETRIN_RESULTS_DB="};
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        bool withheld = false;
        for (const char *w : kWithheld)
            withheld = withheld || std::strncmp(*e, w, std::strlen(w)) == 0;
        if (!withheld)
            env.emplace_back(*e);
    }
    // The office's own temporary files go into the private folder and leave with it.
    env.push_back("TMPDIR=" + QFile::encodeName(m_profileDir + QStringLiteral("/tmp")));
    std::vector<char *> argv, envp;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The link talks to the office over a socket: an office that died makes the next call fail
    // with EPIPE, which the link reports as a dead office, instead of ending this program.
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw SheetError(SheetError::tr("The spreadsheet application could not be started: %1.")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    const qint64 limit = m_memoryLimit;
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw SheetError(SheetError::tr("The spreadsheet application could not be started: %1.")
                             .arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::setpgid(0, 0);
        if (fds[0] == 3) {
            // Already in place: dup2 would do nothing and leave close-on-exec set.
            const int flags = ::fcntl(3, F_GETFD);
            ::fcntl(3, F_SETFD, flags & ~FD_CLOEXEC);
        } else {
            ::dup2(fds[0], 3); // dup2 leaves the copy without close-on-exec
        }
        // Nothing else of this program goes along into the office.
        if (::close_range(4, ~0U, 0) != 0) {
            const long top = ::sysconf(_SC_OPEN_MAX);
            for (long fd = 4; fd < (top > 0 ? top : 1024); ++fd)
                ::close(static_cast<int>(fd));
        }
        ::signal(SIGPIPE, SIG_DFL);
        // A workbook that needs more memory than this ends the office, not the machine.
        if (limit > 0) {
            const struct rlimit bound = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            ::setrlimit(RLIMIT_AS, &bound);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    m_lifeline = fds[1];
    m_guard = pid;
}

bool OfficeProcess::IsRunning()
{
    if (m_guard <= 0)
        return false;
    int status = 0;
    const pid_t r = ::waitpid(m_guard, &status, WNOHANG);
    if (r == m_guard || (r < 0 && errno == ECHILD)) {
        m_guard = 0;
        if (m_lifeline >= 0) {
            ::close(m_lifeline);
            m_lifeline = -1;
        }
        return false;
    }
    return true;
}

pid_t OfficeProcess::OfficePid() const
{
    QFile f(m_profileDir + QStringLiteral("/office.pid"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<pid_t>(f.readAll().trimmed().toLong());
}

bool OfficeProcess::WaitForExit(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (IsRunning()) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

void OfficeProcess::Kill()
{
    if (m_lifeline >= 0) {
        ::close(m_lifeline);
        m_lifeline = -1;
    }
    if (!WaitForExit(10000) && m_guard > 0) {
        ::kill(-m_guard, SIGKILL);
        ::waitpid(m_guard, nullptr, 0);
        m_guard = 0;
        QDir(m_profileDir).removeRecursively();
    }
}
