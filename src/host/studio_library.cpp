// The studio's library as Halvex loads it: its one entry wakes the window it was given.
#include "host/ns_application_main.h"

extern "C" Q_DECL_EXPORT void HalvexStudioWake(MainInterface *interface)
{
    NSApplicationWake(*interface);
}
