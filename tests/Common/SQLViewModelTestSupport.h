// What the SQL tab model's tests share: a job service run by hand, recording message and
// input fakes, a settable active window, and an open database with a tab model on it.
#pragma once

#include "Dorvane.SQLViewModel.h"
#include "Dorvane.UIState.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.System.Async.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include "OpenDatabasesTestSupport.h"

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Runs nothing by itself: the test ticks the repeated calls and runs the queued ones.
class TManualAsync : public IAsync
{
public:
    void DoLater(const TThreadProcedure& proc, TTaskOption, TThread*) override { FClosures.push_back(proc); }
    void DoLater(const TThreadMethod& proc, TTaskOption taskOption, TThread*) override
    {
        if (!FActive)
            return;
        if (taskOption == toIfNotQueued)
            for (const TThreadMethod& queued : FMethods)
                if (queued == proc)
                    return;
        FMethods.push_back(proc);
    }
    void DoAfter(const TThreadProcedure& proc, std::uint32_t, TTaskOption, TThread*) override
    {
        FClosures.push_back(proc);
    }
    void DoAfter(const TThreadMethod& proc, std::uint32_t, TTaskOption taskOption, TThread* thread) override
    {
        DoLater(proc, taskOption, thread);
    }
    void DoEvery(const TThreadBoolFunction& proc, std::uint32_t, TThread*) override
    {
        FRepeats.push_back([proc] { return proc(); });
    }
    void DoEvery(const TThreadBoolMethod& proc, std::uint32_t, TThread*) override
    {
        FRepeats.push_back([proc] { return proc(); });
    }
    void StopAllTasks() override { SetActive(false); }
    [[nodiscard]] bool GetActive() const override { return FActive; }
    void SetActive(bool value) override
    {
        FActive = value;
        if (!value) {
            FMethods.clear();
            FClosures.clear();
            FRepeats.clear();
        }
    }

    // One tick of every repeated call.
    void Tick()
    {
        for (const auto& repeat : std::vector<std::function<bool()>>(FRepeats))
            repeat();
    }
    // Runs what is queued now (not what those calls queue); answers how many ran.
    int RunQueued()
    {
        std::deque<TThreadMethod> methods;
        methods.swap(FMethods);
        for (const TThreadMethod& method : methods) {
            try {
                method();
            } catch (const std::exception&) {
                // the real service drops what a queued call raises
            }
        }
        return int(methods.size());
    }
    [[nodiscard]] int QueuedCount() const { return int(FMethods.size()); }

private:
    bool FActive = true;
    std::deque<TThreadMethod> FMethods;
    std::vector<TThreadProcedure> FClosures;
    std::vector<std::function<bool()>> FRepeats;
};

// One message box as the model asked for it.
struct TShownMessage
{
    QString Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
};

// One parameter prompt.
struct TPrompt
{
    QString Caption;
    QString Prompt;
    QString Default;
};

// Installs recording message and input fakes for its life; answers come from queues
// (an empty optional cancels a prompt), and a message box answers MessageAnswer.
class TDialogFakes
{
public:
    TDialogFakes()
    {
        FOldMessage = SetMessageDialogHandler([this](const QString& msg, TMsgDlgType type,
                                                     TMsgDlgButtons buttons, int, int, int, const QString&) {
            Messages.push_back({msg, type, buttons});
            if (MessageAnswers.empty())
                return MessageAnswer;
            const int answer = MessageAnswers.front();
            MessageAnswers.pop_front();
            return answer;
        });
        FOldInput = SetInputQueryHandler([this](const QString& caption, const QString& prompt, QString& value,
                                                const QString& defaultValue, bool, bool, bool) {
            Prompts.push_back({caption, prompt, defaultValue});
            if (Answers.empty())
                return false;
            const std::optional<QString> answer = Answers.front();
            Answers.pop_front();
            if (!answer)
                return false;
            value = *answer;
            return true;
        });
    }
    ~TDialogFakes()
    {
        SetMessageDialogHandler(std::move(FOldMessage));
        SetInputQueryHandler(std::move(FOldInput));
    }
    TDialogFakes(const TDialogFakes&) = delete;
    TDialogFakes& operator=(const TDialogFakes&) = delete;

