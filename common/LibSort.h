// Shell sort driven only by a pair-order callable that does its own exchanges.
#pragma once

#include <concepts>
#include <functional>

// Order(A, B), always with A < B: when item A must come after item B, exchanges the two
// items itself and returns true; otherwise leaves them and returns false.
template <class F>
concept TListPairOrder =
    std::invocable<F&, int, int> && std::convertible_to < std::invoke_result_t<F&, int, int>,
bool > ;

// Gap-halving insertion sort over items 0 .. Count-1. Not stable.
template <TListPairOrder F> void ListShellSort(int Count, F&& Order) {
    for (int Gap = Count / 2; Gap > 0; Gap /= 2)
        for (int i = 0; i + Gap < Count; ++i)
            for (int j = i; j >= 0; j -= Gap)
                if (!std::invoke(Order, j, j + Gap))
                    break;
}
