// The syntax-highlighting editor for the object editor's memo editor: the program's SQL
// editor control with the SQLite highlighter and the editor theme, offered as a service so
// the widget library below the controls can make one.
#pragma once

#include "Kiv.ObjectEditor.Vcl.MemoProp.h"

class TSyntaxEditorFactory : public ISyntaxEditorFactory
{
public:
    [[nodiscard]] QWidget* CreateEditor(QWidget* parent, const TSyntaxEditorOptions& options) override;
    void ApplyTheme(QWidget* editor) override;
    [[nodiscard]] QObject* Highlighters() override;
    [[nodiscard]] bool IsHighlighterList(const QMetaProperty& propInfo) override;
};

// Module step: register the factory with the service locator.
void InitializeSyntaxEditorFactory();
