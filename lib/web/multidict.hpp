/*
 * Holds the pairs in one vector in the order they were added, so repeated keys survive and a
 * lookup scans from the front. The single-value readers go through find and see the first value,
 * getlist collects them all, and set reduces a key to one entry.
 */
#pragma once
// Ordered key/value list with repeated keys (query arguments, form fields).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

struct MultiDict {
    std::vector<std::pair<std::string, std::string>> items;

    MultiDict() = default;
    MultiDict(std::vector<std::pair<std::string, std::string>> i) : items(std::move(i)) {}

    // First value of the key, or nullptr.
    const std::string* find(std::string_view key) const {
        // The pointer leads into items, so it holds only until items changes.
        for (const auto& [k, v] : items) {
            if (k == key) return &v;
        }
        return nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The fallback stands for a missing key only; a key present with an empty value gives the
    // empty string.
    std::string get(std::string_view key, std::string_view fallback = "") const {
        const std::string* v = find(key);
        return v ? *v : std::string(fallback);
    }
    std::vector<std::string> getlist(std::string_view key) const {
        std::vector<std::string> out;
        for (const auto& [k, v] : items) {
            if (k == key) out.push_back(v);
        }
        return out;
    }
    void add(std::string key, std::string value) {
        items.emplace_back(std::move(key), std::move(value));
    }
    void remove(std::string_view key) {
        std::erase_if(items, [&](const auto& kv) { return kv.first == key; });
    }
    // Replaces every value of the key by one value, kept at the first place.
    void set(std::string_view key, std::string value) {
        bool done = false;
        // With a=1, b=2, a=3, setting a to 9 leaves a=9, b=2: the first match takes the value, and
        // later ones are erased. An absent key is appended below.
        std::erase_if(items, [&](auto& kv) {
            if (kv.first != key) return false;
            if (done) return true;
            kv.second = std::move(value);
            done = true;
            return false;
        });
        if (!done) items.emplace_back(std::string(key), std::move(value));
    }
    bool empty() const { return items.empty(); }
    size_t size() const { return items.size(); }
};

}  // namespace web
