// Pictures and bars: a thumbnail of a 4000 × 3000 JPEG next to decoding the same JPEG alone
// with the image reader; and building a main window's bars from 103 actions, 10 menus and
// 130 icon-bearing items next to decoding the PNG files that build reads, alone.
#include "BenchSupport.h"

#include "Kiv.UI.DX.h"
#include "Kiv.UI.ImageTools.h"
#include "Kiv.UI.Scaling.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMainWindow>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A photo-like JPEG: gradients with structure, so the decoder has real work.
const QByteArray& PhotoJpeg()
{
    static const QByteArray bytes = [] {
        const int width = int(BenchSize(4000, 800));
        const int height = int(BenchSize(3000, 600));
        QImage image(width, height, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, width, height);
        gradient.setColorAt(0, QColor(20, 80, 160));
        gradient.setColorAt(1, QColor(240, 200, 90));
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 400; ++i) {
            painter.setBrush(QColor((i * 37) % 256, (i * 91) % 256, (i * 53) % 256));
            painter.drawEllipse(QPoint((i * 7919) % width, (i * 104729) % height), 40 + i % 90, 30 + i % 70);
        }
        painter.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.write(image);
        return jpeg;
    }();
    return bytes;
}

void BM_MakeThumbnailOfJpeg(benchmark::State& state)
{
    const QByteArray& jpeg = PhotoJpeg();
    QByteArray thumbnail;
    for (auto _ : state) {
        thumbnail.clear();
        if (!ImageTools()->MakeThumbnail(jpeg, thumbnail))
            state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail.data());
    }
}
BENCHMARK(BM_MakeThumbnailOfJpeg)->Unit(benchmark::kMillisecond);

void BM_BareJpegDecode(benchmark::State& state)
{
    QByteArray jpeg = PhotoJpeg();
    for (auto _ : state) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImage image = QImageReader(&buffer, "jpeg").read();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BareJpegDecode)->Unit(benchmark::kMillisecond);

// The icons the model uses, in turn: the test set's four families at every size.
const char* const IconNames[] = {"pngFileNew", "pngSave", "pngOpen", "pngMid"};
constexpr int ActionCount = 103;
constexpr int MenuCount = 10;
constexpr int ToolbarButtons = 130 - ActionCount;

// 103 actions with icons, a main menu of 10 sub-menus holding one item per action, and a
// toolbar of 27 buttons: 130 items with icons.
struct TBarModel
{
    TBarModel()
    {
        for (int i = 0; i < ActionCount; ++i)
            Actions.Add(QStringLiteral("ac%1").arg(i), QStringLiteral("Command %1").arg(i),
                        QLatin1String(IconNames[i % 4]));
        for (int m = 0; m < MenuCount; ++m)
            Main.Add(QStringLiteral("miMenu%1").arg(m), {}, {}, QStringLiteral("Menu %1").arg(m));
        for (int i = 0; i < ActionCount; ++i)
            Main.Add(QStringLiteral("mi%1").arg(i), QStringLiteral("miMenu%1").arg(i % MenuCount),
                     QStringLiteral("ac%1").arg(i), {});
        Bars.Add(QStringLiteral("tbMain"), {}, {}, QStringLiteral("Main"));
        for (int i = 0; i < ToolbarButtons; ++i)
            Bars.Add(QStringLiteral("tb%1").arg(i), QStringLiteral("tbMain"), QStringLiteral("ac%1").arg(i),
                     {});
    }
    TKivActionList Actions;
    TKivMenu Main;
    TKivMenu Bars;
};

void BM_SetupBarManager(benchmark::State& state)
{
    TBarModel model;
    for (auto _ : state) {
        auto window = std::make_unique<QMainWindow>();
        SetupBarManager(model.Actions, model.Main, model.Bars, window.get());
        benchmark::DoNotOptimize(window.get());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetupBarManager)->Unit(benchmark::kMillisecond);

// Decodes one icon file when it exists.
void Decode(const QString& name)
{
    QFile file(QLatin1String(IconResourceRoot) + name.toLower() + QStringLiteral(".png"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QImage image = QImageReader(&file, "png").read();
    benchmark::DoNotOptimize(image.constBits());
}

// The files the build decodes: each action's small icon, and for each of the 130 items
// its small and large icon with the drawn variants that exist.
void BM_BareIconDecode(benchmark::State& state)
{
    const int small = GetSmallIconSize();
    const int large = GetLargeIconSize();
    for (auto _ : state) {
        for (int i = 0; i < ActionCount; ++i)
            Decode(QStringLiteral("%1_%2").arg(QLatin1String(IconNames[i % 4])).arg(small));
        for (int item = 0; item < ActionCount + ToolbarButtons; ++item) {
            const QString name = QLatin1String(IconNames[(item % ActionCount) % 4]);
            for (const int size : {small, large}) {
                const QString sized = name + u'_' + QString::number(size);
                Decode(sized);
                Decode(sized + QStringLiteral("_d"));
                if (size == small)
                    Decode(sized + QStringLiteral("_h"));
            }
        }
    }
}
BENCHMARK(BM_BareIconDecode)->Unit(benchmark::kMillisecond);

} // namespace
