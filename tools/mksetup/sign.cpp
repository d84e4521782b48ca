// sign: see sign.h.
#include "sign.h"

#include <filesystem>

namespace fs = std::filesystem;

bool SignFile(const std::string& file, const std::string& description, const std::string& cert,
              const std::string& key, const std::string& passFile, const std::string& timestamp, std::string& error)
{
    // The signed copy lies beside the original, so the closing rename stays within one folder.
    const std::string signedFile = file + ".signed";
    std::vector<std::string> words = {"osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
                                      "-n", description};
    // The key's password comes from a file, never the command line, where
    // every user of the machine could read it.
    if (!passFile.empty())
        words.insert(words.end(), {"-readpass", passFile});
    if (!timestamp.empty())
        words.insert(words.end(), {"-t", timestamp});
    words.insert(words.end(), {"-in", file, "-out", signedFile});
    std::error_code ec;
    // A leftover copy from an earlier run is removed, so the output holds only what this run
    // writes.
    fs::remove(fs::u8path(signedFile), ec);
    int code = RunProgram(words, error);
    if (code != 0) {
        // A positive code means osslsigncode ran and failed; -1 keeps the text RunProgram gave.
        if (code > 0)
            error = "osslsigncode could not sign " + file + " (exit code " + std::to_string(code) + ")";
        fs::remove(fs::u8path(signedFile), ec);
        return false;
    }
    // The signed copy replaces the original only after osslsigncode succeeded. On any failure the
    // original stays in place unsigned.
    fs::rename(fs::u8path(signedFile), fs::u8path(file), ec);
    if (ec)
        error = "cannot replace " + file + " by its signed copy: " + ec.message();
    return !ec;
}
