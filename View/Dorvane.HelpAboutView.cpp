/*
 * Fills a given form with a borderless about box sized for the screen's density, and closes the
 * form on Escape or a click. The density, read from the primary screen or set by a call, picks the
 * images and the scale with which the constructor places the panels. The labels are placed later,
 * when the form is shown, so a title or version set after construction is measured too. The view
 * filters the events of the form and of its own parts; closing goes through the form's close
 * event, which then calls the close handler.
 */
#include "Dorvane.HelpAboutView.h"

#include "Kiv.Localization.h"
#include "Kiv.UI.Scaling.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QShowEvent>

#include <array>
#include <cmath>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a function that has to be
// found at global scope.
static void InitImageResources()
{
    Q_INIT_RESOURCE(DorvaneImages);
}

namespace {

// Indexed by step, so the order of the rows matters. The images stop growing at 200 percent; from
// there the last column stretches them, for example 250 / 200 = 1.25.
constexpr std::array<THelpAboutDensity, 9> Densities{{
    {0, 100, "pngHeader_420x100", "pngLogo_128x128", 1.0},
    {1, 125, "pngHeader_525x125", "pngLogo_160x160", 1.0},
    {2, 150, "pngHeader_630x150", "pngLogo_192x192", 1.0},
    {3, 175, "pngHeader_735x175", "pngLogo_224x224", 1.0},
    {4, 200, "pngHeader_840x200", "pngLogo_256x256", 1.0},
    {5, 225, "pngHeader_840x200", "pngLogo_256x256", 1.125},
    {6, 250, "pngHeader_840x200", "pngLogo_256x256", 1.25},
    {7, 275, "pngHeader_840x200", "pngLogo_256x256", 1.375},
    {8, 300, "pngHeader_840x200", "pngLogo_256x256", 1.5},
}};

struct TScreenDensity
{
    int Dpi = 0; // 0: not read yet
    double Ratio = 1.0;
};
// Shared by the views and the free functions here, and kept until it is set or read again; moving
// a form to another screen does not change it.
TScreenDensity GDensity;

void ReadScreenDensity()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, 96 dots per inch and a ratio of 1 give the 100 percent row.
    GDensity.Dpi = screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchX())) : 96;
    GDensity.Ratio = screen ? screen->devicePixelRatio() : 1.0;
}

// Qt already scales by the device pixel ratio: lengths are given in logical pixels.
int Scaled(int length)
{
    // Comes before the division because this call reads the screen if that has not happened yet,
    // which also sets the ratio. For 96 dpi at ratio 2 the row is 200 percent, so 460 becomes 920
    // and then 460 logical pixels.
    const THelpAboutDensity d = HelpAboutDensity();
    return static_cast<int>(std::lround(MulDiv(length, d.ScalePercent, 100) / GDensity.Ratio));
}

// Returns the pixmap unstretched and gives the size to show it at through displayed; the label
// does the stretching. At 300 percent and ratio 3 the 256 pixel logo gets 256 * 1.5 / 3 = 128
// logical pixels. A picture that fails to load gives a size of 0 by 0.
QPixmap DensityImage(const char* name, double factor, QSize& displayed)
{
    QPixmap pixmap(QStringLiteral(":/Dorvane/") + QLatin1String(name));
    displayed = QSize(static_cast<int>(std::lround(pixmap.width() * factor / GDensity.Ratio)),
                      static_cast<int>(std::lround(pixmap.height() * factor / GDensity.Ratio)));
    return pixmap;
}

QWidget* WhitePanel(QWidget* parent, const QColor& color)
{
    auto* panel = new QWidget(parent);
    // A plain child widget does not paint its own background without this, and the palette colour
    // set below would not show.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, color);
    panel->setPalette(palette);
    return panel;
}

QLabel* TextLabel(QWidget* parent, int pointSize, bool bold)
{
    auto* label = new QLabel(parent);
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    // Fixed to black because the panels stay white, whatever text colour the desktop's palette
    // has.
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

QString RandomTagline()
{
    const QStringList& lines = HelpAboutTaglines();
    // The bound is exclusive, so the index stays within the list, which must not be empty. The
    // same line can come up twice in a row.
    return LocalizedLoadResString(lines.at(QRandomGenerator::global()->bounded(lines.size())));
}

} // namespace

THelpAboutDensity HelpAboutDensityForDpi(int dpi)
{
    // Rounds up to the next step of 24 dpi: 96 gives step 0, 97 gives 24 / 24 = 1, 120 gives 47 /
    // 24 = 1 and 121 gives 48 / 24 = 2. Values above 288 stay at step 8, the table's last row.
    const int step = dpi <= 96 ? 0 : std::min(8, (dpi - 96 + 23) / 24);
    return Densities.at(static_cast<std::size_t>(step));
}

THelpAboutDensity HelpAboutDensity()
{
    if (GDensity.Dpi == 0)
        ReadScreenDensity();
    // Logical density times pixel ratio gives the physical density: 96 at a ratio of 1.5 is 144,
    // which picks the 150 percent row.
    return HelpAboutDensityForDpi(static_cast<int>(std::lround(GDensity.Dpi * GDensity.Ratio)));
}

