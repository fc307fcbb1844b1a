// The floor-tile sender's port on a real serial line. Made, used and freed on
// the thread that sends.
#pragma once

#include <QString>
#include <memory>

#include "wiring/FloorTileUnit.h"

class QSerialPort;

namespace glimora {

class TSerialTilePort : public TTilePort {
public:
    static constexpr int32_t BaudRate = 1000000;

    // A bare name ("ttyUSB0") is looked up under /dev; a path is used as it is.
    explicit TSerialTilePort(QString Name);
    ~TSerialTilePort() override;

    bool Open(std::string& Error) override;
    bool Write(std::span<const uint8_t> Bytes, std::string& Error) override;
    void Close() override;

private:
    QString FName;
    std::unique_ptr<QSerialPort> FPort;
};

}  // namespace glimora
