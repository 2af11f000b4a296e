/*
 * Builds syntax editors for callers that know only ISyntaxEditorFactory, and registers itself as
 * that service. CreateEditor gives an SQL editor a themed highlighter; ApplyTheme later themes
 * that same highlighter again through the editor.
 */
#include "Kiv.UI.SyntaxEditorFactory.h"

#include "Kiv.SynHighlighter.h"
#include "Kiv.SynHighlighterSQLite.h"
#include "Kiv.SynMemo.h"

#include <QFrame>

QWidget* TSyntaxEditorFactory::CreateEditor(QWidget* parent, const TSyntaxEditorOptions& options)
{
    auto* editor = new TKivSynMemo(parent);
    editor->setReadOnly(options.ReadOnly);
    // Case does not matter, so "sql" matches too. Any other syntax leaves the editor without a
    // highlighter from here.
    if (options.Syntax.compare(QStringLiteral("SQL"), Qt::CaseInsensitive) == 0) {
        // Owned by the editor's parent, as the editor only observes its highlighter.
        auto* highlighter = new TKivSynSQLiteSyn(parent);
        ApplyEditorTheme(*highlighter);
        editor->SetHighlighter(highlighter);
    }
    editor->SetGutterVisible(options.ShowGutter);
    editor->SetGutterShowLineNumbers(options.ShowGutter);
    editor->SetGutterDigitCount(10);
    editor->SetIdent(options.Ident);
    editor->setFrameStyle(QFrame::NoFrame);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The program's text popup answers the right button instead.
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    return editor;
}

void TSyntaxEditorFactory::ApplyTheme(QWidget* editor)
{
    auto* memo = qobject_cast<TKivSynMemo*>(editor);
    // Accepts any widget: one that is null, of another class or without a highlighter is left
    // alone.
    if (!memo || !memo->Highlighter())
        return;
    ApplyEditorTheme(*memo->Highlighter());
    memo->SetHighlighter(memo->Highlighter());
}

QObject* TSyntaxEditorFactory::Highlighters()
{
    return ApplicationHighlighters();
}

bool TSyntaxEditorFactory::IsHighlighterList(const QMetaProperty& propInfo)
{
    // Compares the exact pointer type, so a property declared as QObject* does not match even when
    // it holds such a list.
    return propInfo.metaType() == QMetaType::fromType<TKivSyntaxHighlighterList*>();
}

void InitializeSyntaxEditorFactory()
{
    RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter>(
        new TServiceFactoryOf<TSyntaxEditorFactory, ISyntaxEditorFactory>));
}
