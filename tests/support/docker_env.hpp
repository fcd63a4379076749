#pragma once
// The private Docker engine that scripts/test starts for the tests
// (scripts/lib/docker.sh). A test that needs it calls QZN_REQUIRE_TEST_DOCKER()
// first: the engine's socket becomes this process's DOCKER_HOST, so the real
// `docker` client the commands run talks to it and never to a daemon of the
// machine; without the engine the test skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qzn::test {

// The test engine's socket ("unix:///…/docker.sock"), or "" when none runs.
inline std::string test_docker_host() {
    const char* host = std::getenv("QZN_TEST_DOCKER_HOST");
    return host ? host : "";
}

// The network namespace the engine runs in: published ports are reachable
// only from inside it (see in_docker_namespace).
inline std::string test_docker_namespace() {
    const char* ns = std::getenv("QZN_TEST_DOCKER_NS");
    return ns ? ns : "";
}

// Points DOCKER_HOST at the test engine; false when there is none.
inline bool use_test_docker() {
    const std::string host = test_docker_host();
    if (host.empty()) return false;
    ::setenv("DOCKER_HOST", host.c_str(), 1);
    return true;
}

// An argument list that runs `argv` inside the engine's network namespace
// (for a client that must reach a published port).
inline std::vector<std::string> in_docker_namespace(const std::vector<std::string>& argv) {
    std::vector<std::string> out{"nsenter", "--net=/run/netns/" + test_docker_namespace()};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

}  // namespace qzn::test

#define QZN_REQUIRE_TEST_DOCKER()                                                               \
    do {                                                                                        \
        if (!::qzn::test::use_test_docker())                                                    \
            GTEST_SKIP() << "no test Docker engine (scripts/test starts one when run as root)"; \
    } while (0)
