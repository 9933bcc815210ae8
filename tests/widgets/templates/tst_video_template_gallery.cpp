/*
 * Checks the video template catalogue, its filter, the requirement badges and the gallery with its
 * animated previews. A gallery made here reports to the test object: template ids go into two
 * lists, and the header's actions go by name into a third, so their order can be compared. The
 * badge tests need no gallery, as the badge is worked out from a template alone. The last tests
 * follow the previews' lifetime: they are destroyed when their card scrolls away and stand still
 * while the gallery's page is hidden.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>
#include <QtWidgets>

#include "models/video_template_catalog.h"
#include "theme/taverin_theme.h"
#include "widgets/templates/silent_video_preview_player.h"
#include "widgets/templates/template_card.h"
#include "widgets/templates/template_gallery_chrome.h"
#include "widgets/templates/template_grid.h"
#include "widgets/templates/video_requirement_badge.h"
#include "widgets/templates/video_template_gallery.h"

namespace {
// Preserves the list's order, so the filter rows also fix the order of the results.
QStringList ids(const QList<VideoTemplate> &templates)
{
    QStringList out;
    for (const auto &t : templates)
        out.append(t.id);
    return out;
}
QString idAt(int oneBased)
{
    return videoTemplateCatalog().at(oneBased - 1).id;
}
} // namespace

class TestVideoTemplateGallery : public QObject
{
    Q_OBJECT
private:
    QStringList used;
    QStringList started;
    // Holds "new", "back" and "blank" in the order the callbacks ran; one shared list shows the
    // sequence, which separate counters could not.
    QStringList calls;

    // Takes one callback more than the image gallery, for the blank canvas, placed after the one
    // for going back. The callbacks are told apart by position only, so swapping two of them would
    // still compile.
    std::unique_ptr<VideoTemplateGallery> makeGallery(int creations = 0)
    {
        auto gallery = std::make_unique<VideoTemplateGallery>(
            [this](const VideoTemplate &t) { used.append(t.id); },
            [this](const VideoTemplate &t) { started.append(t.id); }, [this] { calls.append("new"); },
            [this] { calls.append("back"); }, [this] { calls.append("blank"); }, creations, true);
        gallery->resize(1280, 800);
        return gallery;
    }

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }
    void init()
    {
        used.clear();
        started.clear();
        calls.clear();
    }

    void catalogueAndChips()
    {
        const auto &catalog = videoTemplateCatalog();
        QCOMPARE(catalog.size(), 9);
        QCOMPARE(videoTemplateCategories().size(), 9);
        QCOMPARE(videoTemplateCategories().first(), QStringLiteral("All"));
        for (const auto &t : catalog) {
            QCOMPARE(t.strength, 0.7);
            QCOMPARE(t.gradientColors.size(), 4);
            QVERIFY(!t.prompt.isEmpty() && !t.negativePrompt.isEmpty() && !t.cameraMotion.isEmpty());
        }
        QCOMPARE(catalog.at(5).fps, 60);
    }

    // What is searched differs from the image gallery: tags and camera motion count, but model
    // names do not, so "i2v" finds nothing. "minimax" is found only because a tag carries it.
    void filter_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("minimax through a tag") << "All"
                                               << "minimax" << QStringList{idAt(5)};
        QTest::newRow("model names not searched") << "All"
                                                  << "i2v" << QStringList{};
        // A template that matches in more than one place must still be listed a single time.
        QTest::newRow("fpv once") << "All"
                                  << "fpv" << QStringList{idAt(1)};
        QTest::newRow("camera motion") << "All"
                                       << "RACK FOCUS" << QStringList{idAt(9)};
        QTest::newRow("description not searched") << "All"
                                                  << "soundscape" << QStringList{};
        QTest::newRow("duration not searched") << "All"
                                               << "4.5s" << QStringList{};
        QTest::newRow("fourth tag") << "All"
                                    << "8k cinema" << QStringList{idAt(7)};
        // Unlike the image chips, a video chip can cover several templates; this one lists the
        // fifth and the seventh.
        QTest::newRow("nature chip") << "Nature & Wildlife"
                                     << "" << QStringList{idAt(5), idAt(7)};
        QTest::newRow("blanks") << "Nature & Wildlife"
                                << "   " << QStringList{idAt(5), idAt(7)};
    }
    void filter()
    {
        QFETCH(QString, category);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        auto gallery = makeGallery();
        // Clicks the chip even for "All", which is selected already; that works because pressing a
        // selected chip keeps it.
        gallery->chips()->chip(category)->click();
        gallery->searchField()->edit()->setText(typed);
        QCOMPARE(ids(gallery->_filteredTemplates()), expected);
        QCOMPARE(gallery->searchField()->clearButton()->isVisibleTo(gallery.get()), !typed.trimmed().isEmpty());
    }

    void reselectingAChipKeepsIt()
    {
        auto gallery = makeGallery();
        gallery->chips()->chip("Tech & Sci-Fi")->click();
        // The second press must not act as a toggle that would deselect the chip or fall back to
        // "All".
        gallery->chips()->chip("Tech & Sci-Fi")->click();
        QCOMPARE(gallery->selectedCategory(), QStringLiteral("Tech & Sci-Fi"));
        QCOMPARE(gallery->chips()->chip("Tech & Sci-Fi")->property("selected").toBool(), true);
    }

    // Here a bound belongs to the wider layout, the other way round from the image gallery: 1349
    // gives 2 columns and 1350 gives 3, 819 gives 1 and 820 gives 2.
    void columns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("1349") << 1349 << 2;
        QTest::newRow("1350") << 1350 << 3;
        QTest::newRow("1351") << 1351 << 3;
        QTest::newRow("819") << 819 << 1;
        QTest::newRow("820") << 820 << 2;
        QTest::newRow("821") << 821 << 2;
    }
    void columns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(VideoTemplateGallery::columnsForWidth(width), columns);
    }

    void headerButtonsByCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("none") << 0 << QStringList{"Blank Canvas", "+ New Video Project"};
        QTest::newRow("two") << 2 << QStringList{"Blank Canvas", "Creations Feed (2)", "+ New Video Project"};
    }
    void headerButtonsByCount()
    {
        QFETCH(int, count);
        QFETCH(QStringList, buttons);
        auto gallery = makeGallery(count);
        QStringList shown;
        // Each button is pressed as it is listed, so the recorded calls must come in the same
        // order as the texts. For a count of 2 that is blank, back, new; for 0 the middle one is
        // missing from both lists.
        for (QPushButton *button : gallery->findChild<TemplateGalleryHeader *>()->findChildren<QPushButton *>()) {
            shown.append(button->text());
            button->click();
        }
        QCOMPARE(shown, buttons);
        const QStringList expected = count > 0 ? QStringList{"blank", "back", "new"} : QStringList{"blank", "new"};
        QCOMPARE(calls, expected);
    }

    void requirementBadge_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("amber");
        QTest::newRow("i2v") << "Wan 2.1 I2V 14B"
                             << "add_photo_alternate"
                             << "Requires Input Image" << true;
        QTest::newRow("flf2v") << "Wan 2.1 FLF2V 14B"
                               << "add_photo_alternate"
                               << "Requires Start & End Frames" << true;
        QTest::newRow("animate") << "Wan 2.2 Animate 14B"
                                 << "video_call"
                                 << "Requires Character / Video" << true;
        QTest::newRow("t2v") << "Wan 2.1 T2V 1.3B"
                             << "check_circle"
                             << "Text-to-Video (Ready)" << false;
        // This name has no T2V in it and still gets the ready badge, so being ready does not hinge
        // on those letters alone.
        QTest::newRow("minimax") << "MiniMax-H3 Video+Audio"
                                 << "check_circle"
                                 << "Text-to-Video (Ready)" << false;
    }
    void requirementBadge()
    {
        QFETCH(QString, model);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QFETCH(bool, amber);
        // Only the model name is filled in, which shows that the badge needs no other field of the
        // template.
        VideoTemplate t;
        t.modelName = model;
        QCOMPARE(videoRequirementBadge(t), (VideoRequirementBadge{icon, text, amber}));
    }

    void catalogueBadges()
    {
        QStringList texts;
        for (const auto &t : videoTemplateCatalog())
            texts.append(videoRequirementBadge(t).text);
        const QString ready = "Text-to-Video (Ready)", image = "Requires Input Image";
        // One text for each template in catalogue order: 1, 3, 5, 7 and 8 are ready, 2, 6 and 9
        // need an image, and 4 needs a character or video. None asks for start and end frames, so
        // only the rows of requirementBadge cover that case.
        QCOMPARE(texts,
                 (QStringList{ready, image, ready, "Requires Character / Video", ready, image, ready, ready, image}));
    }

    void cardsUsePreviewsAndRelease()
    {
        auto gallery = makeGallery();
        // A smaller window than makeGallery's keeps part of the nine cards out of view, which the
        // scrolling below depends on.
        gallery->resize(1000, 700);
        gallery->show();
        QTRY_VERIFY(gallery->grid()->builtCard(0));
        auto *card = qobject_cast<TemplateCard *>(gallery->grid()->builtCard(0));
        auto *preview = qobject_cast<SilentVideoPreviewPlayer *>(card->header());
        QVERIFY(preview);
        // Cards ask for a radius of 11 at the top, not the player's own default of 10.
        QCOMPARE(preview->borderRadius(), PreviewCornerRadii::top(11));
        QCOMPARE(preview->aspectRatio(), 16.0 / 9.0);
        QTRY_VERIFY(preview->isAnimating());
        QCOMPARE(card->findChild<QLabel *>("TemplateSettingsText")->text(), QStringLiteral("30 steps • CFG 5.0"));
        QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
        card->useButton()->click();
        card->startProjectButton()->click();
        QCOMPARE(used, (QStringList{idAt(1), idAt(1)}));
        QCOMPARE(started, QStringList{idAt(1)});

        // Scrolled out of view, the card and its preview are released.
        QPointer<SilentVideoPreviewPlayer> watched(preview);
        // A QPointer turns null when its object is destroyed. It is checked right after the
        // scroll, so the grid has to destroy the card at once and not merely hide it. The plain
        // pointers card and preview dangle from here on.
        gallery->grid()->verticalScrollBar()->setValue(gallery->grid()->verticalScrollBar()->maximum());
        QVERIFY(!watched);
        // One player for each built card, so none survives a card that was released.
        const int running = int(gallery->findChildren<SilentVideoPreviewPlayer *>().size());
        QCOMPARE(running, int(gallery->grid()->builtIndices().size()));
        QVERIFY(running < 9);
    }

    void nothingRunsWhileHidden()
    {
        QStackedWidget pages;
        pages.resize(1280, 800);
        // Ownership is released because addWidget makes the stack the gallery's parent, and the
        // stack then deletes it. A unique_ptr still holding it would delete it a second time.
        auto *gallery = makeGallery().release();
        auto *other = new QWidget;
        pages.addWidget(gallery);
        pages.addWidget(other);
        pages.show();
        QTRY_VERIFY(!gallery->findChildren<SilentVideoPreviewPlayer *>().isEmpty());
        // The pointers are taken once and used again after both page changes, so this also relies
        // on the hidden page keeping its cards: pausing must not destroy the previews.
        const auto previews = gallery->findChildren<SilentVideoPreviewPlayer *>();
        for (auto *p : previews)
            QTRY_VERIFY(p->isAnimating());
        // Changing the page hides the gallery without closing it. The previews must stop at once,
        // and run again as soon as the page returns, with no wait in either check.
        pages.setCurrentWidget(other);
        for (auto *p : previews)
            QVERIFY(!p->isAnimating());
        pages.setCurrentWidget(gallery);
        for (auto *p : previews)
            QVERIFY(p->isAnimating());
    }

    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            auto gallery = makeGallery(2);
            gallery->show();
            // Runs the event loop for a while so that the cards are built and painted before the
            // picture is taken.
            QTest::qWait(300);
            gallery->grab().save(folder + (dark ? "/video_gallery_dark.png" : "/video_gallery_light.png"));
            // The query stays in this gallery, so the picture without a query has to be saved
            // first.
            gallery->searchField()->edit()->setText("zeppelin");
            gallery->grab().save(folder + (dark ? "/video_empty_dark.png" : "/video_empty_light.png"));
        }
        // The loop ends in light, so dark has to be put back.
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

QTEST_MAIN(TestVideoTemplateGallery)
#include "tst_video_template_gallery.moc"
