// feedback: the feedback mail (see feedback.h). For now it only tells the log
// that the user asked for it.
#include "feedback.h"

#include "torvo.h"
#include "uninstall.h"

namespace UNINSTALL {

STRING SendFeedback(int userData, HWND /*dialog*/, STRING /*text*/)
{
    LogLine("UNINSTALL::SendFeedback asked for %s, comment field %d: no mail is sent\n",
            static_cast<const char*>(ProductName), userData);
    return STRING("");
}

} // namespace UNINSTALL
