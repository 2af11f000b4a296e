/*
 * Takes one update offer from the version check to a file on disk. The handler set by
 * InitializeWebUpdate makes the dialog, gives it the addresses through SetValues and runs it
 * modally. A click on the button runs DownloadAndVerify inside the click handler: the installer
 * streams through THashingWriter into a QSaveFile, the published digest is fetched, and the
 * TDownloadResult picks the text and link shown. FDownloading marks a running download and blocks
 * closing, while FAborting is the stop request handed to the download functions. SetValues must
 * come before the dialog is shown, since showEvent and the click both read FUpdateURL.
 */
#include "Kiv.WebUpdate.h"

#include "Dorvane.AppFolders.h"

#include "Kiv.System.Download.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.Scaling.h"

#include <QAction>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// Passes every byte on to the file and into the digest, so the digest is of exactly what
// was written.
class THashingWriter : public QIODevice
{
public:
    // QIODevice::write refuses a device that is not open, so the writer opens itself; the target
    // must already be open and must outlive it.
    explicit THashingWriter(QIODevice& target) : FTarget(target) { open(QIODevice::WriteOnly); }
    [[nodiscard]] QByteArray HexDigest() const { return FHash.result().toHex().toUpper(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 written = FTarget.write(data, size);
        // After a short write only the accepted bytes are hashed, and an error (-1) adds nothing,
        // so digest and file cannot drift apart.
        if (written > 0)
            FHash.addData(QByteArrayView(data, written));
        return written;
    }

private:
    QIODevice& FTarget;
    QCryptographicHash FHash{QCryptographicHash::Md5};
};

// Returns the value label and hands the caption label back through textLabel, because showEvent
// later measures the captions to align the column.
QLabel* AddRow(QGridLayout* grid, int row, const QString& caption, QLabel*& textLabel)
{
    textLabel = new QLabel(caption);
    auto* value = new QLabel;
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(textLabel, row, 0);
    grid->addWidget(value, row, 1);
    return value;
}

} // namespace

