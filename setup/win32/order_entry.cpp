// Stand-in for the order run until the order form exists: it only reports
// that it was chosen.
#include "jobs.h"
#include "torvo.h"

int RunOrder()
{
    LogLine("RunOrder: the order form is not built yet\n");
    return 0;
}
