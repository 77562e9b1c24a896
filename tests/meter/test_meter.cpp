#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "meter/meterport.h"
#include "testdlg.h"

namespace {
// A real pseudo-terminal pair: the program writes to one end, the test reads the other.
class SerialPair : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QProcess socat;
    QString port, peer;

    void SetUp() override
    {
        port = dir.filePath("ttyMeter");
        peer = dir.filePath("ttyPeer");
        socat.start("socat", {"-d", "-d", "pty,raw,echo=0,link=" + port, "pty,raw,echo=0,link=" + peer});
        ASSERT_TRUE(socat.waitForStarted());
        for (int i = 0; i < 200 && !(QFileInfo::exists(port) && QFileInfo::exists(peer)); ++i)
            QThread::msleep(10);
        ASSERT_TRUE(QFileInfo::exists(port) && QFileInfo::exists(peer));
        qputenv("KETRIN_METER_PORT", port.toLocal8Bit());
    }
    void TearDown() override
    {
        qunsetenv("KETRIN_METER_PORT");
        socat.kill();
        socat.waitForFinished();
    }

    // Everything that arrives at the peer within the time given.
    QByteArray ReadPeer(int fd, int ms = 500)
    {
        QByteArray got;
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0) {
            char buffer[64];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<int>(n));
            ms = 100;
        }
        return got;
    }
};

TEST_F(SerialPair, SendsExactlyTheSevenBytesAt115200Baud8N1)
{
    const int fd = ::open(peer.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    TestDlg dlg;
    dlg.OnConnectLcr();
    EXPECT_EQ(dlg.messages, QStringList{"打开comm!"});
    EXPECT_EQ(ReadPeer(fd), QByteArray("\x11\x30\x30\x31\x30\x31\x03", 7));
    ::close(fd);

}

TEST_F(SerialPair, TheLineIsSetTo115200Baud8N1WhileTheCommandRuns)
{
    // The port gives its settings back when it closes, so the line is read while the
    // handler waits on its first message, with the port open.
    termios t{};
    bool read = false;
    TestDlg dlg;
    dlg.onMessage = [&](const QString &) {
        const int line = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (line >= 0) {
            read = ::tcgetattr(line, &t) == 0;
            ::close(line);
        }
    };
    dlg.OnConnectLcr();
    ASSERT_TRUE(read);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
}

TEST_F(SerialPair, ThePortIsClosedAfterTheCommand)
{
    TestDlg dlg;
    dlg.OnConnectLcr();
    MeterPort again;
    EXPECT_TRUE(again.Open(port)); // at once, exclusively
    again.Close();
    dlg.messages.clear();
    dlg.OnConnectLcr();
    EXPECT_EQ(dlg.messages, QStringList{"打开comm!"});
}

TEST_F(SerialPair, ABusyPortGivesBothMessagesAndSendsNothing)
{
    QProcess holder;
    holder.start(QCoreApplication::applicationDirPath() + "/ketrin_portholder", {port});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "open");

    const int fd = ::open(peer.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    TestDlg dlg;
    dlg.OnConnectLcr();
    EXPECT_EQ(dlg.messages, (QStringList{"打开COM1失败!", "写串口失败!"}));
    EXPECT_TRUE(ReadPeer(fd, 300).isEmpty());
    ::close(fd);
    holder.kill();
    holder.waitForFinished();
}

TEST_F(SerialPair, AWriteThatCannotGoOutFailsAfterItsTimeout)
{
    // The line uses XON/XOFF and the meter has sent XOFF: output stays stopped, so the frame
    // cannot leave and the bounded write gives up.
    const int line = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(line, &t), 0);
    t.c_iflag |= IXON;
    ASSERT_EQ(::tcsetattr(line, TCSANOW, &t), 0);
    const int fd = ::open(peer.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\x13", 1), 1); // XOFF
    QThread::msleep(200);
    ::close(line);

    TestDlg dlg;
    dlg.OnConnectLcr();
    EXPECT_EQ(dlg.messages, (QStringList{"打开comm!", "写串口失败!"}));
    EXPECT_TRUE(ReadPeer(fd, 300).isEmpty());
    ::write(fd, "\x11", 1); // XON, for whatever comes after
    ::close(fd);
}

TEST_F(SerialPair, AWriteThatTricklesOutFailsAtItsOneDeadline)
{
    // The far end takes the bytes a little at a time, as a slow line does: every wait sees some
    // progress, and the whole write still has one deadline.
    const int fd = ::open(peer.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop{false};
    std::atomic<qint64> taken{0};
    std::thread slowLine([&] {
        while (!stop) {
            char buffer[1024];
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0)
                    taken += n;
            }
            QThread::msleep(20); // the line's pace: at most 1 KB per 20 ms
        }
    });
    MeterPort meter;
    ASSERT_TRUE(meter.Open(port));
    ASSERT_TRUE(meter.Configure());
    const QByteArray bytes(256 * 1024, 'x');
    EXPECT_FALSE(meter.Write(bytes, 500));
    EXPECT_LT(taken.load(), bytes.size());
    meter.Close();
    stop = true;
    slowLine.join();
    ::close(fd);
}

TEST(Meter, AMissingPortGivesBothMessagesInOrder)
{
    QTemporaryDir dir;
    qputenv("KETRIN_METER_PORT", dir.filePath("no-such-tty").toLocal8Bit());
    TestDlg dlg;
    dlg.OnConnectLcr();
    EXPECT_EQ(dlg.messages, (QStringList{"打开COM1失败!", "写串口失败!"}));
    qunsetenv("KETRIN_METER_PORT");
    EXPECT_EQ(MeterPortName(), "/dev/ttyS0");
}

TEST(Meter, CommandFrame)
{
    EXPECT_EQ(kMeterCommand.size(), 7);
    EXPECT_EQ(kMeterCommand.toHex(' '), "11 30 30 31 30 31 03");
}

TEST_F(SerialPair, ConnectLcrWorksBeforeTheFirstDrawingAndIsDisabledAfter)
{
    const int fd = ::open(peer.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    TestDlg dlg;
    ASSERT_TRUE(dlg.m_ctlConnectLcr->isEnabled());
    dlg.m_ctlConnectLcr->click(); // through the button, before any paint
    EXPECT_EQ(dlg.messages, QStringList{"打开comm!"});
    EXPECT_EQ(ReadPeer(fd).size(), 7);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::qWait(20);
    EXPECT_FALSE(dlg.m_ctlConnectLcr->isEnabled());
    ::close(fd);
}
}
