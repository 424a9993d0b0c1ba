// The lock-free single-producer single-consumer rings of 32-bit samples between the real-time
// callbacks and the measurement thread. Each end is a value of its own, so that whoever holds the
// producer end can only push and whoever holds the consumer end can only pop. Nothing blocks and
// nothing allocates after `make_ring`.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>

#include <boost/lockfree/spsc_queue.hpp>

namespace measure::audio {

using SampleQueue = boost::lockfree::spsc_queue<float>;

class RingProducer {
 public:
  // Made while the ring is empty, so that its capacity is what is free.
  explicit RingProducer(std::shared_ptr<SampleQueue> queue)
      : queue_(std::move(queue)), capacity_(queue_->write_available()) {}
  // Pushes as many leading samples as there is room for and gives their number.
  std::size_t push(std::span<const float> samples) {
    return queue_->push(samples.data(), samples.size());
  }
  // Places free for the producer (more may free up meanwhile, never fewer).
  std::size_t free() const { return queue_->write_available(); }
  // Samples pushed and not yet taken (fewer may be left meanwhile, never more).
  std::size_t queued() const { return capacity_ - free(); }

 private:
  std::shared_ptr<SampleQueue> queue_;
  std::size_t capacity_;
};

class RingConsumer {
 public:
  explicit RingConsumer(std::shared_ptr<SampleQueue> queue) : queue_(std::move(queue)) {}
  // Pops up to `out.size()` samples into `out` and gives their number.
  std::size_t pop(std::span<float> out) { return queue_->pop(out.data(), out.size()); }
  // Samples ready for the consumer (more may arrive meanwhile, never fewer).
  std::size_t available() const { return queue_->read_available(); }
  // Drops everything available now.
  void discard() {
    queue_->consume_all([](float) {});
  }

 private:
  std::shared_ptr<SampleQueue> queue_;
};

// A ring of `capacity` samples.
inline std::pair<RingProducer, RingConsumer> make_ring(std::size_t capacity) {
  auto queue = std::make_shared<SampleQueue>(capacity);
  return {RingProducer(queue), RingConsumer(queue)};
}

}  // namespace measure::audio
