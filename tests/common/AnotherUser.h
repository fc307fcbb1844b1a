// File access checked for one scope as the local user nobody (65534) would
// have it, on the calling thread only: the superuser's rights would let
// every file through. As any other user nothing changes.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

class TAsAnotherUser {
public:
    TAsAnotherUser() : FOn(::geteuid() == 0)
    {
        if (FOn)
            ::setfsuid(65534);
    }
    ~TAsAnotherUser()
    {
        if (FOn)
            ::setfsuid(0);
    }
    TAsAnotherUser(const TAsAnotherUser&) = delete;
    TAsAnotherUser& operator=(const TAsAnotherUser&) = delete;

private:
    bool FOn;
};
