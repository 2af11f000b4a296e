// The model behind the object tree: the open databases, their attached databases, the
// object groups, the objects and their columns, indexes and triggers, with texts, names
// and icons. It also shows two live facts: each object's record count, from the
// background counter it owns, and whether a database's connection is busy. Main thread.
#pragma once

#include "Dorvane.MetadataList.h"
#include "Dorvane.RecordCounter.h"

#include "Kiv.System.Async.h"
#include "Kiv.UI.TreeViewAdapter.h"

#include <QHash>

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

// The alias, the character 0, then the object's name as the model gives it.
[[nodiscard]] QString CountKey(const QString& AliasName, const QString& ObjectName);

class TTreeViewAdapterSQLiteMetadata : public TTreeViewAdapter
{
    Q_OBJECT
    Q_PROPERTY(bool ShowObjectDetails READ GetShowObjectDetails WRITE SetShowObjectDetails)
    Q_PROPERTY(bool GroupObjectsByType READ GetGroupObjectsByType WRITE SetGroupObjectsByType)
    Q_PROPERTY(bool GroupObjectsByAttached READ GetGroupObjectsByAttached WRITE SetGroupObjectsByAttached)
    Q_PROPERTY(bool ShowRecordCounts READ GetShowRecordCounts WRITE SetShowRecordCounts)
    Q_PROPERTY(bool ShowSystemTables READ GetShowSystemTables WRITE SetShowSystemTables)
    Q_PROPERTY(bool ShowShadowTables READ GetShowShadowTables WRITE SetShowShadowTables)

public:
    // How often the busy state of every connection is looked at.
    static constexpr std::uint32_t BusyPollInterval = 500;

    TTreeViewAdapterSQLiteMetadata();
    ~TTreeViewAdapterSQLiteMetadata() override;

    [[nodiscard]] TObject* GetRoot() const override { return FMetadataList; }
    // Stores a list and announces "Root"; it neither follows the list nor hands it to
    // the counter, which SetMetadataList does.
    void SetRoot(TObject* value) override;
    [[nodiscard]] QString GetText(TObject* item) const override;
    [[nodiscard]] QString GetName(TObject* item) const override;
    [[nodiscard]] QString GetIconName(TObject* item) const override;
    [[nodiscard]] TObject* GetItem(TObject* parent, int index) const override;
    [[nodiscard]] int GetItemCount(TObject* parent) const override;

    [[nodiscard]] TMetadataList* MetadataList() const noexcept { return FMetadataList; }
    void SetMetadataList(TMetadataList* value);
    [[nodiscard]] TRecordCounter& RecordCounter() const noexcept { return *FRecordCounter; }

    [[nodiscard]] bool GetShowObjectDetails() const noexcept { return FShowObjectDetails; }
    void SetShowObjectDetails(bool value);
    [[nodiscard]] bool GetGroupObjectsByType() const noexcept { return FGroupObjectsByType; }
    void SetGroupObjectsByType(bool value);
    [[nodiscard]] bool GetGroupObjectsByAttached() const noexcept { return FGroupObjectsByAttached; }
    void SetGroupObjectsByAttached(bool value);
    [[nodiscard]] bool GetShowRecordCounts() const noexcept { return FShowRecordCounts; }
    // Also switches the counter; switching off clears every count at once.
    void SetShowRecordCounts(bool value);
    [[nodiscard]] bool GetShowSystemTables() const noexcept { return FShowSystemTables; }
    void SetShowSystemTables(bool value);
    [[nodiscard]] bool GetShowShadowTables() const noexcept { return FShowShadowTables; }
    void SetShowShadowTables(bool value);

    // The main window tells whether it is minimized: the busy poll then does nothing.
    void SetMainWindowMinimized(bool value) noexcept { FMainWindowMinimized = value; }

    // The counter's handler; Count is stored and the object's node text renewed.
    void RecordCountArrived(TObject* Sender, const QString& AliasName, const QString& ObjectName,
                            std::int64_t Count);
    // Renews the icon of every database whose busy state changed; answers true (repeat).
    bool PollBusyStates();
    // The connection hook: paints the database busy at once, before a long operation
    // blocks the main thread.
    void DatabaseHoldStarted(TDLSQLiteDatabase* Database);

private:
    enum class TGroup
    {
        None,
        UserTables,
        VirtualTables,
        Views,
        SystemTables,
        ShadowTables
    };

