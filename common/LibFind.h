// Searches over an indexed collection, driven by a compare callable.
#pragma once

#include <concepts>
#include <functional>

// Compare(Index, Key): 0 when the item at Index matches Key, negative when the item sorts
// before Key, positive when it sorts after. A record list may let it record what it saw.
template <class F, class K>
concept TListKeyCompare = std::invocable<F&, int, const K&> &&
                          std::convertible_to < std::invoke_result_t<F&, int, const K&>,
int > ;

// Binary search over items 0 .. Count-1 sorted by Compare. Among equal items the first
// probe that hits wins. On failure the last probe is a neighbour of Key's place: Key
// belongs right after it when the last comparison was negative, right at it otherwise.
template <class K, TListKeyCompare<K> F>
int ListBinarySearch(int Count, const K& Key, F&& Compare) {
    int Lo = 0;
    int Hi = Count - 1;
    while (Lo <= Hi) {
        const int Mid = Lo + (Hi - Lo) / 2;
        const int C = std::invoke(Compare, Mid, Key);
        if (C == 0)
            return Mid;
        if (C < 0)
            Lo = Mid + 1;
        else
            Hi = Mid - 1;
    }
    return -1;
}

// The lowest index whose comparison is 0, or -1.
template <class K, TListKeyCompare<K> F>
int ListLinearSearch(int Count, const K& Key, F&& Compare) {
    for (int i = 0; i < Count; ++i)
        if (std::invoke(Compare, i, Key) == 0)
            return i;
    return -1;
}
