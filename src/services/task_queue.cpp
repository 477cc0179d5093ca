#include "services/task_queue.h"

namespace vantik {

CTaskQueue::CTaskQueue(EventBase base) : notifier_(std::move(base), [this] { ServeWaiting(); }) {}

PostResult CTaskQueue::PostAndWait(const std::function<void()>& task, std::chrono::milliseconds timeout) {
    using enum PostedRequest::State;

    PostedRequest request{task};
    std::unique_lock lock(mutex_);
    if (closed_) return PostResult::NotRunning;
    waiting_.push_back(&request);
    notifier_.Notify();

    changed_.wait_for(lock, timeout, [&] { return request.state != Waiting || closed_; });
    if (request.state == Waiting) {
        std::erase(waiting_, &request);
        return closed_ ? PostResult::NotRunning : PostResult::TimedOut;
    }
    changed_.wait(lock, [&] { return request.state == Done; });
    if (request.failure) std::rethrow_exception(request.failure);
    return PostResult::Done;
}

void CTaskQueue::ServeWaiting() {
    std::unique_lock lock(mutex_);
    for (size_t turns = waiting_.size(); turns > 0 && !waiting_.empty(); --turns) {
        PostedRequest& request = *waiting_.front();
        waiting_.pop_front();
        request.state = PostedRequest::State::Running;

        lock.unlock();
        try {
            request.task();
        } catch (...) {
            request.failure = std::current_exception();
        }
        lock.lock();

        request.state = PostedRequest::State::Done;
        changed_.notify_all();
    }
}

void CTaskQueue::Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    waiting_.clear();
    changed_.notify_all();
}

}  // namespace vantik
