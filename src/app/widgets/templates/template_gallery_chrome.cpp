// The search field, chip strip, header row and empty result of the template galleries.
#include "widgets/templates/template_gallery_chrome.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/template_texts.h"
#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

// Everything runs through the line edit's textChanged: it updates the clear button and then
// reports the query, whether the text was typed, set by code or removed with the button.
TemplateSearchField::TemplateSearchField(const QString &hint, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TemplateSearchField"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(6);
    row->addWidget(MaterialIcons::label(QStringLiteral("search"), 18, this, QStringLiteral("muted")));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("TemplateSearchEdit"));
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(QStringLiteral("Search templates"));
    m_edit->setFrame(false);
    row->addWidget(m_edit, 1);
    m_clear = new QToolButton(this);
    m_clear->setProperty("role", QStringLiteral("icon-button"));
    m_clear->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, ColorRole::muted));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setCursor(Qt::PointingHandCursor);
    // The field starts empty and textChanged has not fired yet, so the button has to be hidden by
    // hand.
    m_clear->hide();
    row->addWidget(m_clear);
    setFixedHeight(40);

    // Fires on the raw text, so going from "cat" to "cat " reports "cat" a second time. A text of
    // spaces only gives an empty query and keeps the clear button hidden.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        m_clear->setVisible(!query().isEmpty());
        if (onQueryChanged)
            onQueryChanged(query());
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // Clearing emits textChanged, so the handler above hides this button and reports the empty
        // query; nothing has to be repeated here.
        m_edit->clear();
        // The button disappears with the click, so the focus goes back to the edit and the user
        // can type on.
        m_edit->setFocus();
    });
}

QString TemplateSearchField::query() const
{
    return m_edit->text().trimmed();
}

