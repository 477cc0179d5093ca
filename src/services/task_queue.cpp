#include "services/task_queue.h"

#include <algorithm>

namespace vantik {

CTaskQueue::CTaskQueue(EventBase base) : notifier_(std::move(base), [this] { ServeWaiting(); }) {}

PostResult CTaskQueue::PostAndWait(const std::function<void()>& task, std::chrono::milliseconds timeout,
                                   std::string_view party) {
    using enum PostedRequest::State;

    PostedRequest request{task, party};
    std::unique_lock lock(mutex_);
    if (closed_) return PostResult::NotRunning;
    places_.try_emplace(std::string(party), 2 * turns_ - 1);
    waiting_.push_back(&request);
    notifier_.Notify();

    changed_.wait_for(lock, timeout, [&] { return request.state != Waiting || closed_; });
    if (request.state == Waiting) {
        std::erase(waiting_, &request);
        LeaveIfDone(party);
        return closed_ ? PostResult::NotRunning : PostResult::TimedOut;
    }
    changed_.wait(lock, [&] { return request.state == Done; });
    if (request.failure) std::rethrow_exception(request.failure);
    return PostResult::Done;
}

std::deque<CTaskQueue::PostedRequest*>::iterator CTaskQueue::NextTurn() {
    // Few parties wait at a time, a few hundred tasks at most, and a task costs far more than this look.
    const auto placeOf = [&](const PostedRequest* request) { return places_.find(request->party)->second; };
    return std::ranges::min_element(waiting_, std::less{}, placeOf);  // the first of equals: the oldest
}

void CTaskQueue::LeaveIfDone(std::string_view party) {
    const auto entry = places_.find(party);
    if (entry != places_.end() &&
        std::ranges::none_of(waiting_, [&](const PostedRequest* request) { return request->party == party; })) {
        places_.erase(entry);
    }
}

void CTaskQueue::ServeWaiting() {
    std::unique_lock lock(mutex_);
    for (size_t turns = waiting_.size(); turns > 0 && !waiting_.empty(); --turns) {
        const auto next = NextTurn();
        PostedRequest& request = **next;
        waiting_.erase(next);
        places_.find(request.party)->second = 2 * ++turns_;
        LeaveIfDone(request.party);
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
    places_.clear();
    changed_.notify_all();
}

}  // namespace vantik
