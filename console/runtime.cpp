#include "console/console.h"
#include "console/descriptor.h"
#include "console/keywait.h"
#include "console/streams.h"

namespace console {

void startup()
{
    open_console();
    setup_descriptors();
    setup_streams();
}

bool shutdown()
{
    // An insertion refused or cut short leaves its mark on the stream only.
    const bool inserted = !cout.fail() && !cerr.fail();
    destroy_streams();
    const bool delivered = Iostream_delete();
    close_console();
    return inserted && delivered;
}

} // namespace console