void SetHelpAboutScreenDensity(int dpi, double devicePixelRatio)
{
    // A dpi of 0 means "not read yet", so passing it makes the next HelpAboutDensity call read the
    // screen again, replacing the ratio given here as well.
    GDensity.Dpi = dpi;
    // Lengths are divided by the ratio, so zero and negative values become 1.
    GDensity.Ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
}

const QStringList& HelpAboutTaglines()
{
    // Built at the first call and kept, so the returned reference stays valid. The texts are
    // stored untranslated; RandomTagline localizes the one it picks.
    static const QStringList lines{
        QStringLiteral("Make the world a better place with SQLite."),
        QStringLiteral("Discover the Power of SQLite."),
        QStringLiteral("Easy SQLite."),
        QStringLiteral("The one and only SQLite."),
        QStringLiteral("One file, one database, no server."),
        QStringLiteral("SQLite: small, fast, reliable."),
        QStringLiteral("Your data, in a single file."),
        QStringLiteral("Query it, shape it, keep it."),
        QStringLiteral("Tables at your fingertips."),
        QStringLiteral("SQLite without the command line."),
        QStringLiteral("From schema to result in a click."),
        QStringLiteral("Where SQLite feels at home."),
        QStringLiteral("Serverless, not clueless."),
        QStringLiteral("Every row in its place."),
        QStringLiteral("SQLite, made visible."),
        QStringLiteral("A database in your pocket."),
        QStringLiteral("Transactions you can trust."),
        QStringLiteral("The friendly face of SQLite."),
        QStringLiteral("Write SQL, see answers."),
        QStringLiteral("Indexes, views and triggers, all in view."),
        QStringLiteral("Zero configuration, full control."),
        QStringLiteral("Little database, big ideas."),
        QStringLiteral("SQLite for everyone."),
        QStringLiteral("Open a file, open your data."),
        QStringLiteral("Built around the most used database."),
        QStringLiteral("Schema changes without fear."),
        QStringLiteral("Browse, edit, repeat."),
        QStringLiteral("SQLite the way it should be."),
        QStringLiteral("Clarity for your tables."),
        QStringLiteral("Data you can hold on to."),
        QStringLiteral("Compact files, complete tools."),
        QStringLiteral("Explore every corner of your database."),
        QStringLiteral("Good data starts here."),
        QStringLiteral("Select, join, enjoy."),
        QStringLiteral("SQLite power, desktop comfort."),
        QStringLiteral("A steady hand for your data."),
        QStringLiteral("Quick answers from a single file."),
        QStringLiteral("Bring your SQLite files to life."),
        QStringLiteral("Keep it simple, keep it SQLite."),
        QStringLiteral("Trusted by billions of devices: SQLite."),
    };
    return lines;
}

