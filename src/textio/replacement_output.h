// SPDX-License-Identifier: MIT
#pragma once

#include "shared_directory/shared_file.h"
#include "textio/text_output.h"

namespace zyl {

// A TextFile's writes into the new file of its SharedFile, which is to
// replace the named one: every byte as it is, a whole buffer at a time.
class ReplacementOutput final : public TextOutput {
public:
    ReplacementOutput(IoContext& io, SharedFile& file, std::span<std::uint8_t> buffer)
        : TextOutput(io, buffer), file_(file)
    {
    }

    [[nodiscard]] std::string_view name() const override { return file_.name(); }

private:
    SystemError drain() override;

    SharedFile& file_;
};

} // namespace zyl
