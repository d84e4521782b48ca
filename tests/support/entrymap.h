// The uninstall entries as the registry keeps them, a key per product, behind
// any host interface that reads, removes and restores them (JOURNALREGISTRY,
// or a host derived from it): ENTRYMAP<COPYHOST> is a copy host whose
// registry is this map.
#pragma once

#include <map>
#include <string>

#include "journal.h"

template <class HOST>
class ENTRYMAP : public HOST {
public:
    bool ReadEntry(const std::string& key, JOURNALVALUES& values) override
    {
        auto it = entries.find(key);
        if (it == entries.end())
            return false;
        values = it->second;
        return true;
    }
    bool RemoveEntry(const std::string& key) override
    {
        entries.erase(key);
        return true;
    }
    bool RestoreEntry(const std::string& key, const JOURNALVALUES& values) override
    {
        entries[key] = values;
        return true;
    }

    std::map<std::string, JOURNALVALUES> entries;
};
