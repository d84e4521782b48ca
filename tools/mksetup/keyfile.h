// keyfile: a key/value file read line by line the way the installer's
// STRINGARRAY reads it, remembering the line each key came from and
// reporting what the installer would trip over (a line without "=", an
// escape it does not know, a key given twice).
#pragma once

#include <map>
#include <set>
#include <string>

#include "findings.h"
#include "stringarray.h"

struct KEYFILE {
    STRINGARRAY Values;                 // the first value of each key, as the installer sees it
    std::map<std::string, int> Lines;   // lower-case key -> line of its first occurrence
    std::string Label;                  // the file's name in findings
    std::set<std::string> Broken;       // lower-case keys whose value was reported already
    std::set<std::string> Suggested;    // lower-case known keys offered for a misspelt one

    // The line of key (any case), 0 when the file does not have it.
    int LineOf(const std::string& key) const;
    // False for a key whose value was found faulty: checks of what the value
    // names would only repeat that finding.
    bool Usable(const std::string& key) const;

};

// text: the file's text with CR LF already made LF (STRING::Load "r").
// comments: lines starting with ";" or "#" are remarks (descriptions have
// them; setup.cfg does not, and a remark there is a line without "=").
KEYFILE ReadKeyFile(const STRING& text, const std::string& label, bool comments, FINDINGS& findings);
// False when the file cannot be read; a finding says so.
bool LoadKeyFile(const std::string& path, const std::string& label, bool comments, KEYFILE& file, FINDINGS& findings);
