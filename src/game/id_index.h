#pragma once
// One list's records found by id, for many lookups in a row: built in n log n, each lookup
// in log n, whatever ids a list from the network holds (nothing hashed that a server could
// aim at). The first record with an id wins, as with World::find_hero and World::find_site.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vh {

template <typename Record>
class IdIndex {
public:
    // The list must not change while the index is in use.
    explicit IdIndex(const std::vector<Record>& records) : records_(records) {
        entries_.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i) entries_.emplace_back(records[i].id, i);
        std::sort(entries_.begin(), entries_.end());
    }

    const Record* find(int32_t id) const {
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), std::pair<int32_t, size_t>{id, 0});
        return at != entries_.end() && at->first == id ? &records_[at->second] : nullptr;
    }

private:
    const std::vector<Record>& records_;
    std::vector<std::pair<int32_t, size_t>> entries_;  // (id, place in the list), ordered
};

}  // namespace vh
