#include "cmd/install.h"

#include <mutex>
#include <string>

#include "cli/progress_line.h"
#include "cli/prompt.h"
#include "cmd/interruption.h"
#include "cmd/outcome.h"
#include "cmd/server_options.h"
#include "cmd/workflow_display.h"
#include "installer/workflows.h"
#include "logging/log.h"
#include "platform/descriptors.h"
#include "platform/fd_output.h"
#include "platform/process.h"

namespace orvella::cmd {
namespace {

void addTargetFlags(cli::Command& cmd, installer::OrvellaTarget& target) {
    cli::FlagSet& flags = cmd.Flags();
    flags.StringVar(target.APIToken, "ov_api_token", 't', "", "Orvella API Token");
    cmd.MarkFlagRequired("ov_api_token");
    cli::SetFlagAsNotEmpty(flags, "ov_api_token");
    flags.StringVar(target.AppKey, "ov_app_key", 'k', "", "Orvella App Key");
    cmd.MarkFlagRequired("ov_app_key");
    cli::SetFlagAsNotEmpty(flags, "ov_app_key");
    flags.StringVar(target.OrvellaApiUrl, "ov_api_url", 'b', ORVELLA_DEFAULT_API_URL,
                    "Orvella API URL");
    // The default stands in for an absent option only: an empty one is a mistake, as an empty
    // token is.
    cli::SetFlagAsNotEmpty(flags, "ov_api_url");
}

// Notices of the workflow's tasks, kept until the progress line is gone.
class Notices {
  public:
    installer::NoticeCallback Collector() {
        return [this](std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_ += std::string(text) +
                      (platform::IsTerminal(platform::kStandardError) ? "\r\n" : "\n");
        };
    }
    // Writes them on standard error; the workflow has ended, so no task adds to them any more.
    void Print() const { platform::WriteAll(platform::kStandardError, lines_); }

  private:
    std::mutex mutex_;
    std::string lines_;
};

// `text` as one word for a POSIX shell: as it is when it holds only characters no shell treats
// specially, otherwise in single quotes.
std::string shellWord(std::string_view text) {
    constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@%+=:,./_-";
    if (!text.empty() && text.find_first_not_of(kPlain) == std::string_view::npos)
        return std::string(text);
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The last line of a successful install, how to see that Orvella takes what the actions send: on
// standard error where the summary goes (a terminal), and in the log.
void sayHowToTest(const solarwinds::SolarWindsServer& server) {
    std::string line =
        "To send a test alert through the installed actions: "
        "orvella-solarwinds-setup test -d " +
        shellWord(server.URL) + " -u " + shellWord(server.Username);
    if (platform::IsTerminal(platform::kStandardError))
        platform::WriteAll(platform::kStandardError, line + "\r\n");
    logging::Infof("%s", line);
}

}  // namespace

InstallCommand::InstallCommand(cli::Command& command) {
    AddServerFlags(command, server_);
    addTargetFlags(command, target_);
    AddProxyAndCertificateFlags(command, server_);
    command.Flags().BoolVar(replace_, "replace", 0, false, "Replace existing Orvella actions");
}

int InstallCommand::Run(installer::RunContext& run) {
    logging::Infof("Installing Orvella SolarWinds integration...");
    InterruptionLog interruptions("install");
    cli::ProgressLine line;
    installer::ProgressPacer progress = PaceProgressOn(line, interruptions);
    Notices notices;
    installer::WorkflowSummary summary;
    Status outcome = installer::Install(
        run.Connect(server_.connection), target_,
        {.replace = replace_, .progress = progress.Callback(), .notice = notices.Collector()},
        summary);
    progress.Finish();
    line.Clear();
    notices.Print();
    int status = ReportWorkflowOutcome(outcome,
                                       {.failure = "Error Installing Orvella Integration",
                                        .success = "Orvella SolarWinds integration installed"},
                                       summary);
    if (status == 0) sayHowToTest(server_.connection);
    return status;
}

}  // namespace orvella::cmd
