/*
 * Binds four global streams to three descriptor buffers: setup_streams() opens the buffers before
 * the streams take them, and at exit the streams come down before Iostream_delete() closes the
 * buffers.
 */
#include "console/streams.h"

#include <array>

#include "console/console.h"
#include "console/descriptor.h"

namespace console {

istream cin;
ostream cout;
ostream cerr;
ostream clog;

namespace {

std::array<filebuf, detail::descriptor_count> buffers;

} // namespace

void setup_streams()
{
    for (int fd = 0; fd < detail::descriptor_count; ++fd) {
        buffers[fd].open(fd);
    }
    cin.init(buffers[0]);
    cout.init(buffers[1]);
    cerr.init(buffers[2]);
    // Shares the buffer of cerr, so pending text for descriptor 2 sits in one place.
    clog.init(buffers[2]);
    cin.tie(&cout);
    clog.tie(&cout);
    cerr.tie(&cout);
    cerr.setf(ios::unitbuf);
    // On a terminal each insertion shows at once; elsewhere output waits in the buffer.
    if (detail::is_chardev(1)) {
        cout.setf(ios::unitbuf);
    }
}

void destroy_streams()
{
    clog.take_down();
    cerr.take_down();
    cout.take_down();
    cin.take_down();
}

bool Iostream_delete()
{
    bool delivered = true;
    for (filebuf& buf : buffers) {
        // close() stands first: after one failure, && would otherwise skip closing the remaining
        // buffers.
        delivered = buf.close() && delivered;
    }
    return delivered;
}

} // namespace console
