// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <iterator>
#include <optional>
#include <utility>

// A pull sequence: nothing runs before the first next(), and each next() does one step.
// Usable in a range-for loop.
template <class T> class Lazy {
  public:
    using Step = std::function<std::optional<T>()>;
    explicit Lazy(Step step) : step_(std::move(step)) {}

    std::optional<T> next() {
        // An empty step marks the end. Clearing it after the first empty result keeps a finished
        // step from running again and releases what it captured.
        if (!step_)
            return std::nullopt;
        std::optional<T> value = step_();
        if (!value)
            step_ = nullptr;
        return value;
    }

    class iterator {
      public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        // Pulls the first value at once, so begin() already runs a step with its side effects.
        explicit iterator(Lazy* owner) : owner_(owner) { ++*this; }
        const T& operator*() const { return *current_; }
        iterator& operator++() {
            current_ = owner_->next();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return !current_; }

      private:
        Lazy* owner_ = nullptr;
        std::optional<T> current_;
    };

    // The iterator advances this object itself: a second loop continues where the first stopped
    // instead of starting over.
    iterator begin() { return iterator(this); }
    std::default_sentinel_t end() { return {}; }

  private:
    Step step_;
};
