#include "gui/window_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace haoduan {

WindowDispatcher& WindowDispatcher::instance() {
  // Never destroyed: detached jobs may still reach it while the process ends.
  static auto* dispatcher = new WindowDispatcher;
  return *dispatcher;
}

bool WindowDispatcher::onWindowThread() {
  auto* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

bool WindowDispatcher::run(std::function<void()> work) {
  if (onWindowThread()) {
    work();
    return true;
  }
  auto call = std::make_shared<Call>();
  call->work = std::move(work);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return false;
    queue_.push_back(call);
  }
  // Only a wake-up crosses Qt's queue; the call itself waits in ours.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { instance().drain(); }, Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return call->done || stopped_; });
  return call->done;
}

void WindowDispatcher::drain() {
  for (;;) {
    std::shared_ptr<Call> call;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_ || queue_.empty()) return;
      call = queue_.front();
      queue_.pop_front();
    }
    call->work();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      call->done = true;
    }
    changed_.notify_all();
  }
}

void WindowDispatcher::openLatch(Latch& latch) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    latch.open = true;
  }
  changed_.notify_all();
}

bool WindowDispatcher::waitLatch(const Latch& latch) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return latch.open || stopped_; });
  return latch.open;
}

void WindowDispatcher::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    // Calls still queued refer to their callers' frames; they must never run now.
    queue_.clear();
  }
  changed_.notify_all();
}

bool WindowDispatcher::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

}  // namespace haoduan
