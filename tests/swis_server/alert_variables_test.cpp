#include <gtest/gtest.h>

#include "swis-server/alert_firing.h"

namespace orvella::swis {
namespace {

class AlertVariables : public ::testing::Test {
  protected:
    AlertVariables() : state_(0) {
        state_.Load({{"alerts",
                      {{{"AlertID", 7},
                        {"Name", "Node is down"},
                        {"Description", "Fires when a node is down."},
                        {"ObjectType", "Node"},
                        {"Severity", 2},
                        {"AlertMessage", "Node core-1 is down."},
                        {"AlertObjectID", 1007},
                        {"RelatedNodeCaption", "core-1"},
                        {"EntityCaption", "core-1 eth0"},
                        {"AlertDetailsUrl", "https://orion/Alert?id=1007&x=1"},
                        {"Acknowledged", "Not Acknowledged"},
                        {"AcknowledgedBy", ""}}}}});
        alert_ = *state_.Alert(7);
    }
    std::string expand(std::string_view text) { return ExpandAlertVariables(text, alert_, state_); }

    SwisState state_;
    json alert_;
};

TEST_F(AlertVariables, AlertingVariablesTakeTheAlertsValues) {
    EXPECT_EQ(
        expand("${N=Alerting;M=Severity}|${N=Alerting;M=AlertMessage}|${N=Alerting;M=ObjectType}"),
        "Critical|Node core-1 is down.|Node");
    EXPECT_EQ(
        expand(
            "${N=Alerting;M=AlertDescription}/${N=Alerting;M=AlertName}/${N=Alerting;M=AlertID}"),
        "Fires when a node is down./Node is down/7");
    EXPECT_EQ(expand("[${N=Alerting;M=Acknowledged}][${N=Alerting;M=AcknowledgedBy}]"),
              "[Not Acknowledged][]");
    EXPECT_EQ(expand("${N=Alerting;M=AlertDetailsUrl}"), "https://orion/Alert?id=1007&x=1");
}

TEST_F(AlertVariables, SwqlVariablesExpandTheirNestedVariableFirst) {
    EXPECT_EQ(expand("${N=SWQL;M=SELECT TOP 1 RelatedNodeCaption FROM Orion.AlertObjects WHERE "
                     "AlertObjectID = ${N=Alerting;M=AlertObjectID} }"),
              "core-1");
    EXPECT_EQ(expand("${N=SWQL;M=SELECT TOP 1 EntityCaption FROM Orion.AlertObjects WHERE "
                     "AlertObjectID = ${N=Alerting;M=AlertObjectID} }"),
              "core-1 eth0");
    std::string now = expand("${N=SWQL;M=SELECT GETUTCDATE() as a1 FROM Orion.Engines}");
    EXPECT_EQ(now.size(), 27u) << now;  // 2024-05-01T10:20:30.123456Z
    EXPECT_EQ(now.back(), 'Z');
}

TEST_F(AlertVariables, ValuesAreInsertedRawAndNotExpandedAgain) {
    json document = state_.Dump();
    document["alerts"][0]["AlertMessage"] = "say \"${N=Alerting;M=Severity}\"";
    ASSERT_TRUE(state_.Load(document));
    alert_ = *state_.Alert(7);
    EXPECT_EQ(expand("\"alert\": \"${N=Alerting;M=AlertMessage}\""),
              "\"alert\": \"say \"${N=Alerting;M=Severity}\"\"");
}

TEST_F(AlertVariables, UnresolvableVariablesStayAsWritten) {
    for (const char* text : {"${N=Alerting;M=NoSuchVariable}", "${N=Generic;M=DateTime}",
                             "${broken", "no variables {at} all}", "$ {N=Alerting;M=Severity}"}) {
        EXPECT_EQ(expand(text), text);
    }
    EXPECT_EQ(expand("${N=SWQL;M=SELECT Caption FROM Orion.Nowhere}"),
              "${N=SWQL;M=SELECT Caption FROM Orion.Nowhere}");
    EXPECT_EQ(expand("[${N=SWQL;M=SELECT TOP 1 EntityCaption FROM Orion.AlertObjects WHERE "
                     "AlertObjectID = 5}]"),
              "[]")
        << "a query without rows gives an empty value";
}

}  // namespace
}  // namespace orvella::swis
