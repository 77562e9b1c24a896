#include "meter/meterport.h"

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
    if (m_port.write(bytes) != bytes.size())
        return false;
    while (m_port.bytesToWrite() > 0) {
        if (!m_port.waitForBytesWritten(timeoutMs))
            return false;
    }
    return true;
}

void MeterPort::Close()
{
    if (m_port.isOpen())
        m_port.close();
}
