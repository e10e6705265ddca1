#pragma once

#include <functional>

// Polls done() every 5 ms until it holds, at most limitMs real milliseconds
// (a minute unless told): the programs and simulators of the tests start
// under the sanitizers, on machines that may be busy.
bool WaitFor(const std::function<bool()>& done, int limitMs = 60000);
