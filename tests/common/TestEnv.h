// Sets (or, with nullptr, removes) an environment variable for one scope.
#pragma once

#include <cstdlib>
#include <string>

class TEnvVar {
public:
    // Records whether the variable existed, and its old value, before changing it, so the
    // destructor can restore that state instead of simply removing the variable.
    TEnvVar(const char* Name, const char* Value) : FName(Name)
    {
        if (const char* old = std::getenv(Name)) {
            FHadOld = true;
            FOld = old;
        }
        if (Value)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }
    ~TEnvVar()
    {
        if (FHadOld)
            setenv(FName, FOld.c_str(), 1);
        else
            unsetenv(FName);
    }
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

private:
    // Only the caller's pointer is kept, not a copy, so the name must outlive this object.
    const char* FName;
    bool FHadOld = false;
    std::string FOld;
};
