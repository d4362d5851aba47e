/*
 * Trims the heap either directly or through one background thread. The thread sleeps until a flag
 * is set, and the flag and the stop mark are shared under one mutex.
 */
#include "lib/platform/memory.hpp"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {

class Releaser {
  public:
    Releaser() : worker_([this] { run(); }) {}
    ~Releaser() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }
    Releaser(const Releaser&) = delete;
    Releaser& operator=(const Releaser&) = delete;

    void ask() {
        {
            const std::lock_guard lock(mutex_);
            wanted_ = true;
        }
        wake_.notify_one();
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return wanted_ || stop_; });
            if (stop_) return;
            // Cleared before the lock is given up, so an ask during the trim sets it again and
            // leads to another run, while several asks merge into one.
            wanted_ = false;
            lock.unlock();
            release_free_memory();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stop_ = false;
    std::thread worker_;  // last: it starts once the rest is there
};

}  // namespace

void release_free_memory() {
    malloc_trim(0);
}

void release_free_memory_soon() {
    // The thread starts with the first ask and is joined when the program ends.
    static Releaser releaser;
    releaser.ask();
}

}  // namespace platform
