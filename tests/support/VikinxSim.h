#pragma once

// The simulated text-interface TS router for tests: starts vikinxsim as a
// child process on a free loopback address (127.0.0.N, port 4381) in one of
// its modes, waits until it listens, and ends it. Its log tells what the
// router received: "connect", each command, "switch IN OUT".
//
//   VikinxSim router("normal", 16, 16);
//   Router.address = router.Address();
//
// A start that fails throws std::runtime_error. The simulator is killed when
// the thread that started it ends.

#include <sys/types.h>

#include <string>
#include <vector>

#include "TempFolder.h"

class VikinxSim {
  public:
    // mode: normal, no-prompt, garbage, split, close, close-midway, silent.
    VikinxSim(const std::string& mode, int inputs, int outputs);
    ~VikinxSim();
    VikinxSim(const VikinxSim&) = delete;
    VikinxSim& operator=(const VikinxSim&) = delete;

    const std::string& Address() const { return address_; }
    // The log's lines so far.
    std::vector<std::string> Log() const;
    // Ends it with SIGTERM (SIGKILL after 5 s); later calls do nothing.
    void Stop();
    // Ends it and holds an address where a connect is refused as with nobody
    // there: its port is bound by a socket that does not listen, so that no
    // simulator of another test can take the address and answer meanwhile.
    // Its own address where that can be held, else another (Address()).
    // Stop, Restart and the end of the object let the address go.
    void Refuse();
    // Ends it and starts it again on the same address in another mode: a
    // router that is repaired or replaced while the program talks to it.
    void Restart(const std::string& mode);

  private:
    bool TryStart(const std::string& address, const std::string& mode, int inputs, int outputs);
    bool Hold(const std::string& address);

    TempFolder folder_;
    std::string address_;
    int inputs_ = 0;
    int outputs_ = 0;
    pid_t pid_ = -1;
    int held_ = -1;
};

// The vikinxsim program of this build.
std::string VikinxSimProgram();
