/*
 * Checks file drops by sending synthetic Qt drag events to a widget that a TDragDrop watches. The
 * fixture connects a log, a target and the drop object, and DragOnto then sends an enter event
 * followed by a drop. Tests compare the accepted flag, the collected file list and the logged
 * callbacks. The later ones switch acceptance off, move the registration to another widget or
 * destroy the target, and check that the remaining state still works.
 */
#include "Kiv.UI.DragDrop.h"

#include "WrapperTestModules.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct TDrop
{
    QPoint Pos;
    QStringList Files;
};

// Derives from TObject because a TDropEvent is built from an object and one of its methods. Each
// callback adds one entry to both lists, so the same index refers to the same drop.
class TDropLog : public TObject
{
public:
    void Dropped(TObject* sender, const QPoint& pos, const QStringList& files)
    {
        Senders.push_back(sender);
        Drops.push_back({pos, files});
    }

    std::vector<TObject*> Senders;
    std::vector<TDrop> Drops;
};

class DragDropTest : public ::testing::Test
{
protected:
    DragDropTest()
    {
        Target.resize(100, 80);
        Drag.SetOnDrop(TDropEvent(&Log, &TDropLog::Dropped));
        Drag.SetDropTarget(&Target);
        Drag.SetAcceptDrag(true);
    }

    // What a file manager hands over: three local files, one with a path past 260
    // characters, and a web address between them.
    QList<QUrl> DraggedUrls() const
    {
        // The web address sits between local files so that the test sees it being left out without
        // disturbing the order of the others.
        return {QUrl::fromLocalFile(Dir.filePath(QStringLiteral("a b.db"))),
                QUrl(QStringLiteral("http://example.org/remote.db")),
                QUrl::fromLocalFile(Dir.filePath(QString(270, u'x') + QStringLiteral(".sqlite"))),
                QUrl::fromLocalFile(Dir.filePath(QStringLiteral("Ünïcode ✓.sql")))};
    }

    QStringList ExpectedFiles() const
    {
        return {Dir.filePath(QStringLiteral("a b.db")),
                Dir.filePath(QString(270, u'x') + QStringLiteral(".sqlite")),
                Dir.filePath(QStringLiteral("Ünïcode ✓.sql"))};
    }

    // Sends an enter and a drop of urls to widget; answers whether the enter was accepted.
    static bool DragOnto(QWidget& widget, const QList<QUrl>& urls, QPointF pos = {12, 34})
    {
        // The events keep only a pointer to the mime data, so it has to outlive both of them.
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that a true result can only come from the handling of the event.
        enter.setAccepted(false);
        QCoreApplication::sendEvent(&widget, &enter);
        // Sent even when the enter was refused, so the refusal tests also show that a drop
        // arriving on its own reports nothing.
        QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QCoreApplication::sendEvent(&widget, &drop);
        return enter.isAccepted();
    }

    // Members are destroyed in reverse order: Drag goes first, while its target and the log it
    // calls still exist, and the modules go last.
    TWrapperTestModules Modules;
    QTemporaryDir Dir;
    TDropLog Log;
    QWidget Target;
    TDragDrop Drag;
};

} // namespace

TEST_F(DragDropTest, DropGivesTheLocalFilesInOrderOnce)
{
    ASSERT_TRUE(Dir.isValid());
    QStringList copy;
    Drag.SetTargetStrings(&copy);
    EXPECT_TRUE(Target.acceptDrops());
    EXPECT_TRUE(DragOnto(Target, DraggedUrls()));
    EXPECT_EQ(Drag.Files(), ExpectedFiles());
    // Index 1 is the long path, since the web address takes no place in the list. Its file name
    // alone has 270 + 7 characters.
    EXPECT_GT(Drag.Files()[1].size(), 260);
    EXPECT_EQ(copy, ExpectedFiles());
    ASSERT_EQ(Log.Drops.size(), 1u);
    EXPECT_EQ(Log.Drops[0].Files, ExpectedFiles());
    EXPECT_EQ(Log.Drops[0].Pos, QPoint(12, 34));
    EXPECT_EQ(Log.Senders[0], static_cast<TObject*>(&Drag));
}

TEST_F(DragDropTest, DragWithoutLocalFilesIsLeftToTheTarget)
{
    EXPECT_FALSE(DragOnto(Target, {QUrl(QStringLiteral("https://example.org/x.db"))}));
    EXPECT_TRUE(Log.Drops.empty());
    EXPECT_TRUE(Drag.Files().isEmpty());
}

TEST_F(DragDropTest, AcceptDragOffRefuses)
{
    Drag.SetAcceptDrag(false);
    // Turning acceptance off also clears the widget's own flag, so Qt stops offering drags to it.
    EXPECT_FALSE(Target.acceptDrops());
    EXPECT_FALSE(DragOnto(Target, DraggedUrls()));
    EXPECT_TRUE(Log.Drops.empty());
    Drag.SetAcceptDrag(true);
    EXPECT_TRUE(DragOnto(Target, DraggedUrls()));
    EXPECT_EQ(Log.Drops.size(), 1u);
}

TEST_F(DragDropTest, MovingTheTargetMovesTheRegistration)
{
    QWidget other;
    Drag.SetDropTarget(&other);
    // Acceptance belongs to the drop object and not to the widget, so it survives the change of
    // target and is applied to the new one.
    EXPECT_TRUE(Drag.AcceptDrag());
    EXPECT_FALSE(Target.acceptDrops());
    EXPECT_TRUE(other.acceptDrops());
    EXPECT_FALSE(DragOnto(Target, DraggedUrls()));
    EXPECT_TRUE(Log.Drops.empty());
    EXPECT_TRUE(DragOnto(other, DraggedUrls(), {3, 4}));
    ASSERT_EQ(Log.Drops.size(), 1u);
    EXPECT_EQ(Log.Drops[0].Pos, QPoint(3, 4));
    // The widget is local and dies before the fixture's Drag, so it is detached here first.
    Drag.SetDropTarget(nullptr);
}

TEST_F(DragDropTest, DestroyedTargetIsCleared)
{
    auto target = std::make_unique<QWidget>();
    Drag.SetDropTarget(target.get());
    target.reset();
    // The drop object must notice the destruction by itself. Acceptance stays on, so the next
    // target works without another SetAcceptDrag.
    EXPECT_EQ(Drag.DropTarget(), nullptr);
    EXPECT_TRUE(Drag.AcceptDrag());
    Drag.SetDropTarget(&Target);
    EXPECT_TRUE(DragOnto(Target, DraggedUrls()));
    EXPECT_EQ(Log.Drops.size(), 1u);
}
