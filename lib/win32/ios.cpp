// ios on Windows: the reader thread runs above normal priority so that it
// empties the socket promptly while the user interface is busy.
#include <windows.h>

#include "../ios.h"

namespace IOS {

void RaiseThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL); }

} // namespace IOS
