#include "console/console.h"
#include "console/console_devices.h"
#include "console/descriptor.h"
#include "console/streams.h"

namespace console {

void startup()
{
    detail::open_console();
    detail::setup_descriptors();
    setup_streams();
}

bool shutdown()
{
    // A refused insertion leaves its mark on the stream only, which is gone after this.
    const bool inserted = !cout.lost() && !cerr.lost() && !clog.lost();
    destroy_streams();
    const bool delivered = Iostream_delete();
    detail::close_console();
    return inserted && delivered;
}

} // namespace console
