/*
 * Checks hidden windows that pass messages to a handler function. A sent message runs the handler
 * inside the call and returns its result; a posted one waits until the window's thread pumps its
 * event loop or calls ProcessPendingMessages. The tests cover parameter fidelity, the accepted
 * message range, order, posts from another thread, handlers that throw, and windows destroyed with
 * messages still waiting. To show that a message was dropped, they post to a later window and wait
 * for that one to arrive.
 */
#include "Kiv.System.ThreadAllocHWND.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct TMessageCase
{
    // Also becomes part of the googletest name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* Name;
    std::uint32_t Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
};

void PrintTo(const TMessageCase& c, std::ostream* os)
{
    *os << c.Name;
}

// A window that records every message it gets and answers WParam + 1.
class TRecordingWindow
{
public:
    // The handler keeps this pointer, so the recorder has to stay where it was built; moving it
    // would leave the handler writing to the old object.
    TRecordingWindow()
        : Window(ThreadAllocateHWnd([this](TMessage& message) {
              Received.push_back(message);
              message.Result = static_cast<std::intptr_t>(message.WParam + 1);
          }))
    {}
    // Declared before Window so that it is built first and destroyed last: the handler never
    // outlives the list it appends to.
    std::vector<TMessage> Received;
    std::unique_ptr<THiddenWindow> Window;
};

class MessageParameters : public ::testing::TestWithParam<TMessageCase>
{};

} // namespace

// Nothing is pumped between the send and the checks, so the handler must have run before
// SendMessage returned.
TEST_P(MessageParameters, ReachTheHandlerUnchangedWhenSent)
{
    TRecordingWindow recorder;
    const TMessageCase& c = GetParam();
    EXPECT_EQ(recorder.Window->SendMessage(c.Msg, c.WParam, c.LParam),
              static_cast<std::intptr_t>(c.WParam + 1));
    ASSERT_EQ(recorder.Received.size(), 1u);
    EXPECT_EQ(recorder.Received[0].Msg, c.Msg);
    EXPECT_EQ(recorder.Received[0].WParam, c.WParam);
    EXPECT_EQ(recorder.Received[0].LParam, c.LParam);
}

TEST_P(MessageParameters, ReachTheHandlerUnchangedWhenPosted)
{
    TRecordingWindow recorder;
    const TMessageCase& c = GetParam();
    ASSERT_TRUE(recorder.Window->PostMessage(c.Msg, c.WParam, c.LParam));
    EXPECT_TRUE(recorder.Received.empty()) << "delivered inside the post";
    // Fatal on a timeout, because the lines below index the first message.
    ASSERT_TRUE(PumpUntil([&] { return !recorder.Received.empty(); }));
    EXPECT_EQ(recorder.Received[0].Msg, c.Msg);
    EXPECT_EQ(recorder.Received[0].WParam, c.WParam);
    EXPECT_EQ(recorder.Received[0].LParam, c.LParam);
}

