/*
 * Hands the rest of a waiting call to its resume callback at most once. Copies of a LateAnswer
 * share one State, so the first resume or fail through any copy wins.
 */
#include "core/late_answer.hpp"

#include <mutex>
#include <stdexcept>

#include "core/errors.hpp"

namespace qzn {

struct LateAnswer::State {
    explicit State(Resume r) : resume(std::move(r)) {}
    ~State() {
        // Nobody resumed the call: it still gets an answer.
        take([](Ctx&) -> json { throw std::logic_error("late answer dropped without a reply"); });
    }
    void take(Rest rest) {
        Resume once;
        {
            std::lock_guard lock(mutex);
            once = std::move(resume);
            // A moved-from std::function has an unspecified value; clearing it makes later takes,
            // the destructor's included, find nothing.
            resume = nullptr;
        }
        if (once) once(std::move(rest));
    }

    std::mutex mutex;
    Resume resume;
};

LateAnswer::LateAnswer(Resume resume) : state_(std::make_shared<State>(std::move(resume))) {}

void LateAnswer::resume(Rest rest) const {
    if (state_) state_->take(std::move(rest));
}

void LateAnswer::fail(std::string text) const {
    resume([text = std::move(text)](Ctx&) -> json { throw CommandError(text); });
}

}  // namespace qzn
