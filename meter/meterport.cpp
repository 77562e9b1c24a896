#include "meter/meterport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The flow control the device is set to now. The port layer sets flow control as it opens,
// so it is given what the device already has, and the line keeps it.
QSerialPort::FlowControl CurrentFlowControl(const QString &device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return QSerialPort::NoFlowControl;
    termios t{};
    const bool read = ::tcgetattr(fd, &t) == 0;
    ::close(fd);
    if (!read)
        return QSerialPort::NoFlowControl;
    if (t.c_cflag & CRTSCTS)
        return QSerialPort::HardwareControl;
    if (t.c_iflag & (IXON | IXOFF))
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}
}

QString MeterPortName()
{
    const QByteArray overridden = qgetenv("KETRIN_METER_PORT");
    return overridden.isEmpty() ? QStringLiteral("/dev/ttyS0") : QString::fromLocal8Bit(overridden);
}

bool MeterPort::Open(const QString &device)
{
    m_port.setPortName(device);
    // The port applies its settings as it opens; give it the meter's line from the start.
    m_port.setBaudRate(QSerialPort::Baud115200);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(CurrentFlowControl(device));
    return m_port.open(QIODevice::ReadWrite);
}

bool MeterPort::Configure()
{
    if (!m_port.isOpen())
        return false;
    return m_port.setBaudRate(QSerialPort::Baud115200) && m_port.setDataBits(QSerialPort::Data8)
        && m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop);
}

bool MeterPort::Purge() { return m_port.isOpen() && m_port.clear(QSerialPort::AllDirections); }

void MeterPort::ClearError() { m_port.clearError(); }

bool MeterPort::Write(const QByteArray &bytes, int timeoutMs)
{
    if (!m_port.isOpen())
        return false;
    // One deadline for the whole write: a line that takes the bytes a few at a time gets no
    // new timeout for each of them.
    const QDeadlineTimer deadline(timeoutMs);
    if (m_port.write(bytes) != bytes.size())
        return false;
    while (m_port.bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !m_port.waitForBytesWritten(static_cast<int>(left)))
            return false;
    }
    return true;
}

void MeterPort::Close()
{
    if (m_port.isOpen())
        m_port.close();
}
