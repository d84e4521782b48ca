// inusehost: files in use on a real system. The sharing test tells which
// files are held; the Restart Manager names the programs and is the only way
// they are ever asked to close (an orderly shutdown, never a kill). Where it
// is missing or names nobody (Wine's names nobody), the system's list of
// open handles names them instead; those programs are not asked to close.
// Work for the restart goes into the system's pending renames.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "inuse.h"

class SYSTEMFILESINUSE : public INUSEHOST, public RESTARTQUEUE {
public:
    SYSTEMFILESINUSE() = default;
    ~SYSTEMFILESINUSE() override;
    SYSTEMFILESINUSE(const SYSTEMFILESINUSE&) = delete;
    SYSTEMFILESINUSE& operator=(const SYSTEMFILESINUSE&) = delete;

    INUSEREPORT FindHeldFiles(const std::vector<std::string>& paths) override;
    // A Yes/No/Cancel box owned by no window, like the copy's retry question.
    INUSEANSWER AskFilesInUse(const STRING& caption, const STRING& question) override;
    bool CloseHolders() override;

    bool ReplaceAtRestart(const std::string& from, const std::string& to) override;
    bool DeleteAtRestart(const std::string& path) override;
    bool Withdraw(const std::string& path) override;

    // Files this setup deals with itself (its own program file and libraries
    // during a removal): never reported as held.
    std::function<bool(const std::string&)> Ignore;

private:
    void EndSession();
    unsigned long session = 0;
    bool sessionOpen = false;
};

// True when path cannot be opened for renaming or deleting because another
// handle does not share that.
bool IsFileHeld(const std::string& path);

// The end of an interactive run that left work for the restart: the question
// whether to restart now (string 2942), or with /NORESTART only the notice
// (2943). On Yes the computer restarts: asked to, never forced.
void OfferRestart(const STRING& caption, const STRING& product);