    // Removes the input fake, so a prompt raises the dialog layer's own error.
    void RemoveInput() { SetInputQueryHandler(nullptr); }

    std::vector<TShownMessage> Messages;
    std::vector<TPrompt> Prompts;
    std::deque<std::optional<QString>> Answers;
    std::deque<int> MessageAnswers;
    int MessageAnswer = 1; // OK

private:
    TMessageDialogHandler FOldMessage;
    TInputQueryHandler FOldInput;
};

// Records the model's run events and error marks.
class TRunEvents : public TObject
{
public:
    explicit TRunEvents(TDorvaneSQLViewModel& model)
    {
        model.OnQueryStarted = TNotifyEvent(this, &TRunEvents::Started);
        model.OnQueryStopped = TNotifyEvent(this, &TRunEvents::Stopped);
        model.OnSQLErrorPosition = TSQLErrorPositionEvent(this, &TRunEvents::ErrorAt);
    }
    int StartedCount = 0;
    int StoppedCount = 0;
    struct TMark
    {
        QString SQL;
        int Position;
        int Length;
    };
    std::vector<TMark> Marks;

private:
    void Started(TObject*) { ++StartedCount; }
    void Stopped(TObject*) { ++StoppedCount; }
    void ErrorAt(TObject*, const QString& sql, int position, int length)
    {
        Marks.push_back({sql, position, length});
    }
};

// Counts the statements a connection prepares.
class TPrepareCounter : public TObject
{
public:
    explicit TPrepareCounter(TDLSQLiteDatabase& database) : FDatabase(database)
    {
        FDatabase.AfterPrepare = TSQLAfterEvent(this, &TPrepareCounter::Prepared);
    }
    ~TPrepareCounter() override { FDatabase.AfterPrepare = TSQLAfterEvent(); }
    int Count = 0;

private:
    void Prepared(TObject*, const QString&, int) { ++Count; }
    TDLSQLiteDatabase& FDatabase;
};

class SQLViewModelTest : public OpenDatabasesTest
{
protected:
    void SetUp() override
    {
        OpenDatabasesTest::SetUp();
        if (IsSkipped())
            return;
        FOldActive = SetActiveFormQuery([this] { return Active; });
        FAsync = std::make_shared<TManualAsync>();
        FModel.reset(new TDorvaneSQLViewModel(FAsync));
        FEvents.reset(new TRunEvents(*FModel));
    }
    void TearDown() override
    {
        FEvents.reset();
        FModel.reset();
        SetActiveFormQuery(std::move(FOldActive));
        OpenDatabasesTest::TearDown();
    }

    // Opens a new database made by sql and puts the model on it.
    TDLSQLiteMetadata* UseDatabase(const QString& sql = QString(),
                                   const QString& name = QStringLiteral("t.db"))
    {
        TDLSQLiteMetadata* model = Open(MakeFile(name, sql), name);
        FModel->SetMetadata(model);
        return model;
    }
    [[nodiscard]] TDLSQLiteDatabase& Database() const { return *FModel->Metadata()->GetDatabase(); }
    [[nodiscard]] QString Value(const QString& sql) const { return Database().GetStringValue(sql); }

    TModuleScope FTimer{KivSystemModules(), {"Kiv.System.HiresTimer"}};
    TActiveFormKind Active = TActiveFormKind::MainForm;
    TDialogFakes FDialogs;
    std::shared_ptr<TManualAsync> FAsync;
    TOwned<TDorvaneSQLViewModel> FModel;
    TOwned<TRunEvents> FEvents;

private:
    TActiveFormQuery FOldActive;
};
