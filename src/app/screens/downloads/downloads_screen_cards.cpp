/*
 * Builds the three card widgets that a catalogue model has on the downloads page and stores
 * pointers to their changing parts in the caller's Cards record. build() makes the cards one after
 * the other from the model's fixed facts (name, mode, sizes), and leaves percentage, status,
 * progress text and size on disk as empty labels for the page to fill. The small helpers before it
 * give the cards a common frame, name row and button style. No signal is connected here, so what a
 * click on pause, resume, cancel or delete does is up to the code that owns the record.
 */
#include "screens/downloads/downloads_screen_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/downloads/model_download_service.h"
#include "widgets/common/focus_ring.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/downloads/model_download_button.h"

namespace {

// WA_StyledBackground asks Qt to draw the widget's background from the style sheet, whose
// selectors can match the "role" property. The card has no parent yet, so it belongs to the caller
// until a layout or parent takes it.
QWidget *frame(const QString &name)
{
    auto *card = new QWidget;
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setProperty("role", "card");
    return card;
}

// The model's name with its mode badge (VIDEO, VTON, ...) right beside it.
QHBoxLayout *nameRow(const CloudModel &model, const QString &icon, const QString &iconTone, QWidget *card)
{
    // The row has no parent of its own: the caller must add it to a layout of the card, which then
    // also takes the labels.
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The downloading card passes an empty icon, so its row starts with the name.
    if (!icon.isEmpty())
        row->addWidget(MaterialIcons::label(icon, 18, card, iconTone));
    auto *name = plainLabel(model.displayName, {.objectName = QStringLiteral("name"), .wrap = false});
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    row->addWidget(name);
    auto *badge = plainLabel(model.mode.toUpper(),
                             {.role = "badge", .objectName = QStringLiteral("modeBadge"), .wrap = false});
    // Fixed in both directions, the badge keeps its hinted size and the spare width goes to the
    // stretch after it.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return row;
}

// Two tones reach the style: ColorRole::success gives "success", any other role gives "danger",
// for the property and the focus ring alike. The icon is drawn in the role as passed.
QPushButton *textButton(const QString &icon, const QString &text, const QString &name, ColorRole tone)
{
    auto *button = new QPushButton(MaterialIcons::icon(icon, 16, tone), text);
    button->setObjectName(name);
    button->setProperty("role", "text-button");
    button->setProperty("tone", tone == ColorRole::success ? "success" : "danger");
    FocusRing::follow(button, ThemeShape::buttonRadius,
                      tone == ColorRole::success ? ColorRole::success : ColorRole::danger);
    return button;
}

} // namespace

