// ios natively: an unprivileged process cannot raise a thread's priority, and
// the reader thread does not need it to keep up.
#include "../ios.h"

namespace IOS {

void RaiseThreadPriority() {}

} // namespace IOS
