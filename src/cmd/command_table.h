// The program's commands, one table entry each: the command's name and one-line text, and how a
// run makes it. Adding a command is a file of its own with its handler (options as the handler's
// fields) and one entry in the table (command_table.cpp); the root command, its options and its
// pre-run hook are the same for every command (command_line.h).
//
// Thread-safety: main thread only.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "cli/command.h"
#include "cmd/server_options.h"
#include "installer/run_context.h"

namespace orvella::cmd {

// One command of one run: its options, bound to fields of the handler when it is made, and what it
// does with them once they are complete.
class CommandHandler {
  public:
    virtual ~CommandHandler() = default;
    // Called with the options as the command line gave them, before values are taken from the
    // environment, checked and asked for: a command whose mandatory options depend on which others
    // were given marks the rest as not mandatory here. An error ends the run before any of it.
    virtual Status ChooseMandatoryOptions(cli::FlagSet&) { return {}; }
    // The options of the SolarWinds server the command talks to, as bound to its own fields;
    // null for a command without a server. The run's context is opened on them.
    virtual const ServerOptions* Server() const { return nullptr; }
    // The command's work on the run's context; returns the exit status.
    virtual int Run(installer::RunContext& run) = 0;
};

struct CommandEntry {
    std::string_view name;       // "install"
    std::string_view shortText;  // "Install Orvella SolarWinds Integration"
    // Makes the command's handler with its options registered on `command`.
    std::unique_ptr<CommandHandler> (*make)(cli::Command& command);
};

// Every command, in the order they are added to the root.
std::span<const CommandEntry> Commands();

// An entry's `make` for a handler whose constructor registers its options on the command.
template <class Handler>
std::unique_ptr<CommandHandler> MakeHandler(cli::Command& command) {
    return std::make_unique<Handler>(command);
}

}  // namespace orvella::cmd
