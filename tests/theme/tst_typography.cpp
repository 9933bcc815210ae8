// The text roles: each role's pixel size and weight, and the font it makes.
#include <QFont>
#include <QSet>
#include <QtTest>

#include <iterator>

#include "theme/typography.h"

namespace {
// One expected result per role. The entries of kRows fill these fields by position, so a change to
// the field order must be carried through the whole table.
struct Row
{
    TextRole role;
    // Tags the data row in roleStyle's output and serves as the failure message in
    // everyRoleIsListed.
    const char *name;
    // Fractional because several roles use half pixels, such as 13.5.
    qreal pixelSize;
    QFont::Weight weight;
};

// The sizes and weights the designs give each kind of text.
const Row kRows[] = {
    {TextRole::brand, "brand", 24, QFont::ExtraBold},
    {TextRole::screenTitle, "screenTitle", 22, QFont::Bold},
    {TextRole::splashBrand, "splashBrand", 20, QFont::ExtraBold},
    {TextRole::pageTitle, "pageTitle", 20, QFont::Bold},
    {TextRole::headline, "headline", 18, QFont::Bold},
    {TextRole::dialogTitle, "dialogTitle", 17, QFont::Bold},
    {TextRole::toolTitle, "toolTitle", 16, QFont::Bold},
    {TextRole::brandMark, "brandMark", 16, QFont::Bold},
    {TextRole::figure, "figure", 16, QFont::Bold},
    {TextRole::galleryMessage, "galleryMessage", 16, QFont::DemiBold},
    {TextRole::sectionTitle, "sectionTitle", 15, QFont::Bold},
    {TextRole::emptyMessage, "emptyMessage", 15, QFont::Medium},
    {TextRole::primaryButton, "primaryButton", 15, QFont::DemiBold},
    {TextRole::barTitle, "barTitle", 14, QFont::ExtraBold},
    {TextRole::cardTitle, "cardTitle", 14, QFont::Bold},
    {TextRole::optionTitle, "optionTitle", 14, QFont::DemiBold},
    {TextRole::input, "input", 14, QFont::Normal},
    {TextRole::toastTitle, "toastTitle", 13.5, QFont::Bold},
    {TextRole::bodyBold, "bodyBold", 13, QFont::Bold},
    {TextRole::label, "label", 13, QFont::DemiBold},
    {TextRole::bodyMedium, "bodyMedium", 13, QFont::Medium},
    {TextRole::body, "body", 13, QFont::Normal},
    {TextRole::cardName, "cardName", 12.5, QFont::Bold},
    {TextRole::fieldLabel, "fieldLabel", 12.5, QFont::DemiBold},
    {TextRole::secondary, "secondary", 12.5, QFont::Normal},
    {TextRole::captionBold, "captionBold", 12, QFont::Bold},
    {TextRole::captionStrong, "captionStrong", 12, QFont::DemiBold},
    {TextRole::captionMedium, "captionMedium", 12, QFont::Medium},
    {TextRole::caption, "caption", 12, QFont::Normal},
    {TextRole::hintBold, "hintBold", 11.5, QFont::Bold},
    {TextRole::hintStrong, "hintStrong", 11.5, QFont::DemiBold},
    {TextRole::hintMedium, "hintMedium", 11.5, QFont::Medium},
    {TextRole::hint, "hint", 11.5, QFont::Normal},
    {TextRole::noteBold, "noteBold", 11, QFont::Bold},
    {TextRole::noteStrong, "noteStrong", 11, QFont::DemiBold},
    {TextRole::note, "note", 11, QFont::Normal},
    {TextRole::badge, "badge", 10.5, QFont::Bold},
    {TextRole::detailMedium, "detailMedium", 10.5, QFont::Medium},
    {TextRole::detail, "detail", 10.5, QFont::Normal},
    {TextRole::smallBadge, "smallBadge", 10, QFont::Bold},
    {TextRole::smallStrong, "smallStrong", 10, QFont::DemiBold},
    {TextRole::small, "small", 10, QFont::Normal},
    {TextRole::microBadge, "microBadge", 9.5, QFont::Bold},
    {TextRole::microStrong, "microStrong", 9.5, QFont::DemiBold},
    {TextRole::tinyBadge, "tinyBadge", 9, QFont::Bold},
};
} // namespace

class TestTypography : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with roleStyle by the _data suffix and runs it first; roleStyle then runs
    // once for each row added here, so one wrong role fails under its own name without stopping
    // the others.
    void roleStyle_data()
    {
        // Only the index into kRows goes through the data table, so Row needs no meta-type
        // registration.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kRows)); ++i)
            QTest::newRow(kRows[i].name) << i;
    }

    // The role gives its size and weight; its font is the application's family at that
    // size in points (so 12.5 px keeps its half pixel) and weight, the same font as the
    // explicit size would make.
    void roleStyle()
    {
        QFETCH(int, row);
        const Row &expected = kRows[row];
        const Typography::TextStyle style = Typography::style(expected.role);
        QCOMPARE(style.pixelSize, expected.pixelSize);
        QCOMPARE(style.weight, expected.weight);
        const QFont font = Typography::font(expected.role);
        // 72 points and 96 pixels to the inch: 12.5 px becomes 9.375 pt, and 24 px becomes 18 pt.
        // A font given its size in pixels would report -1 here, so this also checks that the size
        // was set in points.
        QCOMPARE(font.pointSizeF(), expected.pixelSize * 72.0 / 96.0);
        QCOMPARE(font.weight(), expected.weight);
        // A default-constructed QFont carries the application's font, which is why the test needs
        // an application object.
        QCOMPARE(font.family(), QFont().family());
        QCOMPARE(font, Typography::fontOfSize(expected.pixelSize, expected.weight));
    }

    // The table above lists every role exactly once.
    void everyRoleIsListed()
    {
        QSet<int> listed;
        for (const Row &row : kRows) {
            // Checked before the insert, because a set silently absorbs a duplicate and the size
            // alone would not tell which role was repeated.
            QVERIFY2(!listed.contains(int(row.role)), row.name);
            listed.insert(int(row.role));
        }
        // With duplicates ruled out, the size is the number of rows. The comparison relies on
        // count being the number of real roles, so a new role that raises count fails here until
        // it gets a row.
        QCOMPARE(listed.size(), int(TextRole::count));
    }
};

// Supplies main() with the application object that the fonts need. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestTypography)
#include "tst_typography.moc"
