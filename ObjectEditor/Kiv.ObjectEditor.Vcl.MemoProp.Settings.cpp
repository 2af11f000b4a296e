// Apart from the memo editor: the settings interface and the layout names clash in one unit.
#include "Kiv.UI.Settings.Intf.Vcl.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Rtti.h"

#include <QWidget>

void BindEditorSettings(QWidget* memo);

void BindEditorSettings(QWidget* memo)
{
    const auto settings = FindService<IUISettings>();
    if (!settings || !memo)
        return;
    memo->setFont(settings->GetEditorFont());
    auto* source = dynamic_cast<QObject*>(settings.get());
    if (!source)
        return;
    for (const QString& name :
         {QStringLiteral("TabWidth"), QStringLiteral("SmartTabs"), QStringLiteral("WordWrap")})
        if (FindPublishedProperty(source->metaObject(), name).isValid() &&
            FindPublishedProperty(memo->metaObject(), name).isValid())
            PropertyBinding()->Add(source, name, memo, name);
}
