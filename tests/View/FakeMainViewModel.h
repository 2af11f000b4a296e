// A stand-in for the main view model, for the main window's binding tests only: it
// publishes every member the binding table names, with the settings' types, and records
// the calls it gets. It is reached by name, like the real one; its class stays out of the
// tests that include widget headers.
#pragma once

#include "Dorvane.BaseSettings.Intf.h"

#include "Kiv.UI.Actions.h"
#include "Kiv.UI.Menus.h"
#include "Kiv.UI.Settings.Intf.Vcl.h"
#include "Kiv.UI.ViewModel.h"

#include "Kiv.SQLite3.DataTypes.Storage.h"
#include "Kiv.SQLite3.SQLClasses.h"

#include <QStringList>

// Bindings look these members up by name at run time, so a renamed or retyped property still
// compiles but no longer matches its binding. Properties with MEMBER read and write the public
// field directly, and a test may also set that field itself. Without a NOTIFY signal such a write
// is not announced.
class TFakeMainViewModel : public TViewModel
{
    Q_OBJECT
    Q_PROPERTY(TKivActionList* Actions READ Actions)
    Q_PROPERTY(TKivMenu* MainMenu READ MainMenu)
    Q_PROPERTY(TKivMenu* ToolbarMenu READ ToolbarMenu)
    Q_PROPERTY(TKivMenu* TreePopupMenu READ TreePopupMenu)
    Q_PROPERTY(TKivMenu* TextPopupMenu READ TextPopupMenu)
    Q_PROPERTY(TKivMenu* MainDataPopupMenu READ MainDataPopupMenu)
    Q_PROPERTY(TKivMenu* DataPopupMenu READ DataPopupMenu)
    Q_PROPERTY(TKivMenu* SQLTabPopupMenu READ SQLTabPopupMenu)
    Q_PROPERTY(TKivMenu* LogTabPopupMenu READ LogTabPopupMenu)
    Q_PROPERTY(QObject* MetadataList MEMBER MetadataList)
    Q_PROPERTY(TViewModelList* ViewModels READ ViewModels)
    Q_PROPERTY(QObject* TreeViewAdapter MEMBER TreeViewAdapter NOTIFY Changed)
    Q_PROPERTY(QString QueryStatus MEMBER QueryStatus)
    Q_PROPERTY(QString RecordNumberStatus MEMBER RecordNumberStatus)
    Q_PROPERTY(QString RowsAffectedStatus MEMBER RowsAffectedStatus)
    Q_PROPERTY(QString DatabaseDescription MEMBER DatabaseDescription)
    Q_PROPERTY(QString ItemDescription MEMBER ItemDescription)
    Q_PROPERTY(QString DriverDescription MEMBER DriverDescription)
    Q_PROPERTY(QString FileDescription MEMBER FileDescription)
    Q_PROPERTY(bool DesignModified MEMBER DesignModified)
    Q_PROPERTY(TViewModel* SelectedViewModel MEMBER SelectedViewModel)
    Q_PROPERTY(TObject* CurrentDataSet MEMBER CurrentDataSet)
    Q_PROPERTY(TObject* CurrentField MEMBER CurrentField)
    Q_PROPERTY(QObject* CurrentGrid MEMBER CurrentGrid)
    Q_PROPERTY(bool IsGridEditing MEMBER IsGridEditing)
    Q_PROPERTY(QObject* Selection MEMBER Selection)
    Q_PROPERTY(QObject* ActiveControl MEMBER ActiveControl)
    Q_PROPERTY(QObject* LastPopupTab MEMBER LastPopupTab)
    Q_PROPERTY(bool CanCloseTabFromTab MEMBER CanCloseTabFromTab)
    Q_PROPERTY(TQuoteChars QuoteChars MEMBER QuoteChars)
    Q_PROPERTY(bool RestoreQuotingStyle MEMBER RestoreQuotingStyle)
    Q_PROPERTY(TTableRestructureMode TableRestructureMode MEMBER TableRestructureMode)
    Q_PROPERTY(TCapitalization Capitalization MEMBER Capitalization)
    Q_PROPERTY(bool CellSelect READ GetCellSelect WRITE SetCellSelect)
    Q_PROPERTY(QString SQLiteLibrary MEMBER SQLiteLibrary)
    Q_PROPERTY(bool DblClickOpensRecordEditor MEMBER DblClickOpensRecordEditor)
    Q_PROPERTY(bool ShowImages MEMBER ShowImages)
    Q_PROPERTY(int TabWidth MEMBER TabWidth)
    Q_PROPERTY(int MaxBlobSize MEMBER MaxBlobSize)
    Q_PROPERTY(TKivHorzAlignment HorzAlignment MEMBER HorzAlignment)
    Q_PROPERTY(TKivVertAlignment VertAlignment MEMBER VertAlignment)
    Q_PROPERTY(TTimeType TimeType MEMBER TimeType)
    Q_PROPERTY(TNumTimeType NumTimeType MEMBER NumTimeType)
    Q_PROPERTY(TGuidType GuidType MEMBER GuidType)
    Q_PROPERTY(QString BooleanTrueValues MEMBER BooleanTrueValues)
    Q_PROPERTY(QString BooleanFalseValues MEMBER BooleanFalseValues)
    Q_PROPERTY(TKivObjectListBase* TypeMappings MEMBER TypeMappings)
    Q_PROPERTY(bool SortDatabases MEMBER SortDatabases)
    Q_PROPERTY(TNotifyEvent OnExecute MEMBER OnExecute)
    Q_PROPERTY(TNotifyEvent OnClose MEMBER OnClose)
    Q_PROPERTY(TNotifyEvent OnViewTreePanel MEMBER OnViewTreePanel)
    Q_PROPERTY(QStringList Calls MEMBER Calls)

public:
    TFakeMainViewModel();
    ~TFakeMainViewModel() override;

