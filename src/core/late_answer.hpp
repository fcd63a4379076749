#pragma once
// The answer of a call whose command waits on something outside the client
// (a browser coming back to a loopback listener) without holding a command
// worker for the whole wait. The command takes a LateAnswer from its context
// and returns; whoever owns the wait resumes it later with the rest of the
// command, which runs on a command worker under the handler contract, and
// its value or its failure answers the call. Only the first resume counts;
// a LateAnswer dropped without one answers the call as an internal fault.
#include <functional>
#include <memory>
#include <string>

#include "core/json.hpp"

namespace qzn {

class Ctx;

class LateAnswer {
public:
    using Rest = std::function<json(Ctx&)>;
    using Resume = std::function<void(Rest)>;

    LateAnswer() = default;
    explicit LateAnswer(Resume resume);

    // Runs `rest` on a command worker; what it answers or the failure it
    // raises answers the call.
    void resume(Rest rest) const;
    // The call fails with `text`.
    void fail(std::string text) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qzn
