#pragma once
// Remote play's input under a private X server of 1920 x 1080: a party test
// whose back end synthesises into that server, with a probe window that has
// the focus and reads back the pointer, the keys held and the events heard;
// the virtual gamepads go to a recording driver (this machine has no uinput)
// and the injection's host cache runs on a clock the test steps.
#include <chrono>
#include <memory>

#include "parties/party_share_gamepad.hpp"
#include "parties/party_share_inject.hpp"
#include "party_support.hpp"
#include "support/x_probe.hpp"

namespace qzn::test {

class RemoteInputTest : public PartyTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // One `party_share_inject` call of `caller` for `party`.
    CallResult inject(std::int32_t caller, std::int64_t party, json payload) {
        return call("party_share_inject", args(caller, {{"partyId", party}, {"payload", std::move(payload)}}));
    }
    static json key(const std::string& code, bool down) { return {{"kind", "kb"}, {"code", code}, {"down", down}}; }
    static json mouse(json fields) {
        fields["kind"] = "ms";
        return fields;
    }
    static json pad(std::int32_t slot, json fields = json::object()) {
        fields["kind"] = "gp";
        fields["slot"] = slot;
        return fields;
    }

    void step_clock(std::chrono::milliseconds by) { clock_ += by; }
    PartyShareInjectState& inject_state() { return *backend_->runtime.states.find<PartyShareInjectState>(); }
    // How many rows of `group_parties` this suite's database has read (the
    // server's table statistics).
    std::int64_t party_rows_read();

    PrivateDisplay screen_{"1920x1080x24"};
    std::unique_ptr<XProbe> probe;
    std::shared_ptr<RecordingPadDriver> pads = std::make_shared<RecordingPadDriver>(4);
    MonoClock::time_point clock_ = MonoClock::now();
};

}  // namespace qzn::test
