#pragma once
// TL::InsertionOrderedMap: a hash map whose iteration and positional access
// follow the order in which each key was first inserted. Replacing the value
// of a present key keeps its place. Maximum load factor 0.75. Not thread safe.
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace TL {

template <typename Key, typename Value>
class InsertionOrderedMap {
public:
    InsertionOrderedMap() { index_.max_load_factor(0.75f); }

    // Room for `count` keys, so that filling it allocates its tables once.
    void Reserve(size_t count) {
        index_.reserve(count);
        items_.reserve(count);
    }
    // Stores `value` under `key`: a new key goes to the end of the order, a
    // present key keeps its place and its value is replaced whole. Returns the
    // key's place in the order.
    size_t Put(const Key& key, Value value) {
        auto [it, inserted] = index_.try_emplace(key, items_.size());
        if (inserted)
            items_.emplace_back(key, std::move(value));
        else
            items_[it->second].second = std::move(value);
        return it->second;
    }
    // The place of the value under `key` in the order, the value appended as `fallback` when absent.
    size_t GetOrAppend(const Key& key, const Value& fallback) {
        auto [it, inserted] = index_.try_emplace(key, items_.size());
        if (inserted) items_.emplace_back(key, fallback);
        return it->second;
    }
    // position must be below size().
    Value& ValueAt(size_t position) { return items_[position].second; }
    const Value* Find(const Key& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::pair<Key, Value>& At(size_t position) const { return items_[position]; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    float max_load_factor() const { return index_.max_load_factor(); }

private:
    std::unordered_map<Key, size_t> index_;
    std::vector<std::pair<Key, Value>> items_;
};

}  // namespace TL
