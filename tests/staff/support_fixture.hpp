#pragma once
// The staff fixture with the ticket, bug and inbox tables ready and empty.
#include "social/notifications.hpp"
#include "staff/bugs.hpp"
#include "staff/support_tickets.hpp"
#include "staff_fixture.hpp"

namespace qzn::test {

class SupportFixture : public StaffFixture {
protected:
    void SetUp() override {
        StaffFixture::SetUp();
        auto ctx = routine_ctx(*backend_);
        ensure_notifications_tables(ctx);
        ensure_support_tables(ctx);
        ensure_bug_reports_table(ctx);
        for (const char* table : {"support_tickets", "ticket_status_history", "notifications", "user_bug_reports"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
    }
};

}  // namespace qzn::test
