// The dialog that offers a newer version: it shows the installed and the latest version
// and downloads the installer into the user's Downloads folder, keeping the file only when
// its MD5 digest matches the published one. The file is never run: a Windows installer
// means nothing here, so the dialog says where it lies and links to that folder.
#pragma once

#include "Kiv.VersionCheck.h"

#include "Kiv.UI.ViewForm.Vcl.h"

#include <atomic>
#include <cstdint>

class QGroupBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QAction;

class TfrmWebUpdate : public TViewForm
{
    Q_OBJECT

public:
    // What DownloadAndVerify came to.
    enum TDownloadResult
    {
        drAborted = 0,
        drVerified = 1,
        drDigestFailed = 2,
        drFailed = 3,
    };

    explicit TfrmWebUpdate(QWidget* parent = nullptr);
    ~TfrmWebUpdate() override;

    // Fills the value rows and the addresses.
    void SetValues(const QString& installed, const QString& newVersion, const TUpdateInfo& info);

    // Starts the download, or during one asks it to stop.
    void FUpdateButtonClick();
    [[nodiscard]] bool Downloading() const noexcept { return FDownloading; }
    // The installer's local path, once a download started.
    [[nodiscard]] const QString& FileName() const noexcept { return FFileName; }

    // Where installers go: the user's Downloads folder, else the data folder's "Downloads/".
    [[nodiscard]] static QString DownloadFolder();
    // The file-name part of an address (after its last "/", without a query); a fixed name
    // when that part is no usable file name.
    [[nodiscard]] static QString InstallerFileName(const QString& url);

    QLabel* FFileTextLabel = nullptr;
    QLabel* FManualDownloadLabel = nullptr;
    QProgressBar* FProgressBar = nullptr;
    QPushButton* FUpdateButton = nullptr;

public slots:
    // Nothing while downloading (Esc comes here).
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TDownloadResult DownloadAndVerify();
    void WebUpdateDownload(std::int64_t total, std::int64_t downloaded);
    void SetDownloading(bool value);
    void ShowManualDownloadLink();

    QGroupBox* FGroupBox = nullptr;
    QFrame* FBevel = nullptr;
    QLabel* FProductNameLabel = nullptr;
    QLabel* FInstalledVersionLabel = nullptr;
    QLabel* FWebVersionLabel = nullptr;
    QLabel* FAuthorLabel = nullptr;
    QAction* FEscapeAction = nullptr;
    bool FDownloading = false;
    std::atomic<bool> FAborting{false};
    QString FFileName;
    QString FUpdateURL;
    QString FMD5URL;
    int FPort = 0;
    QLabel* FProductNameTextLabel = nullptr;
    QLabel* FAuthorTextLabel = nullptr;
    QLabel* FInstalledVersionTextLabel = nullptr;
    QLabel* FWebVersionTextLabel = nullptr;
};

// Module steps: install the dialog as the version check's update dialog, and remove it.
void InitializeWebUpdate();
void FinalizeWebUpdate();
