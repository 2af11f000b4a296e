/*
 * Checks a stack of object pointers: the order of popping, the empty stack and who frees what.
 * Counted test objects show that Pop hands the object to the caller, while clearing or destroying
 * an owning stack frees what is still on it.
 */
#include "Kiv.Containers.LIFO.h"

#include <gtest/gtest.h>

namespace {

class TCounted : public TObject
{
public:
    explicit TCounted(int& alive) : FAlive(alive) { ++FAlive; }
    ~TCounted() override { --FAlive; }

private:
    // A reference to the test's counter, which must outlive the object.
    int& FAlive;
};

} // namespace

TEST(LIFOStack, PopsInReverseOrderAndHandsObjectsOver)
{
    int alive = 0;
    TLIFO stack(true);
    auto* bottom = new TCounted(alive);
    auto* top = new TCounted(alive);
    stack.Push(bottom);
    stack.Push(top);
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.Peek(), top);
    ASSERT_NE(stack.Last(), nullptr);
    EXPECT_EQ(stack.Last()->Obj(), top);
    // Last is the top node; Next leads down towards the bottom, where it is null.
    EXPECT_EQ(stack.Last()->Next()->Obj(), bottom);
    EXPECT_EQ(stack.Last()->Next()->Next(), nullptr);

    TObject* popped = stack.Pop();
    EXPECT_EQ(popped, top);
    EXPECT_EQ(alive, 2) << "Pop never frees, even on an owning stack";
    EXPECT_EQ(stack.Count(), 1);
    // After Pop the caller owns the object and has to free it.
    popped->Free();
    EXPECT_EQ(stack.Pop(), bottom);
    bottom->Free();
    EXPECT_TRUE(stack.Empty());
}

TEST(LIFOStack, EmptyStackPopsAndPeeksNothing)
{
    TLIFO stack(false);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Peek(), nullptr);
    EXPECT_EQ(stack.Last(), nullptr);
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_TRUE(stack.Empty());
}

TEST(LIFOStack, ClearFreesOnlyWhenOwning)
{
    int alive = 0;
    {
        TLIFO owning(true);
        for (int i = 0; i < 3; ++i)
            owning.Push(new TCounted(alive));
        owning.Clear();
        EXPECT_EQ(alive, 0);
        EXPECT_TRUE(owning.Empty());
        owning.Push(new TCounted(alive));
    }
    EXPECT_EQ(alive, 0) << "destruction clears an owning stack";

    TCounted held(alive);
    {
        TLIFO borrowing(false);
        borrowing.Push(&held);
        // The same object twice: a stack that freed it would do so twice, while a borrowing one
        // leaves the count at 1.
        borrowing.Push(&held);
    }
    EXPECT_EQ(alive, 1);
}
