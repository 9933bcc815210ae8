// The save and publish chips of a result bubble and their states.
#include "widgets/feed/bubble_action_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

#include "services/net/start_detached.h"
#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/material_icons.h"
#include "widgets/feed/bubble_actions.h"

// The button has no text or icon of its own: labels and a ring lie on top of it in a layout. Icon
// and ring share the first place in the row, and setState shows one of them at a time.
ActionChip::ActionChip(const QString &name, QWidget *parent) : CachedPainting<QPushButton>(parent)
{
    setObjectName(name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 14, 6);
    row->setSpacing(6);
    // The chip takes its size from the layout, so it grows or shrinks by itself when setState puts
    // in a longer or shorter text.
    row->setSizeConstraint(QLayout::SetFixedSize);
    m_icon = MaterialIcons::makeGlyph(new CachedLabel(this), QString(), 14);
    m_icon->setObjectName(QStringLiteral("chipIcon"));
    m_spinner = new CircularProgressIndicator(this);
    m_spinner->setObjectName(QStringLiteral("chipProgress"));
    m_spinner->setColorRole(ColorRole::accent);
    m_spinner->setStrokeWidth(2.0);
    m_spinner->setFixedSize(12, 12);
    // A box layout gives no room to a hidden widget, so the ring leaves no gap beside the icon.
    m_spinner->hide();
    m_text = new CachedLabel(this);
    m_text->setObjectName(QStringLiteral("chipText"));
    m_text->setFont(Typography::font(TextRole::captionStrong));
    row->addWidget(m_icon);
    row->addWidget(m_spinner);
    row->addWidget(m_text);
}

