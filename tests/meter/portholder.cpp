// Holds a serial device open, as another program using the meter would, until killed.
#include <QCoreApplication>
#include <QSerialPort>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    if (!port.open(QIODevice::ReadWrite)) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("open\n");
    std::fflush(stdout);
    return app.exec();
}
