// sign: Authenticode signatures with osslsigncode, and starting a program
// with a list of words (no shell: names with blanks or quotes stay whole).
#pragma once

#include <string>
#include <vector>

// The program's exit code; -1 when it could not be started (error says why).
int RunProgram(const std::vector<std::string>& words, std::string& error);

// Signs file in place (through a temporary file beside it). description: the
// program name the signature carries. False with error when signing failed.
bool SignFile(const std::string& file, const std::string& description, const std::string& cert,
              const std::string& key, const std::string& passFile, const std::string& timestamp, std::string& error);
