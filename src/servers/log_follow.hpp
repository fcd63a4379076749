#pragma once
// Following a game server's log file live: the OpenSSH client runs a remote
// `tail -f` and every line it prints becomes a "log-line" event. One
// follower per server id; starting again replaces it.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/module.hpp"
#include "core/text.hpp"

namespace qzn {

struct LogsManager {
    // The `ssh` client's configuration file ("-F"); empty in installations,
    // the tests point it at their loopback server (QZN_SSH_CONFIG_FILE).
    std::string ssh_config_file;

    std::mutex mutex;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> followers;
    // Set when the process shuts down: followers stop and send nothing more.
    bool closing = false;
    std::vector<std::thread> threads;

    ~LogsManager();
};

// The arguments the `ssh` client is started with for one follower.
std::vector<std::string> log_follow_ssh_args(const std::string& config_file, const std::string& user,
                                             const std::string& host, const std::string& key_path,
                                             const std::string& log_file);

const ModuleDescriptor& log_follow_module();

}  // namespace qzn
