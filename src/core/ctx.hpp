#pragma once
// The context a command body runs with.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <typeinfo>

#include "core/args.hpp"
#include "core/errors.hpp"
#include "core/late_answer.hpp"
#include "core/module.hpp"
#include "core/runtime.hpp"

namespace qzn {

class Ctx {
public:
    Ctx(Runtime& runtime, std::string_view command) : runtime_(runtime), command_(command) {}

    std::string_view command() const { return command_; }
    Runtime& runtime() const { return runtime_; }

    // The process-wide state of type T; fails like an argument read when the
    // type was never registered.
    template <typename T>
    T& state() {
        auto found = runtime_.states.find<T>();
        if (!found) {
            throw ArgumentError(
                fmt::format("state not managed for field `{}` on command `{}`", typeid(T).name(), command_));
        }
        held_.push_back(found);
        return *found;
    }

    SessionState& sessions() { return state<SessionState>(); }

    const Settings& settings() const { return runtime_.settings; }

    // Makes sure the shared pool exists before the command goes on; fails
    // with "Connexion base de données : {e}".
    void require_db() { (void)db(); }

    // Makes sure the server answers, once: a server that cannot be reached
    // fails the command with the pool's sentence (db::UnavailableError)
    // before a chain of steps that would each wait out the connection time
    // in turn. An idle connection that broke meanwhile is dropped by the
    // pool; the next one it hands out (a new one in the end) is tried.
    void require_reachable_db();

    // The shared pool (`db_pool`); fails with "Connexion base de données : {e}".
    [[nodiscard]] db::Pool& db() {
        if (!pool_) {
            try {
                pool_ = runtime_.pool.get();
            } catch (const db::DbError& e) {
                throw CommandError(e.what());
            }
        }
        return *pool_;
    }

    // Where the call can be answered after the command returned: the
    // dispatcher sets it for the calls it runs.
    void allow_late_answer(std::function<LateAnswer()> source) { late_source_ = std::move(source); }
    // Takes the call's answer out of the command's return: the value the
    // command returns is then ignored and the LateAnswer answers the call
    // (a failure raised before the command returns still answers it at
    // once). An internal fault where the call cannot be answered later.
    LateAnswer answer_later() {
        if (!late_source_) throw std::logic_error("this call cannot be answered later");
        return late_source_();
    }

    // The steps already run, forgotten when the database was found gone or
    // without its base schema since the last look.
    EnsuredNames& ensured() {
        runtime_.ensured.forget_after_schema_loss(db::schema_losses());
        return runtime_.ensured;
    }
    void emit(std::string_view event, const json& payload) { runtime_.events.emit(event, payload); }
    void request_exit(int code) { runtime_.exit(code); }

private:
    Runtime& runtime_;
    std::string_view command_;
    std::shared_ptr<db::Pool> pool_;
    std::vector<std::shared_ptr<void>> held_;
    std::function<LateAnswer()> late_source_;
    // The call's connection time, every statement of it together: with the
    // server gone the call answers after one connection time-out, however
    // many of its steps try the database.
    db::ConnectBudget connect_budget_;
    // The account the call writes for, once its session was checked
    // (core/guards.hpp): every write of the call reads the account's row in
    // its own transaction first.
    db::WritesFor writes_for_;
};

}  // namespace qzn
