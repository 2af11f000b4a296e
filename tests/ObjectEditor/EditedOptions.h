// Small option classes for the object editor's tests: one property of each kind a sheet
// distinguishes, announced as every option object announces its changes.
#pragma once

#include "Kiv.ObjectEditor.DirectoryNameProp.h"
#include "Kiv.ObjectEditor.Resetable.h"

#include "Kiv.System.NotifyProperty.h"

#include <QString>

// Each setter hands its field, the new value and the property's name to SetAndNotify. That name is
// a plain string which the compiler does not compare with the Q_PROPERTY line, so a renamed
// property needs both changed.
class TEditedOptions : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(TDisplay Display READ Display WRITE SetDisplay)
    Q_PROPERTY(TParts Parts READ Parts WRITE SetParts)
    Q_PROPERTY(TDirectoryName Folder READ Folder WRITE SetFolder)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)

public:
    enum TDisplay
    {
        // Values count up from zero, so dGrid is 0 and dLines is 2.
        dGrid,
        dText,
        dLines
    };
    // Registers the enumerator names with the meta-object, so that code working through reflection
    // can list them and turn them into text.
    Q_ENUM(TDisplay)
    enum TPart
    {
        // Each part has its own bit, so parts combine without clashing: pHeader | pFooter is 5. A
        // further part would need 8.
        pHeader = 1,
        pBody = 2,
        pFooter = 4
    };
    Q_DECLARE_FLAGS(TParts, TPart)
    Q_FLAG(TParts)

    Q_INVOKABLE TEditedOptions() = default;

    [[nodiscard]] QString Title() const { return FTitle; }
    void SetTitle(const QString& value) { SetAndNotify(FTitle, value, QStringLiteral("Title")); }
    [[nodiscard]] int Count() const { return FCount; }
    void SetCount(int value) { SetAndNotify(FCount, value, QStringLiteral("Count")); }
    [[nodiscard]] bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { SetAndNotify(FEnabled, value, QStringLiteral("Enabled")); }
    [[nodiscard]] TDisplay Display() const { return FDisplay; }
    void SetDisplay(TDisplay value) { SetAndNotify(FDisplay, value, QStringLiteral("Display")); }
    [[nodiscard]] TParts Parts() const { return FParts; }
    void SetParts(TParts value) { SetAndNotify(FParts, value, QStringLiteral("Parts")); }
    [[nodiscard]] TDirectoryName Folder() const { return FFolder; }
    void SetFolder(const TDirectoryName& value) { SetAndNotify(FFolder, value, QStringLiteral("Folder")); }
    [[nodiscard]] double Ratio() const { return FRatio; }
    void SetRatio(double value) { SetAndNotify(FRatio, value, QStringLiteral("Ratio")); }

private:
    // The title and count defaults are repeated in TResetableOptions::Reset and have to change
    // together with it.
    QString FTitle = QStringLiteral("Report");
    int FCount = 10;
    bool FEnabled = false;
    TDisplay FDisplay = dGrid;
    TParts FParts = pHeader;
    TDirectoryName FFolder;
    double FRatio = 0.5;
};

// Options that can put their defaults back.
class TResetableOptions : public TEditedOptions, public IResetable
{
    Q_OBJECT

public:
    // Being invokable, the constructor can be called through the meta-object, without naming the
    // class at compile time.
    Q_INVOKABLE TResetableOptions() = default;
    void Reset() override
    {
        // The fields are private to the base class, so the values go back through the setters, and
        // observers hear of a reset by the same route as an edit.
        SetTitle(QStringLiteral("Report"));
        SetCount(10);
    }
};
