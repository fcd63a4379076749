#pragma once

// The keyring of a test run is shared by every test process running at once
// inside it. Tests that write entries other tests read (the AI providers'
// keys) take turns: one KeyringTurn at a time per keyring (per session bus),
// held for the object's life.
namespace qzn::test {

class KeyringTurn {
public:
    KeyringTurn();
    ~KeyringTurn();
    KeyringTurn(const KeyringTurn&) = delete;
    KeyringTurn& operator=(const KeyringTurn&) = delete;

private:
    int fd_ = -1;
};

}  // namespace qzn::test
