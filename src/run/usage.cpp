// SPDX-License-Identifier: MIT
#include "failure/failure.h"
#include "run/run.h"
#include "text/text_builder.h"

namespace zyl {

namespace {

// The help is kept in pieces because the --help line between them depends on the platform;
// writeHelp puts them together in order.
constexpr std::string_view summary =
    "Usage: zyl_hi [OPTION]...\n"
    "Credit every user listed in WIRKLICH.DA with one point for each listing,\n"
    "rank the score table zyl.hi highest score first and rewrite it, appending\n"
    "the users who are not in it yet with score 1. Without zyl.hi, create it\n"
    "from the attendance list, every user at score 1.\n"
    "\n";
// Ends in a space and no line end, so that the "See ..." sentence writeHelp adds next closes the
// same line.
constexpr std::string_view usageTail =
    "      --version  output version information and exit\n"
    "\n"
    "Files, in the current directory, in lines that end in CR LF:\n"
    "  WIRKLICH.DA  the attendance list: per user a name line and one more line\n"
    "  zyl.hi       the score table: per user a name line and a score line\n"
    "\n"
    "Exit status is 0 when the run ends normally and 64 for an unknown option,\n"
    "which reads and writes nothing; otherwise it is the code in the closing\n"
    "\"Runtime error\" line. ";

// The closing "" keeps this a valid initializer when ZYL_BUG_ADDRESS is not defined; the text is
// then empty and adds nothing to the help.
constexpr std::string_view bugReports =
#ifdef ZYL_BUG_ADDRESS
    "\n"
    "Report bugs to: " ZYL_BUG_ADDRESS "\n"
#endif
    "";

constexpr std::string_view version =
    "zyl_hi (zyl-hi) " ZYL_VERSION "\n"
    "Copyright (C) 2026 The zyl_hi authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

int writeOut(Platform& platform, std::string_view text)
{
    // A failed write is reported on standard error and its code becomes the exit status, so that
    // help or version text that got lost does not pass for a normal end.
    SystemError error = writeMessageLines(platform, Stream::output, text);
    if (error)
        writeDiagnostic(platform, "standard output", {}, error);
    return error.code();
}

int writeHelp(Platform& platform)
{
    const bool slashStartsOption = platform.conventions().slashStartsOption;
    // The pieces come to about 800 characters before any bug address, so a longer help text has to
    // be checked against this size.
    TextBuilder<2048> help;
    help.add(summary)
        .add(slashStartsOption ? "  /?, --help     display this help and exit\n"
                               : "      --help     display this help and exit\n")
        .add(usageTail)
        // Where '/' starts an option (Windows, which has no manual pages) the
        // whole account is in the README beside the program.
        .add(slashStartsOption ? "See README.txt.\n" : "See zyl_hi(1).\n")
        .add(bugReports);
    return writeOut(platform, help.view());
}

int usageError(Platform& platform, std::string_view argument)
{
    TextBuilder<320> text;
    text.add(programName);
    // An argument with "--" or '/' in front is quoted whole; from a single dash only the first
    // letter is named, so "-xyz" gives "invalid option -- 'x'". Reading argument[1] relies on the
    // caller, which sends a dash argument here only when it is longer than one character.
    if (argument.starts_with("--") || argument.starts_with('/'))
        text.add(": unrecognized option '").add(argument).add("'\n");
    else
        text.add(": invalid option -- '").add(argument[1]).add("'\n");
    text.add("Try '").add(programName).add(" --help' for more information.\n");
    (void)writeMessageLines(platform, Stream::error, text.view());
    // The status is the same whether or not the message could be written.
    return failure::unknownOption;
}

} // namespace

std::optional<int> answerInformationRequest(Platform& platform,
                                            std::span<const char* const> arguments)
{
    // Arguments that are no options are passed over, so "foo --help" still prints the help, while
    // "-- --help" lets the run go ahead.
    for (std::string_view argument : arguments) {
        if (argument == "--")
            break;
        // Both known names are compared whole and before the dash test below, which would reject
        // them; a shortened "--vers" is unknown.
        if (argument == "--help")
            return writeHelp(platform);
        if (argument == "--version")
            return writeOut(platform, version);
        // A mistyped option must not count the day again; a lone "-" is no
        // option.
        if (argument.size() > 1 && argument[0] == '-')
            return usageError(platform, argument);
        // Where '/' starts an option even a lone "/" is one.
        if (argument.starts_with('/') && platform.conventions().slashStartsOption)
            return argument == "/?" ? writeHelp(platform) : usageError(platform, argument);
    }
    return std::nullopt;
}

} // namespace zyl
