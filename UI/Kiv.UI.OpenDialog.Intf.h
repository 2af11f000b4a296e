// The file dialog as a service: every request gets a fresh dialog from the service locator
// (GetService<IOpenDialog>()), which is set up, executed and read, so view models never touch
// a dialog class and tests replace it with a recorder.
#pragma once

#include "Kiv.System.Services.h"

#include <QFlags>
#include <QString>
#include <QUuid>

enum TOpenOption
{
    ofOverwritePrompt = 0x1,
    ofPathMustExist = 0x2,
    ofFileMustExist = 0x4,
    ofAllowMultiSelect = 0x8,
    ofHideReadOnly = 0x10,
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptions)

enum TOpenOptionEx
{
    ofExNoPlacesBar = 0x1,
};
Q_DECLARE_FLAGS(TOpenOptionsEx, TOpenOptionEx)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptionsEx)

using TKivFileName = QString;

// Set IsSaveDialog first (for a save dialog), then the other properties, then Execute; on
// true read FileName. Filter is "description|patterns|description|patterns...".
class IOpenDialog : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{3DE36EB0-516D-4E70-BB13-EEEDCC28DA92}")};

    [[nodiscard]] virtual QString GetDefaultExt() const = 0;
    [[nodiscard]] virtual TKivFileName GetFileName() const = 0;
    [[nodiscard]] virtual QString GetFilter() const = 0;
    [[nodiscard]] virtual QString GetInitialDir() const = 0;
    [[nodiscard]] virtual TOpenOptions GetOptions() const = 0;
    [[nodiscard]] virtual QString GetTitle() const = 0;
    virtual void SetDefaultExt(const QString& value) = 0;
    virtual void SetFileName(const TKivFileName& value) = 0;
    virtual void SetFilter(const QString& value) = 0;
    virtual void SetInitialDir(const QString& value) = 0;
    virtual void SetOptions(TOpenOptions value) = 0;
    virtual void SetTitle(const QString& value) = 0;
    [[nodiscard]] virtual bool GetIsSaveDialog() const = 0;
    // Before any other property is touched: afterwards an assertion failure.
    virtual void SetIsSaveDialog(bool value) = 0;
    [[nodiscard]] virtual TOpenOptionsEx GetOptionsEx() const = 0;
    virtual void SetOptionsEx(TOpenOptionsEx value) = 0;
    // True when the user chose a file.
    [[nodiscard]] virtual bool Execute() = 0;
};
