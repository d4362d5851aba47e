#pragma once
// An event that is set once and never cleared; threads may wait on it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
  public:
    void set() {
        {
            std::lock_guard lock(m_);
            set_ = true;
        }
        cv_.notify_all();
    }
    bool is_set() const { return set_.load(); }
    // Waits at most `seconds`; true when the event is set.
    bool wait(double seconds) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::duration<double>(seconds),
                            [this] { return set_.load(); });
    }

  private:
    std::atomic<bool> set_{false};
    std::mutex m_;
    std::condition_variable cv_;
};

}  // namespace platform
