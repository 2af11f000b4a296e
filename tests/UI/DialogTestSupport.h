// What the prompt-dialog tests share: the modules with the layout metrics measured on a
// DejaVu Sans main form, a recorder in place of the message dialog, and a way to act on a
// modal dialog while its caller waits in it.
#pragma once

#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include "TestPrinters.h"
#include "WrapperTestModules.h"

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

inline QFont DialogTestFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

inline bool HasDialogTestFont()
{
    return QFontInfo(DialogTestFont()).family() == QStringLiteral("DejaVu Sans");
}

// Types text into widget key by key, as a keyboard would, also letters QTest's ASCII key
// table does not know.
inline void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// What a display server delivers for a double click: press, release, press, double
// click, release (QTest's own double click leaves out the releases).
inline void DoubleClick(QWidget* widget, const QPoint& at)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QMouseEvent dblClick(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dblClick);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Once a modal dialog is up, runs action on it (from the event loop the dialog runs).
// Polls every few milliseconds; gives up after five seconds with a test failure, closing
// whatever modal dialog there is so the caller returns.
inline void WhenModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    auto started = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, started, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
            return;
        }
        if (++*started > 1000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    timer->start();
}

// The message dialog answers of a test, recorded; restores the previous service after.
class TRecordedMessages
{
public:
    explicit TRecordedMessages(std::vector<int> answers = {}) : FAnswers(std::move(answers))
    {
        FPrevious = SetMessageDialogHandler([this](const QString& msg, TMsgDlgType type,
                                                   TMsgDlgButtons buttons, int, int, int, const QString&) {
            Messages.append(msg);
            Types.push_back(type);
            Buttons.push_back(buttons);
            if (FNext < FAnswers.size())
                return FAnswers[FNext++];
            return int(mrCancel);
        });
    }
    ~TRecordedMessages() { SetMessageDialogHandler(std::move(FPrevious)); }
    TRecordedMessages(const TRecordedMessages&) = delete;
    TRecordedMessages& operator=(const TRecordedMessages&) = delete;

    QStringList Messages;
    std::vector<TMsgDlgType> Types;
    std::vector<TMsgDlgButtons> Buttons;

private:
    std::vector<int> FAnswers;
    std::size_t FNext = 0;
    TMessageDialogHandler FPrevious;
};

// The widget library's modules with a main form in DejaVu Sans 13 px, so every layout
// metric has its measured value. Skips when the font is missing.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HasDialogTestFont())
            GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
        MainForm.setFont(DialogTestFont());
        Guide = UxGuide();
        Guide->SetMainForm(&MainForm);
    }
    void TearDown() override
    {
        if (Guide)
            Guide->SetMainForm(nullptr);
    }

    TWrapperTestModules Modules;
    QWidget MainForm;
    std::shared_ptr<IUxGuide> Guide;
};