    // The accessors lend out pointers; the objects stay owned by this model and end with it.
    [[nodiscard]] TKivActionList* Actions() const { return FActions.get(); }
    // The index ties each accessor to one slot of FMenus. Two accessors with the same index would
    // hand out the same menu under two names, and a menu added here also needs a larger array.
    [[nodiscard]] TKivMenu* MainMenu() const { return FMenus[0].get(); }
    [[nodiscard]] TKivMenu* ToolbarMenu() const { return FMenus[1].get(); }
    [[nodiscard]] TKivMenu* TreePopupMenu() const { return FMenus[2].get(); }
    [[nodiscard]] TKivMenu* TextPopupMenu() const { return FMenus[3].get(); }
    [[nodiscard]] TKivMenu* MainDataPopupMenu() const { return FMenus[4].get(); }
    [[nodiscard]] TKivMenu* DataPopupMenu() const { return FMenus[5].get(); }
    [[nodiscard]] TKivMenu* SQLTabPopupMenu() const { return FMenus[6].get(); }
    [[nodiscard]] TKivMenu* LogTabPopupMenu() const { return FMenus[7].get(); }
    [[nodiscard]] TViewModelList* ViewModels() const { return FViewModels.get(); }
    [[nodiscard]] bool GetCellSelect() const { return FCellSelect; }
    // Goes through SetAndNotify, unlike the plain members, so a change can reach the bindings. The
    // string must equal the property's name, or the notice would concern another member.
    void SetCellSelect(bool value) { SetAndNotify(FCellSelect, value, QStringLiteral("CellSelect")); }
    [[nodiscard]] bool IsMainViewModel() const override { return true; }