namespace DownloadsScreenCards {

// Format 'g' drops trailing zeros, and 15 significant digits hide binary rounding: 0.1 + 0.2 reads
// "0.3", not "0.30000000000000004".
QString shortDecimal(double value)
{
    QString text = QString::number(value, 'g', 15);
    // A whole 8 comes out as "8" and becomes "8.0". A form with an exponent, such as "1e+20",
    // stays as it is, since ".0" behind the exponent would spoil it.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// The model in `cards` must be set before the call. Call it once for a record: it makes new
// widgets and overwrites the pointers.
void build(DownloadsScreen::Cards &cards, ModelDownloadService *service)
{
    const CloudModel &model = cards.model;

    // Downloading.
    cards.downloading = frame(QStringLiteral("downloadingCard"));
    auto *column = new QVBoxLayout(cards.downloading);
    auto *top = nameRow(model, QString(), QString(), cards.downloading);
    cards.percent = plainLabel(QString(), {.objectName = QStringLiteral("percent"), .wrap = false});
    // Added behind the stretch that ends the name row, so it sits at the card's right edge.
    top->addWidget(cards.percent);
    column->addLayout(top);
    cards.status = plainLabel(QString(), {.role = "muted", .objectName = QStringLiteral("status"), .wrap = false});
    column->addWidget(cards.status);
    cards.bar = new QProgressBar;
    cards.bar->setObjectName(QStringLiteral("bar"));
    cards.bar->setAccessibleName(QStringLiteral("Download progress"));
    // The bar shows no text of its own because the percentage has its own label in the top row.
    cards.bar->setTextVisible(false);
    cards.bar->setFixedHeight(6);
    cards.bar->setProperty("role", "accent-bar");
    column->addWidget(cards.bar);
    auto *bottom = new QHBoxLayout;
    cards.formatted = plainLabel(QString(),
                                 {.role = "muted", .objectName = QStringLiteral("formatted"), .wrap = false});
    bottom->addWidget(cards.formatted, 1);
    // Pause and Resume both exist from the start and neither is hidden here; the code that updates
    // the card has to choose between them.
    cards.pause = textButton(QStringLiteral("pause"), QStringLiteral("Pause"), QStringLiteral("pause"),
                             ColorRole::danger);
    cards.resume = textButton(QStringLiteral("play_arrow"), QStringLiteral("Resume"), QStringLiteral("resume"),
                              ColorRole::success);
    cards.cancel = textButton(QStringLiteral("close"), QStringLiteral("Cancel"), QStringLiteral("cancel"),
                              ColorRole::danger);
    bottom->addWidget(cards.pause);
    bottom->addWidget(cards.resume);
    bottom->addWidget(cards.cancel);
    column->addLayout(bottom);

    // Downloaded.
    cards.downloaded = frame(QStringLiteral("downloadedCard"));
    auto *row = new QHBoxLayout(cards.downloaded);
    auto *texts = new QVBoxLayout;
    texts->addLayout(nameRow(model, QStringLiteral("check_circle"), QStringLiteral("success"), cards.downloaded));
    auto *sizes = new QHBoxLayout;
    cards.sizeOnDisk = plainLabel(QString(),
                                  {.role = "muted", .objectName = QStringLiteral("sizeOnDisk"), .wrap = false});
    sizes->addWidget(cards.sizeOnDisk);
    // One decimal, rounded: 2 reads "2.0 GB" and 6.46 reads "6.5 GB".
    auto *catalog = plainLabel(QStringLiteral("\u2022  Catalog: %1 GB").arg(model.sizeGB, 0, 'f', 1),
                               {.role = "muted", .objectName = QStringLiteral("catalogSize"), .wrap = false});
    sizes->addWidget(catalog);
    sizes->addStretch(1);
    texts->addLayout(sizes);
    row->addLayout(texts, 1);
    cards.remove = new QPushButton(MaterialIcons::icon(QStringLiteral("delete"), 16, ColorRole::danger),
                                   QStringLiteral("Delete"));
    cards.remove->setObjectName(QStringLiteral("delete"));
    cards.remove->setProperty("role", "outlined");
    cards.remove->setProperty("tone", "danger");
    FocusRing::follow(cards.remove, ThemeShape::buttonRadius, ColorRole::danger);
    row->addWidget(cards.remove);

    // Available.
    cards.available = frame(QStringLiteral("availableCard"));
    auto *availableRow = new QHBoxLayout(cards.available);
    auto *availableTexts = new QVBoxLayout;
    availableTexts->addLayout(
        nameRow(model, QStringLiteral("cloud_download"), QStringLiteral("danger"), cards.available));
    auto *facts = new QHBoxLayout;
    auto *downloadSize = plainLabel(QStringLiteral("Download Size: ~%1 GB").arg(model.sizeGB, 0, 'f', 1),
                                    {.role = "muted", .objectName = QStringLiteral("downloadSize"), .wrap = false});
    facts->addWidget(downloadSize);
    auto *vram = plainLabel(QStringLiteral("\u2022  VRAM: %1 GB").arg(shortDecimal(model.requiredVramGB)),
                            {.role = "muted", .objectName = QStringLiteral("vram"), .wrap = false});
    facts->addWidget(vram);
    facts->addStretch(1);
    availableTexts->addLayout(facts);
    availableRow->addLayout(availableTexts, 1);
    // The button is given the caller's service, so that it and the page work on the same
    // downloads.
    cards.button = new ModelDownloadButton(model.modelId, model.displayName, false, nullptr, {.downloads = service});
    // At the right end of its card, its own width.
    cards.button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    availableRow->addWidget(cards.button, 0, Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace DownloadsScreenCards
