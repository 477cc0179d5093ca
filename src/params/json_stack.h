#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vantik {

/// A stack of at most `Depth` entries that drops its oldest entry when it is full. It never allocates.
///
/// Clients keep a copy of it. Two counters, which only grow (and wrap), tell by how much a copy is behind: `Depth`
/// changes or more mean that the copy has to be taken anew.
template <class Entry, std::size_t Depth>
class json_stack {
public:
    static constexpr std::uint32_t kDepth = Depth;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    /// Entry 0 is the oldest, at the bottom.
    const Entry& operator[](std::size_t index) const noexcept { return entries_[Slot(index)]; }

    /// The newest entry; the stack must not be empty.
    const Entry& Top() const noexcept { return (*this)[size_ - 1]; }

    void Push(Entry entry) noexcept {
        if (size_ == Depth) {
            bottom_ = Slot(1);
            --size_;
            ++pruneCount_;
        }
        entries_[Slot(size_++)] = std::move(entry);
        ++changeCount_;
    }

    /// Removes the newest entry; the stack must not be empty.
    void Pop() noexcept {
        entries_[Slot(--size_)] = Entry{};
        ++changeCount_;
    }

    /// Empties the stack and outdates every copy of it, also when it was empty already.
    void Clear() noexcept {
        while (size_ > 0) entries_[Slot(--size_)] = Entry{};
        changeCount_ += kDepth;
        ++pruneCount_;
    }

    /// Makes this copy of `current` a whole `Depth` changes behind it, so that it is taken anew whatever the two held
    /// before: also where `current` has had no change since it was emptied, as an empty copy is.
    void Outdate(const json_stack& current) noexcept {
        Clear();
        changeCount_ = current.changeCount_ - kDepth;
        pruneCount_ = current.pruneCount_ - 1;
    }

    /// One for each push and each pop.
    std::uint32_t ChangeCount() const noexcept { return changeCount_; }

    /// One for each entry dropped at the bottom.
    std::uint32_t PruneCount() const noexcept { return pruneCount_; }

    /// Compares the entries, not the counters.
    bool operator==(const json_stack& other) const {
        std::size_t same = 0;
        while (same < size_ && same < other.size_ && (*this)[same] == other[same]) ++same;
        return same == size_ && same == other.size_;
    }

private:
    std::size_t Slot(std::size_t index) const noexcept { return (bottom_ + index) % Depth; }

    std::array<Entry, Depth> entries_{};
    std::size_t bottom_ = 0;
    std::size_t size_ = 0;
    std::uint32_t changeCount_ = 0;
    std::uint32_t pruneCount_ = 0;
};

}  // namespace vantik