void ActionChip::setState(const QString &tone, const QString &icon, const QString &text, const QString &tooltip,
                          bool actionable, bool busy)
{
    // Busy wins over actionable: the "Saving..." state passes true for both and ends up not
    // actionable.
    m_actionable = actionable && !busy;
    m_busy = busy;
    // The labels get the tone as well as the chip, because a style rule that selects by property
    // looks at the property of the widget itself.
    AppStyleSheet::setStyleProperty(this, "tone", tone);
    AppStyleSheet::setStyleProperty(m_icon, "tone", tone);
    AppStyleSheet::setStyleProperty(m_text, "tone", tone);
    m_icon->setText(icon);
    m_icon->setVisible(!busy);
    m_spinner->setVisible(busy);
    m_text->setText(text);
    setToolTip(tooltip);
    // The visible text sits in a child label, so the button has to be given its name for screen
    // readers explicitly.
    setAccessibleName(text);
    setAccessibleDescription(tooltip);
    // A busy chip takes no clicks; a chip without an action only shows its state.
    setEnabled(!busy);
    setFocusPolicy(m_actionable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_actionable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Two digits, pressed and then checked: "00" at rest, "10" while held down. A state that changes
// what paintPicture draws has to show up in the key, or a kept picture of another state could be
// used.
QString ActionChip::paintingKey() const
{
    return QStringLiteral("%1%2").arg(int(isDown())).arg(int(isChecked()));
}

void ActionChip::paintPicture(QPainter &painter)
{
    // What a push button paints: its styled panel (the icon and the text are labels).
    QStyleOptionButton option;
    initStyleOption(&option);
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
}

QString ActionChip::chipText() const
{
    return m_text->text();
}

// Equal stretches on both sides keep the two chips centred. With null actions the closing refresh
// returns at once, and the chips stay without text until setActions brings a record.
BubbleActionRow::BubbleActionRow(BubbleActions *actions, QWidget *parent) : QWidget(parent), m_actions(actions)
{
    setObjectName(QStringLiteral("bubbleActionRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 4);
    row->setSpacing(8);
    m_save = new ActionChip(QStringLiteral("saveChip"), this);
    m_publish = new ActionChip(QStringLiteral("publishChip"), this);
    row->addStretch(1);
    row->addWidget(m_save);
    row->addWidget(m_publish);
    row->addStretch(1);
    connect(m_save, &QPushButton::clicked, this, &BubbleActionRow::saveClicked);
    connect(m_publish, &QPushButton::clicked, this, &BubbleActionRow::publishClicked);
    if (actions)
        connect(actions, &BubbleActions::changed, this, &BubbleActionRow::refresh);
    refresh();
}

BubbleActions *BubbleActionRow::actions() const
{
    return m_actions;
}

// Moves the row to another set of actions. Passing null leaves the chips showing their last state,
// since refresh then returns early, and the click handlers do nothing.
void BubbleActionRow::setActions(BubbleActions *actions)
{
    if (actions == m_actions)
        return;
    // Without this the former actions would go on triggering refresh. If they were destroyed
    // already, the pointer is null and their connections went with them.
    if (m_actions)
        m_actions->disconnect(this);
    m_actions = actions;
    if (actions)
        connect(actions, &BubbleActions::changed, this, &BubbleActionRow::refresh);
    refresh();
}

// Derives both chips afresh from the record, so it can be called at any time and as often as
// needed. The first match wins in each chain: a record that is public shows as published whatever
// its moderation status says.
void BubbleActionRow::refresh()
{
    if (!m_actions)
        return;
    // The reference is used within this call alone; BubbleActions creates an empty record when it
    // is given none.
    const GenerationItem &item = *m_actions->item();
    if (!item.isCloud) {
        m_save->setState(QStringLiteral("off"), QStringLiteral("cloud_off"), QStringLiteral("Save (Cloud Only)"),
                         QStringLiteral("Save & Publish is only available for Cloud Mode generations.\n"
                                        "Switch to Cloud Mode to save creations."),
                         false);
        m_publish->setState(QStringLiteral("off"), QStringLiteral("public_off"), QStringLiteral("Publish (Cloud Only)"),
                            QStringLiteral("Community Gallery publishing is only available for Cloud Mode "
                                           "generations."),
                            false);
        return;
    }
    // The saved mark is tested before the saving flag, so a chip turns to "Saved" as soon as the
    // record says so, even if the flag has not been cleared yet.
    if (item.savedToCloud)
        m_save->setState(QStringLiteral("saved"), QStringLiteral("check"), QStringLiteral("Saved ✓"), QString(), false);
    else if (m_actions->isSavingToCloud())
        m_save->setState(QStringLiteral("outline"), QStringLiteral("bookmark_add"), QStringLiteral("Saving..."),
                         QString(), true, true);
    else
        m_save->setState(QStringLiteral("outline"), QStringLiteral("bookmark_add"), QStringLiteral("Save to Library"),
                         QString(), true);

    // This chain does not look at savedToCloud: an unsaved cloud result also offers publishing,
    // and the publish handler saves it first.
    if (item.isPublic)
        m_publish->setState(QStringLiteral("published"), QStringLiteral("open_in_new"),
                            QStringLiteral("Published 🎉 View on Web"), QString(), true);
    else if (item.moderationStatus == QLatin1String("pending_review"))
        m_publish->setState(QStringLiteral("review"), QStringLiteral("hourglass_empty"),
                            QStringLiteral("Under Review ⏳"),
                            QStringLiteral("Your post is under review by moderation and will appear in the "
                                           "gallery once approved."),
                            false);
    else if (item.moderationStatus == QLatin1String("rejected"))
        m_publish->setState(QStringLiteral("rejected"), QStringLiteral("block"), QStringLiteral("Rejected ❌"),
                            QStringLiteral("This generation could not be published due to community guidelines."),
                            false);
    else
        m_publish->setState(QStringLiteral("publish"), QStringLiteral("public"), QStringLiteral("Publish to Gallery"),
                            QString(), true);
}

// A chip without an action stays enabled unless it is busy, so its clicks still arrive and have to
// be dropped here. The save runs on its own after this returns; false lets it show its notices.
void BubbleActionRow::saveClicked()
{
    if (!m_actions || !m_save->isActionable())
        return;
    startDetached(m_actions->_handleSaveToCloud(false), "BubbleActionRow", "Saving to the cloud");
}

// The same chip serves two purposes: a public record opens its gallery page, and others start the
// publish flow.
void BubbleActionRow::publishClicked()
{
    if (!m_actions || !m_publish->isActionable())
        return;
    if (m_actions->item()->isPublic)
        m_actions->_openGalleryPostUrl(m_actions->item()->cloudId);
    else
        startDetached(m_actions->_handlePublishToGallery(), "BubbleActionRow", "Publishing to the gallery");
}