// The first and last rows are the two ends of the accepted range. The Above32Bits values would
// change if any step narrowed them to 32 bits, and UINTPTR_MAX - 1 is the largest WParam whose
// answer, WParam + 1, does not wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageParameters,
    ::testing::Values(TMessageCase{"FirstUserMessage", WM_USER, 0, 0},
                      TMessageCase{"TaskFinished", WM_USER + 20, 7, -7},
                      TMessageCase{"Above32Bits", WM_USER + 1, 0x123456789ABCDEF0u, 0x0FEDCBA987654321},
                      TMessageCase{"NegativeLParam", WM_USER + 2, UINTPTR_MAX - 1, INTPTR_MIN},
                      TMessageCase{"LastUserMessage", WM_USER_LAST, 1, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(HiddenWindowPost, RefusesNumbersOutsideTheUserRangeAndPostsNothing)
{
    TRecordingWindow recorder;
    // WM_USER - 1 and WM_USER_LAST + 1 lie just outside the range whose ends the parameterized
    // tests show to be accepted. The false result is not enough by itself, so the queue is drained
    // afterwards to show that nothing was stored.
    for (const std::uint32_t msg : {0u, 18u, WM_TIMER, WM_USER - 1, WM_USER_LAST + 1, UINT32_MAX})
        EXPECT_FALSE(recorder.Window->PostMessage(msg)) << msg;
    ProcessPendingMessages(recorder.Window.get());
    EXPECT_TRUE(recorder.Received.empty());
}

TEST(HiddenWindowPost, FromAnotherThreadArrivesOnTheWindowsThread)
{
    std::optional<std::thread::id> handledOn;
    std::unique_ptr<THiddenWindow> window =
        ThreadAllocateHWnd([&](TMessage&) { handledOn = std::this_thread::get_id(); });
    std::thread poster([&] { window->PostMessage(WM_USER + 20); });
    // Joining before pumping means the post is complete and the two threads never touch handledOn
    // at once, so it needs no lock.
    poster.join();
    ASSERT_TRUE(PumpUntil([&] { return handledOn.has_value(); }));
    EXPECT_EQ(*handledOn, std::this_thread::get_id());
}

// The count goes up before the throw, so 2 means that both messages reached the handler and the
// exception did not escape ProcessPendingMessages.
TEST(HiddenWindowPost, HandlerThatRaisesDoesNotStopTheNextMessage)
{
    int handled = 0;
    std::unique_ptr<THiddenWindow> window = ThreadAllocateHWnd([&](TMessage& message) {
        ++handled;
        if (message.WParam == 1)
            throw std::runtime_error("handler failed");
    });
    window->PostMessage(WM_USER, 1);
    window->PostMessage(WM_USER, 2);
    ProcessPendingMessages(window.get());
    EXPECT_EQ(handled, 2);
}

TEST(HiddenWindowLifetime, DestroyingTheWindowDropsItsPendingMessages)
{
    int handled = 0;
    std::unique_ptr<THiddenWindow> window = ThreadAllocateHWnd([&](TMessage&) { ++handled; });
    window->PostMessage(WM_USER + 20);
    // Takes the owning pointer by reference and leaves it null, so the caller cannot go on using
    // the dead window.
    ThreadDeallocateHWnd(window);
    EXPECT_EQ(window, nullptr);
    TRecordingWindow later;
    later.Window->PostMessage(WM_USER);
    ASSERT_TRUE(PumpUntil([&] { return !later.Received.empty(); }));
    EXPECT_EQ(handled, 0);
}

TEST(HiddenWindowLifetime, ThreadsAllocatingAtTheSameTimeEachGetAWorkingWindow)
{
    std::vector<std::intptr_t> results(4, 0);
    std::vector<std::thread> threads;
    // The vector has its full size before any thread starts and each thread writes its own
    // element, so no lock is needed. The index is captured by value because the loop keeps
    // changing it. The thread with i = 3 sends 4 and stores 8; results are read only after every
    // join.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            std::unique_ptr<THiddenWindow> window =
                ThreadAllocateHWnd([](TMessage& message) { message.Result = message.LParam * 2; });
            results[i] = window->SendMessage(WM_USER, 0, static_cast<std::intptr_t>(i + 1));
            ThreadDeallocateHWnd(window);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(results, (std::vector<std::intptr_t>{2, 4, 6, 8}));
}

TEST(PendingMessages, AreDispatchedInOrderWithoutTheEventLoop)
{
    TRecordingWindow recorder;
    for (std::uintptr_t i = 0; i < 3; ++i)
        recorder.Window->PostMessage(WM_USER + 5, i);
    ProcessPendingMessages(recorder.Window.get());
    ASSERT_EQ(recorder.Received.size(), 3u);
    for (std::uintptr_t i = 0; i < 3; ++i)
        EXPECT_EQ(recorder.Received[i].WParam, i);
}

TEST(PendingMessages, NoneWaitingReturnsAtOnce)
{
    TRecordingWindow recorder;
    ProcessPendingMessages(recorder.Window.get());
    // A null window is accepted and returns without waiting.
    ProcessPendingMessages(nullptr);
    EXPECT_TRUE(recorder.Received.empty());
}

TEST(HiddenWindowLifetime, HandlerMayDeallocateItsOwnWindow)
{
    int handled = 0;
    // Declared before it is assigned because the handler captures this variable by reference and
    // resets it from inside its own call.
    std::unique_ptr<THiddenWindow> window;
    window = ThreadAllocateHWnd([&](TMessage&) {
        ++handled;
        ThreadDeallocateHWnd(window);
    });
    window->PostMessage(WM_USER);
    window->PostMessage(WM_USER);
    ASSERT_TRUE(PumpUntil([&] { return handled > 0; }));
    EXPECT_EQ(window, nullptr);
    TRecordingWindow later; // the loop has moved on past the deferred deletion
    later.Window->PostMessage(WM_USER);
    ASSERT_TRUE(PumpUntil([&] { return !later.Received.empty(); }));
    // Two messages were posted, but the first one's handler gave up the window, so the second is
    // dropped and the count stays at 1.
    EXPECT_EQ(handled, 1);
}