TDorvaneHelpAboutView::TDorvaneHelpAboutView(QWidget* form) : TViewPanel(form), FForm(form)
{
    const THelpAboutDensity density = HelpAboutDensity();
    // The form: never skinned, no caption or frame, white, black text.
    form->setProperty("Tag", 9999);
    form->setWindowTitle(QString());
    // Changing window flags hides a window that is already visible, so the form is to be shown
    // after the view is built.
    form->setWindowFlags(form->windowFlags() | Qt::FramelessWindowHint);
    form->setAutoFillBackground(true);
    QPalette formPalette = form->palette();
    formPalette.setColor(QPalette::Window, Qt::white);
    formPalette.setColor(QPalette::WindowText, Qt::black);
    form->setPalette(formPalette);
    form->installEventFilter(this);

    // The 2 extra pixels are the border: the black outer panel shows for one pixel on each side of
    // the white inner one. At 100 percent the form is 462 by 342.
    const int outerWidth = Scaled(460) + 2;
    const int outerHeight = Scaled(340) + 2;
    setGeometry(0, 0, outerWidth, outerHeight);
    FOuterPanel = WhitePanel(this, Qt::black);
    FOuterPanel->setGeometry(0, 0, outerWidth, outerHeight);
    FInnerPanel = WhitePanel(FOuterPanel, Qt::white);
    FInnerPanel->setGeometry(1, 1, outerWidth - 2, outerHeight - 2);
    const int innerWidth = outerWidth - 2;
    const int innerHeight = outerHeight - 2;

    QSize headerSize;
    const QPixmap header = DensityImage(density.HeaderImage, density.ImageFactor, headerSize);
    FAboutHeader = new QLabel(FInnerPanel);
    FAboutHeader->setScaledContents(true);
    FAboutHeader->setPixmap(header);
    // The header takes the panel's full width, not the image's: at 100 percent its 420 pixels are
    // stretched to 460, while the height stays 100.
    FAboutHeader->setGeometry(0, 0, innerWidth, headerSize.height());

    FCenterPanel = WhitePanel(FInnerPanel, Qt::white);
    FCenterPanel->setGeometry(0, headerSize.height(), innerWidth, innerHeight - headerSize.height());

    QSize logoSize;
    const QPixmap logo = DensityImage(density.LogoImage, density.ImageFactor, logoSize);
    FAboutLogo = new QLabel(FCenterPanel);
    FAboutLogo->setScaledContents(true);
    FAboutLogo->setPixmap(logo);
    const int side = Scaled(20);
    // Centred in the space below the header: at 100 percent (240 - 128) / 2 = 56. A logo taller
    // than the panel starts at 0 instead of above its edge.
    const int top = std::max(0, (FCenterPanel->height() - logoSize.height()) / 2);
    FAboutLogo->setGeometry(side, top, logoSize.width(), logoSize.height());

    FRightPanel = WhitePanel(FCenterPanel, Qt::white);
    // The logo has the same margin on both sides: at 100 percent the text column starts at 20 +
    // 128 + 20 = 168 and is 292 wide.
    const int rightLeft = side + logoSize.width() + side;
    FRightPanel->setGeometry(rightLeft, 0, innerWidth - rightLeft, FCenterPanel->height());

    FTitleLabel = TextLabel(FRightPanel, 15, true);
    FVersionLabel = TextLabel(FRightPanel, 13, true);
    FCopyrightLabel = TextLabel(FRightPanel, 10, false);
    FCopyrightLabel->setText(QStringLiteral("Copyright \u00A9 2026 Dorvane. All rights reserved."));
    FDescriptionLabel = TextLabel(FRightPanel, 10, false);
    FDescriptionLabel->setWordWrap(true);
    FDescriptionLabel->setText(RandomTagline());

    // Every part closes the form on a click, the tagline excepted.
    for (QWidget* part : std::initializer_list<QWidget*>{this, FOuterPanel, FInnerPanel, FAboutHeader,
                                                         FCenterPanel, FAboutLogo, FRightPanel, FTitleLabel,
                                                         FVersionLabel, FCopyrightLabel, FDescriptionLabel})
        part->installEventFilter(this);
    form->setFixedSize(outerWidth, outerHeight);
}

TDorvaneHelpAboutView::~TDorvaneHelpAboutView() = default;

QString TDorvaneHelpAboutView::Title() const
{
    return FTitleLabel->text();
}

void TDorvaneHelpAboutView::SetTitle(const QString& value)
{
    FTitleLabel->setText(value);
}

QString TDorvaneHelpAboutView::Version() const
{
    return FVersionLabel->text();
}

void TDorvaneHelpAboutView::SetVersion(const QString& value)
{
    FVersionLabel->setText(value);
}

bool TDorvaneHelpAboutView::eventFilter(QObject* watched, QEvent* event)
{
    // The form's events are watched but not consumed: the false at the end of this branch lets Qt
    // go on with the close, key or show as usual.
    if (watched == FForm) {
        if (event->type() == QEvent::Close)
            FormClosed();
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            CloseForm();
        else if (event->type() == QEvent::Show) {
            // Labels stacked title, version, copyright, tagline from the top of the column.
            const int width = FRightPanel->width() - Scaled(8);
            int y = Scaled(10);
            for (QLabel* label : {FTitleLabel, FVersionLabel, FCopyrightLabel, FDescriptionLabel}) {
                if (label == FCopyrightLabel || label == FDescriptionLabel)
                    y += Scaled(4);
                // Wrapped text needs the height for this column's width. A label that reports none
                // gives -1, and its size hint is used instead.
                const int height = label->heightForWidth(width) > 0 ? label->heightForWidth(width)
                                                                    : label->sizeHint().height();
                label->setGeometry(0, y, width, height);
                y += height;
            }
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == FDescriptionLabel)
            TaglineClick();
        else
            CloseForm();
        // Consuming the release keeps it from passing on to the parent panel, which is filtered
        // too and would close the form after a click on the tagline.
        return true;
    }
    return false;
}

void TDorvaneHelpAboutView::TaglineClick()
{
    // Clicks at counts 0, 1 and 2 show another random tagline; once the count is 3, the next click
    // closes the form like a click elsewhere.
    if (FClickCount >= 3) {
        CloseForm();
        return;
    }
    FDescriptionLabel->setText(RandomTagline());
    ++FClickCount;
}

void TDorvaneHelpAboutView::CloseForm()
{
    // Does not call the handler itself: close() sends a close event, which eventFilter turns into
    // FormClosed, so a close by other means reaches the handler in the same way.
    FForm->close();
}

void TDorvaneHelpAboutView::FormClosed()
{
    if (FOnClose.Assigned())
        FOnClose(this);
}

void InitializeHelpAboutView()
{
    // The images must be registered before a view is built, since its constructor loads them.
    InitImageResources();
    // Reads the screen even if a density was set earlier, so SetHelpAboutScreenDensity has to be
    // called after this to have an effect.
    ReadScreenDensity();
}

void FinalizeHelpAboutView() {}
