// setupkeys: every key the installer reads from setup.cfg, with its default
// and what it does, and the keys of the advertisement file. One table, read
// by the tools that write and check setup folders, so that they know exactly
// the keys the installer knows.
#pragma once

#include <cstddef>

struct SETUPKEY {
    const char* Name;
    const char* Default;   // as the installer reads a missing key; null: empty
    const char* Meaning;   // one line for a vendor
};

// The keys of setup.cfg, in the order a description lists them.
const SETUPKEY* SetupConfigKeys(size_t* count);
// The keys of the advertisement file (Advertise).
const SETUPKEY* AdvertiseKeys(size_t* count);
// The entry for name (ignoring case) in the table, null when it has none.
const SETUPKEY* FindSetupKey(const SETUPKEY* table, size_t count, const char* name);

// The language suffixes of the language libraries (string 2980 of each):
// a key "WelcomeMsg.ger" replaces WelcomeMsg for German. Null-terminated.
extern const char* const LanguageKeySuffixes[];
