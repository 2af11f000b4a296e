// Query plans of the SQL tab: explains each statement of a text with the engine's EXPLAIN
// QUERY PLAN, builds a tree of typed nodes from its rows, derives findings (full scans,
// temporary indexes and b-trees, correlated subqueries) with a CREATE INDEX proposal for
// a temporary index, and renders the plan as text. No user interface; main thread, on the
// connection of the current database.
#pragma once

#include "Kiv.System.Collections.h"
#include "Kiv.System.SysUtils.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDLSQLiteDatabase;
class IRecordSet;

enum TQueryPlanNodeKind
{
    pnkScan,
    pnkSearch,
    pnkAutomaticIndex,
    pnkTempBTree,
    pnkSubquery,
    pnkMaterialize,
    pnkCompound,
    pnkOther,
};

enum TQueryPlanFindingKind
{
    pfkAutomaticIndex,
    pfkTempBTree,
    pfkCorrelatedSubquery,
    pfkFullScan,
};

// One row of the engine's plan and the rows below it.
class TQueryPlanNode : public TObject
{
public:
    TQueryPlanNode(int AID, int AParentID, const QString& ADetail);

    [[nodiscard]] TQueryPlanNodeKind Kind() const noexcept { return FKind; }
    void SetKind(TQueryPlanNodeKind value) noexcept { FKind = value; }
    [[nodiscard]] int ID() const noexcept { return FID; }
    [[nodiscard]] int ParentID() const noexcept { return FParentID; }
    // The engine's text as received.
    [[nodiscard]] const QString& Detail() const noexcept { return FDetail; }
    // The table, view or subquery a SCAN or SEARCH reads.
    [[nodiscard]] const QString& ObjectName() const noexcept { return FObjectName; }
    void SetObjectName(const QString& value) { FObjectName = value; }
    // The index named after USING; empty for an automatic index.
    [[nodiscard]] const QString& IndexName() const noexcept { return FIndexName; }
    void SetIndexName(const QString& value) { FIndexName = value; }
    // A short remark shown beside the node.
    [[nodiscard]] const QString& Note() const noexcept { return FNote; }
    void SetNote(const QString& value) { FNote = value; }
    // Owned, in row order.
    [[nodiscard]] const std::vector<TOwned<TQueryPlanNode>>& Children() const noexcept { return FChildren; }
    TQueryPlanNode* AddChild(TOwned<TQueryPlanNode> node);

private:
    TQueryPlanNodeKind FKind = pnkOther;
    int FID;
    int FParentID;
    QString FDetail;
    QString FObjectName;
    QString FIndexName;
    QString FNote;
    std::vector<TOwned<TQueryPlanNode>> FChildren;
};

// One remark about a plan, with the editor line of its statement.
class TQueryPlanFinding : public TObject
{
public:
    TQueryPlanFinding(TQueryPlanFindingKind AKind, const QString& AText, const QString& ASQL, int ALine);

    [[nodiscard]] TQueryPlanFindingKind Kind() const noexcept { return FKind; }
    [[nodiscard]] const QString& Text() const noexcept { return FText; }
    // A suggested statement; empty when there is none.
    [[nodiscard]] const QString& SQL() const noexcept { return FSQL; }
    [[nodiscard]] int Line() const noexcept { return FLine; }
    // Every kind but a full scan.
    [[nodiscard]] bool IsWarning() const noexcept { return FKind != pfkFullScan; }

private:
    TQueryPlanFindingKind FKind;
    QString FText;
    QString FSQL;
    int FLine;
};

// One explained statement: its text as the splitter cut it and the editor line of its
// first non-blank character.
class TQueryPlanStatement : public TObject
{
public:
    TQueryPlanStatement(const QString& ASQL, int ALine);

    [[nodiscard]] const QString& SQL() const noexcept { return FSQL; }
    [[nodiscard]] int Line() const noexcept { return FLine; }
    // Empty when the explanation worked.
    [[nodiscard]] const QString& ErrorMessage() const noexcept { return FErrorMessage; }
    void SetErrorMessage(const QString& value) { FErrorMessage = value; }
    [[nodiscard]] const std::vector<TOwned<TQueryPlanNode>>& Roots() const noexcept { return FRoots; }
    TQueryPlanNode* AddRoot(TOwned<TQueryPlanNode> node);
    // The trimmed text; up to its first line feed and " ..." when it has several lines.
    [[nodiscard]] QString Caption() const;

private:
    QString FSQL;
    int FLine;
    QString FErrorMessage;
    std::vector<TOwned<TQueryPlanNode>> FRoots;
};

class TQueryPlan : public TObject
{
public:
    TQueryPlan() = default;
    ~TQueryPlan() override;

    [[nodiscard]] const std::vector<TOwned<TQueryPlanStatement>>& Statements() const noexcept
    {
        return FStatements;
    }
    [[nodiscard]] const std::vector<TOwned<TQueryPlanFinding>>& Findings() const noexcept
    {
        return FFindings;
    }
    // At least one statement has a node.
    [[nodiscard]] bool HasPlan() const;
    // The first statement's error message that is not empty.
    [[nodiscard]] QString ErrorMessage() const;
    // Appends the plan as text: statement captions (when there are several), each node
    // indented by two blanks per level, then the findings.
    void GetText(QStringList& Lines) const;

private:
    friend class TQueryPlanBuilder;
    std::vector<TOwned<TQueryPlanStatement>> FStatements;
    std::vector<TOwned<TQueryPlanFinding>> FFindings;
};

class TQueryPlanBuilder
{
public:
    // Explains every statement of SQL, which begins on editor line FirstLine; the caller
    // owns the plan. A statement the engine cannot explain keeps the engine's message,
    // and a PRAGMA is not explained at all (the engine applies it while preparing).
    // Exceptions other than the ordinary ones propagate.
    [[nodiscard]] static TOwned<TQueryPlan> Build(TDLSQLiteDatabase& Database, const QString& SQL,
                                                  int FirstLine);

    // Sets the kind, object, index and note of a node from its detail text (also the
    // wording of engines before 3.24).
    static void Classify(TQueryPlanNode& Node);
};

// "PRAGMA statements are not explained: SQLite applies them while preparing."
[[nodiscard]] QString PragmaNotExplainedMessage();
