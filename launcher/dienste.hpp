#pragma once
// The background services of one run: started once the servers run, each in a thread of
// its own; stopped at the end in reverse order, each only after its start has returned.
#include <thread>
#include <vector>

#include "core/kern.hpp"

namespace starter {

class Dienstlauf {
  public:
    // Starts every service of `dienste`, which must outlive the run.
    explicit Dienstlauf(const std::vector<kern::Dienst>& dienste);
    Dienstlauf(const Dienstlauf&) = delete;
    Dienstlauf& operator=(const Dienstlauf&) = delete;
    ~Dienstlauf();

    // In reverse order: waits for the service's start, then stops it. A failure is
    // logged and the next service is stopped all the same.
    void stoppen();
    // Once the servers are down: waits for what the services still run.
    void abwarten();

  private:
    const std::vector<kern::Dienst>& dienste_;
    std::vector<std::thread> starts_;
};

}  // namespace starter
