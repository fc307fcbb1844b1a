#include "layout/floor_tile/SerialTilePort.h"

#include <QSerialPort>
#include <termios.h>

namespace glimora {

namespace {
// Generous against a 2055-byte packet, which takes about 21 ms at 1 Mbaud.
constexpr int WriteTimeoutMs = 5000;
}  // namespace

TSerialTilePort::TSerialTilePort(QString Name) : FName(std::move(Name)) {}

TSerialTilePort::~TSerialTilePort() { Close(); }

bool TSerialTilePort::Open(std::string& Error)
{
    FPort = std::make_unique<QSerialPort>();
    FPort->setPortName(FName);
    FPort->setBaudRate(BaudRate);
    if (!FPort->open(QIODevice::ReadWrite)) {
        Error = FPort->errorString().toStdString();
        FPort.reset();
        return false;
    }
    return true;
}

bool TSerialTilePort::Write(std::span<const uint8_t> Bytes, std::string& Error)
{
    if (!FPort) {
        Error = "not open";
        return false;
    }
    qint64 n = FPort->write(reinterpret_cast<const char*>(Bytes.data()), qint64(Bytes.size()));
    if (n != qint64(Bytes.size())) {
        Error = FPort->errorString().toStdString();
        return false;
    }
    while (FPort->bytesToWrite() > 0)
        if (!FPort->waitForBytesWritten(WriteTimeoutMs)) {
            Error = FPort->errorString().toStdString();
            return false;
        }
    // The delays that follow are the tile's time to take the packet in, so
    // they must start once the bytes are on the line, not in a driver queue.
    ::tcdrain(int(FPort->handle()));
    return true;
}

void TSerialTilePort::Close()
{
    if (FPort) {
        FPort->close();
        FPort.reset();
    }
}

}  // namespace glimora
