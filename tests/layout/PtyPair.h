// A pseudo-terminal pair: the port under test opens the slave by name, the
// test reads what arrives on the master.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class TPtyPair {
public:
    TPtyPair()
    {
        char name[256] = {};
        if (::openpty(&FMaster, &FSlave, name, nullptr, nullptr) == 0)
            FName = name;
    }
    ~TPtyPair()
    {
        if (FMaster >= 0)
            ::close(FMaster);
        if (FSlave >= 0)
            ::close(FSlave);
    }
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    bool Ready() const { return !FName.empty(); }
    QString Name() const { return QString::fromStdString(FName); }

    // Reads until Count bytes came or nothing more arrives for QuietMs.
    std::vector<uint8_t> ReadMaster(size_t Count, int QuietMs)
    {
        std::vector<uint8_t> got;
        uint8_t buf[4096];
        while (got.size() < Count) {
            pollfd p{FMaster, POLLIN, 0};
            if (::poll(&p, 1, QuietMs) <= 0)
                break;
            ssize_t n = ::read(FMaster, buf, sizeof buf);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

private:
    int FMaster = -1;
    int FSlave = -1;
    std::string FName;
};

