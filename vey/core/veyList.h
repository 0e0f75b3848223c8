#pragma once
// The engine's doubly linked list of values. A walk goes from GetHead() along the next
// links; Remove() moves the walking position on, so a walk can delete as it goes.
#include <cstdint>
#include <new>
#include <utility>

namespace VEY {

template <typename T>
struct veyListNode {
    T value;
    veyListNode* prev;
    veyListNode* next;
};

template <typename T>
class veyList {
public:
    typedef veyListNode<T> Node;

    veyList() = default;
    veyList(const veyList& other) { Append(other); }
    veyList(veyList&& other) noexcept { Swap(other); }
    veyList& operator=(const veyList& other)
    {
        if (this != &other) {
            veyList copy(other);
            Swap(copy);
        }
        return *this;
    }
    veyList& operator=(veyList&& other) noexcept
    {
        if (this != &other) {
            Clear();
            Swap(other);
        }
        return *this;
    }
    ~veyList() { Clear(); }

    // Copies the value into a new node at the tail. False, and the list unchanged, when
    // the node cannot be allocated.
    bool PushBack(const T& value)
    {
        Node* node = new (std::nothrow) Node{value, tail, nullptr};
        if (!node)
            return false;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
        return true;
    }

    // Unlinks and frees the node at position, which must belong to this list, and moves
    // position to the node after it (null at the end). A null position does nothing.
    void Remove(Node*& position)
    {
        Node* node = position;
        if (!node)
            return;
        position = node->next;
        if (node->prev)
            node->prev->next = node->next;
        else
            head = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            tail = node->prev;
        delete node;
        --count;
    }

    void Clear()
    {
        Node* node = head;
        while (node) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        head = nullptr;
        tail = nullptr;
        count = 0;
    }

    Node* GetHead() const { return head; }
    Node* GetTail() const { return tail; }
    uint32_t GetCount() const { return count; }
    bool IsEmpty() const { return head == nullptr; }

private:
    void Append(const veyList& other)
    {
        for (const Node* node = other.head; node; node = node->next)
            PushBack(node->value);
    }

    void Swap(veyList& other) noexcept
    {
        std::swap(head, other.head);
        std::swap(tail, other.tail);
        std::swap(count, other.count);
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    uint32_t count = 0;
};

} // namespace VEY
