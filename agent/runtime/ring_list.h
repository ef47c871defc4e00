// The agent's lists are rings of nodes with prev/next around a static head
// node; these two operations are all that changes their shape.
#pragma once

// Links node in just before at (before the head: at the end of the list).
template <class Node>
inline void ring_insert_before(Node *at, Node *node) {
    node->next = at;
    node->prev = at->prev;
    at->prev->next = node;
    at->prev = node;
}

// Takes node out of its ring; its own links are left as they were.
template <class Node>
inline void ring_unlink(Node *node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
}
