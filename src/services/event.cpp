#include "services/event.h"

#include <event2/event.h>

#include <algorithm>
#include <new>

namespace vantik {
namespace {

void OnEvent(evutil_socket_t, short, void* callback) {
    (*static_cast<CCallback<>*>(callback))();
}

timeval ToTimeval(std::chrono::microseconds duration) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(duration);
    return {.tv_sec = seconds.count(), .tv_usec = static_cast<suseconds_t>((duration - seconds).count())};
}

}  // namespace

CEvent::CEvent(EventBase base, int descriptor, short flags, std::function<void()> callback)
    : base_(std::move(base)),
      callback_(std::move(callback)),
      event_(event_new(base_.get(), descriptor, flags, OnEvent, &callback_)) {
    if (!event_) throw std::bad_alloc();
}

CEvent::~CEvent() {
    event_free(event_);
}

void CEvent::Activate() {
    event_active(event_, 0, 0);
}

bool CEvent::Add() {
    return event_add(event_, nullptr) == 0;
}

CEventTimer::CEventTimer(EventBase base, std::function<void()> callback, bool persistent)
    : event_(std::move(base), -1, persistent ? EV_PERSIST : 0, std::move(callback)) {}

void CEventTimer::Start(std::chrono::milliseconds interval) {
    const timeval timeout = ToTimeval(std::max(interval, std::chrono::milliseconds::zero()));
    event_add(event_.Get(), &timeout);
}

bool CEventTimer::IsPending() const {
    return event_pending(event_.Get(), EV_TIMEOUT, nullptr) != 0;
}

void CEventTimer::Cancel() {
    event_del(event_.Get());
}

CEventNotifier::CEventNotifier(EventBase base, std::function<void()> callback)
    : event_(std::move(base), -1, EV_PERSIST, [this, callback = std::move(callback)] {
          pending_.exchange(false);  // an exchange, to see what a coalesced Notify published
          if (callback) callback();
      }) {}

void CEventNotifier::Notify() {
    if (!pending_.exchange(true)) event_.Activate();
}

}  // namespace vantik
