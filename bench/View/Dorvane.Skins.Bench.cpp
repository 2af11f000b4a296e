// Painting a 1280 x 800 form of 200 controls (buttons, check boxes, scroll bars and
// progress bars) under the DeepBlack skin, next to the same form under plain Fusion.
#include "BenchSupport.h"

#include "Dorvane.Skins.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Texts of the shapes users see: accents, a CJK word, an empty caption, a long one.
const QString Captions[] = {QStringLiteral("Übernehmen"), QStringLiteral("東京"), QString(),
                            QStringLiteral("Apply pending changes to every open database now")};

// Builds the form with mixed control states. The style is only borrowed, since setStyle takes no
// ownership, so it must be non-null and outlive the returned form.
std::unique_ptr<QWidget> MakeForm(QStyle* style)
{
    auto form = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(form.get());
    const int kinds = 4;
    const int perKind = int(BenchSize(50, 5));
    for (int i = 0; i < kinds * perKind; ++i) {
        QWidget* control = nullptr;
        switch (i % kinds) {
        case 0: {
            auto* button = new QPushButton(Captions[i % 4]);
            // The button cases fall on multiples of 4, so every second button is a default one and
            // every third (4, 16, 28) is disabled.
            button->setDefault(i % 8 == 0);
            button->setEnabled(i % 12 != 4);
            control = button;
            break;
        }
        case 1: {
            auto* box = new QCheckBox(Captions[(i / 4) % 4]);
            box->setChecked(i % 3 == 0);
            control = box;
            break;
        }
        case 2: {
            auto* bar = new QScrollBar(i % 8 == 2 ? Qt::Vertical : Qt::Horizontal);
            bar->setRange(0, 1000);
            // Spreads the sliders within the range: control 30 gets 1110 % 1000 = 110.
            bar->setValue((i * 37) % 1000);
            control = bar;
            break;
        }
        default: {
            auto* progress = new QProgressBar;
            progress->setValue((i * 13) % 100);
            control = progress;
            break;
        }
        }
        // Ten controls to a row: control 37 lands in row 3, column 7.
        grid->addWidget(control, i / 10, i % 10);
    }
    form->setStyle(style);
    // A style set on a widget does not pass to its children, so each one gets it by hand. The
    // palette below does pass down, and has to be set because a widget's style does not bring its
    // own.
    for (QWidget* child : form->findChildren<QWidget*>())
        child->setStyle(style);
    form->setPalette(style->standardPalette());
    form->resize(1280, 800);
    form->ensurePolished();
    form->grab(); // lays out once before timing
    return form;
}

void PaintForm(benchmark::State& state, QStyle* style)
{
    // Takes over the style. It is declared before the form so that it is destroyed after the form
    // and the controls that still point to it.
    const std::unique_ptr<QStyle> owned(style);
    const std::unique_ptr<QWidget> form = MakeForm(style);
    QImage image(form->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        form->render(&painter);
        // Ends painting before the pixels are read, and within the timed step.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["controls"] = double(form->findChildren<QWidget*>().size());
}

void BM_PaintFormDeepBlack(benchmark::State& state)
{
    // Loading the skin comes before creating its style, and both happen ahead of the timed loop.
    EnsureSkinLoaded(QStringLiteral("DeepBlack"));
    PaintForm(state, CreateSkinStyle(QStringLiteral("DeepBlack")));
}

void BM_PaintFormFusionBaseline(benchmark::State& state)
{
    PaintForm(state, QStyleFactory::create(QStringLiteral("Fusion")));
}

} // namespace

BENCHMARK(BM_PaintFormFusionBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFormDeepBlack)->Unit(benchmark::kMillisecond);
