/*
 * Exercises a doubly linked list through its public nodes. The tests build small lists, change
 * them and mostly hand them to ExpectLinks with the expected values; it walks next from the head
 * and prev from the tail. Comparing both walks catches a link that was mended on one side only.
 * Lists of shared_ptr let the release of removed nodes be read from a use count.
 */
#include "vey/core/veyList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using VEY::veyList;

namespace {

template <typename T>
std::vector<T> Forward(const veyList<T>& list)
{
    std::vector<T> values;
    for (auto* node = list.GetHead(); node; node = node->next)
        values.push_back(node->value);
    return values;
}

template <typename T>
std::vector<T> Backward(const veyList<T>& list)
{
    std::vector<T> values;
    // Inserting at the front turns the tail-to-head walk back into list order, so one expected
    // vector serves both directions.
    for (auto* node = list.GetTail(); node; node = node->prev)
        values.insert(values.begin(), node->value);
    return values;
}

// A braced list gives no type for T, so in calls such as ExpectLinks(list, {}) T comes from the
// list alone.
template <typename T>
void ExpectLinks(const veyList<T>& list, const std::vector<T>& expected)
{
    EXPECT_EQ(Forward(list), expected);
    EXPECT_EQ(Backward(list), expected);
    EXPECT_EQ(list.GetCount(), expected.size());
    EXPECT_EQ(list.IsEmpty(), expected.empty());
    // The end pointers must be null exactly when there are no values; a stale pointer after the
    // last removal fails here.
    EXPECT_EQ(list.GetHead() == nullptr, expected.empty());
    EXPECT_EQ(list.GetTail() == nullptr, expected.empty());
}

} // namespace

TEST(veyList, PushBackKeepsOrderAndLinksBothWays)
{
    veyList<int> list;
    ExpectLinks(list, {});
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(list.PushBack(i * 10));
    ExpectLinks(list, {10, 20, 30, 40});
    EXPECT_EQ(list.GetHead()->prev, nullptr);
    EXPECT_EQ(list.GetTail()->next, nullptr);
}

TEST(veyList, RemoveWhileWalkingDeletesAsItGoes)
{
    struct Case {
        const char* name;
        bool (*drop)(int);
        std::vector<int> kept;
    } cases[] = {
        {"odd values", [](int v) { return v % 2 == 1; }, {2, 4}},
        {"the head", [](int v) { return v == 1; }, {2, 3, 4, 5}},
        {"the tail", [](int v) { return v == 5; }, {1, 2, 3, 4}},
        {"everything", [](int) { return true; }, {}},
        {"nothing", [](int) { return false; }, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        veyList<int> list;
        for (int i = 1; i <= 5; ++i)
            list.PushBack(i);
        auto* position = list.GetHead();
        while (position) {
            // Remove moves position on to the following node, so the loop steps by itself only
            // when it keeps a value. Stepping in both cases would skip values: with "everything",
            // removing 1 leaves position at 2, and a further step would pass over it.
            if (c.drop(position->value))
                list.Remove(position);
            else
                position = position->next;
        }
        ExpectLinks(list, c.kept);
        // The list stays usable after the walk.
        list.PushBack(99);
        std::vector<int> more = c.kept;
        more.push_back(99);
        ExpectLinks(list, more);
    }
}

TEST(veyList, RemoveMovesThePositionToTheNextNode)
{
    veyList<int> list;
    list.PushBack(1);
    list.PushBack(2);
    auto* position = list.GetHead();
    list.Remove(position);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->value, 2);
    list.Remove(position);
    EXPECT_EQ(position, nullptr);
    // Removing at a null position must do nothing, even on an empty list.
    list.Remove(position);
    ExpectLinks(list, {});
}

TEST(veyList, ClearAndDestructionReleaseValues)
{
    auto counter = std::make_shared<int>(0);
    {
        veyList<std::shared_ptr<int>> list;
        for (int i = 0; i < 3; ++i)
            list.PushBack(counter);
        // Three nodes plus the local pointer make 4.
        EXPECT_EQ(counter.use_count(), 4);
        list.Clear();
        EXPECT_EQ(counter.use_count(), 1);
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_EQ(list.GetHead(), nullptr);
        EXPECT_EQ(list.GetTail(), nullptr);
        list.PushBack(counter);
        list.PushBack(counter);
        auto* position = list.GetHead();
        // One of the two nodes goes here, leaving its neighbour and the local pointer. The last
        // node is left for the destructor at the end of the block.
        list.Remove(position);
        EXPECT_EQ(counter.use_count(), 2);
    }
    EXPECT_EQ(counter.use_count(), 1);
}

TEST(veyList, CopiesAreDeepAndMovesTakeTheNodes)
{
    veyList<std::string> original;
    original.PushBack("a");
    original.PushBack("b");
    veyList<std::string> copy(original);
    copy.PushBack("c");
    // Writing through the original after copying shows whether nodes are shared: the copy must
    // still begin with "a".
    original.GetHead()->value = "z";
    ExpectLinks(original, {"z", "b"});
    ExpectLinks(copy, {"a", "b", "c"});

    copy = original;
    ExpectLinks(copy, {"z", "b"});
    // Self-assignment must not clear the nodes before they have been read.
    copy = copy;
    ExpectLinks(copy, {"z", "b"});

    veyList<std::string> moved(std::move(copy));
    ExpectLinks(moved, {"z", "b"});
    // The source of a move must end up empty, with its count and both end pointers reset, not
    // merely unspecified.
    ExpectLinks(copy, {});
    original = std::move(moved);
    ExpectLinks(original, {"z", "b"});
}
