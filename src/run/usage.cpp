#include "run/usage.h"

#include "textio/pending_error.h"
#include "textio/stop_report.h"

namespace zyl {

namespace {

constexpr std::string_view usage =
    "usage: zyl_hi [--help | --version]\n"
    "\n"
    "Credits every user listed in WIRKLICH.DA with one point per listing,\n"
    "ranks the score table zyl.hi highest score first and rewrites it,\n"
    "appending newcomers with score 1. Without zyl.hi, creates it from the\n"
    "attendance list. Both files are in the current directory.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Other arguments are ignored. See zyl_hi(1).\n";

constexpr std::string_view version = "zyl_hi " ZYL_VERSION "\n";

int writeOut(Platform& platform, std::string_view text)
{
    int error = writeToStream(platform, Stream::output, text);
    if (error == 0)
        return 0;
    IoContext io{platform, {}};
    io.holdSystemError(error, "standard output");
    writeDiagnostic(platform, io.pending);
    return io.pending.code();
}

} // namespace

std::optional<int> answerInformationRequest(Platform& platform,
                                            std::span<const std::string_view> arguments)
{
    for (std::string_view argument : arguments) {
        if (argument == "--help")
            return writeOut(platform, usage);
        if (argument == "--version")
            return writeOut(platform, version);
    }
    return std::nullopt;
}

} // namespace zyl
