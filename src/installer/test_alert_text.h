// How both faces tell a test alert's answer: one sentence naming what was sent and what came of
// it, and a hint in plain words for whatever was not accepted. Neither ever carries the token or
// the app key.
#pragma once

#include <optional>
#include <string>

#include "installer/test_alert.h"
#include "settings/failure_hint.h"

namespace orvella::installer {

// Where the test's requests came from, which decides where a wrong value is put right.
enum class TestForm {
    Installed,  // the installed actions: a wrong value is replaced by install --replace
    Settings,   // values given to the test itself
};

// "Orvella accepted the test alert (HTTP 202)", "Orvella refused the test alert: API token not
// accepted (HTTP 401)", "The test alert did not reach Orvella: no answer within 30 seconds", ...
std::string AnswerSentence(const TestAnswer& answer);

// "Hint: ..." for an answer other than acceptance; nothing when there is nothing to add. The
// command line names options and variables; the window does not.
std::optional<std::string> AnswerHint(const TestAnswer& answer, settings::Face face, TestForm form);

// The line that says a reset was asked for but not sent.
inline constexpr std::string_view kResetSkipped =
    "The reset was not sent, since the test alert was not accepted";

}  // namespace orvella::installer
