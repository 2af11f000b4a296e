// The SQLite highlighter and the one list of function names that every live SQLite
// highlighter follows, so that the names of the current database colour as functions in
// every open editor at once.
#pragma once

#include "Kiv.SynHighlighterSQL.h"

#include <QStringList>

#include <vector>

class TKivSynSQLiteSyn;

// A name list whose every change is handed to its subscribed highlighters, except while
// an update is open (then once, at its end). Main thread.
class TFunctionList
{
public:
    TFunctionList() = default;
    TFunctionList(const TFunctionList&) = delete;
    TFunctionList& operator=(const TFunctionList&) = delete;

    void Subscribe(TKivSynSQLiteSyn* highlighter);
    void Unsubscribe(TKivSynSQLiteSyn* highlighter);

    [[nodiscard]] const QStringList& Strings() const noexcept { return FStrings; }
    [[nodiscard]] int Count() const noexcept { return int(FStrings.size()); }
    void Assign(const QStringList& strings);
    // Replaces the content by the comma-separated names of text.
    void SetCommaText(const QString& text);
    void Add(const QString& name);
    void Clear();

    void BeginUpdate() noexcept { ++FUpdateCount; }
    void EndUpdate();

private:
    void Changed();

    QStringList FStrings;
    std::vector<TKivSynSQLiteSyn*> FSubscribers; // not owned; each unsubscribes when destroyed
    int FUpdateCount = 0;
};

class TKivSynSQLiteSyn : public TKivSynSQLSyn
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TKivSynSQLiteSyn(QObject* owner = nullptr);
    ~TKivSynSQLiteSyn() override;
};

// The process-wide list: from module initialization to finalization, null outside.
[[nodiscard]] TFunctionList* SQLiteFunctionList() noexcept;

void InitializeKivSynHighlighterSQLite();
void FinalizeKivSynHighlighterSQLite() noexcept;