// Builds one chip per label in the given order and marks the one equal to `selected`. If no label
// equals it, no chip is marked. onChipPressed is not called for this initial choice.
TemplateChipStrip::TemplateChipStrip(const QStringList &labels, const QString &selected, QWidget *parent)
    : QFrame(parent), m_labels(labels), m_selected(selected)
{
    setObjectName(QStringLiteral("TemplateChipStrip"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setProperty("role", QStringLiteral("transparent"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip grows to fill a wider area and keeps its minimum width in a narrower one, which is
    // what makes the row scroll.
    scroll->setWidgetResizable(true);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    for (const QString &label : labels) {
        // A chip shows its label as it stands ("&" is no shortcut mark).
        auto *chip = new QPushButton(QString(label).replace(QLatin1Char('&'), QLatin1String("&&")), strip);
        // The button's text may hold doubled ampersands ("A & B" is stored as "A && B"), so the
        // plain label is kept as a property; setSelected() and chip() compare against this one.
        chip->setProperty("label", label);
        chip->setProperty("role", QStringLiteral("template-chip"));
        chip->setProperty("selected", label == m_selected);
        chip->setAccessibleName(label);
        chip->setCursor(Qt::PointingHandCursor);
        // Lets eventFilter() see when the chip gains the focus.
        chip->installEventFilter(this);
        // A press only reports the label. The marking stays as it is until the owner calls
        // setSelected(), so the owner can ignore a press.
        connect(chip, &QPushButton::clicked, this, [this, label] {
            if (onChipPressed)
                onChipPressed(label);
        });
        row->addWidget(chip);
        m_chips.append(chip);
    }
    // The stretch takes the spare width, so the chips keep their own widths and stay at the left.
    row->addStretch(1);
    // The layout has to be in place on the strip before it is handed over, as QScrollArea
    // requires; the scroll area owns the strip from here on.
    scroll->setWidget(strip);
    outer->addWidget(scroll);
    setFixedHeight(44);
}

bool TemplateChipStrip::eventFilter(QObject *watched, QEvent *event)
{
    // A chip reached with Tab scrolls into view.
    if (event->type() == QEvent::FocusIn) {
        // Keeps 12 pixels free beside the chip, so that it does not stick to the edge. The event
        // is only observed: the chip still handles its own focus change.
        if (auto *chip = qobject_cast<QWidget *>(watched))
            m_scroll->ensureWidgetVisible(chip, 12, 0);
    }
    return QFrame::eventFilter(watched, event);
}

// Updates every chip, which also unmarks the previous one. A label that no chip has leaves all of
// them unmarked. onChipPressed is not called, so an owner can call this from within that callback
// without a loop.
void TemplateChipStrip::setSelected(const QString &label)
{
    m_selected = label;
    for (QPushButton *chip : std::as_const(m_chips))
        AppStyleSheet::setStyleProperty(chip, "selected", chip->property("label").toString() == label);
}

// Compares the whole label, case included, and returns the first match. The result is null when
// there is none, so callers must check it.
QPushButton *TemplateChipStrip::chip(const QString &label) const
{
    for (QPushButton *chip : m_chips) {
        if (chip->property("label").toString() == label)
            return chip;
    }
    return nullptr;
}

TemplateGalleryHeader::TemplateGalleryHeader(const QString &icon, const QString &title, const QString &subtitle,
                                             QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("TemplateGalleryHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    QLabel *logo = MaterialIcons::label(icon, 24, this, QStringLiteral("on-accent"));
    logo->setObjectName(QStringLiteral("TemplateGalleryLogo"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedSize(44, 44);
    row->addWidget(logo, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    // The title gives way first when the row is short of room (the window's smallest
    // width): cut with an ellipsis, so the buttons keep their labels.
    auto *titleLabel = new ElidingLabel(this);
    titleLabel->setObjectName(QStringLiteral("TemplateGalleryTitle"));
    titleLabel->setProperty("role", QStringLiteral("title"));
    titleLabel->setFont(Typography::font(TextRole::screenTitle));
    titleLabel->setFullText(title);
    titleRow->addWidget(titleLabel);

    auto *badge = new QFrame(this);
    badge->setObjectName(QStringLiteral("TemplateReadyBadge"));
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(6, 2, 8, 2);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(MaterialIcons::label(QStringLiteral("check_circle"), 12, badge, QStringLiteral("success")));
    auto *badgeText = plainLabel(
        QStringLiteral("PRODUCTION READY"),
        {.font = TextRole::smallBadge, .tone = QStringLiteral("success"), .wrap = false, .parent = badge});
    badgeRow->addWidget(badgeText);
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    // Keeps the badge right behind the title; the spare width of the row goes after it.
    titleRow->addStretch(1);
    texts->addLayout(titleRow);

    auto *subtitleLabel = plainLabel(subtitle, {.font = TextRole::body,
                                                .role = QStringLiteral("muted"),
                                                .objectName = QStringLiteral("TemplateGallerySubtitle"),
                                                .parent = this});
    texts->addWidget(subtitleLabel);
    // The texts take all the width that the logo and the buttons leave.
    row->addLayout(texts, 1);

    // Empty at first, and filled by addButton().
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(10);
    row->addLayout(m_buttons);
}

// Buttons stand from left to right in the order of the calls. The header owns the button, and the
// caller connects its click. `filled` picks both the role and the icon colour, so that the two fit
// together.
QPushButton *TemplateGalleryHeader::addButton(const QString &icon, const QString &text, bool filled)
{
    auto *button = new QPushButton(text, this);
    button->setProperty("role", filled ? QStringLiteral("filled") : QStringLiteral("outlined"));
    button->setIcon(MaterialIcons::icon(icon, 16, filled ? ColorRole::onAccent : ColorRole::text));
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    m_buttons->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

TemplateEmptyResult::TemplateEmptyResult(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TemplateEmptyResult"));
    auto *column = new QVBoxLayout(this);
    // One part of the spare height goes above the content and two below, so it sits a little above
    // the middle: of 300 spare pixels, 100 are above and 200 below.
    column->addStretch(1);
    QLabel *icon = MaterialIcons::label(QStringLiteral("search_off"), 64, this, QStringLiteral("muted"));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    // The message is blank until the first setQuery().
    m_message = plainLabel(QString(), {.font = TextRole::galleryMessage,
                                       .role = QStringLiteral("title"),
                                       .objectName = QStringLiteral("TemplateEmptyMessage"),
                                       .parent = this});
    m_message->setAlignment(Qt::AlignCenter);
    column->addWidget(m_message);
    auto *hint = plainLabel(QStringLiteral("Try clearing search or selecting \"All\" categories"),
                            {.role = QStringLiteral("muted"),
                             .objectName = QStringLiteral("TemplateEmptyHint"),
                             .wrap = false,
                             .parent = this});
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch(2);
}

// An empty query, as when a chip alone leaves nothing, reads as a pair of empty quotes. The query
// is inserted in a single pass, so a "%1" typed by the user stays as it is.
void TemplateEmptyResult::setQuery(const QString &query)
{
    m_message->setText(QStringLiteral("No templates match \"%1\"").arg(query));
}

QString TemplateEmptyResult::message() const
{
    return m_message->text();
}

// For 30 steps and a cfg of 7.5 this gives "30 steps • CFG 7.5". The steps are filled in first and
// are only digits, so they cannot disturb the "%2" that follows.
QString templateSettingsText(int steps, double cfg)
{
    return QStringLiteral("%1 steps • CFG %2").arg(steps).arg(TemplateTexts::shortestDecimal(cfg));
}
