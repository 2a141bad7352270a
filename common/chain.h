// Chains of records made with new and linked through `next`.
#pragma once

#include <vector>

namespace common {

// Deletes the chain one record after another and leaves the head null. Each
// record's `next` is cleared before it goes, so a record whose destructor
// deletes the rest of its chain finds nothing left to delete: a long chain
// never recurses once per record.
template <class T>
void DeleteChain(T*& head)
{
    while (head) {
        T* next = head->next;
        head->next = nullptr;
        delete head;
        head = next;
    }
}

// Replaces the chain by new copies of `records`, in their order.
template <class T>
void ChainFrom(T*& head, const std::vector<T>& records)
{
    DeleteChain(head);
    T** link = &head;
    for (const T& r : records) {
        *link = new T(r);
        link = &(*link)->next;
    }
    *link = nullptr;
}

} // namespace common