    // Q_INVOKABLE makes the methods callable by name. CanClose carries the answer, so the caller
    // has to pass a variable that it reads after the call.
    Q_INVOKABLE void ViewCloseQuery(TObject* Sender, bool& CanClose);
    Q_INVOKABLE void ViewClose(TObject* Sender);
    Q_INVOKABLE void AfterExecuteSQL(TObject* Sender, const QString& SQL);
    Q_INVOKABLE void MainViewAfterInitialization(TObject* Sender);
    Q_INVOKABLE void MainViewAfterLoadSettings(TObject* Sender);
    Q_INVOKABLE void DropFile(TObject* Sender, const QString& FileName);
    Q_INVOKABLE void TreePopupMenuPopup(TObject* Sender);
    Q_INVOKABLE void TreePopupMenuCloseUp(TObject* Sender);
    Q_INVOKABLE void OpenRecentDatabase(TObject* Sender, const QString& FileName);
    Q_INVOKABLE void OpenRecentSQLScript(TObject* Sender, const QString& FileName);

    // The raw pointers in this class are borrowed: the destructor does not delete them, so whoever
    // sets one keeps the object alive while it is in use. Null means nothing is set.
    QObject* MetadataList = nullptr;
    // The one member with a NOTIFY signal. Setting it by property name to a different value emits
    // Changed; assigning the field directly does not, and the caller then has to emit the signal
    // itself.
    QObject* TreeViewAdapter = nullptr;
    QString QueryStatus, RecordNumberStatus, RowsAffectedStatus;
    QString DatabaseDescription, ItemDescription, DriverDescription, FileDescription;
    bool DesignModified = false;
    TViewModel* SelectedViewModel = nullptr;
    TObject* CurrentDataSet = nullptr;
    TObject* CurrentField = nullptr;
    // Declared as a plain QObject pointer, like Selection, ActiveControl and LastPopupTab, so that
    // a widget can be stored without this header including widget classes.
    QObject* CurrentGrid = nullptr;
    bool IsGridEditing = false;
    QObject* Selection = nullptr;
    QObject* ActiveControl = nullptr;
    QObject* LastPopupTab = nullptr;
    bool CanCloseTabFromTab = false;
    // The empty braces give the setting types a defined zero value, so a binding that reads one
    // before a test has set it does not see an indeterminate value.
    TQuoteChars QuoteChars{};
    bool RestoreQuotingStyle = false;
    TTableRestructureMode TableRestructureMode{};
    TCapitalization Capitalization{};
    QString SQLiteLibrary;
    bool DblClickOpensRecordEditor = false;
    bool ShowImages = false;
    // The numbers and flags start at zero and false. A test that checks the transfer of a setting
    // should therefore use another value, or it cannot tell a transfer from the initial state.
    int TabWidth = 0;
    int MaxBlobSize = 0;
    TKivHorzAlignment HorzAlignment{};
    TKivVertAlignment VertAlignment{};
    TTimeType TimeType{};
    TNumTimeType NumTimeType{};
    TGuidType GuidType{};
    QString BooleanTrueValues, BooleanFalseValues;
    TKivObjectListBase* TypeMappings = nullptr;
    bool SortDatabases = false;
    // Event slots that can be set by property name. The methods of this class do not fire them, so
    // a test has to call them itself.
    TNotifyEvent OnExecute, OnClose, OnViewTreePanel;
    // "Method" or "Method argument", in call order.
    QStringList Calls;
    // What ViewCloseQuery answers.
    bool AllowClose = true;

signals:
    void Changed();

private:
    TOwned<TKivActionList> FActions;
    // The size must match the indices used by the accessors above. The constructor's loop fills
    // whatever slots there are.
    std::array<TOwned<TKivMenu>, 8> FMenus;
    TOwned<TViewModelList> FViewModels;
    // Private, unlike the other settings, so that writes from outside pass through SetCellSelect
    // and its notification.
    bool FCellSelect = false;
};

// A workspace tab's view model of another kind.
class TFakeTabViewModel : public TViewModel
{
    Q_OBJECT

public:
    // Invokable, so that the object can also be created from its meta-object and not just with
    // new.
    Q_INVOKABLE TFakeTabViewModel() = default;
};
