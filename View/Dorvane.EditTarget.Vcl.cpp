/*
 * Wraps a text control in an edit target that forwards clipboard and selection commands to it. One
 * registered factory per control class tries a cast and returns null when the control is of
 * another class. No class of the four derives from another, so the order of registration does not
 * decide which one matches.
 */
#include "Dorvane.EditTarget.Vcl.h"

#include "Dorvane.EditTarget.h"

#include <Qsci/qsciscintilla.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// One adapter shape for every control kind: the five operations as the control names them.
template <class TControl>
class TControlEditTarget final : public IEditTarget
{
public:
    explicit TControlEditTarget(TControl* control) : FControl(control) {}

    void CopyToClipboard() override
    {
        if (FControl)
            FControl->copy();
    }
    void CutToClipboard() override
    {
        if (FControl)
            FControl->cut();
    }
    void PasteFromClipboard() override
    {
        if (FControl)
            FControl->paste();
    }
    void SelectAll() override
    {
        if (FControl)
            FControl->selectAll();
    }
    void ClearSelection() override
    {
        if (!FControl)
            return;
        // Removes the selected text, not just the highlight. The choice must be made at compile
        // time, since each branch calls members that the other control classes lack.
        if constexpr (std::is_same_v<TControl, QsciScintilla>)
            FControl->removeSelectedText();
        else if constexpr (std::is_same_v<TControl, QLineEdit>)
            FControl->del();
        else
            FControl->textCursor().removeSelectedText();
    }

private:
    // Turns null when the control is destroyed, so a target that outlives it does nothing.
    QPointer<TControl> FControl; // observed
};

template <class TControl>
TEditTargetFactory FactoryFor()
{
    return [](QObject* control) -> std::shared_ptr<IEditTarget> {
        if (auto* typed = qobject_cast<TControl*>(control))
            return std::make_shared<TControlEditTarget<TControl>>(typed);
        return nullptr;
    };
}

} // namespace

void InitializeEditTargetVcl()
{
    RegisterEditTargetFactory(FactoryFor<QsciScintilla>());
    RegisterEditTargetFactory(FactoryFor<QPlainTextEdit>());
    RegisterEditTargetFactory(FactoryFor<QTextEdit>());
    RegisterEditTargetFactory(FactoryFor<QLineEdit>());
}
