#include "layout/floor_tile/SerialTilePort.h"

#include <QSerialPort>
#include <cerrno>
#include <termios.h>

#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {
// Generous against a 2055-byte packet, which takes about 21 ms at 1 Mbaud.
constexpr int WriteTimeoutMs = 5000;

// Qt's own words for a port's failure are English (its serial-port texts are
// not among the translations loaded): the user is told the device file and
// the system's reason the failure amounts to, in the language in force.
std::string PortFailure(TLangString Text, const QString& Device, QSerialPort::SerialPortError Error)
{
    int reason = EIO;
    switch (Error) {
    case QSerialPort::DeviceNotFoundError: reason = ENOENT; break;
    case QSerialPort::PermissionError: reason = EACCES; break;
    case QSerialPort::OpenError: reason = EBUSY; break;
    case QSerialPort::ResourceError: reason = ENODEV; break;
    case QSerialPort::UnsupportedOperationError: reason = EOPNOTSUPP; break;
    case QSerialPort::TimeoutError: reason = ETIMEDOUT; break;
    case QSerialPort::NotOpenError: reason = EBADF; break;
    default: break;
    }
    return Format(LangStr(Text), {Device.toStdString(), SystemErrorText(reason)});
}

}  // namespace

TSerialTilePort::TSerialTilePort(QString Name) : FName(std::move(Name)) {}

TSerialTilePort::~TSerialTilePort() { Close(); }

bool TSerialTilePort::Open(std::string& Error)
{
    FPort = std::make_unique<QSerialPort>();
    FPort->setPortName(FName);
    FPort->setBaudRate(BaudRate);
    if (!FPort->open(QIODevice::ReadWrite)) {
        Error = PortFailure(SCannotOpenFile, FName, FPort->error());
        FPort.reset();
        return false;
    }
    return true;
}

bool TSerialTilePort::Write(std::span<const uint8_t> Bytes, std::string& Error)
{
    if (!FPort) {
        Error = PortFailure(SCannotWriteFile, FName, QSerialPort::NotOpenError);
        return false;
    }
    qint64 n = FPort->write(reinterpret_cast<const char*>(Bytes.data()), qint64(Bytes.size()));
    if (n != qint64(Bytes.size())) {
        Error = PortFailure(SCannotWriteFile, FName, FPort->error());
        return false;
    }
    while (FPort->bytesToWrite() > 0)
        if (!FPort->waitForBytesWritten(WriteTimeoutMs)) {
            Error = PortFailure(SCannotWriteFile, FName, FPort->error());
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
