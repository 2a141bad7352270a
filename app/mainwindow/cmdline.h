// The command line of scorvexw: an existing file as the first argument opens
// it; "/P" (exactly) followed by a file opens that file, prints the full
// score without a dialog and ends the program; anything else is ignored.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CommandLine {
    enum Kind { None, Open, Print };
    Kind kind = None;
    std::string path;
};

// `args` without the program's name. "/P" asks for printing whatever
// follows it: a missing or unreadable file then fails loudly (the program
// exits with a message on standard error) rather than starting a window
// nobody asked for.
inline CommandLine ParseCommandLine(const std::vector<std::string>& args,
                                    const std::function<bool(const std::string&)>& exists)
{
    if (!args.empty() && args[0] == "/P")
        return {CommandLine::Print, args.size() >= 2 ? args[1] : std::string()};
    if (!args.empty() && !args[0].empty() && exists(args[0]))
        return {CommandLine::Open, args[0]};
    return {};
}
