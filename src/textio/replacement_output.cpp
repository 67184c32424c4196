// SPDX-License-Identifier: MIT
#include "textio/replacement_output.h"

namespace zyl {

// A write the system takes in part is repeated for the rest.
SystemError ReplacementOutput::drain()
{
    std::size_t done = 0;
    SystemError error;
    while (done < bytes_.collected && !error) {
        std::span<const std::uint8_t> rest(bytes_.bytes + done, bytes_.collected - done);
        std::size_t put = 0;
        error = file_.write(rest, put);
        if (!error && put == 0)
            error = SystemError::writeTookNothing();
        done += put;
    }
    bytes_.collected = 0;
    return error;
}

} // namespace zyl
