/*
 * Checks the image template catalogue, its filter and the gallery that shows it, down to card
 * layout, lazy building and artwork pixels. The tests that need a gallery make their own, drive it
 * through its chips, search field, buttons or scroll bar, and read back the filtered templates,
 * the built cards or what the callbacks recorded. The callbacks write into fields of the test
 * object, which are emptied before every test function and data row. The theme is shared by the
 * whole process: it is set to dark once at the start, and the tests that switch it set dark again
 * at their end.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <QtWidgets>

#include "models/image_template_catalog.h"
#include "theme/taverin_theme.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/idle_work.h"
#include "widgets/templates/artwork_header.h"
#include "widgets/templates/image_template_gallery.h"
#include "widgets/templates/template_card.h"
#include "widgets/templates/template_gallery_chrome.h"
#include "widgets/templates/template_grid.h"

namespace {
// Keeps the order of the list, so a comparison with expected ids checks the order of the results
// as well as which templates were found.
QStringList ids(const QList<ImageTemplate> &templates)
{
    QStringList out;
    for (const auto &t : templates)
        out.append(t.id);
    return out;
}
// Takes a position counted from one: idAt(1) reads at(0) and idAt(9) reads at(8). Zero, or a
// number above the catalogue's size, is out of range.
QString idAt(int oneBased)
{
    return imageTemplateCatalog().at(oneBased - 1).id;
}
} // namespace

class TestImageTemplateGallery : public QObject
{
    Q_OBJECT
private:
    // Ids passed to the use callback, one for each call and in call order, so two clicks for one
    // template leave its id here twice.
    QStringList used;
    QStringList started;
    int newProjects = 0;
    int backs = 0;

    // The callbacks go in by position: use, start, new project, back. They capture the test
    // object, so it has to outlive the gallery. The gallery comes back sized but hidden; a test
    // that needs built cards must show it, or lay it out ahead, first.
    std::unique_ptr<ImageTemplateGallery> makeGallery(int creations = 0)
    {
        auto gallery = std::make_unique<ImageTemplateGallery>([this](const ImageTemplate &t) { used.append(t.id); },
                                                              [this](const ImageTemplate &t) { started.append(t.id); },
                                                              [this] { ++newProjects; }, [this] { ++backs; }, creations,
                                                              true);
        gallery->resize(1280, 800);
        return gallery;
    }

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }
    void init()
    {
        used.clear();
        started.clear();
        newProjects = backs = 0;
    }

    void catalogueAndChips()
    {
        const auto &catalog = imageTemplateCatalog();
        QCOMPARE(catalog.size(), 9);
        // The nine chips include "All", so eight name a category. As each of those finds exactly
        // one template below, together they reach at most eight of the nine, and at least one
        // template is listed by no chip but "All".
        QCOMPARE(imageTemplateCategories().size(), 9);
        QCOMPARE(imageTemplateCategories().first(), QStringLiteral("All"));
        // Other tests lean on this entry being first: cardActionsAndBadges reads card 0 and
        // expects its settings label to end in CFG 1.0.
        QCOMPARE(catalog.first().id, QStringLiteral("qwen_neon_typography_2k"));
        QCOMPARE(catalog.first().cfg, 1.0);
        // Every chip but "All" names exactly one template's category.
        for (const QString &chip : imageTemplateCategories().mid(1))
            QCOMPARE(filterImageTemplates(catalog, chip, {}).size(), 1);
        for (const auto &t : catalog) {
            QCOMPARE(t.gradientColors.size(), 4);
            QVERIFY(!t.prompt.isEmpty() && !t.negativePrompt.isEmpty() && !t.description.isEmpty());
        }
    }

    // Expected ids are given by catalogue position, so moving a template in the catalogue means
    // adapting these rows. Results must keep catalogue order: "flux" gives 2, 4, 6, 9 in that
    // sequence.
    void filter_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QStringList all;
        for (int i = 1; i <= 9; ++i)
            all.append(idAt(i));
        QTest::newRow("flux by model and tag") << "All"
                                               << "flux" << QStringList{idAt(2), idAt(4), idAt(6), idAt(9)};
        QTest::newRow("case-blind") << "All"
                                    << "FLUX" << QStringList{idAt(2), idAt(4), idAt(6), idAt(9)};
        QTest::newRow("sdxl") << "All"
                              << "sdxl" << QStringList{idAt(7)};
        QTest::newRow("turbo") << "All"
                               << "turbo" << QStringList{idAt(3), idAt(8)};
        // A query of nothing but spaces counts as no query and yields all nine templates, instead
        // of being searched for literally.
        QTest::newRow("blanks are empty") << "All"
                                          << "   " << all;
        QTest::newRow("fourth tag") << "All"
                                    << "volumetric sun" << QStringList{idAt(4)};
        QTest::newRow("architecture chip") << "Architecture"
                                           << "" << QStringList{idAt(6)};
        // Chip and query must both match: the query alone finds 2, 4, 6 and 9, and the chip
        // narrows that to 4.
        QTest::newRow("chip and query") << "Anime & Fantasy"
                                        << "flux" << QStringList{idAt(4)};
        // This row and the two after it expect nothing. Their texts stand for fields the search
        // leaves out, so widening the search to one of those fields makes its row fail.
        QTest::newRow("category not searched") << "All"
                                               << "cinematic still" << QStringList{};
        QTest::newRow("negative prompt not searched") << "All"
                                                      << "watermark" << QStringList{};
        QTest::newRow("ratio not searched") << "All"
                                            << "4:5" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, category);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        auto gallery = makeGallery();
        // A new gallery starts on "All", so only the other rows need a click.
        if (category != "All")
            gallery->chips()->chip(category)->click();
        // Setting the text refilters at once: the results are read on the following lines without
        // running the event loop.
        gallery->searchField()->edit()->setText(typed);
        QCOMPARE(gallery->searchQuery(), typed.trimmed());
        QCOMPARE(ids(gallery->_filteredTemplates()), expected);
        // The gallery is never shown here, so isVisible() would be false whatever was typed.
        // isVisibleTo() asks whether the button would appear once the gallery does.
        QCOMPARE(gallery->searchField()->clearButton()->isVisibleTo(gallery.get()), !typed.trimmed().isEmpty());
        QCOMPARE(gallery->grid()->count(), int(expected.size()));
    }

    void fourthTagFoundButNotShown()
    {
        auto gallery = makeGallery();
        gallery->show();
        gallery->searchField()->edit()->setText("Volumetric Sun");
        QTRY_VERIFY(gallery->grid()->builtCard(0));
        // Card indices count within the filtered result, not within the catalogue: the query
        // leaves only the fourth template, and its card has index 0.
        auto *card = qobject_cast<TemplateCard *>(gallery->grid()->builtCard(0));
        QVERIFY(card);
        // The words that found the template are not among the three tags on its card, so the
        // search cannot be working from the card's labels.
        QCOMPARE(card->tagTexts(), (QStringList{"#Anime Style", "#Fantasy Landscape", "#Hand-Painted Film Look"}));
    }

    void clearButtonAndEmptyResult()
    {
        auto gallery = makeGallery();
        gallery->show();
        // The blanks around the word are trimmed before use, which is why the message quotes it
        // without them.
        gallery->searchField()->edit()->setText("  zeppelin  ");
        QVERIFY(gallery->emptyResult()->isVisible());
        QCOMPARE(gallery->emptyResult()->message(), QStringLiteral("No templates match \"zeppelin\""));
        // Another chip keeps the query.
        gallery->chips()->chip("Architecture")->click();
        QCOMPARE(gallery->searchQuery(), QStringLiteral("zeppelin"));
        QCOMPARE(gallery->selectedCategory(), QStringLiteral("Architecture"));
        // Clearing drops the query but keeps the chip, so the grid comes back with the one
        // Architecture template and not with all nine.
        gallery->searchField()->clearButton()->click();
        QCOMPARE(gallery->searchQuery(), QString());
        QVERIFY(!gallery->searchField()->clearButton()->isVisible());
        QVERIFY(gallery->grid()->isVisible());
        QCOMPARE(gallery->grid()->count(), 1);
        // Pressing the selected chip again changes nothing.
        gallery->chips()->chip("Architecture")->click();
        QCOMPARE(gallery->selectedCategory(), QStringLiteral("Architecture"));
        QCOMPARE(gallery->chips()->chip("Architecture")->property("selected").toBool(), true);
        QCOMPARE(gallery->chips()->chip("All")->property("selected").toBool(), false);
    }

    void columns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // Each bound still belongs to the narrower layout and one pixel more adds a column: 1400
        // gives 3 and 1401 gives 4, while 680 gives 1 and 681 gives 2.
        for (const auto &[bound, above] : {std::pair{1400, 4}, {1050, 3}, {680, 2}}) {
            QTest::addRow("%d", bound - 1) << bound - 1 << above - 1;
            QTest::addRow("%d", bound) << bound << above - 1;
            QTest::addRow("%d", bound + 1) << bound + 1 << above;
        }
    }
    void columns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(ImageTemplateGallery::columnsForWidth(width), columns);
    }

    void headerButtonsByCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("none") << 0 << QStringList{"+ New Image Project"};
        QTest::newRow("three") << 3 << QStringList{"Back to Creations (3)", "+ New Image Project"};
    }
    void headerButtonsByCount()
    {
        QFETCH(int, count);
        QFETCH(QStringList, buttons);
        auto gallery = makeGallery(count);
        QStringList shown;
        // findChildren follows the order of the children under the header, so the comparison below
        // checks the order of the buttons as well as their texts.
        for (QPushButton *button : gallery->findChild<TemplateGalleryHeader *>()->findChildren<QPushButton *>())
            shown.append(button->text());
        QCOMPARE(shown, buttons);
        gallery->newProjectButton()->click();
        QCOMPARE(newProjects, 1);
        // With no creations there is no back button to press. The comparison of the texts has
        // already settled whether it should exist, so this test only keeps the row for 0 from
        // using a null pointer.
        if (gallery->backButton()) {
            gallery->backButton()->click();
            QCOMPARE(backs, 1);
        }
    }

    void cardActionsAndBadges()
    {
        auto gallery = makeGallery();
        gallery->show();
        QTRY_VERIFY(gallery->grid()->builtCard(0));
        auto *first = qobject_cast<TemplateCard *>(gallery->grid()->builtCard(0));
        // Pressing the picture must do the same as the use button, so the same id is expected
        // twice. The start button must then add to started and leave used at two entries.
        QTest::mouseClick(first->header(), Qt::LeftButton, {}, first->header()->rect().center());
        first->useButton()->click();
        QCOMPARE(used, (QStringList{idAt(1), idAt(1)}));
        QVERIFY(started.isEmpty());
        first->startProjectButton()->click();
        QCOMPARE(started, QStringList{idAt(1)});
        QCOMPARE(used.size(), 2);
        QCOMPARE(first->badge()->text(), QStringLiteral("Text-to-Image (Ready)"));
        QCOMPARE(first->badge()->property("tone").toString(), QStringLiteral("emerald"));
        QCOMPARE(first->findChild<QLabel *>("TemplateSettingsText")->text(), QStringLiteral("40 steps • CFG 1.0"));
        QCOMPARE(first->startProjectButton()->toolTip(), QStringLiteral("Start fresh project with this template"));

        // The chip refilters the grid, so index 0 now means the try-on template. The pointer to
        // the earlier card must not be used after this click.
        gallery->chips()->chip("Fashion & Try-On")->click();
        QTRY_VERIFY(gallery->grid()->builtCard(0));
        auto *fashion = qobject_cast<TemplateCard *>(gallery->grid()->builtCard(0));
        QCOMPARE(fashion->badge()->text(), QStringLiteral("Requires Person & Garment (Try-On)"));
        QCOMPARE(fashion->badge()->property("tone").toString(), QStringLiteral("amber"));

        fashion->copyButton()->click();
        // at() counts from zero, so this is the fifth template, the one idAt(5) names. The
        // clipboard must hold its prompt in full.
        QCOMPARE(QGuiApplication::clipboard()->text(), imageTemplateCatalog().at(4).prompt);
        QCOMPARE(BottomNotice::currentText(fashion), QStringLiteral("Prompt copied to clipboard!"));
    }

    // After a theme change every card lays out as a card built in that theme does: its tags
    // and its category pill are neither cut nor left at their old sizes.
    void themeToggleLaysCardsOutAfresh()
    {
        // Each built card's tag chips and category pill: text and size.
        auto layoutOf = [](ImageTemplateGallery *gallery) {
            // Cards that are not built are skipped and each entry starts with the card's index, so
            // two galleries that built different cards compare unequal even if their labels agree.
            QStringList out;
            for (int i = 0; i < 9; ++i) {
                auto *card = qobject_cast<TemplateCard *>(gallery->grid()->builtCard(i));
                if (!card)
                    continue;
                for (QLabel *tag : card->findChildren<QLabel *>()) {
                    if (tag->property("role").toString() == QLatin1String("template-tag"))
                        out << QStringLiteral("%1 %2 %3x%4")
                                   .arg(i)
                                   .arg(tag->text())
                                   .arg(tag->width())
                                   .arg(tag->height());
                }
                // The cast is unchecked: it relies on every card of the image gallery having an
                // ArtworkHeader as its header.
                QLabel *pill = static_cast<ArtworkHeader *>(card->header())->categoryLabel();
                out << QStringLiteral("%1 %2 %3x%4").arg(i).arg(pill->text()).arg(pill->width()).arg(pill->height());
            }
            return out;
        };
        auto toggled = makeGallery();
        toggled->show();
        QVERIFY(QTest::qWaitForWindowExposed(toggled.get()));
        QTRY_VERIFY(toggled->grid()->builtCard(0));
        // The run starts in dark, so light comes first to make the first pass a real change; the
        // second pass then changes back. The same toggled gallery goes through both, while each
        // pass builds a fresh one to compare with.
        for (const bool dark : {false, true}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            // Gives events posted because of the theme change a chance to run on the old gallery
            // before the fresh one is made.
            QCoreApplication::processEvents();
            auto fresh = makeGallery();
            fresh->show();
            QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
            QTRY_VERIFY(fresh->grid()->builtCard(0));
            QCoreApplication::processEvents();
            // Keeps running the event loop until both lists agree or the timeout passes, as
            // layouts may settle through posted events. A tag left at its old width would keep the
            // lists apart and fail the test.
            QTRY_COMPARE(layoutOf(toggled.get()), layoutOf(fresh.get()));
        }
        TaverinTheme::apply(TaverinTheme::dark());
    }

    // A QLabel's default format is Qt::AutoText, which renders text that looks like markup as rich
    // text. Each label therefore has to be set to plain text explicitly; only labels in the icon
    // font are exempt.
    void titlesArePlainText()
    {
        auto gallery = makeGallery();
        gallery->show();
        QTRY_VERIFY(gallery->grid()->builtCard(0));
        for (QLabel *label : gallery->findChildren<QLabel *>()) {
            if (label->font().family() != QStringLiteral("Material Icons"))
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName() + " " + label->text()));
        }
    }

    void lazyGrid()
    {
        auto gallery = makeGallery();
        // Overrides the size from makeGallery. At two columns the nine cards take five rows, more
        // than this height shows, so some must stay unbuilt.
        gallery->resize(800, 700);
        gallery->show();
        QTRY_VERIFY(!gallery->grid()->builtIndices().isEmpty());
        QCOMPARE(gallery->grid()->columns(), 2);
        const QList<int> first = gallery->grid()->builtIndices();
        QVERIFY(first.size() < 9);
        QVERIFY(first.contains(0));
        // The grid must follow the scroll bar at once, as the indices are read with no event loop
        // in between. Index 0 has to be gone as well: cards that leave the view are released, not
        // kept.
        gallery->grid()->verticalScrollBar()->setValue(gallery->grid()->verticalScrollBar()->maximum());
        const QList<int> last = gallery->grid()->builtIndices();
        QVERIFY(last.contains(8));
        QVERIFY(!last.contains(0));
    }

    // Hidden, the grid builds no card as it is made or resized (a card is several
    // milliseconds of making and polishing): laying it out ahead builds the cards in view
    // a step at a time; shown, it has the same cards as a grid that was shown at once, and
    // one shown without being laid out ahead builds them at its show.
    void hiddenGridBuildsItsCardsInSteps_data()
    {
        QTest::addColumn<bool>("laidOutAhead");
        QTest::newRow("laid out ahead") << true;
        QTest::newRow("shown at once") << false;
    }
    void hiddenGridBuildsItsCardsInSteps()
    {
        QFETCH(bool, laidOutAhead);
        auto shownAtOnce = makeGallery();
        shownAtOnce->show();
        QVERIFY(QTest::qWaitForWindowExposed(shownAtOnce.get()));
        // Copied out because this gallery is destroyed before the one under test is made. The
        // indices hold for both, since both have the size set in makeGallery.
        const QList<int> inView = shownAtOnce->grid()->builtIndices();
        QVERIFY(inView.size() > 2);
        shownAtOnce.reset();

        auto gallery = makeGallery();
        TemplateGrid *grid = gallery->grid();
        // Construction and the resize in makeGallery have both happened by now, and neither may
        // have built a card.
        QVERIFY(grid->builtIndices().isEmpty());
        if (laidOutAhead) {
            IdleWork::Piece layOut = IdleWork::layingOut(gallery.get());
            int steps = 1;
            qsizetype built = 0;
            // A deadline of 0 has already expired, so a call has no time left in which to do more
            // than its smallest step. The piece returns true once nothing remains; until then each
            // call may add one card at most.
            while (!layOut(QDeadlineTimer(0))) {
                ++steps;
                QVERIFY(grid->builtIndices().size() <= built + 1);
                built = grid->builtIndices().size();
            }
            QVERIFY(!gallery->isVisible());
            QCOMPARE(grid->builtIndices(), inView);
            // steps starts at 1 to count the last call, the one that returns true. With six cards
            // in view, for example, at least six calls must return false before it, which makes
            // steps 7 or more.
            QVERIFY(steps > inView.size());
            for (int index : inView) {
                QWidget *card = grid->builtCard(index);
                // Qt sets the pending flag when it puts off a hidden widget's resize event until
                // the widget is shown. Polished and with no such event pending, a card leaves
                // neither of these jobs for the show.
                QVERIFY(card->testAttribute(Qt::WA_WState_Polished));
                QVERIFY(!card->testAttribute(Qt::WA_PendingResizeEvent));
            }
        }
        gallery->show();
        // Nothing runs the event loop between show() and this line, so in the row without laying
        // out ahead the cards must be built during the show itself.
        QCOMPARE(grid->builtIndices(), inView);
        for (int index : inView)
            QVERIFY(grid->builtCard(index)->isVisible() && !grid->builtCard(index)->geometry().isEmpty());
    }

    // A header paints its artwork from a picture drawn once for each template and size
    // (and the theme's art colours): a card made afresh (the studio shown again) copies it instead of drawing the
    // clipped gradients and the grid again, and it looks as the artwork drawn directly.
    void artworkDrawnOncePerTemplateAndSize_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void artworkDrawnOncePerTemplateAndSize()
    {
        QFETCH(bool, dark);
        TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
        const ImageTemplate t = imageTemplateCatalog().at(1);
        const QSize size(372, 209);
        const QPixmap first = ArtworkHeader::artwork(size, 1.0, t.gradientColors);
        // Copies of one pixmap share a cache key, while a newly drawn one gets its own. Equal keys
        // thus prove reuse, which comparing pixels could not.
        QCOMPARE(ArtworkHeader::artwork(size, 1.0, t.gradientColors).cacheKey(), first.cacheKey());
        // One pixel more in height, or another template's colours, must not get the stored
        // picture, or a header would paint artwork of the wrong size or look.
        QVERIFY(ArtworkHeader::artwork(size + QSize(0, 1), 1.0, t.gradientColors).cacheKey() != first.cacheKey());
        QVERIFY(ArtworkHeader::artwork(size, 1.0, imageTemplateCatalog().at(2).gradientColors).cacheKey()
                != first.cacheKey());

        // The header on a card's ground shows what the artwork drawn there directly shows.
        ArtworkHeader header(t);
        header.resize(size);
        const QColor ground = header.palette().color(QPalette::Window);
        QImage shown(size, QImage::Format_RGB32);
        shown.fill(ground);
        // DrawChildren alone leaves out the window background, so the ground filled in above stays
        // visible wherever the artwork is transparent, as it does in the direct picture.
        header.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage direct(size, QImage::Format_RGB32);
        direct.fill(ground);
        {
            // The inner scope ends the painter before the image's pixels are read.
            QPainter painter(&direct);
            ArtworkHeader::paintArtwork(painter, size, t.gradientColors);
        }
        // The header's labels, drawn over the artwork, are left out of the comparison.
        QRegion labels;
        // Only direct children are taken because their geometry is in the header's own
        // coordinates, which are also the pixel coordinates of both images.
        for (QWidget *child : header.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            labels += child->geometry();
        int worst = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (labels.contains(QPoint(x, y)))
                    continue;
                const QRgb a = shown.pixel(x, y), b = direct.pixel(x, y);
                // Keeps the largest difference of a single channel over all compared pixels. For
                // example, (120, 60, 30) against (121, 60, 28) gives 2, which still passes; a 3
                // anywhere fails.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // The rounded corners' edge pixels are blended twice (into the picture, then onto the
        // card): a level or two apart at most.
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("a pixel differs by %1").arg(worst)));
        // The light row would otherwise leave its theme in place for the tests that follow, as
        // initTestCase sets dark only once.
        TaverinTheme::apply(TaverinTheme::dark());
    }

    void pictures()
    {
        // Compares nothing: it only saves pictures for a person to look at, and is skipped unless
        // the variable names a folder.
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            auto gallery = makeGallery(3);
            gallery->show();
            QTest::qWait(50);
            gallery->grab().save(folder + (dark ? "/image_gallery_dark.png" : "/image_gallery_light.png"));
        }
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file; without it the class has no meta-object code to
// link.
QTEST_MAIN(TestImageTemplateGallery)
#include "tst_image_template_gallery.moc"
