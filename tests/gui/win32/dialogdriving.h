// Works a modal dialog of this process from a second thread while the test
// thread waits inside the dialog call. A failed step cancels every dialog of
// the process, so a test fails instead of hanging.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <thread>

#include "uidriver.h"

namespace dialogdriving {

inline uidriver::WindowQuery OwnDialog(const std::string& title = std::string())
{
    uidriver::WindowQuery query = uidriver::WindowQuery::Class("#32770");
    query.title = title;
    query.processId = GetCurrentProcessId();
    return query;
}

inline void CancelOwnDialogs()
{
    for (HWND dialog : uidriver::TopWindows(OwnDialog()))
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

class DRIVER {
public:
    explicit DRIVER(std::function<bool()> steps)
        : worker([this, steps] {
              ok = steps();
              if (!ok) {
                  error = uidriver::LastError();
                  CancelOwnDialogs();
              }
          })
    {
    }
    ~DRIVER()
    {
        if (worker.joinable())
            worker.join();
    }
    // Waits for the steps; true when all of them worked (else see Error()).
    bool Finish()
    {
        if (worker.joinable())
            worker.join();
        return ok;
    }
    const std::string& Error() const { return error; }

private:
    bool ok = false;
    std::string error;
    std::thread worker;
};

// The file-name box of a file dialog: the older edit or the newer combo box.
inline HWND FileNameBox(HWND dialog)
{
    HWND box = GetDlgItem(dialog, 1152);
    return box != nullptr ? box : uidriver::WaitForControl(dialog, 1148);
}

} // namespace dialogdriving
