/*
 * Runs one thread that sleeps until a scheduled moment and then calls the refresh function once
 * for each pending request. schedule() sets or moves the wake time under mutex_ and wakes the
 * thread; abort() and stop() end it. refresh_ is called without the lock held, so it may call
 * schedule() itself.
 */
#include "ff_timer.h"

#include <system_error>

#include "thread_name.h"

namespace loomfold {

bool ff_timer::start(std::function<void()> refresh, std::string name) {
    refresh_ = std::move(refresh);
    name_ = std::move(name);
    try {
        thread_ = std::thread(&ff_timer::run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ff_timer::schedule(std::chrono::microseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    const auto when = now + delay;
    // The new time replaces wake_ when nothing is pending, when it is earlier, or when the pending
    // time has already passed. For example, with a refresh pending at now+30 ms, a 10 ms request
    // wins and a 50 ms request is ignored.
    if (!needed_ || when < wake_ || wake_ <= now)
        wake_ = when;
    needed_ = true;
    cond_.notify_all();
}

void ff_timer::abort() {
    std::lock_guard<std::mutex> lock(mutex_);
    abort_ = true;
    cond_.notify_all();
}

void ff_timer::stop() {
    abort();
    // A call made from within refresh_ runs on the timer thread itself, which cannot join itself,
    // so the thread is detached instead.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    else if (thread_.joinable())
        thread_.detach();
}

void ff_timer::run() {
    vistamo::threads::nameThisThread(name_);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!abort_) {
        if (!needed_) {
            cond_.wait(lock, [this] { return abort_ || needed_; });
            continue;
        }
        if (std::chrono::steady_clock::now() < wake_) {
            // Wakes on a notify or at the deadline; the loop checks again because schedule() may
            // have moved wake_.
            cond_.wait_until(lock, wake_);
            continue;
        }
        // Cleared before the call, so a schedule() made during the refresh stays pending.
        needed_ = false;
        lock.unlock();
        refresh_();
        lock.lock();
    }
}

}  // namespace loomfold
