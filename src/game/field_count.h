#pragma once
// How many members a plain record has, found at compile time from how many values its
// braces take. A hand-written list of a record's fields (the wire's, a test's hash)
// checks its length against it, so a member added to the record and missed in the list
// does not build.
#include <cstddef>
#include <utility>

namespace vh {

namespace field_count_detail {

// Stands in the braces for a value of whatever type the member has.
struct AnyValue {
    template <class T>
    operator T() const;  // never defined: only asked about, never called
};

template <class T, std::size_t... I>
constexpr bool braces_take(std::index_sequence<I...>) {
    return requires { T{(static_cast<void>(I), AnyValue{})...}; };
}

template <class T, std::size_t N = 0>
constexpr std::size_t count() {
    if constexpr (braces_take<T>(std::make_index_sequence<N + 1>{}))
        return count<T, N + 1>();
    else
        return N;
}

}  // namespace field_count_detail

// The members of the aggregate T (its own, not those of the records inside it).
template <class T>
inline constexpr std::size_t FieldCount = field_count_detail::count<T>();

}  // namespace vh