    // What an object is, one bit per node class it belongs to; learnt once per dynamic
    // class, since casting every node of a large schema on each question is what a
    // walk of the tree would spend most of its time on.
    [[nodiscard]] unsigned KindOf(const TObject* item) const;

    struct TModelNodes;
    // A counted object's node as last built: the walk of a large schema answers from
    // these without reading the objects, which are scattered through memory.
    struct TObjectNode
    {
        TModelNodes* Nodes = nullptr;
        TMetadataBaseItem* Object = nullptr; // observed
        unsigned Kind = 0;
        QString Name;
        QString Text;
        // The length of the caption the text starts with, before any count.
        qsizetype CaptionSize = 0;
    };
    // The tables, views and virtual tables of one open database, kept while the model
    // reports no change and keeps its alias.
    struct TModelNodes
    {
        const TDLSQLiteMetadata* Model = nullptr;
        std::uint64_t ChangeCount = 0;
        QString Alias;
        std::vector<TObjectNode> Nodes;   // never resized between two rebuilds
        QHash<QString, qsizetype> ByName; // exact name → position in Nodes
        // The counts kept under Alias, while FCountCache keeps the shape it had then.
        QHash<QString, std::int64_t>* Counts = nullptr;
        std::uint64_t CountsShape = 0;
    };
    [[nodiscard]] static bool IsCurrent(const TModelNodes& nodes);
    [[nodiscard]] const TObjectNode* CachedNode(const TObject* item) const;
    // The item's node, building its database's nodes when they are missing or stale;
    // null for an object outside the lists of an observed database.
    [[nodiscard]] const TObjectNode* BuildNodeOf(const TMetadataBaseItem* item) const;
    void RebuildNodes(TModelNodes& nodes) const;
    void DropNodes() const noexcept;
    // The count kept for the object under its database's alias; null without one.
    [[nodiscard]] const std::int64_t* CachedCount(const TMetadataBaseItem* item, const QString& name) const;
    // The node's text; captionSize, when given, receives the length of its part before a count.
    [[nodiscard]] QString ObjectNodeText(const TMetadataBaseItem* item,
                                         qsizetype* captionSize = nullptr) const;
    [[nodiscard]] int ObjectSetSize(const ISQLiteDB& db) const;
    [[nodiscard]] TObject* ObjectSetItem(const ISQLiteDB& db, int index) const;
    [[nodiscard]] TGroup GroupOf(const TObject* list, unsigned kind) const;
    void MetadataListNotify(TObject* Sender, TObject* Item, TKivCollectionNotification Action);
    void ClearRecordCounts();
    void PruneRecordCounts();
    void PruneBusyStates();
    void SetOption(bool& field, bool value, const QString& name);

    TMetadataList* FMetadataList = nullptr; // observed
    bool FShowObjectDetails = false;
    bool FGroupObjectsByType = false;
    bool FGroupObjectsByAttached = false;
    TOwned<TRecordCounter> FRecordCounter;
    // Bound: one entry per counted object of the open databases, pruned with the list.
    // Keyed by the two halves of CountKey (alias, then the object's name), so that a
    // node's text finds its count without building a key.
    QHash<QString, QHash<QString, std::int64_t>> FCountCache;
    // Changed whenever FCountCache gains or loses an alias, which may move its entries.
    std::uint64_t FCountCacheShape = 0;
    bool FShowRecordCounts = false;
    bool FShowSystemTables = false;
    bool FShowShadowTables = false;
    std::shared_ptr<IAsync> FAsync;
    // Bound: one entry per open database that has been polled.
    QHash<const TDLSQLiteMetadata*, bool> FBusyShown;
    bool FMainWindowMinimized = false;
    // Bound: one entry per dynamic class asked about (a handful).
    mutable std::vector<std::pair<const std::type_info*, unsigned>> FKinds;
    // Bound: one entry per open database and per counted object of it; dropped on every
    // announcement of the observed list, so no entry outlives its database.
    mutable std::vector<std::unique_ptr<TModelNodes>> FModelNodes;
    mutable QHash<const TObject*, TObjectNode*> FObjectNodes;
    // The last item looked up in FObjectNodes and what it found (null for none).
    mutable const TObject* FLastItem = nullptr;
    mutable const TObjectNode* FLastNode = nullptr;
    void ForgetLastNode() const noexcept
    {
        FLastItem = nullptr;
        FLastNode = nullptr;
    }
    TMetadataList* FObservedList = nullptr;
};
