/*
 * Connects to a started office process over UNO and converts Qt strings, paths and property lists
 * to UNO's types. ConnectDesktop makes the local component context, then tries the process's
 * connect URL until the office answers, and returns its desktop. UNO exceptions on the way are
 * logged with their own message and leave as SheetError with a text for the user.
 */
#include "sheet/unobridge.h"

#include <QDebug>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <cstdlib>

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/bootstrap.hxx>

#include "sheet/officeprocess.h"
#include "sheet/spreadsheetlink.h"

using namespace com::sun::star;
using rtl::OUString;
using uno::Reference;
using uno::UNO_QUERY_THROW;

namespace {
constexpr int kConnectTimeoutMs = 60000;

// The client side of the bridge; made once per process.
Reference<uno::XComponentContext> LocalContext()
{
    // If the bootstrap throws, the static stays uninitialised and the next call tries again.
    static Reference<uno::XComponentContext> context = [] {
        // Without it the client finds none of the office's types.
        setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" KETRIN_OFFICE_PROGRAM "/fundamentalrc", 0);
        // The variable has to be set before this call. Its last argument, 0, keeps a value already
        // in the environment.
        return cppu::defaultBootstrap_InitialComponentContext();
    }();
    return context;
}
}

QString ToQString(const OUString &s)
{
    // Both string types hold UTF-16, so only the pointer type changes; the explicit length keeps
    // embedded null characters.
    return QString(reinterpret_cast<const QChar *>(s.getStr()), s.getLength());
}

OUString ToOUString(const QString &s)
{
    return OUString(reinterpret_cast<const sal_Unicode *>(s.utf16()), s.size());
}

OUString FileUrl(const QString &path)
{
    return ToOUString(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

beans::PropertyValue Property(const char *name, const uno::Any &value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

uno::Sequence<beans::PropertyValue> Properties(std::initializer_list<beans::PropertyValue> list)
{
    // Made at full length first, because the loop assigns by index and does not grow it.
    uno::Sequence<beans::PropertyValue> seq(static_cast<sal_Int32>(list.size()));
    sal_Int32 i = 0;
    for (const beans::PropertyValue &p : list)
        seq.getArray()[i++] = p;
    return seq;
}

Reference<frame::XDesktop2> ConnectDesktop(OfficeProcess &process)
{
    Reference<uno::XComponentContext> local;
    try {
        local = LocalContext();
    } catch (const uno::Exception &e) {
        qWarning().noquote() << QStringLiteral("office interface:") << ToQString(e.Message);
        throw SheetError(SheetError::tr("The spreadsheet interface could not be set up. Check that LibreOffice Calc "
                                        "(libreoffice-calc-nogui) is installed, then start Ketrin again."));
    }
    QElapsedTimer timer;
    timer.start();
    try {
        Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
        const OUString url = ToOUString(process.ConnectUrl());
        Reference<uno::XComponentContext> remote;
        for (;;) {
            try {
                // UNO_QUERY_THROW turns an answer that is no component context into an exception,
                // which the outer catch reports.
                remote.set(resolver->resolve(url), UNO_QUERY_THROW);
                break;
            } catch (const connection::NoConnectException &) {
                // Only a refused connection is tried again, as the office may still be coming up.
                // The process is checked before the clock, so an office that has ended is reported
                // at once and not after 60 seconds. These SheetErrors are no uno::Exception and
                // pass the outer catch unchanged.
                if (!process.IsRunning())
                    throw SheetError(SheetError::tr("The spreadsheet application ended before it could be reached."), true);
                if (timer.elapsed() > kConnectTimeoutMs)
                    throw SheetError(SheetError::tr("The spreadsheet application did not answer within %1 seconds.")
                                         .arg(kConnectTimeoutMs / 1000), true);
                QThread::msleep(20);
            }
        }
        return frame::Desktop::create(remote);
    } catch (const uno::Exception &e) {
        qWarning().noquote() << QStringLiteral("office connection:") << ToQString(e.Message);
        // The link is marked dead only if the process has ended; otherwise the caller may try
        // again on it.
        throw SheetError(SheetError::tr("The spreadsheet application could not be reached. Try again; if it "
                                        "happens again, start Ketrin again."),
                         !process.IsRunning());
    }
}
