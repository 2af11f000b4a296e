/*
 * Checks where an exception caught by a catch-all block ends up: with the installed application
 * handler, or as a critical Qt message when there is no handler or the handler itself throws. Each
 * test calls HandleCurrentException, which works on the exception being handled at that moment and
 * so belongs inside the catch block. CriticalMessages replaces the Qt message handler for its own
 * lifetime to capture the plain reports.
 */
#include "Kiv.Data.ExceptionDisplay.h"

#include "Kiv.System.SysUtils.h"
#include "TestPrinters.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Collects the critical messages Qt would print, for the plain report.
class CriticalMessages
{
public:
    // Qt takes a plain function as message handler, so Collect can reach static state only;
    // clearing the list here keeps one test's messages out of the next.
    CriticalMessages() : FPrevious(qInstallMessageHandler(&Collect)) { Messages().clear(); }
    ~CriticalMessages() { qInstallMessageHandler(FPrevious); }
    static QStringList& Messages()
    {
        static QStringList messages;
        return messages;
    }

private:
    static void Collect(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtCriticalMsg)
            Messages().append(message);
    }
    QtMessageHandler FPrevious;
};

class ExceptionDisplay : public ::testing::Test
{
protected:
    // The handler outlives the test body while its lambda captures locals of that body by
    // reference, so it must be removed before anything else can call it.
    void TearDown() override { SetApplicationExceptionHandler({}); }
};

TEST_F(ExceptionDisplay, InstalledHandlerReceivesTheCurrentException)
{
    QString seen;
    SetApplicationExceptionHandler([&seen](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            seen = e.Message();
        }
    });
    try {
        throw Exception("Cannot post the record");
    } catch (...) {
        HandleCurrentException();
    }
    EXPECT_EQ(seen, "Cannot post the record");
}

TEST_F(ExceptionDisplay, WithoutHandlerReportsTheTextPlainly)
{
    CriticalMessages log;
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        HandleCurrentException();
    }
    try {
        throw 7;
    } catch (...) {
        HandleCurrentException();
    }
    EXPECT_EQ(CriticalMessages::Messages(),
              (QStringList{"Exception: disk full", "Exception: Unknown exception"}));
}

TEST_F(ExceptionDisplay, AThrowingHandlerDoesNotEscape)
{
    CriticalMessages log;
    SetApplicationExceptionHandler([](std::exception_ptr) { throw std::logic_error("handler broke"); });
    try {
        throw Exception("original");
    } catch (...) {
        EXPECT_NO_THROW(HandleCurrentException());
    }
    // The report carries the text of the exception first thrown, not that of the logic_error
    // raised by the handler.
    EXPECT_EQ(CriticalMessages::Messages(), QStringList{"Exception: original"});
}

TEST_F(ExceptionDisplay, OutsideAHandlerDoesNothing)
{
    bool called = false;
    SetApplicationExceptionHandler([&called](std::exception_ptr) { called = true; });
    HandleCurrentException();
    EXPECT_FALSE(called);
}

} // namespace
