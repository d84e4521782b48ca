// setuplock: one setup per product at a time. An installer or uninstaller
// holds a system-wide named mutex for its product's IniKey from the moment it
// knows the key until it ends, so a second one for the same product can say so
// instead of racing it over the same files and keys.
#pragma once

class SETUPLOCK {
public:
    SETUPLOCK() = default;
    ~SETUPLOCK();
    SETUPLOCK(const SETUPLOCK&) = delete;
    SETUPLOCK& operator=(const SETUPLOCK&) = delete;

    // False when another process holds the lock of this product. A lock that
    // cannot be made at all (no such object in this system) is not in the
    // way: the setup goes on, and the log says why.
    bool Acquire(const char* iniKey);
    // Lets go before the job is handed to another process (an elevated run).
    void Release();

private:
    void* mutex = nullptr;   // HANDLE
};

// Tells the user (or, silently, only the log) that another setup of the
// product runs; returns SETUPEXIT_BUSY, the exit code of that case.
int AnotherSetupRuns(bool silent, const char* appName);