TfrmWebUpdate::TfrmWebUpdate(QWidget* parent) : TViewForm(parent)
{
    setWindowTitle(QStringLiteral("Check for update"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    FGroupBox = new QGroupBox(QStringLiteral("New version available:"), this);
    auto* inner = new QVBoxLayout(FGroupBox);
    auto* grid = new QGridLayout;
    FProductNameLabel = AddRow(grid, 0, QStringLiteral("Product name:"), FProductNameTextLabel);
    FAuthorLabel = AddRow(grid, 1, QStringLiteral("Publisher:"), FAuthorTextLabel);
    FInstalledVersionLabel =
        AddRow(grid, 2, QStringLiteral("Installed version:"), FInstalledVersionTextLabel);
    FWebVersionLabel = AddRow(grid, 3, QStringLiteral("Latest version:"), FWebVersionTextLabel);
    grid->setColumnStretch(1, 1);
    // The row labels and the grid were made without a parent; adding the grid to the group box's
    // layout gives them one, which then owns them.
    inner->addLayout(grid);
    FBevel = new QFrame(FGroupBox);
    FBevel->setFrameShape(QFrame::HLine);
    FBevel->setFrameShadow(QFrame::Sunken);
    inner->addWidget(FBevel);
    FFileTextLabel = new QLabel(QStringLiteral(" "), FGroupBox);
    // Plain text keeps a path with "<" or "&" in it from being read as markup.
    FFileTextLabel->setTextFormat(Qt::PlainText);
    inner->addWidget(FFileTextLabel);
    FManualDownloadLabel = new QLabel(FGroupBox);
    FManualDownloadLabel->setAlignment(Qt::AlignCenter);
    FManualDownloadLabel->setCursor(Qt::PointingHandCursor);
    FManualDownloadLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    FManualDownloadLabel->hide();
    // One label serves both links, the folder after a verified download and the installer's
    // address after a failed one, so the handler opens whatever address the current text carries.
    connect(FManualDownloadLabel, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    inner->addWidget(FManualDownloadLabel);
    FProgressBar = new QProgressBar(FGroupBox);
    FProgressBar->setTextVisible(false);
    FProgressBar->setRange(0, 100);
    FProgressBar->setValue(0);
    inner->addWidget(FProgressBar);
    layout->addWidget(FGroupBox);
    FUpdateButton = new QPushButton(QStringLiteral("Download and Install"), this);
    // Qt makes buttons in a dialog auto-default, so Enter would press this one and start or cancel
    // a download.
    FUpdateButton->setAutoDefault(false);
    connect(FUpdateButton, &QPushButton::clicked, this, [this] { FUpdateButtonClick(); });
    layout->addWidget(FUpdateButton, 0, Qt::AlignRight);
    FEscapeAction = new QAction(this);
    FEscapeAction->setShortcut(Qt::Key_Escape);
    connect(FEscapeAction, &QAction::triggered, this, [this] { close(); });
    // The shortcut works only once the action belongs to a widget. It goes through close(), so
    // closeEvent can still refuse it during a download.
    addAction(FEscapeAction);
}

TfrmWebUpdate::~TfrmWebUpdate()
{
    FAborting.store(true);
}

void TfrmWebUpdate::SetValues(const QString& installed, const QString& newVersion, const TUpdateInfo& info)
{
    FProductNameLabel->setText(info.ProductName);
    FAuthorLabel->setText(info.CompanyName);
    FInstalledVersionLabel->setText(installed);
    FWebVersionLabel->setText(newVersion);
    FUpdateURL = info.UrlInstaller;
    FMD5URL = info.UrlMD5;
    FPort = info.Port;
}

QString TfrmWebUpdate::DownloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        return UserDataFolder() + QStringLiteral("Downloads/");
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString TfrmWebUpdate::InstallerFileName(const QString& url)
{
    // Without a "/" lastIndexOf gives -1 and the whole text is kept. "a/Setup.exe?v=2#top" becomes
    // "Setup.exe?v=2#top", then "Setup.exe#top", then "Setup.exe"; "a/" leaves nothing and gets
    // the fixed name.
    QString name = url.mid(url.lastIndexOf(u'/') + 1);
    name = name.left(name.indexOf(u'?') < 0 ? name.size() : name.indexOf(u'?'));
    name = name.left(name.indexOf(u'#') < 0 ? name.size() : name.indexOf(u'#'));
    // The result is appended to the download folder, so names that mean a folder, or that hold a
    // backslash, are replaced as well.
    if (name.isEmpty() || name == u'.' || name == QStringLiteral("..") || name.contains(u'\\'))
        return QStringLiteral("DorvaneKestrinSetup64.exe");
    return name;
}

void TfrmWebUpdate::FUpdateButtonClick()
{
    FManualDownloadLabel->hide();
    // A cancelled download leaves the flag set; without clearing it the next one would be told to
    // stop from the start.
    FAborting.store(false);
    // FDownloading is true here only while an earlier click is still inside DownloadAndVerify.
    // This call just raises the flag and returns; the earlier one then resets the button and
    // reports the result.
    if (FDownloading) {
        FAborting.store(true);
        return;
    }
    SetDownloading(true);
    TDownloadResult result = drFailed;
    try {
        result = DownloadAndVerify();
    } catch (...) {
        // FDownloading must be cleared before the exception goes on, otherwise closeEvent and
        // reject would keep the dialog open for good.
        SetDownloading(false);
        FFileTextLabel->setText(QStringLiteral("Error downloading new version."));
        throw;
    }
    SetDownloading(false);
    switch (result) {
    case drAborted:
        FFileTextLabel->setText(QStringLiteral("Download aborted."));
        ShowManualDownloadLink();
        break;
    case drVerified: {
        // Never started: the folder is shown instead.
        FFileTextLabel->setText(QStringLiteral("Downloaded to %1").arg(FFileName));
        const QString folder = QUrl::fromLocalFile(QFileInfo(FFileName).absolutePath()).toString();
        // Both values go in with one arg call, so a "%20" or "%2" inside the address is not taken
        // for a place marker, as it could be with chained calls.
        FManualDownloadLabel->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                          .arg(folder.toHtmlEscaped(), QStringLiteral("Open folder")));
        FManualDownloadLabel->show();
        break;
    }
    case drDigestFailed:
        FFileTextLabel->setText(QStringLiteral("Setup file failed MD5 check!"));
        ShowManualDownloadLink();
        break;
    case drFailed:
        ShowMessageDialog(QStringLiteral("Cannot download data!"), mtError, {mbOK}, 0);
        break;
    }
}

TfrmWebUpdate::TDownloadResult TfrmWebUpdate::DownloadAndVerify()
{
    const QString folder = DownloadFolder();
    FFileName = folder + InstallerFileName(FUpdateURL);
    FFileTextLabel->setText(QStringLiteral("Downloading file %1").arg(FFileName));
    // Both checks come before the file is opened, so an address that is not https or a folder that
    // cannot be made ends as drFailed with nothing written.
    if (!IsHttpsURL(FUpdateURL) || !QDir().mkpath(folder))
        return drFailed;
    // The bytes go to a temporary file beside the target; only a verified download is
    // renamed into place, so a failed one leaves nothing behind.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        return drFailed;
    // Set before the first byte arrives, so the temporary file too is readable and writable by its
    // owner alone and carries no execute bit.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    THashingWriter writer(file);
    TDownloadCounts counts;
    const bool downloaded = DownloadToStream(
        FUpdateURL, true, writer, FAborting, FPort, counts,
        [this](std::int64_t total, std::int64_t received) { WebUpdateDownload(total, received); });
    if (!downloaded) {
        file.cancelWriting();
        // The download returns the same false for a cancel and for an error; only the flag tells
        // them apart, and it decides between the quiet text and the error box.
        return FAborting.load() ? drAborted : drFailed;
    }
    // The published digest: 32 upper-case hexadecimal digits before the first blank.
    QString md5Text;
    TDownloadCounts md5Counts;
    // When an address check fails, nothing is fetched and md5Text stays empty, which leads to
    // drDigestFailed below: no published digest means no installer.
    const bool fetched = !FMD5URL.isEmpty() && IsHttpsURL(FMD5URL) &&
                         DownloadToString(FMD5URL, false, md5Text, FAborting, FPort, md5Counts);
    const qsizetype blank = md5Text.indexOf(u' ');
    // For "<32 digits>  Setup.exe" blank is 32 and the digits are compared. A text without a blank
    // gives -1 and one that starts with a blank gives 0, and both fail. The comparison is
    // case-sensitive, which is why HexDigest answers in upper case.
    if (!fetched || blank <= 0 || md5Text.left(blank) != QString::fromLatin1(writer.HexDigest())) {
        file.cancelWriting();
        return drDigestFailed;
    }
    // Only commit renames the temporary file to FFileName. If either step fails, the QSaveFile is
    // destroyed uncommitted and the target name is left as it was.
    if (!file.flush() || !file.commit())
        return drFailed;
    QFile::setPermissions(FFileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return drVerified;
}

void TfrmWebUpdate::WebUpdateDownload(std::int64_t total, std::int64_t downloaded)
{
    // The bar counts in kilobytes, so files above 2 GB fit its integer range.
    FProgressBar->setMaximum(static_cast<int>(std::max<std::int64_t>(total / 1024, 1)));
    FProgressBar->setValue(static_cast<int>(std::min(downloaded, std::max<std::int64_t>(total, 0)) / 1024));
}

void TfrmWebUpdate::SetDownloading(bool value)
{
    // The button text and the flag change together, as the same button starts and cancels;
    // closeEvent and reject read the flag.
    FDownloading = value;
    FUpdateButton->setText(value ? QStringLiteral("Cancel") : QStringLiteral("Download and Install"));
    if (!value)
        FProgressBar->setValue(0);
}

void TfrmWebUpdate::ShowManualDownloadLink()
{
    FManualDownloadLabel->setText(QStringLiteral("<a href=\"%1\"><u>%2</u></a>")
                                      .arg(FUpdateURL.toHtmlEscaped(), QStringLiteral("Manual download")));
    FManualDownloadLabel->show();
}

void TfrmWebUpdate::closeEvent(QCloseEvent* event)
{
    // Covers the close button and close(), while reject covers the dialog's own way out. Both must
    // refuse, because DownloadAndVerify is still on the stack and uses this object's members.
    if (FDownloading) {
        event->ignore();
        return;
    }
    TViewForm::closeEvent(event);
}

void TfrmWebUpdate::reject()
{
    if (!FDownloading)
        TViewForm::reject();
}

void TfrmWebUpdate::showEvent(QShowEvent* event)
{
    // Wide enough for the longest progress line, the caption column for the widest caption.
    const int spacing = ScaleValue(8);
    const QString longest =
        QStringLiteral("Downloading file %1").arg(DownloadFolder() + InstallerFileName(FUpdateURL));
    setMinimumWidth(fontMetrics().horizontalAdvance(longest) + 6 * spacing);
    int captions = 0;
    for (const QLabel* label :
         {FProductNameTextLabel, FAuthorTextLabel, FInstalledVersionTextLabel, FWebVersionTextLabel})
        captions = std::max(captions, label->fontMetrics().horizontalAdvance(label->text() + u'Z'));
    for (QLabel* label :
         {FProductNameTextLabel, FAuthorTextLabel, FInstalledVersionTextLabel, FWebVersionTextLabel})
        label->setMinimumWidth(captions);
    TViewForm::showEvent(event);
}

void InitializeWebUpdate()
{
    SetUpdateDialogHandler([](const QString& installed, const QString& newVersion, const TUpdateInfo& info) {
        // A new dialog for each offer, so no text or flag of an earlier download carries over.
        // exec returns when it is closed, and the pointer then deletes it.
        auto dialog = std::make_unique<TfrmWebUpdate>();
        dialog->SetValues(installed, newVersion, info);
        dialog->exec();
    });
}

void FinalizeWebUpdate()
{
    // An empty handler takes the lambda out again, so later version checks no longer reach this
    // dialog.
    SetUpdateDialogHandler({});
}
