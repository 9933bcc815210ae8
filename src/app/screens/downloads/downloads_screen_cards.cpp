#include "screens/downloads/downloads_screen_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/common/material_icons.h"
#include "widgets/downloads/model_download_button.h"

#include "widgets/downloads/download_palette.h"

using namespace DownloadPalette;

namespace {

QWidget *frame(const QString &name, bool isDark)
{
    auto *card = new QWidget;
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                            .arg(name, isDark ? QStringLiteral("#232B37") : QStringLiteral("#FFFFFF"),
                                 isDark ? QStringLiteral("rgba(255,255,255,25)") : QStringLiteral("rgba(0,0,0,20)")));
    return card;
}

// The model's name and its mode badge (VIDEO, VTON, ...).
QHBoxLayout *nameRow(const CloudModel &model, const QString &icon, const QColor &iconColor, QWidget *card)
{
    auto *row = new QHBoxLayout;
    if (!icon.isEmpty())
        row->addWidget(MaterialIcons::label(icon, 18, card, iconColor));
    auto *name = new QLabel(model.displayName);
    name->setObjectName(QStringLiteral("name"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    row->addWidget(name);
    auto *badge = new QLabel(model.mode.toUpper());
    badge->setObjectName(QStringLiteral("modeBadge"));
    badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(138,66,213,50); border-radius: 4px; "
                                        "padding: 1px 6px; font-size: 10px; }"));
    row->addWidget(badge);
    return row;
}

QPushButton *textButton(const QString &icon, const QString &text, const QString &name, const QColor &color)
{
    auto *button = new QPushButton(MaterialIcons::icon(icon, 16, color), text);
    button->setObjectName(name);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(color.name()));
    return button;
}
} // namespace

namespace DownloadsScreenCards {

QString shortDecimal(double value)
{
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

void build(DownloadsScreen::Cards &cards, ModelDownloadService *service, bool isDark)
{
    const CloudModel &model = cards.model;

    // Downloading.
    cards.downloading = frame(QStringLiteral("downloadingCard"), isDark);
    auto *column = new QVBoxLayout(cards.downloading);
    auto *top = nameRow(model, QString(), QColor(), cards.downloading);
    top->addStretch(1);
    cards.percent = new QLabel;
    cards.percent->setObjectName(QStringLiteral("percent"));
    top->addWidget(cards.percent);
    column->addLayout(top);
    cards.status = new QLabel;
    cards.status->setObjectName(QStringLiteral("status"));
    column->addWidget(cards.status);
    cards.bar = new QProgressBar;
    cards.bar->setObjectName(QStringLiteral("bar"));
    cards.bar->setTextVisible(false);
    cards.bar->setFixedHeight(6);
    column->addWidget(cards.bar);
    auto *bottom = new QHBoxLayout;
    cards.formatted = new QLabel;
    cards.formatted->setObjectName(QStringLiteral("formatted"));
    bottom->addWidget(cards.formatted, 1);
    cards.pause = textButton(QStringLiteral("pause"), QStringLiteral("Pause"), QStringLiteral("pause"), kRed);
    cards.resume = textButton(QStringLiteral("play_arrow"), QStringLiteral("Resume"), QStringLiteral("resume"), kGreen);
    cards.cancel = textButton(QStringLiteral("close"), QStringLiteral("Cancel"), QStringLiteral("cancel"), kRed);
    bottom->addWidget(cards.pause);
    bottom->addWidget(cards.resume);
    bottom->addWidget(cards.cancel);
    column->addLayout(bottom);

    // Downloaded.
    cards.downloaded = frame(QStringLiteral("downloadedCard"), isDark);
    auto *row = new QHBoxLayout(cards.downloaded);
    auto *texts = new QVBoxLayout;
    texts->addLayout(nameRow(model, QStringLiteral("check_circle"), kGreen, cards.downloaded));
    auto *sizes = new QHBoxLayout;
    cards.sizeOnDisk = new QLabel;
    cards.sizeOnDisk->setObjectName(QStringLiteral("sizeOnDisk"));
    sizes->addWidget(cards.sizeOnDisk);
    auto *catalog = new QLabel(QStringLiteral("\u2022  Catalog: %1 GB").arg(model.sizeGB, 0, 'f', 1));
    catalog->setObjectName(QStringLiteral("catalogSize"));
    sizes->addWidget(catalog);
    sizes->addStretch(1);
    texts->addLayout(sizes);
    row->addLayout(texts, 1);
    cards.remove = new QPushButton(MaterialIcons::icon(QStringLiteral("delete"), 16, kRed), QStringLiteral("Delete"));
    cards.remove->setObjectName(QStringLiteral("delete"));
    cards.remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 6px; "
                                               "padding: 4px 10px; background: transparent; }")
                                    .arg(kRed.name()));
    row->addWidget(cards.remove);

    // Available.
    cards.available = frame(QStringLiteral("availableCard"), isDark);
    auto *availableRow = new QHBoxLayout(cards.available);
    auto *availableTexts = new QVBoxLayout;
    availableTexts->addLayout(nameRow(model, QStringLiteral("cloud_download"), kRed, cards.available));
    auto *facts = new QHBoxLayout;
    auto *downloadSize = new QLabel(QStringLiteral("Download Size: ~%1 GB").arg(model.sizeGB, 0, 'f', 1));
    downloadSize->setObjectName(QStringLiteral("downloadSize"));
    facts->addWidget(downloadSize);
    auto *vram = new QLabel(QStringLiteral("\u2022  VRAM: %1 GB").arg(shortDecimal(model.requiredVramGB)));
    vram->setObjectName(QStringLiteral("vram"));
    facts->addWidget(vram);
    facts->addStretch(1);
    availableTexts->addLayout(facts);
    availableRow->addLayout(availableTexts, 1);
    cards.button = new ModelDownloadButton(model.modelId, model.displayName, false, nullptr, service);
    availableRow->addWidget(cards.button);
}

} // namespace DownloadsScreenCards
