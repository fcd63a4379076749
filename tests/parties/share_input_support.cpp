#include "share_input_support.hpp"

namespace qzn::test {

void RemoteInputTest::SetUp() {
    ASSERT_TRUE(screen_.started()) << "Xvfb did not start";
    PartyTest::SetUp();
    probe = std::make_unique<XProbe>(screen_.name());
    backend_->runtime.states.find<VigemBackend>()->use_driver(pads);
    inject_state().use_clock([this] { return clock_; });
    sql("SET GLOBAL userstat = 1");
}

void RemoteInputTest::TearDown() {
    // The back end lets go of its display connections before the server ends.
    PartyTest::TearDown();
    probe.reset();
}

std::int64_t RemoteInputTest::party_rows_read() {
    auto row = conn->query_one(
        "SELECT COALESCE(SUM(ROWS_READ), 0) FROM information_schema.TABLE_STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = 'group_parties'");
    return row ? row->i64(0) : 0;
}

}  // namespace qzn::test
